#pragma once

#include "util/poollist.h"
#include "util/sharedtext.h"

#include <QString>
#include <QtGlobal>

// The three declaration records. Their members carry the property names that declaration
// files and the JSON output use. The records never own each other: `Waren` and
// `Packstuecke` only refer to records owned by the document's tree nodes
// (see declarationdocument.h), so list order and tree order may differ. Text fields are
// SharedText, one pointer each, so that a loaded declaration stays close to its size in the file.

class TWare;
class TPackSt;

class TPackSt
{
public:
    qint32 KopfIndex = 0;
    qint32 WareIndex = 0; // 0-based position of its goods item in the server's list
    qint32 Nr = 0;        // 0-based position within its goods item; shown as Nr + 1
    qint32 Anzahl = 0;
    SharedText Art;
    SharedText Zeichen;

    QString getCSV() const;
};

class TWare
{
public:
    qint32 KopfIndex = 0;
    qint32 WareIndex = 0;
    SharedText Warennummer;
    SharedText Bezeichnung;
    SharedText Ursprungsbundesland;
    double Eigenmasse = 0;
    double Rohmasse = 0;
    SharedText Verfahren;
    qint64 StatWert = 0;
    double Menge = 0;
    PoolList<TPackSt *, qsizetype> Packstuecke; // refers only

    QString getCSV() const;
};

class TKopf
{
public:
    qint32 KopfIndex = 0;
    SharedText Bezugsnr;
    SharedText MRN;
    SharedText Kommentar;
    SharedText Bestimmungsland;
    SharedText Kunde;
    double Rohmasse = 0;
    double Rechnungspreis = 0;
    SharedText Waehrung;
    SharedText Geschsart;
    SharedText Incoterm;
    SharedText Beteiligtenkonstellation;
    SharedText Ausfuhrzollstelle;
    SharedText Ausgangszollstelle;
    SharedText VerkehrszweigGrenze;
    PoolList<TWare *, qsizetype> Waren; // refers only
    SharedText ZollStatus;
    SharedText erstellt;
    bool LogFileExists = false;
    qint64 VorgangsID = 0;
    SharedText Referenz;
    SharedText Niederlassung;

    QString getCSV() const;
};
