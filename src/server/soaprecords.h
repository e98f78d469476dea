#pragma once

#include "server/soapfield.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The records of the customs server's services, with only the elements the program uses.
// Every element is optional; the member names are the program's, elementName() in visit() is
// the one on the wire (a trailing "_" marks a clash with a keyword of the program).
//
// Each record says in which namespace role its own elements live, its element name as an
// array item, and lists its fields through visit(), which the codec uses for reading and
// writing alike, in the order the server's schema declares them.

enum class SoapNsRole { Service, CoreRecord, ExportRecord, PersistenceRecord, Model };

struct CriteriaDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::CoreRecord;
    static constexpr char16_t typeName[] = u"CriteriaDto";

    SoapField<QString> compareOperator;
    SoapField<QString> name_;
    SoapField<qint32> valueInteger1;
    SoapField<qint32> valueInteger2;
    SoapField<QList<qint64>> valueListLong; // "ArrayOfLong" of the service namespace
    SoapField<qint64> valueLong1;
    SoapField<qint64> valueLong2;
    SoapField<QString> valueString1;
    SoapField<QString> valueString2;
    SoapField<SoapDateTime> valueTimestamp1;
    SoapField<SoapDateTime> valueTimestamp2;

    template<typename V>
    void visit(V &&v)
    {
        v(u"compareOperator", compareOperator);
        v(u"name", name_);
        v(u"valueInteger1", valueInteger1);
        v(u"valueInteger2", valueInteger2);
        v(u"valueListLong", valueListLong);
        v(u"valueLong1", valueLong1);
        v(u"valueLong2", valueLong2);
        v(u"valueString1", valueString1);
        v(u"valueString2", valueString2);
        v(u"valueTimestamp1", valueTimestamp1);
        v(u"valueTimestamp2", valueTimestamp2);
    }
};

struct MandantDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::CoreRecord;
    static constexpr char16_t typeName[] = u"MandantDto";

    SoapField<QString> name_;
    SoapField<QString> number;

    template<typename V>
    void visit(V &&v)
    {
        v(u"name", name_);
        v(u"number", number);
    }
};

struct LogonDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::CoreRecord;
    static constexpr char16_t typeName[] = u"LogonDto";

    // The clients of the account in server order; nil entries are left out.
    SoapField<QList<MandantDto>> mandantDtoList;

    template<typename V>
    void visit(V &&v)
    {
        v(u"mandantDtoList", mandantDtoList);
    }
};

struct UebersichtVorgangExpDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::ExportRecord;
    static constexpr char16_t typeName[] = u"UebersichtVorgangExpDto";

    SoapField<bool> expNotPdf;
    SoapField<bool> expRelPdf;
    SoapField<qint64> id;
    SoapField<bool> logbuchExists;
    SoapField<QString> zollStatus;
    SoapField<QString> zollStatusDescription;

    template<typename V>
    void visit(V &&v)
    {
        v(u"expNotPdf", expNotPdf);
        v(u"expRelPdf", expRelPdf);
        v(u"id", id);
        v(u"logbuchExists", logbuchExists);
        v(u"zollStatus", zollStatus);
        v(u"zollStatusDescription", zollStatusDescription);
    }
};

struct ExpDatKopfDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::ExportRecord;
    static constexpr char16_t typeName[] = u"ExpDatKopfDto";

    SoapField<QString> afzDienststellenNr;
    SoapField<QString> anmNiederlassungNr;
    SoapField<QString> bestimmungsland;
    SoapField<QString> beteiligtenKonstell;
    SoapField<QString> bezugNr;
    SoapField<qint32> bmgVerkehrszweig;
    SoapField<SoapDateTime> created;
    SoapField<QString> empfName;
    SoapField<SoapDecimal> gesamtRohmasse;
    SoapField<qint32> gvArt;
    SoapField<SoapDecimal> gvRechnungspreis;
    SoapField<QString> gvWaehrung;
    SoapField<QString> lbIncotermCode;
    SoapField<QString> loCode;
    SoapField<QString> mrn;
    SoapField<QString> vazDienststellenNr;

    template<typename V>
    void visit(V &&v)
    {
        v(u"afzDienststellenNr", afzDienststellenNr);
        v(u"anmNiederlassungNr", anmNiederlassungNr);
        v(u"bestimmungsland", bestimmungsland);
        v(u"beteiligtenKonstell", beteiligtenKonstell);
        v(u"bezugNr", bezugNr);
        v(u"bmgVerkehrszweig", bmgVerkehrszweig);
        v(u"created", created);
        v(u"empfName", empfName);
        v(u"gesamtRohmasse", gesamtRohmasse);
        v(u"gvArt", gvArt);
        v(u"gvRechnungspreis", gvRechnungspreis);
        v(u"gvWaehrung", gvWaehrung);
        v(u"lbIncotermCode", lbIncotermCode);
        v(u"loCode", loCode);
        v(u"mrn", mrn);
        v(u"vazDienststellenNr", vazDienststellenNr);
    }
};

