/*
 * Builds DeclarationDocument fixtures for the statistics tests from plain structs. makeDocument
 * passes each KopfPlan in turn to addKopf, which copies the header fields and the hidden flag into
 * a new KopfNode. For each WarePlan it then appends a ware, and for each of that ware's (Art,
 * Anzahl) pairs a pack beneath it.
 */
#pragma once

#include "model/declarationdocument.h"
#include "stats/statistics.h"

#include <QString>

#include <utility>
#include <vector>

// Declarations for the statistics tests, written as short literals.

inline constexpr auto RePreis = TAnzeigeNach::anRePreis;
inline constexpr auto StatWert = TAnzeigeNach::anStatWert;
inline constexpr auto Packst = TAnzeigeNach::anPackst;
inline constexpr auto Masse = TAnzeigeNach::anStatWarenNr;

// Members without an initializer draw a warning when a designated initializer leaves them out.
struct WarePlan
{
    QString Warennummer = {};
    qint64 StatWert = 0;
    double Rohmasse = 0;
    // Each pair becomes one TPackSt under this ware, appended in vector order; an empty vector
    // leaves the ware without packs.
    std::vector<std::pair<QString, qint32>> packs = {}; // Art, Anzahl
};

struct KopfPlan
{
    QString Kunde = {};
    QString Bestimmungsland = {};
    QString Niederlassung = {};
    QString Waehrung = {};
    double Rechnungspreis = 0;
    QString VerkehrszweigGrenze = {};
    double Rohmasse = 0; // the declaration's own gross mass, which the statistics ignore
    std::vector<WarePlan> waren = {};
    bool hidden = false;
};

inline void addKopf(DeclarationDocument &doc, const KopfPlan &fixture)
{
    auto node = std::make_unique<KopfNode>();
    node->rec.Kunde = fixture.Kunde;
    node->rec.Bestimmungsland = fixture.Bestimmungsland;
    node->rec.Niederlassung = fixture.Niederlassung;
    node->rec.Waehrung = fixture.Waehrung;
    node->rec.Rechnungspreis = fixture.Rechnungspreis;
    node->rec.VerkehrszweigGrenze = fixture.VerkehrszweigGrenze;
    node->rec.Rohmasse = fixture.Rohmasse;
    node->hidden = fixture.hidden;
    for (const WarePlan &w : fixture.waren) {
        TWare ware;
        ware.Warennummer = w.Warennummer;
        ware.StatWert = w.StatWert;
        ware.Rohmasse = w.Rohmasse;
        // appendWare hands back the new ware's node so the packs below attach to this ware and not
        // to another.
        WareNode *wareNode = node->appendWare(ware);
        for (const auto &[art, anzahl] : w.packs) {
            TPackSt pack;
            pack.Art = art;
            pack.Anzahl = anzahl;
            wareNode->appendPack(pack);
        }
    }
    // The document takes ownership here, so node must not be used after this line.
    doc.append(std::move(node));
}

inline DeclarationDocument makeDocument(const std::vector<KopfPlan> &fixtures)
{
    DeclarationDocument doc;
    // Headers are appended in the order of `fixtures`; an empty list yields an empty document.
    for (const KopfPlan &fixture : fixtures)
        addKopf(doc, fixture);
    return doc;
}
