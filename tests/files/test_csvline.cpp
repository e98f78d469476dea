// One CSV line's parts: every field in its place, texts quoted with inner quotes doubled,
// numbers in German form, Windows-1252 bytes.

#include "files/csvline.h"

#include "model/declarations.h"
#include "support/testutil.h"
#include "util/bytesink.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QByteArray kopfBytes(const TKopf &kopf)
{
    ByteSink out(8);
    appendKopfCsv(out, kopf);
    return out.take();
}

QByteArray wareBytes(const TWare &ware)
{
    ByteSink out(8);
    appendWareCsv(out, ware);
    return out.take();
}

QByteArray packBytes(const TPackSt &pack)
{
    ByteSink out(8);
    appendPackCsv(out, pack);
    return out.take();
}

// Every field different, so a field written in the wrong place shows; the fields the export
// leaves out carry values that must not appear.
TEST(CsvLine, EveryFieldInItsPlace)
{
    TKopf k;
    k.KopfIndex = 99;
    k.Bezugsnr = u"B1"_qs;
    k.MRN = u"M2"_qs;
    k.erstellt = u"03.01.2024 10:00"_qs;
    k.Kommentar = u"35 - Erledigt"_qs;
    k.Bestimmungsland = u"L5"_qs;
    k.Kunde = u"Kunde6"_qs;
    k.Rohmasse = 1234.5;
    k.Rechnungspreis = 7;
    k.Waehrung = u"EUR"_qs;
    k.Geschsart = u"G10"_qs;
    k.Incoterm = u"I11"_qs;
    k.Beteiligtenkonstellation = u"BK12"_qs;
    k.Ausfuhrzollstelle = u"AZ13"_qs;
    k.Ausgangszollstelle = u"GZ14"_qs;
    k.VerkehrszweigGrenze = u"V15"_qs;
    k.ZollStatus = u"NICHT-ZS"_qs;
    k.VorgangsID = 5555;
    k.Referenz = u"NICHT-REF"_qs;
    k.Niederlassung = u"NICHT-NL"_qs;
    k.LogFileExists = true;
    EXPECT_TRUE(sameBytes(kopfBytes(k), "\"B1\";\"M2\";\"03.01.2024 10:00\";\"35 - Erledigt\";"
                                        "\"L5\";\"Kunde6\";1.234,50;7,00;\"EUR\";\"G10\";\"I11\";"
                                        "\"BK12\";\"AZ13\";\"GZ14\";\"V15\";"));

    TWare w;
    w.KopfIndex = 99;
    w.WareIndex = 98;
    w.Warennummer = u"W16"_qs;
    w.Bezeichnung = u"Bez17"_qs;
    w.Ursprungsbundesland = u"U18"_qs;
    w.Eigenmasse = 19.5;
    w.Rohmasse = 20;
    w.Verfahren = u"Vf21"_qs;
    w.StatWert = 5555;
    w.Menge = 4444;
    EXPECT_TRUE(sameBytes(wareBytes(w), "\"W16\";\"Bez17\";\"U18\";19,50;20,00;\"Vf21\";"));

    TPackSt p;
    p.KopfIndex = 99;
    p.WareIndex = 98;
    p.Nr = 97;
    p.Anzahl = 22;
    p.Art = u"Art23"_qs;
    p.Zeichen = u"Z24"_qs;
    EXPECT_TRUE(sameBytes(packBytes(p), "22;\"Art23\";\"Z24\""));
}

// An inner double quote is doubled, so a reader finds the field's end; a line break inside
// the quotes stays as it is.
TEST(CsvLine, TextFields)
{
    struct Case
    {
        const char *what;
        QString text;
        QByteArray field;
    } cases[] = {
        {"empty", QString(), "\"\""},
        {"one quote", u"\""_qs, "\"\"\"\""},
        {"two quotes", u"\"\""_qs, "\"\"\"\"\"\""},
        {"quotes at both ends", u"\"Premium\""_qs, "\"\"\"Premium\"\"\""},
        {"quote in the middle", u"Zoll \"Nord\" GmbH"_qs, "\"Zoll \"\"Nord\"\" GmbH\""},
        {"line break", u"Zeile 1\r\nZeile 2"_qs, "\"Zeile 1\r\nZeile 2\""},
        {"code page 0x80 to 0x9F", u"„5 €“ – Š…"_qs,
         "\"\x84"
         "5 \x80\x93 \x96 \x8A\x85\""},
        {"umlauts", u"Öl & Weißwein"_qs, "\"\xD6l & Wei\xDFwein\""},
        {"outside the code page", u"Kraków 😀"_qs, "\"Krak\xF3w ?\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TPackSt p;
        p.Art = c.text;
        p.Zeichen = c.text;
        EXPECT_TRUE(sameBytes(packBytes(p), "0;" + c.field + ';' + c.field));
    }
}

TEST(CsvLine, NumberFields)
{
    struct Case
    {
        double value;
        QByteArray text;
        QByteArray negated; // the text of -value
    } cases[] = {
        {0, "0,00", "0,00"}, // no negative zero
        {0.005, "0,01", "-0,01"},
        {0.004, "0,00", "0,00"},
        {1234567.125, "1.234.567,13", "-1.234.567,13"},
        {999999.999, "1.000.000,00", "-1.000.000,00"},
        {1e15, "1E15", "-1E15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TWare w;
        w.Eigenmasse = c.value;
        w.Rohmasse = -c.value;
        EXPECT_TRUE(
            sameBytes(wareBytes(w), "\"\";\"\";\"\";" + c.text + ';' + c.negated + ";\"\";"));
    }
    // The package count is a whole number without separators.
    const struct
    {
        qint32 value;
        QByteArray text;
    } counts[] = {{0, "0"},
                  {1234567, "1234567"},
                  {std::numeric_limits<qint32>::max(), "2147483647"},
                  {std::numeric_limits<qint32>::min(), "-2147483648"}};
    for (const auto &c : counts) {
        TPackSt p;
        p.Anzahl = c.value;
        EXPECT_TRUE(sameBytes(packBytes(p), c.text + ";\"\";\"\""));
    }
}

// The parts go into one buffer for the whole file; each appends behind what is there.
TEST(CsvLine, PartsAppendToOneBuffer)
{
    TKopf k;
    k.Bezugsnr = u"R-1"_qs;
    TWare w;
    w.Bezeichnung = u"Öl"_qs;
    TPackSt p;
    p.Anzahl = 3;
    ByteSink out(4);
    out.put("X", 1);
    appendKopfCsv(out, k);
    appendWareCsv(out, w);
    appendPackCsv(out, p);
    EXPECT_TRUE(sameBytes(out.take(), "X\"R-1\";\"\";\"\";\"\";\"\";\"\";0,00;0,00;\"\";\"\";\"\";"
                                      "\"\";\"\";\"\";\"\";\"\";\"\xD6l\";\"\";0,00;0,00;\"\";"
                                      "3;\"\";\"\""));
}

} // namespace
