// The scanner that decodes a document answer's base64 text as it arrives: what it decodes,
// what it keeps for the codec, and what it refuses, whatever the pieces the answer comes in.

#include "server/documentanswer.h"

#include "soaptestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Path of element names from the envelope root down to the logbuch answer's "out", whose whole
// text is the document. The names carry no prefixes while the envelopes use "soap:" and "s:", so
// the scanner is expected to match local names only.
const QList<QByteArray> kLogbuchPath = {"Envelope", "Body", "getLogbuchReportResponse", "out"};
// One level deeper than the logbuch path: the document is the "pdf" field inside the record. The
// record case shows that only the first matching element is decoded, and a second "out" stays in
// the outline untouched.
const QList<QByteArray> kRecordPath = {"Envelope", "Body", "getExpRelKopfByVorgangResponse", "out",
                                       "pdf"};

// What one scan yields: the decoded bytes, the outline kept for the codec, whether the document
// was taken out of the answer, and the error text.
struct Scanned
{
    QByteArray decoded;
    QByteArray outline;
    bool diverted = false;
    QString error; // empty: none
    // Counts calls of the sink; the large-document test uses it to show that decoded bytes are
    // handed on during the scan rather than in one call at the end.
    int writes = 0;
};

// Feeds `answer` in pieces of `piece` bytes (0: whole).
Scanned scan(const QList<QByteArray> &path, const QByteArray &answer, qsizetype piece,
             qsizetype maxOutline = 1024 * 1024)
{
    Scanned s;
    // The sink appends each decoded piece; maxOutline caps the bytes kept besides the document,
    // and the refusal test lowers it to 4096.
    DocumentAnswerScanner scanner(
        path,
        [&s](QByteArrayView bytes) {
            s.decoded += bytes;
            ++s.writes;
        },
        maxOutline);
    // errorOf yields "(kein Fehler)" when nothing throws; it is cleared below so that an empty
    // error means success.
    s.error = errorOf([&] {
        // A piece of 0 feeds the whole answer at once. With 20 bytes and pieces of 7, the feeds
        // are 7, 7 and 6 bytes (at 0, 7 and 14; min(7, 20 - 14) = 6).
        const qsizetype step = piece > 0 ? piece : answer.size();
        for (qsizetype at = 0; at < answer.size(); at += step)
            scanner.feed(QByteArrayView(answer).sliced(at, std::min(step, answer.size() - at)));
    });
    if (s.error == u"(kein Fehler)"_qs)
        s.error.clear();
    // The outline and the diverted flag are read after feeding has stopped, whether it ended
    // normally or by an error.
    s.outline = scanner.outline();
    s.diverted = scanner.diverted();
    return s;
}

QByteArray logbuchAnswer(const QByteArray &outContent)
{
    // responseEnvelope takes a C string, so a zero byte in the content would cut it short; base64
    // text never holds one.
    return responseEnvelope("getLogbuchReport", outContent.constData());
}