struct ExpDatPackstueckDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::ExportRecord;
    static constexpr char16_t typeName[] = u"ExpDatPackstueckDto";

    SoapField<qint32> anzahl;
    SoapField<SoapDateTime> created;
    SoapField<QString> createdBy;
    SoapField<qint64> id;
    SoapField<SoapDateTime> modified;
    SoapField<QString> modifiedBy;
    SoapField<qint64> modifiedLong;
    SoapField<qint32> nummer;
    SoapField<QString> refNrVorsystem;
    SoapField<QString> verpackungsart;
    SoapField<QString> zeichenNummern;

    template<typename V>
    void visit(V &&v)
    {
        v(u"anzahl", anzahl);
        v(u"created", created);
        v(u"createdBy", createdBy);
        v(u"id", id);
        v(u"modified", modified);
        v(u"modifiedBy", modifiedBy);
        v(u"modifiedLong", modifiedLong);
        v(u"nummer", nummer);
        v(u"refNrVorsystem", refNrVorsystem);
        v(u"verpackungsart", verpackungsart);
        v(u"zeichenNummern", zeichenNummern);
    }
};

struct ExpDatWareDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::ExportRecord;
    static constexpr char16_t typeName[] = u"ExpDatWareDto";

    SoapField<SoapDecimal> ahsMenge;
    SoapField<qint64> ahsWert;
    SoapField<SoapDecimal> eigenmasse;
    SoapField<QList<ExpDatPackstueckDto>> expDatPackstueckList;
    SoapField<qint32> posNr;
    SoapField<SoapDecimal> rohmasse;
    SoapField<QString> ursprungsBundesland;
    SoapField<qint32> verfAngemeld;
    SoapField<QString> verfVoran;
    SoapField<QString> verfWeiteres;
    SoapField<QString> warenNrKn8;
    SoapField<QString> warenbezeichnung;

    template<typename V>
    void visit(V &&v)
    {
        v(u"ahsMenge", ahsMenge);
        v(u"ahsWert", ahsWert);
        v(u"eigenmasse", eigenmasse);
        v(u"expDatPackstueckList", expDatPackstueckList);
        v(u"posNr", posNr);
        v(u"rohmasse", rohmasse);
        v(u"ursprungsBundesland", ursprungsBundesland);
        v(u"verfAngemeld", verfAngemeld);
        v(u"verfVoran", verfVoran);
        v(u"verfWeiteres", verfWeiteres);
        v(u"warenNrKn8", warenNrKn8);
        v(u"warenbezeichnung", warenbezeichnung);
    }
};

struct ExpRelKopfDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::ExportRecord;
    static constexpr char16_t typeName[] = u"ExpRelKopfDto";

    SoapField<QByteArray> pdf; // the export accompanying document

    template<typename V>
    void visit(V &&v)
    {
        v(u"pdf", pdf);
    }
};

struct ExpNotKopfDto
{
    static constexpr SoapNsRole nsRole = SoapNsRole::ExportRecord;
    static constexpr char16_t typeName[] = u"ExpNotKopfDto";

    SoapField<QByteArray> pdf; // the proof of export

    template<typename V>
    void visit(V &&v)
    {
        v(u"pdf", pdf);
    }
};

// The one criterion of a period: "created" BETWEEN the first day and the day after the last.
// The local calendar dates go out as midnight with "Z" appended, unconverted, as the server
// expects them whatever the machine's time zone.
CriteriaDto periodCriteria(QDate firstDay, QDate lastDay);
