#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The three declaration records. Their members carry the property names that declaration
// files and the JSON output use. The records never own each other: `Waren` and
// `Packstuecke` only refer to records owned by the document's tree nodes
// (see declarationdocument.h), so list order and tree order may differ.

class TWare;
class TPackSt;

class TPackSt
{
public:
    qint32 KopfIndex = 0;
    qint32 WareIndex = 0; // 0-based position of its goods item in the server's list
    qint32 Nr = 0;        // 0-based position within its goods item; shown as Nr + 1
    qint32 Anzahl = 0;
    QString Art;
    QString Zeichen;

    QString getCSV() const;
};

class TWare
{
public:
    qint32 KopfIndex = 0;
    qint32 WareIndex = 0;
    QString Warennummer;
    QString Bezeichnung;
    QString Ursprungsbundesland;
    double Eigenmasse = 0;
    double Rohmasse = 0;
    QString Verfahren;
    qint64 StatWert = 0;
    double Menge = 0;
    QList<TPackSt *> Packstuecke; // refers only

    QString getCSV() const;
};

class TKopf
{
public:
    qint32 KopfIndex = 0;
    QString Bezugsnr;
    QString MRN;
    QString Kommentar;
    QString Bestimmungsland;
    QString Kunde;
    double Rohmasse = 0;
    double Rechnungspreis = 0;
    QString Waehrung;
    QString Geschsart;
    QString Incoterm;
    QString Beteiligtenkonstellation;
    QString Ausfuhrzollstelle;
    QString Ausgangszollstelle;
    QString VerkehrszweigGrenze;
    QList<TWare *> Waren; // refers only
    QString ZollStatus;
    QString erstellt;
    bool LogFileExists = false;
    qint64 VorgangsID = 0;
    QString Referenz;
    QString Niederlassung;

    QString getCSV() const;
};