// Each case runs whole, in single bytes and in pieces of 7, so every split point inside
// references, comments, CDATA markers and padding is exercised.
TEST(DocumentAnswerScanner, DecodesTheDocumentTextAndKeepsTheRestForTheCodec)
{
    const QByteArray pdf = "%PDF-1.4 \x01\x02\xff\xfe binary\n%%EOF\n";
    const QByteArray b64 = pdf.toBase64();
    QByteArray wrapped; // broken into lines of 76 as mail programs do, with CR LF
    for (qsizetype at = 0; at < b64.size(); at += 16)
        wrapped += b64.mid(at, 16) + "\r\n";
    // Every "A" becomes a decimal reference, and a newline and a space, both written as
    // references, go in front; the scanner must resolve references before it decodes.
    QByteArray referenced = b64; // characters and breaks written as references
    referenced.replace("A", "&#65;");
    referenced.prepend("&#xA;&#x20;");

    const struct
    {
        const char *what;
        QList<QByteArray> path;
        QByteArray answer;
        QByteArray decoded;
        bool diverted;
    } cases[] = {
        {"plain", kLogbuchPath, logbuchAnswer(b64), pdf, true},
        {"line breaks and blanks", kLogbuchPath, logbuchAnswer("  " + wrapped + "\t"), pdf, true},
        {"character references", kLogbuchPath, logbuchAnswer(referenced), pdf, true},
        {"comment, processing instruction and CDATA", kLogbuchPath,
         logbuchAnswer("<!-- a -- b -->" + b64.left(8) + "<?pi x?><![CDATA[" + b64.mid(8, 12)
                       + "]]>" + b64.mid(20)),
         pdf, true},
        {"padded with two", kLogbuchPath, logbuchAnswer("QQ=="), "A", true},
        {"padded with one", kLogbuchPath, logbuchAnswer("QUI="), "AB", true},
        {"empty document", kLogbuchPath, logbuchAnswer(""), "", true},
        {"empty element", kLogbuchPath, responseEnvelope("getLogbuchReport", nullptr), "", false},
        {"in a record, after other fields; a second out stays in the outline", kRecordPath,
         responseEnvelope("getExpRelKopfByVorgang",
                          QByteArray("<e:mrn>24DE</e:mrn><e:note a='>'>x</e:note><e:pdf>" + b64
                                     + "</e:pdf></s:out><s:out><e:pdf>QUJD</e:pdf>")
                              .constData()),
         pdf, true},
        {"a pdf element elsewhere is not the document", kRecordPath,
         QByteArray("<soap:Envelope xmlns:soap=\"x\"><soap:Header><pdf>QUJD</pdf></soap:Header>"
                    "<soap:Body/></soap:Envelope>"),
         "", false},
    };
    // Case notes: "QQ==" is two letters and two pads, 12 bits of which the first 8 give the one
    // byte "A"; a null "out" means no element at all, so nothing is diverted, while an empty "out"
    // is diverted with an empty document; the quoted ">" in an attribute must not end the tag.
    for (const auto &c : cases) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const Scanned s = scan(c.path, c.answer, piece);
            EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
            EXPECT_EQ(s.decoded, c.decoded);
            EXPECT_EQ(s.diverted, c.diverted);
            // The outline is the answer with the document's text replaced by the stand-in.
            EXPECT_FALSE(s.outline.contains(b64.left(12)));
            EXPECT_EQ(s.outline.contains(DocumentAnswerScanner::placeholder().toByteArray()),
                      c.diverted);
            EXPECT_TRUE(s.outline.endsWith("</soap:Envelope>"));
            if (c.path == kRecordPath && c.diverted) {
                EXPECT_TRUE(s.outline.contains("<e:note a='>'>x</e:note>"));
                EXPECT_TRUE(s.outline.contains("<e:pdf>QUJD</e:pdf>"));
            }
        }
    }
    // Whatever the codec decodes from the placeholder left in the outline must equal
    // placeholderDecoded.
    EXPECT_EQ(DocumentAnswerScanner::placeholderDecoded(),
              QByteArray::fromBase64(DocumentAnswerScanner::placeholder().toByteArray()));
}

// 3 MiB + 1 bytes leave a remainder of 1 after division by 3, so the base64 text ends in "=="; it
// is fed in 64 KiB pieces. More than 10 sink calls and an outline under 1 KiB show that the
// document is passed on while it arrives and is not kept.
TEST(DocumentAnswerScanner, ALargeDocumentIsHandedOnInPiecesNotHeld)
{
    QByteArray pdf(3 * 1024 * 1024 + 1, '\0');
    for (qsizetype i = 0; i < pdf.size(); ++i)
        pdf[i] = char((i * 7919) >> 3);
    const Scanned s = scan(kLogbuchPath, logbuchAnswer(pdf.toBase64()), 64 * 1024);
    EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    EXPECT_EQ(s.decoded, pdf);
    EXPECT_GT(s.writes, 10);
    EXPECT_LT(s.outline.size(), 1024);
}

// Each bad answer is fed whole and byte by byte with a 4096-byte outline limit. In the last case
// 5000 leading blanks pass that limit, and the message states the limit in whole megabytes, so
// 4096 bytes reads as 0 MB.
TEST(DocumentAnswerScanner, RefusesWhatIsNoBase64AndAnOutlineBeyondItsLimit)
{
    const QString base64 =
        u"Die Antwort des Servers enthält im Element „out“ keinen gültigen Wert (Base64): „…“."_qs;
    const struct
    {
        const char *what;
        QByteArray answer;
        QString error;
    } cases[] = {
        {"a letter outside the alphabet", logbuchAnswer("QUJD!UJD"), base64},
        {"text after the padding", logbuchAnswer("QQ==QUJD"), base64},
        {"padding in the first half", logbuchAnswer("Q===QUJD"), base64},
        {"a group cut short", logbuchAnswer("QUJDQU"), base64},
        {"one padding then a letter", logbuchAnswer("QU=D"), base64},
        {"a non-ASCII byte", logbuchAnswer("QUJD\xc3\xa4"), base64},
        {"a named entity", logbuchAnswer("QUJD&amp;"), base64},
        {"a reference to a non-base64 character", logbuchAnswer("QUJD&#33;"), base64},
        {"text after a CDATA end", logbuchAnswer("<![CDATA[QUJD]]]>"), base64},
        {"an element inside", logbuchAnswer("QUJD<b>QUJD</b>"),
         u"Die Antwort des Servers ist kein gültiges XML: im Element „out“ steht ein Element, wo "
         "Base64-Text stehen muss."_qs},
        {"an outline beyond its limit", QByteArray(5000, ' ') + logbuchAnswer("QUJD"),
         u"Die Antwort des Servers ist zu groß: außer dem Dokument enthält sie mehr als 0 MB; "
         "der Abruf wurde abgebrochen."_qs},
    };
    for (const auto &c : cases) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(1)}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(scan(kLogbuchPath, c.answer, piece, 4096).error, c.error);
        }
    }
}

} // namespace
