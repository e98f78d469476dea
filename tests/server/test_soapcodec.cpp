/*
 * Checks how SoapCodec::readResult turns a SOAP response envelope into typed records and lists,
 * and how it refuses broken input. Each test builds a body with responseEnvelope or faultEnvelope,
 * reads it for one named operation with the default namespaces, and inspects the resulting
 * SoapField, which is absent, nil or holds a value. Refusals are captured as message text by
 * errorOf and matched on a telling fragment, most often the name of the offending field. The
 * locale test sets a German default QLocale and sets the C locale back at its end.
 */
#include "config/optionkeys.h"
#include "server/soapcodec.h"
#include "server/soapnamespaces.h"
#include "soaptestsupport.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Built-in namespace URIs shared by the reads in this file; the tests that need other URIs build
// their own SoapNamespaces.
const SoapNamespaces ns = SoapNamespaces::defaults();

// Reads a getExpDatKopfByVorgang answer whose out element holds `out`; a null pointer gives an
// absent result, as OutAbsentOrNilIsNoRecord shows.
SoapField<ExpDatKopfDto> readKopf(const char *out)
{
    return SoapCodec::readResult<ExpDatKopfDto>(responseEnvelope("getExpDatKopfByVorgang", out), ns,
                                                u"getExpDatKopfByVorgang");
}

// The header read from `inner` as the content of "out"; fails the test on an error.
ExpDatKopfDto kopf(const std::string &inner)
{
    const SoapField<ExpDatKopfDto> result = readKopf(inner.c_str());
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value; a missing record is reported and the test goes on.
    EXPECT_TRUE(result.hasValue());
    return result.value();
}

QString kopfError(const std::string &inner)
{
    // errorOf runs the read and returns the text of the error it raised; any value read is thrown
    // away, so callers pass only inputs meant to be refused.
    return errorOf([&] { readKopf(inner.c_str()); });
}

std::string viewToStd(QStringView v)
{
    // Turns a namespace constant into std::string so it can be spliced into the raw XML of a case.
    return v.toString().toStdString();
}

} // namespace

TEST(SoapCodec, StringFieldStatesNamespacesAndUnknownElements)
{
    // The export record URI, used to bind prefixes other than e: and a default namespace to it.
    const std::string exp = viewToStd(SoapNs::ExportRecord);
    // Each case puts `inner` before the mrn-free tail and names the mrn state expected: {} means
    // absent, nil() means nil, a string means that value.
    const struct
    {
        std::string inner;
        SoapField<QString> mrn;
    } cases[] = {
        {"", {}},
        {R"(<e:mrn xsi:nil="true"/>)", SoapField<QString>::nil()},
        {R"(<e:mrn xsi:nil="1">verworfen</e:mrn>)", SoapField<QString>::nil()},
        {R"(<e:mrn xsi:nil=" false ">24DE1</e:mrn>)", u"24DE1"_qs},
        {"<e:mrn/>", u""_qs},
        {"<e:mrn>  A&amp;B &#x20AC; \n</e:mrn>", u"  A&B € \n"_qs},
        // The prefix means nothing; only the URI it is bound to counts.
        {"<x:mrn xmlns:x=\"" + exp + "\">anderes Präfix</x:mrn>", u"anderes Präfix"_qs},
        {"<mrn xmlns=\"" + exp + "\">Standardnamensraum</mrn>", u"Standardnamensraum"_qs},
        // A known local name in another namespace, or in none, is someone else's element.
        {R"(<o:mrn xmlns:o="urn:anderer">falsch</o:mrn><e:mrn>richtig</e:mrn>)", u"richtig"_qs},
        {"<mrn>ohne Namensraum</mrn>", {}},
        {"<c:mrn>Kernnamensraum</c:mrn>", {}},
        // Unknown elements are read past whole, with whatever they nest.
        {"<e:neuesFeld a=\"1\"><e:mrn>innen</e:mrn><x/></e:neuesFeld><e:mrn>außen</e:mrn>",
         u"außen"_qs},
    };
    // Cases to note: xsi:nil="1" makes the field nil even with text inside, xsi:nil=" false " with
    // blanks around it still counts as false so the text is kept, and string content keeps its
    // leading and trailing white space while entity and character references are resolved.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inner);
        // The fixed bezugNr tail follows every case, the unknown nested element included, so a
        // reader that consumed too much or too little would lose it.
        const ExpDatKopfDto k = kopf(c.inner + "<e:bezugNr>B-1</e:bezugNr>");
        // SoapField equality covers both state and value; the message prints both so a mismatch
        // shows which one differs.
        EXPECT_TRUE(k.mrn == c.mrn) << int(k.mrn.state()) << " " << k.mrn.value().toStdString();
        EXPECT_EQ(k.bezugNr.value(), u"B-1"_qs); // reading goes on after the case
    }
}

TEST(SoapCodec, OutAbsentOrNilIsNoRecord)
{
    // No out element at all: the result is absent, not nil.
    EXPECT_TRUE(readKopf(nullptr).isAbsent());
    // The same envelope with a nil out element spliced in before the operation's closing tag gives
    // a nil result instead.
    EXPECT_TRUE(SoapCodec::readResult<ExpDatKopfDto>(
                    responseEnvelope("getExpDatKopfByVorgang", nullptr)
                        .replace("</s:getExp", "<s:out xsi:nil=\"true\"/></s:getExp"),
                    ns, u"getExpDatKopfByVorgang")
                    .isNil());
    // An empty record is a record, with every field absent.
    const SoapField<ExpDatKopfDto> empty = readKopf("");
    ASSERT_TRUE(empty.hasValue());
    EXPECT_TRUE(empty.value().created.isAbsent());
}

TEST(SoapCodec, DecimalsAndIntegersKeepTheirValueWhateverTheLocale)
{
    // With German as default locale the comma is the decimal separator; the cases show the codec
    // still reads a point and refuses "1,5", so its parsing does not follow the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct
    {
        std::string text;
        QString decimal; // null: refused
    } decimals[] = {
        {"1234.50", u"1234.50"_qs},
        {"0.000", u"0.000"_qs},
        {"-7", u"-7"_qs},
        {" \n12.5 ", u"12.5"_qs},
        {".5", u".5"_qs},
        {"+3.", u"+3."_qs},
        {"123456789012345678901234567890.123456789",
         u"123456789012345678901234567890.123456789"_qs},
        {"1,5", QString()},
        {"1e3", QString()},
        {"", QString()},
        {"1.2.3", QString()},
        {".", QString()},
        {"-", QString()},
        {"+-1", QString()},
    };
    // Accepted decimals keep the text given, trimmed of surrounding white space: trailing zeros, a
    // bare leading or trailing point and a sign all stay, and the 39-digit value survives
    // unrounded. Refused are a comma, an exponent, two points, a lone point or sign, two signs and
    // empty text.
    for (const auto &c : decimals) {
        SCOPED_TRACE(c.text);
        // gesamtRohmasse is a decimal field of the header record; a refusal must name it.
        const std::string inner = "<e:gesamtRohmasse>" + c.text + "</e:gesamtRohmasse>";
        if (c.decimal.isNull()) {
            EXPECT_TRUE(kopfError(inner).contains(u"gesamtRohmasse"))
                << kopfError(inner).toStdString();
        } else {
            EXPECT_EQ(kopf(inner).gesamtRohmasse.value().text, c.decimal);
        }
    }

    // Integers accept surrounding blanks and a plus sign and reach down to INT_MIN; a decimal
    // point, 2147483648 (one past INT_MAX), empty text and hex notation are refused.
    const struct
    {
        std::string text;
        std::optional<qint32> value;
    } ints[] = {
        {"42", 42},    {" 7 ", 7},         {"+5", 5}, {"-2147483648", INT_MIN},
        {"1.000", {}}, {"2147483648", {}}, {"", {}},  {"0x10", {}},
    };
    for (const auto &c : ints) {
        SCOPED_TRACE(c.text);
        const std::string inner = "<e:gvArt>" + c.text + "</e:gvArt>";
        if (c.value)
            EXPECT_EQ(kopf(inner).gvArt.value(), *c.value);
        else
            EXPECT_TRUE(kopfError(inner).contains(u"gvArt")) << kopfError(inner).toStdString();
    }
    // Puts the C locale back so later tests in the same process do not run under German.
    QLocale::setDefault(QLocale::c());
}

TEST(SoapCodec, DateTimesKeepOffsetAndFractions)
{
    // Reference instant; valid cases are compared with it in milliseconds since the epoch, so the
    // same instant written with different offsets matches.
    const QDateTime utc(QDate(2024, 3, 5), QTime(14, 7, 59), Qt::UTC);
    const struct
    {
        std::string text;
        QDateTime moment; // invalid: refused
        // Expected offset from UTC in seconds, as QDateTime::offsetFromUtc reports it.
        int offset;
    } cases[] = {
        {"2024-03-05T14:07:59Z", utc, 0},
        // No offset counts as UTC, never as the machine's local time.
        {"2024-03-05T14:07:59", utc, 0},
        {"2024-03-05T15:07:59+01:00", utc, 3600},
        {"2024-03-05T09:37:59-04:30", utc, -16200},
        {"2024-03-05T14:07:59.1239999Z", utc.addMSecs(123), 0},
        {"2024-03-05T14:07:59.5", utc.addMSecs(500), 0},
        {" 2024-03-05T24:00:00Z ", QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC), 0},
        {"2024-02-30T00:00:00Z", {}, 0},
        {"2024-03-05 14:07:59", {}, 0},
        {"2024-03-05T14:07:59+1:00", {}, 0},
        {"2024-03-05T14:07:59+15:00", {}, 0},
        {"2024-03-05T24:00:01Z", {}, 0},
        {"2024-03-05T14:07:59.Z", {}, 0},
        {"2024-03-05T14:07:59+01:00Z", {}, 0},
        {"2024-03-05T14:07:5", {}, 0},
        {"", {}, 0},
    };
    // Traced examples: 09:37:59-04:30 plus four and a half hours is 14:07:59 UTC, with the offset
    // kept as -16200; .1239999 gives 123 ms, so extra digits are cut rather than rounded; 24:00:00
    // becomes 00:00 of the next day while 24:00:01 is refused. Also refused: February 30, a space
    // for T, a one-digit offset hour, +15:00, a point without digits, an offset followed by Z and
    // one-digit seconds.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string inner = "<e:created>" + c.text + "</e:created>";
        if (!c.moment.isValid()) {
            EXPECT_TRUE(kopfError(inner).contains(u"created")) << kopfError(inner).toStdString();
            continue;
        }
        const SoapDateTime created = kopf(inner).created.value();
        EXPECT_EQ(created.moment().toMSecsSinceEpoch(), c.moment.toMSecsSinceEpoch());
        EXPECT_EQ(created.moment().offsetFromUtc(), c.offset);
        // text() gives back the received text without surrounding blanks, not a reformatted one,
        // so fraction and offset appear exactly as sent.
        EXPECT_EQ(created.text(), QString::fromStdString(c.text).trimmed());
    }
    // Written form: milliseconds, and "Z" or the offset.
    EXPECT_EQ(SoapDateTime(utc.addMSecs(7)).text(), u"2024-03-05T14:07:59.007Z"_qs);
    // -5400 seconds is -01:30, so the clock reads 12:37:59, ninety minutes behind 14:07:59 UTC;
    // milliseconds are always written, here as .000.
    EXPECT_EQ(SoapDateTime(utc.toOffsetFromUtc(-5400)).text(), u"2024-03-05T12:37:59.000-01:30"_qs);
}

TEST(SoapCodec, Base64WithLineBreaksDecodesAndBrokenBase64IsRefused)
{
    // Reads a getExpRelKopfByVorgang answer whose pdf element, the byte field of that record,
    // holds `text`.
    const auto relPdf = [](const std::string &text) {
        return SoapCodec::readResult<ExpRelKopfDto>(
            responseEnvelope("getExpRelKopfByVorgang", ("<e:pdf>" + text + "</e:pdf>").c_str()), ns,
            u"getExpRelKopfByVorgang");
    };
    // 300 KiB of bytes from a fixed formula, so every position can be checked after the round
    // trip; its base64 form with a line break after each A is the large case.
    QByteArray large(300 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) % 251);
    const struct
    {
        std::string text;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"JVBERi0xLjQK", "%PDF-1.4\n", true},
        {"JVBE\r\nRi0x\n  LjQK\n", "%PDF-1.4\n", true},
        {"JVBE<![CDATA[Ri0x]]>&#13;&#10;LjQK", "%PDF-1.4\n", true},
        // Longer than the pieces it is decoded in, with groups split across their borders.
        {large.toBase64().replace("A", "A\r\n").toStdString(), large, true},
        {"AAEC/w==AAEC", {}, false},
        {"AAEC/w==", QByteArray("\x00\x01\x02\xff", 4), true},
        {"", QByteArray(), true},
        {"JVBERi0x*jQK", {}, false},
        {"JVBERi0xLjQ", {}, false},
        {"JVBERi0xLj=K", {}, false},
    };
    // Line breaks, CR LF and indentation inside the text are skipped; CDATA sections and character
    // references count as text and join the surrounding pieces. Padding in the middle, a foreign
    // character, an 11-character group and padding before the last character are refused, while
    // empty text gives empty bytes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.valid) {
            const SoapField<ExpRelKopfDto> rel = relPdf(c.text);
            ASSERT_TRUE(rel.hasValue());
            EXPECT_TRUE(sameBytes(rel.value().pdf.value(), c.bytes));
        } else {
            const QString error = errorOf([&] { relPdf(c.text); });
            // A refusal names the pdf field.
            EXPECT_TRUE(error.contains(u"pdf")) << error.toStdString();
        }
    }
}

TEST(SoapCodec, ArraysKeepServerOrderAndSkipNilAndForeignItems)
{
    // Five elements under out: a full e: item, a nil item, an item in the core namespace, an
    // unrelated e:Sonstiges and a second e: item; only the two e: items reach the list, in that
    // order.
    const SoapField<QList<UebersichtVorgangExpDto>> overview =
        SoapCodec::readResult<QList<UebersichtVorgangExpDto>>(
            responseEnvelope(
                "getUebersichtVorgangExpByCriteria",
                "<e:UebersichtVorgangExpDto><e:id>9000000000</e:id>"
                "<e:logbuchExists>true</e:logbuchExists><e:expRelPdf>0</e:expRelPdf>"
                "<e:zollStatus>ANG</e:zollStatus></e:UebersichtVorgangExpDto>"
                "<e:UebersichtVorgangExpDto xsi:nil=\"true\"/>"
                "<c:UebersichtVorgangExpDto><e:id>1</e:id></c:UebersichtVorgangExpDto>"
                "<e:Sonstiges/>"
                "<e:UebersichtVorgangExpDto><e:id>-3</e:id><e:expNotPdf>1</e:expNotPdf>"
                "</e:UebersichtVorgangExpDto>"),
            ns, u"getUebersichtVorgangExpByCriteria");
    ASSERT_TRUE(overview.hasValue());
    const QList<UebersichtVorgangExpDto> &list = overview.value();
    ASSERT_EQ(list.size(), 2);
    // 9000000000 needs more than 32 bits, so id holds a 64-bit value.
    EXPECT_EQ(list[0].id.value(), 9000000000LL);
    EXPECT_TRUE(list[0].logbuchExists.value());
    // expRelPdf sent as 0 is present and false, while the second item's 1 reads as true;
    // expNotPdf, never sent in the first item, stays absent.
    EXPECT_TRUE(list[0].expRelPdf.hasValue());
    EXPECT_FALSE(list[0].expRelPdf.value());
    EXPECT_TRUE(list[0].expNotPdf.isAbsent());
    EXPECT_EQ(list[0].zollStatus.value(), u"ANG"_qs);
    EXPECT_EQ(list[1].id.value(), -3);
    EXPECT_TRUE(list[1].expNotPdf.value());

    // Goods items: with packages, with an empty package list, without one.
    const SoapField<QList<ExpDatWareDto>> waren = SoapCodec::readResult<QList<ExpDatWareDto>>(
        responseEnvelope(
            "getExpDatWareByVorgang",
            "<e:ExpDatWareDto><e:posNr>2</e:posNr><e:eigenmasse>0.250</e:eigenmasse>"
            "<e:expDatPackstueckList><e:ExpDatPackstueckDto><e:anzahl>3</e:anzahl>"
            "<e:verpackungsart>CT</e:verpackungsart><e:zeichenNummern>A1</e:zeichenNummern>"
            "</e:ExpDatPackstueckDto><e:ExpDatPackstueckDto><e:anzahl>1</e:anzahl>"
            "</e:ExpDatPackstueckDto></e:expDatPackstueckList></e:ExpDatWareDto>"
            "<e:ExpDatWareDto><e:posNr>1</e:posNr><e:expDatPackstueckList/>"
            "</e:ExpDatWareDto><e:ExpDatWareDto><e:ahsWert>12</e:ahsWert></e:ExpDatWareDto>"),
        ns, u"getExpDatWareByVorgang");
    ASSERT_TRUE(waren.hasValue());
    ASSERT_EQ(waren.value().size(), 3);
    const ExpDatWareDto &w0 = waren.value()[0];
    EXPECT_EQ(w0.posNr.value(), 2);
    // A nested decimal keeps its text, trailing zero included.
    EXPECT_EQ(w0.eigenmasse.value().text, u"0.250"_qs);
    ASSERT_EQ(w0.expDatPackstueckList.value().size(), 2);
    EXPECT_EQ(w0.expDatPackstueckList.value()[0].anzahl.value(), 3);
    EXPECT_EQ(w0.expDatPackstueckList.value()[0].verpackungsart.value(), u"CT"_qs);
    EXPECT_EQ(w0.expDatPackstueckList.value()[0].zeichenNummern.value(), u"A1"_qs);
    EXPECT_EQ(w0.expDatPackstueckList.value()[1].anzahl.value(), 1);
    // An empty list element gives a present, empty list, unlike the third item's absent list.
    EXPECT_TRUE(waren.value()[1].expDatPackstueckList.hasValue());
    EXPECT_TRUE(waren.value()[1].expDatPackstueckList.value().isEmpty());
    EXPECT_TRUE(waren.value()[2].expDatPackstueckList.isAbsent());
    EXPECT_EQ(waren.value()[2].ahsWert.value(), 12);

    // The clients of a logon arrive with "name" in name_.
    const SoapField<LogonDto> logon = SoapCodec::readResult<LogonDto>(
        responseEnvelope("logon", "<c:mandantDtoList><c:MandantDto><c:name>Zentrale</c:name>"
                                  "<c:number>0001</c:number><c:aktiv>true</c:aktiv></c:MandantDto>"
                                  "<c:MandantDto><c:number>0002</c:number></c:MandantDto>"
                                  "</c:mandantDtoList><c:userName>max</c:userName>"),
        ns, u"logon");
    // The logon record and its clients come in the core namespace, c:, unlike the export records
    // above.
    ASSERT_TRUE(logon.hasValue());
    const QList<MandantDto> &mandanten = logon.value().mandantDtoList.value();
    ASSERT_EQ(mandanten.size(), 2);
    EXPECT_EQ(mandanten[0].name_.value(), u"Zentrale"_qs);
    EXPECT_EQ(mandanten[0].number.value(), u"0001"_qs);
    // The second client sent no name element, so name_ stays absent rather than empty.
    EXPECT_TRUE(mandanten[1].name_.isAbsent());
}

TEST(SoapCodec, BrokenAndHostileMessagesAreRefusedWhole)
{
    // A valid answer that the cases cut, extend or edit; each edited body must fail with the
    // fragment given.
    const QByteArray good = responseEnvelope("getExpDatKopfByVorgang", "<e:mrn>24DE</e:mrn>");
    // URIs that match nothing in the test envelopes, used after the table to show configured
    // namespaces replace the built-in ones.
    const SoapNamespaces otherNs{u"urn:s"_qs, u"urn:c"_qs, u"urn:e"_qs, u"urn:p"_qs, u"urn:m"_qs};
    const struct
    {
        const char *what;
        QByteArray body;
        QString expected; // part of the message
    } cases[] = {
        {"fault", faultEnvelope("Vorgang 42 &lt;gesperrt&gt;"),
         u"Der Server meldet einen Fehler: Vorgang 42 <gesperrt>"_qs},
        {"fault without text", faultEnvelope(""),
         u"Der Server meldet einen Fehler ohne Beschreibung."_qs},
        {"cut short", good.left(good.size() - 20), u"kein gültiges XML"_qs},
        {"cut inside the record", good.left(good.indexOf("24DE") + 2), u"kein gültiges XML"_qs},
        {"junk after the envelope", good + "<mehr/>", u"kein gültiges XML"_qs},
        {"undeclared entity", QByteArray(good).replace("24DE", "&xxe;"), u"kein gültiges XML"_qs},
        {"DTD",
         "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY x \"y\">]>" + good.mid(38),
         u"Dokumenttypdeklaration"_qs},
        {"SOAP 1.2",
         QByteArray(good).replace("http://schemas.xmlsoap.org/soap/envelope/",
                                  "http://www.w3.org/2003/05/soap-envelope"),
         u"keine SOAP-Nachricht"_qs},
        {"no body", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"/>",
         u"keine SOAP-Nachricht"_qs},
        {"other operation", responseEnvelope("getExpRelKopfByVorgang", ""),
         u"erwartet „getExpDatKopfByVorgangResponse“"_qs},
        {"not XML", "HTTP Status 502", u"kein gültiges XML"_qs},
    };
    // The fault text arrives unescaped, so &lt; becomes <; an empty fault gets its own message; a
    // DTD is refused with its own message; the SOAP 1.2 envelope namespace is not accepted; and an
    // answer for another operation names the response element expected.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString error = errorOf(
            [&] { SoapCodec::readResult<ExpDatKopfDto>(c.body, ns, u"getExpDatKopfByVorgang"); });
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
    }
    // Configured URIs replace the built-in ones: the same answer then names no known record.
    EXPECT_TRUE(errorOf([&] {
                    SoapCodec::readResult<ExpDatKopfDto>(good, otherNs, u"getExpDatKopfByVorgang");
                }).contains(u"passt nicht zur Anfrage"));
}

// Broken UTF-8 is named at its own line and column (in characters), wherever the reader would
// have noticed it; a fault text of any length reaches the message cut to a readable length.
TEST(SoapCodec, BrokenUtf8IsNamedWhereItIsAndHugeFaultsAreCut)
{
    // The mrn text "24DE" is where each broken byte sequence is spliced in.
    const QByteArray good = responseEnvelope("getExpDatKopfByVorgang", "<e:mrn>24DE</e:mrn>");
    const struct
    {
        const char *what;
        QByteArray broken; // replaces "24DE"
        int charsBefore;   // characters of the replacement before the broken byte
    } cases[] = {
        {"stray byte",
         "24\xFF"
         "DE",
         2},
        {"overlong slash",
         "24\xC0\xAF"
         "DE",
         2},
        {"surrogate",
         "\xED\xA0\x80"
         "24DE",
         0},
        {"cut sequence", "\xC3\xA4\xE2\x82", 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
    };
    // The expected column counts the bytes of the line before "24DE" as characters, adds one for a
    // 1-based column and adds charsBefore; for "stray byte" that adds the two digits read before
    // the bad byte. The line is one more than the newlines before that point.
    const qsizetype at = good.indexOf("24DE");
    const qsizetype lineStart = good.lastIndexOf('\n', at) + 1;
    const int line = int(good.left(at).count('\n')) + 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray body = QByteArray(good).replace("24DE", c.broken);
        const QString error = errorOf(
            [&] { SoapCodec::readResult<ExpDatKopfDto>(body, ns, u"getExpDatKopfByVorgang"); });
        // The whole message is compared, so line and column must be exact for every kind of break.
        EXPECT_EQ(error, u"Die Antwort des Servers ist kein gültiges XML (Zeile %1, Spalte %2): "
                         "ungültige UTF-8-Zeichenfolge."_qs.arg(line)
                             .arg(at - lineStart + 1 + c.charsBefore));
    }

    // About three million characters of fault text, starting with an escaped tag that the message
    // must show unescaped as <b>.
    const QByteArray text = "&lt;b&gt;" + QByteArray(3'000'000, 'x');
    const QByteArray huge = faultEnvelope(text.constData());
    const QString error =
        errorOf([&] { SoapCodec::readResult<ExpDatKopfDto>(huge, ns, u"getExpDatKopfByVorgang"); });
    EXPECT_TRUE(error.startsWith(u"Der Server meldet einen Fehler: <b>xxx"_qs))
        << error.left(80).toStdString();
    // The message is cut to under 2200 characters and says it was shortened.
    EXPECT_LT(error.size(), 2200);
    EXPECT_TRUE(error.contains(u"gekürzt"_qs));
}

TEST(SoapCodec, FaultStringOnlyForWellFormedFaults)
{
    // faultString yields text only for a complete fault envelope; a normal response, an HTML page
    // and an empty body give nothing.
    EXPECT_EQ(SoapCodec::faultString(faultEnvelope("Zugriff verweigert")),
              std::optional<QString>(u"Zugriff verweigert"_qs));
    EXPECT_EQ(SoapCodec::faultString(responseEnvelope("logon", "")), std::nullopt);
    // Dropping the last ten bytes leaves ill-formed XML, and faultString then gives no text rather
    // than a partial one.
    EXPECT_EQ(SoapCodec::faultString(faultEnvelope("abgeschnitten").chopped(10)), std::nullopt);
    EXPECT_EQ(SoapCodec::faultString("<html>Internal Server Error</html>"), std::nullopt);
    EXPECT_EQ(SoapCodec::faultString(QByteArray()), std::nullopt);
}

TEST(SoapCodec, BuiltInNamespacesAreTheOptionDefaults)
{
    // The built-in URIs equal the defaults of the matching options, so options left unset yield
    // the same namespaces as defaults().
    const SoapNamespaces d = SoapNamespaces::defaults();
    EXPECT_EQ(d.service, OptionKeys::SoapNsService.defaultValue.toString());
    EXPECT_EQ(d.coreRecord, OptionKeys::SoapNsCoreRecord.defaultValue.toString());
    EXPECT_EQ(d.exportRecord, OptionKeys::SoapNsExportRecord.defaultValue.toString());
    EXPECT_EQ(d.persistenceRecord, OptionKeys::SoapNsPersistenceRecord.defaultValue.toString());
    EXPECT_EQ(d.model, OptionKeys::SoapNsModel.defaultValue.toString());
}
