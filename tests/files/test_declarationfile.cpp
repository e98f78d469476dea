/*
 * Tests the declaration file format end to end. Byte strings built by the header, record and prop
 * helpers fix exactly what buildDeclarationFile writes. parseDeclarationFile, readDeclarationFile
 * and the save functions must read those bytes back into identical DeclarationDocument records.
 * Documents come from sample batches, or are built node by node with kopf and appended to a
 * document whose period dates form the file header. Other tests cover progress and cancellation of
 * large saves, sharing of repeated texts, return of pool memory, split reading of large files,
 * German error messages with escaped text, and refusal of huge or oversized files, partly under an
 * address-space limit in a child process on Linux.
 */
#include "files/declarationfile.h"
#include "files/objectstream.h"
#include "samplegen/sampledata.h"
#include "support/testutil.h"
#include "util/recordpool.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace {

// Builds the start of a file: the signature text, then both period dates as ten-character
// dd.MM.yyyy strings with nothing between them. The defaults give the March 2024 period that
// singleKopfFile also writes.
QByteArray header(const char *from = "01.03.2024", const char *to = "31.03.2024")
{
    return QByteArray("VelmaroFile") + from + to;
}

// One top-level record as the tests expect it: the TPF0 marker, the class name as a short string,
// a zero byte for an empty object name, the property entries, then two zero bytes that end the
// property list and the record.
QByteArray record(const char *cls, const QByteArray &props)
{
    return QByteArray("TPF0") + shortStr(cls) + '\0' + props + QByteArray(2, '\0');
}

// A property entry: the name as a short string followed by raw bytes given in hex. Their first
// byte is the value tag; for example "0205" is the 8-bit integer tag with the value 5.
QByteArray prop(const char *name, const char *hexValue)
{
    return shortStr(name) + QByteArray::fromHex(hexValue);
}

// Moves a parsed or generated batch into a fresh document, so tests can inspect it through node,
// nodes and KopfList.
DeclarationDocument docWith(DeclarationBatch batch)
{
    DeclarationDocument doc;
    doc.replaceWith(std::move(batch));
    return doc;
}

// A declaration node with only its index set and all other fields at their defaults, so expected
// bytes list only the entries the writer gives for default fields.
std::unique_ptr<KopfNode> kopf(int index)
{
    auto node = std::make_unique<KopfNode>();
    node->rec.KopfIndex = index;
    return node;
}

// A one-record file: the period of March 2024 and one declaration built by `fill`.
template<typename Fill>
QByteArray singleKopfFile(Fill fill)
{
    DeclarationDocument doc;
    doc.fromDate = QDate(2024, 3, 1);
    doc.toDate = QDate(2024, 3, 31);
    auto node = kopf(0);
    fill(node->rec);
    doc.append(std::move(node));
    return buildDeclarationFile(doc);
}

TEST(DeclarationFileWriter, WorkedPackageExample)
{
    DeclarationDocument doc;
    doc.fromDate = QDate(2024, 3, 1);
    doc.toDate = QDate(2024, 3, 31);
    auto k = kopf(3);
    TWare ware;
    ware.KopfIndex = 3;
    ware.WareIndex = 2;
    WareNode *w = k->appendWare(ware);
    TPackSt pack;
    pack.KopfIndex = 3;
    // The package keeps WareIndex 1 although it hangs under goods item 2. The expected bytes show
    // that the writer stores the record's own field and does not take the parent's index.
    pack.WareIndex = 1;
    pack.Nr = 1;
    pack.Anzahl = 12;
    pack.Art = u"CT"_qs;
    w->appendPack(pack);
    doc.append(std::move(k));

    // The package record spells out the TPF0 bytes in hex instead of calling record(), which
    // checks the marker independently of that helper. In all three records, fields at their
    // defaults are absent, except LogFileExists, VorgangsID and StatWert, which appear even as
    // false or 0. "CT" is a short string: tag, length 2, then the two letters. Records follow each
    // other flat in the order declaration, goods item, package.
    const QByteArray expectedPack = hexBytes("54 50 46 30") + shortStr("TPackSt") + '\0'
                                    + prop("KopfIndex", "0203") + prop("WareIndex", "0201")
                                    + prop("Nr", "0201") + prop("Anzahl", "020c")
                                    + prop("Art", "06024354") + QByteArray(2, '\0');
    const QByteArray expectedWare = record(
        "TWare", prop("KopfIndex", "0203") + prop("WareIndex", "0202") + prop("StatWert", "0200"));
    const QByteArray expectedKopf =
        record("TKopf", prop("KopfIndex", "0203") + prop("LogFileExists", "08")
                            + prop("VorgangsID", "0200"));
    EXPECT_TRUE(sameBytes(buildDeclarationFile(doc),
                          header() + expectedKopf + expectedWare + expectedPack));
}

TEST(DeclarationFileWriter, ValueTagsFollowTheShortestForm)
{
    // Three hundred characters exceed what a one-byte length can count (at most 255), so this text
    // must take the long form with a four-byte count, here 0x12C = 300.
    const QString ascii300(300, u'x');
    // Integers take the smallest signed width that holds them. 5 fits in 8 bits. -129 is one below
    // the 8-bit minimum of -128, so it takes 16 bits, little-endian 7F FF. 2147483647 is the
    // largest 32-bit value, while 2147483648 exceeds it and takes the 64-bit tag with eight bytes.
    struct Case
    {
        const char *what;
        std::function<void(TKopf &)> fill;
        QByteArray expected; // the property entries between KopfIndex and the end
    } cases[] = {
        {"VorgangsID 5", [](TKopf &k) { k.VorgangsID = 5; },
         prop("LogFileExists", "08") + prop("VorgangsID", "0205")},
        {"VorgangsID above 32 bits", [](TKopf &k) { k.VorgangsID = 2147483648ll; },
         prop("LogFileExists", "08") + prop("VorgangsID", "130000008000000000")},
        {"VorgangsID -129", [](TKopf &k) { k.VorgangsID = -129; },
         prop("LogFileExists", "08") + prop("VorgangsID", "037fff")},
        {"VorgangsID 2^31-1 still 32 bits", [](TKopf &k) { k.VorgangsID = 2147483647; },
         prop("LogFileExists", "08") + prop("VorgangsID", "04ffffff7f")},
        {"Rohmasse 1.5 and LogFileExists true",
         [](TKopf &k) {
             k.Rohmasse = 1.5;
             k.LogFileExists = true;
         },
         prop("Rohmasse", "0500000000000000c0ff3f") + prop("LogFileExists", "09")
             + prop("VorgangsID", "0200")},
        {"ASCII text", [](TKopf &k) { k.Kunde = u"ABC"_qs; },
         prop("Kunde", "0603414243") + prop("LogFileExists", "08") + prop("VorgangsID", "0200")},
        {"umlaut in ASCII letters: UTF-8 with byte count 7",
         [](TKopf &k) { k.Kunde = u"Müller"_qs; },
         shortStr("Kunde") + hexBytes("14 07000000") + QString(u"Müller"_qs).toUtf8()
             + prop("LogFileExists", "08") + prop("VorgangsID", "0200")},
        {"a single umlaut: UTF-16 with count 1", [](TKopf &k) { k.Kunde = u"ä"_qs; },
         prop("Kunde", "1201000000e400") + prop("LogFileExists", "08")
             + prop("VorgangsID", "0200")},
        {"a character outside the BMP: UTF-16 pair",
         [](TKopf &k) { k.Kunde = QString::fromUtf8("\xF0\x9F\x98\x80"); },
         prop("Kunde", "12020000003dd800de") + prop("LogFileExists", "08")
             + prop("VorgangsID", "0200")},
        {"300 ASCII characters: long string", [ascii300](TKopf &k) { k.Kunde = ascii300; },
         shortStr("Kunde") + hexBytes("0c 2c010000") + ascii300.toLatin1()
             + prop("LogFileExists", "08") + prop("VorgangsID", "0200")},
    };
    // Each case gets its own single-declaration file with KopfIndex 0. Every file therefore starts
    // with the same KopfIndex entry, and only the entries after it vary.
    for (const auto &c : cases) {
        // Text forms as the cases fix them. ASCII of up to 255 bytes is a short string with a
        // one-byte length. "Müller" has six characters but seven UTF-8 bytes, so it goes as UTF-8
        // with count 7. A lone "ä" goes as UTF-16 with count 1. The character outside the BMP
        // becomes two UTF-16 code units, count 2.
        SCOPED_TRACE(c.what);
        const QByteArray file = singleKopfFile(c.fill);
        EXPECT_TRUE(
            sameBytes(file, header() + record("TKopf", prop("KopfIndex", "0200") + c.expected)));
    }
    // KopfIndex 200 needs 16 bits.
    const QByteArray file = singleKopfFile([](TKopf &k) { k.KopfIndex = 200; });
    // 200 is above the 8-bit maximum of 127, so it takes the 16-bit tag with bytes C8 00.
    // contains() suffices because only this entry is of interest.
    EXPECT_TRUE(file.contains(prop("KopfIndex", "03c800")));
}

TEST(DeclarationFileWriter, EmptyDocumentIsSignatureAndPeriod)
{
    // The two dates differ from the defaults of header(), which checks that both are taken from
    // the document. With no declarations, nothing follows the second date: no record bytes and no
    // terminator.
    DeclarationDocument doc;
    doc.fromDate = QDate(2024, 2, 15);
    doc.toDate = QDate(2024, 3, 10);
    EXPECT_TRUE(
        sameBytes(buildDeclarationFile(doc), QByteArray("VelmaroFile15.02.202410.03.2024")));
}

// Compares two documents in order: declaration by declaration, goods item by item, package by
// package. The ASSERTs on the counts stop the loops before they index past the shorter list. Only
// the fields listed here are compared; hidden flags and other fields are not.
void expectSameRecords(const DeclarationDocument &a, const DeclarationDocument &b)
{
    ASSERT_EQ(a.count(), b.count());
    for (int i = 0; i < a.count(); ++i) {
        const TKopf &x = a.node(i)->rec, &y = b.node(i)->rec;
        EXPECT_EQ(x.KopfIndex, y.KopfIndex);
        EXPECT_EQ(x.Bezugsnr, y.Bezugsnr);
        EXPECT_EQ(x.MRN, y.MRN);
        EXPECT_EQ(x.Kommentar, y.Kommentar);
        EXPECT_EQ(x.Kunde, y.Kunde);
        EXPECT_EQ(x.Rohmasse, y.Rohmasse);
        EXPECT_EQ(x.Rechnungspreis, y.Rechnungspreis);
        EXPECT_EQ(x.Waehrung, y.Waehrung);
        EXPECT_EQ(x.erstellt, y.erstellt);
        EXPECT_EQ(x.LogFileExists, y.LogFileExists);
        EXPECT_EQ(x.VorgangsID, y.VorgangsID);
        EXPECT_EQ(x.Referenz, y.Referenz);
        EXPECT_EQ(x.Niederlassung, y.Niederlassung);
        EXPECT_EQ(x.ZollStatus, y.ZollStatus);
        ASSERT_EQ(x.Waren.size(), y.Waren.size());
        for (qsizetype w = 0; w < x.Waren.size(); ++w) {
            const TWare &u = *x.Waren[w], &v = *y.Waren[w];
            EXPECT_EQ(u.WareIndex, v.WareIndex);
            EXPECT_EQ(u.Bezeichnung, v.Bezeichnung);
            EXPECT_EQ(u.Eigenmasse, v.Eigenmasse);
            EXPECT_EQ(u.Menge, v.Menge);
            EXPECT_EQ(u.StatWert, v.StatWert);
            ASSERT_EQ(u.Packstuecke.size(), v.Packstuecke.size());
            for (qsizetype p = 0; p < u.Packstuecke.size(); ++p) {
                EXPECT_EQ(u.Packstuecke[p]->Anzahl, v.Packstuecke[p]->Anzahl);
                EXPECT_EQ(u.Packstuecke[p]->Art, v.Packstuecke[p]->Art);
                EXPECT_EQ(u.Packstuecke[p]->Zeichen, v.Packstuecke[p]->Zeichen);
                EXPECT_EQ(u.Packstuecke[p]->Nr, v.Packstuecke[p]->Nr);
            }
        }
    }
}

TEST(DeclarationFileRoundTrip, SaveAndReadGiveTheSameRecordsAndBytes)
{
    SampleOptions options;
    options.declarations = 300;
    options.seed = 42;
    DeclarationDocument doc = docWith(makeSampleBatch(options));
    doc.node(5)->hidden = true; // hiding is not part of the file
    const QByteArray bytes = buildDeclarationFile(doc);
    DeclarationDocument back = docWith(parseDeclarationFile(bytes));
    EXPECT_EQ(back.fromDate, doc.fromDate);
    EXPECT_EQ(back.toDate, doc.toDate);
    expectSameRecords(doc, back);
    EXPECT_FALSE(back.node(5)->hidden);
    // Rebuilding from the parsed document must give identical bytes. Parsing therefore loses
    // nothing the writer puts out, including the chosen value forms.
    EXPECT_TRUE(sameBytes(buildDeclarationFile(back), bytes));

    // Through a file on disk, too.
    IsolatedHome home;
    const QString name = home.path(u"a.vrq"_qs);
    saveDeclarationFile(doc, name);
    expectSameRecords(doc, docWith(readDeclarationFile(name)));

    // And through a device that cannot be mapped.
    QBuffer buffer;
    buffer.setData(bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    expectSameRecords(doc, docWith(readDeclarationFile(buffer)));

    // A file device is read from where it stands.
    QFile withPrefix(home.path(u"b.vrq"_qs));
    ASSERT_TRUE(withPrefix.open(QIODevice::ReadWrite));
    withPrefix.write("prefix" + bytes);
    // "prefix" is exactly six bytes, so seek(6) leaves the device on the signature. Reading must
    // start there and not at offset 0.
    ASSERT_TRUE(withPrefix.seek(6));
    expectSameRecords(doc, docWith(readDeclarationFile(withPrefix)));
}

// The whole content of a file, or an empty array when it cannot be opened. A missing file then
// compares unequal to any saved content instead of failing inside this helper.
QByteArray readWhole(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A save large enough to be written in several parts: the parts reach the file in the
// document's order, progress climbs to the total, and a stop at any point leaves the file
// that was there (or none) and no temporary file beside it.
TEST(DeclarationFileWriter, LargeSaveIsWrittenInOrderAndCanBeStoppedWithoutHarm)
{
    SampleOptions options;
    options.declarations = 7000;
    options.seed = 11;
    DeclarationDocument doc = docWith(makeSampleBatch(options));
    // Sorting by customer makes the display order differ from the generation order. A writer that
    // followed the generation order would fail expectSameRecords below.
    doc.sortTopLevel([](const TKopf &a, const TKopf &b) { return a.Kunde < b.Kunde; });
    QTemporaryDir folder;
    const QString name = folder.filePath(u"gross.vrq"_qs);

    std::vector<qint64> reported;
    // The callback receives the declarations done so far and the total, and returning true lets
    // the save go on. The total must be 7000, the declaration count, and at least three reports
    // show the save was written in several parts.
    saveDeclarationFile(doc, name, [&reported](qint64 done, qint64 total) {
        EXPECT_EQ(total, 7000);
        reported.push_back(done);
        return true;
    });
    ASSERT_GE(reported.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), 7000);
    const QByteArray saved = readWhole(name);
    const DeclarationDocument back = docWith(parseDeclarationFile(saved));
    expectSameRecords(doc, back); // in display order, part after part
    EXPECT_TRUE(sameBytes(buildDeclarationFile(back), saved));

    // Stopped at the first report, in the middle and at the last: the old file stays whole.
    DeclarationDocument other = docWith(makeUniformBatch(5000, 2, 1));
    for (const qint64 stopAt : {qint64(0), qint64(2000), qint64(5000)}) {
        SCOPED_TRACE(stopAt);
        // done < stopAt turns false once done reaches stopAt. With 0 the very first report stops
        // the save; with 5000 the stop comes only at the report that reaches 5000.
        const auto stop = [stopAt](qint64 done, qint64) { return done < stopAt; };
        EXPECT_THROW(saveDeclarationFile(other, name, stop), SaveCancelledError);
        EXPECT_TRUE(sameBytes(readWhole(name), saved));
        const QString fresh = folder.filePath(u"neu.vrq"_qs);
        EXPECT_THROW(saveDeclarationFile(other, fresh, stop), SaveCancelledError);
        EXPECT_FALSE(QFile::exists(fresh));
        // Listing hidden files too catches a temporary file left behind under any name, including
        // a dot file.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{u"gross.vrq"_qs});
    }

    // On a device, the stop is reported the same way.
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    EXPECT_THROW(writeDeclarationFile(other, buffer, [](qint64, qint64) { return false; }),
                 SaveCancelledError);
}

// Texts that repeat across records (a code differing only in its last character, too) are
// held once: every record showing a value refers to the same copy.
TEST(DeclarationFileReader, RepeatedTextsShareOneCopy)
{
    SampleOptions options;
    options.declarations = 2000; // small enough for one reading pass
    options.seed = 7;
    const DeclarationDocument doc =
        docWith(parseDeclarationFile(buildDeclarationFile(docWith(makeSampleBatch(options)))));
    // The key is a field number plus the text, and the set collects the addresses of the QString
    // each record refers to. One address per key means every record with that value shares one
    // copy. The field numbers keep equal texts in different fields apart, so sharing is required
    // only within a field.
    std::map<std::pair<int, QString>, std::set<const QString *>> copies;
    const auto note = [&copies](int field, const SharedText &text) {
        // Empty texts are skipped, since they need not refer to any shared copy.
        if (!text.isEmpty())
            copies[{field, text.str()}].insert(&text.str());
    };
    for (const TKopf *k : doc.KopfList()) {
        note(0, k->Bestimmungsland);
        note(1, k->Kunde);
        for (const TWare *w : k->Waren) {
            note(2, w->Warennummer);
            note(3, w->Bezeichnung);
            for (const TPackSt *p : w->Packstuecke) {
                note(4, p->Art);
                note(5, p->Zeichen);
            }
        }
    }
    // More than 300 distinct values make sure the sample is large enough for the one-copy check to
    // mean something.
    ASSERT_GT(copies.size(), 300u);
    for (const auto &[value, where] : copies) {
        SCOPED_TRACE(value.second.toStdString());
        EXPECT_EQ(where.size(), 1u);
    }
}

// Shared texts are found by their bytes loaded in whole words: texts of any length and form,
// texts that differ only in their last byte or past a word's end, and a text read at the very
// end of the bytes (where whole words cannot be loaded) must each read back as written, and
// equal texts must share one copy however they were found.
TEST(DeclarationFileReader, SharedTextsOfEveryLengthReadBackExactly)
{
    QStringList texts;
    // Four variants for each length from 1 to 60: plain, last letter changed, last letter replaced
    // by "ä" (two UTF-8 bytes), and last letter a NUL. For n = 3 these are "kkk", "kkl", "kkä" and
    // "kk" plus NUL. Lengths run past 48 bytes, so texts both below and above the sharing limit
    // occur.
    for (int n = 1; n <= 60; ++n) {
        const QString plain = QString(n, u'k');
        texts << plain;
        // For n = 1, left(0) is empty, so the variant is the single replacement character alone.
        texts << plain.left(n - 1) + u'l';          // differs in its last byte
        texts << plain.left(n - 1) + QChar(0x00E4); // UTF-8, one byte longer
        texts << plain.left(n - 1) + QChar(u'\0');  // a NUL is a byte like any other
    }
    DeclarationDocument doc;
    doc.fromDate = QDate(2024, 3, 1);
    doc.toDate = QDate(2024, 3, 31);
    // Every text twice, far apart; the last declaration ends on a short text of an earlier one.
    for (int round = 0; round < 2; ++round)
        for (const QString &text : texts) {
            // The index equals the position, so each second-round declaration sits 240 places (60
            // lengths times 4 variants) after its first-round twin.
            auto node = kopf(int(doc.count()));
            node->rec.Kunde = text;
            node->rec.Rohmasse = round; // the bytes after the text differ between the rounds
            doc.append(std::move(node));
        }
    auto last = kopf(int(doc.count()));
    last->rec.Niederlassung = texts[4 * 2]; // "kkk", whose bytes end the file
    doc.append(std::move(last));
    // The first declaration gets the same text, so the copy read at the very end of the bytes must
    // turn out to be the same shared copy as this early one.
    doc.node(0)->rec.Niederlassung = texts[4 * 2];

    const DeclarationDocument back = docWith(parseDeclarationFile(buildDeclarationFile(doc)));
    ASSERT_EQ(back.count(), doc.count());
    const qsizetype n = texts.size();
    for (qsizetype i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const SharedText &first = back.node(i)->rec.Kunde;
        const SharedText &second = back.node(n + i)->rec.Kunde;
        EXPECT_EQ(first.str(), texts[i]);
        EXPECT_EQ(second.str(), texts[i]);
        // Shared unless longer than 48 bytes, or written as UTF-16 (a lone "ä").
        const qsizetype bytes = texts[i].toUtf8().size();
        // A worked case: "kkä" (n = 3) has 4 UTF-8 bytes, and 4 < 6, so sharing is checked. A lone
        // "ä" (n = 1) has 2 bytes, equal to 2 × 1 and not less, so it is the UTF-16 case and
        // exempt. NUL variants pass through bytes == size.
        if (bytes <= 48 && (bytes == texts[i].size() || bytes < 2 * texts[i].size())) {
            EXPECT_EQ(&first.str(), &second.str());
        }
    }
    const SharedText &atEnd = back.node(back.count() - 1)->rec.Niederlassung;
    EXPECT_EQ(atEnd.str(), texts[4 * 2]);
    // Comparing addresses shows that a text found at the end of the bytes, where whole-word loads
    // are impossible, still lands in the same shared copy.
    EXPECT_EQ(&atEnd.str(), &back.node(0)->rec.Niederlassung.str());
}

// The records of a read file, in one pass or in two halves, give all their memory back with
// the document, also when a text of theirs is kept beyond it.
TEST(DeclarationFileReader, ReadRecordsGiveTheirMemoryBack)
{
    for (int declarations : {300, 5000}) {
        SCOPED_TRACE(declarations);
        SampleOptions options;
        options.declarations = declarations;
        const QByteArray bytes = buildDeclarationFile(docWith(makeSampleBatch(options)));
        // Pool chunks are counted before parsing. The final check is against this baseline, so
        // whatever earlier cases left in use does not matter.
        const size_t before = RecordPool::chunksInUse();
        SharedText kept;
        {
            DeclarationDocument doc = docWith(parseDeclarationFile(bytes));
            EXPECT_GT(RecordPool::chunksInUse(), before);
            // One text is held beyond the document. The chunk count must return to the baseline
            // only after both the document and this last reference are gone.
            kept = doc.KopfList().back()->MRN;
            doc.clear();
        }
        // Shows that the text survived the document being cleared and destroyed.
        EXPECT_FALSE(kept.isEmpty());
        kept = SharedText();
        EXPECT_EQ(RecordPool::chunksInUse(), before);
    }
}

// Values a read file may hold that the writer once changed on "Speichern...": each must read
// back exactly (doubles bit for bit, texts code unit for code unit).
TEST(DeclarationFileRoundTrip, OddValuesSurviveSaveAndReopen)
{
    // NaN never equals itself and -0.0 equals 0.0, so doubles are compared as bit patterns to
    // prove that the exact value came back.
    const auto doubleBits = [](double d) { return std::bit_cast<quint64>(d); };
    const double signallingNaN = std::bit_cast<double>(quint64(0x7FF0000000000001));
    const double quietNaNWithPayload = std::bit_cast<double>(quint64(0xFFF800000000ABCD));
    struct Case
    {
        const char *what;
        double value;
        QString text;
    } cases[] = {
        {"negative zero", -0.0, u"x"_qs},
        {"signalling NaN", signallingNaN, u"x"_qs},
        {"quiet NaN with payload and sign", quietNaNWithPayload, u"x"_qs},
        {"unpaired high surrogate", 1, QString(QChar(0xD800))},
        {"unpaired low surrogate between letters", 1,
         u"ß"_qs + QChar(0xDF00) + QChar(0xDF00) + QChar(0xDF00) + u"ß"_qs},
        {"surrogates swapped", 1, QString(QChar(0xDE00)) + QChar(0xD83D) + u"ab"_qs},
    };
    // Unpaired or swapped surrogates are not valid UTF-16 and cannot pass through UTF-8 unchanged.
    // Each must still come back code unit for code unit and rebuild to the same bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = singleKopfFile([&](TKopf &k) {
            k.Rohmasse = c.value;
            k.Kunde = c.text;
        });
        const DeclarationDocument back = docWith(parseDeclarationFile(file));
        ASSERT_EQ(back.count(), 1);
        EXPECT_EQ(doubleBits(back.node(0)->rec.Rohmasse), doubleBits(c.value));
        EXPECT_EQ(back.node(0)->rec.Kunde, c.text);
        // Rebuilding must reproduce the file exactly, so the reader keeps whatever form is needed
        // to write these values the same way again.
        EXPECT_TRUE(sameBytes(buildDeclarationFile(back), file));
    }
}

TEST(DeclarationFileReader, AcceptsEveryListedAlternative)
{
    // Property names match regardless of letter case, and a repeated property overwrites the
    // earlier one: in the first case the later -1 replaces 200. The 64-bit value 01 00 00 00 00
    // read little-endian is 2^32. Short strings are read as Windows-1252, so E4, 80 and 9F give
    // "ä", "€" and "Ÿ".
    struct Case
    {
        const char *what;
        QByteArray props;
        std::function<void(const TKopf &)> check;
    } cases[] = {
        {"int16 and int32 for a 32-bit integer",
         prop("KopfIndex", "03c800") + prop("kopfindex", "04ffffffff"),
         [](const TKopf &k) { EXPECT_EQ(k.KopfIndex, -1); }},
        {"int64 for VorgangsID", prop("VorgangsID", "130000000001000000"),
         [](const TKopf &k) { EXPECT_EQ(k.VorgangsID, 1ll << 32); }},
        {"int8 for a 64-bit integer", prop("VORGANGSID", "02ff"),
         [](const TKopf &k) { EXPECT_EQ(k.VorgangsID, -1); }},
        {"vaDouble for a double", prop("Rohmasse", "15000000000000f83f"),
         [](const TKopf &k) { EXPECT_EQ(k.Rohmasse, 1.5); }},
        {"integers for a double",
         prop("Rohmasse", "0207") + prop("Rechnungspreis", "13ffffffffffffffff"),
         [](const TKopf &k) {
             EXPECT_EQ(k.Rohmasse, 7.0);
             EXPECT_EQ(k.Rechnungspreis, -1.0);
         }},
        {"vaString as Windows-1252", prop("Kunde", "0603e4809f"),
         [](const TKopf &k) { EXPECT_EQ(k.Kunde, u"ä€Ÿ"_qs); }},
        {"vaLString", prop("Kunde", "0c02000000fc41"),
         [](const TKopf &k) { EXPECT_EQ(k.Kunde, u"üA"_qs); }},
        {"vaWString", prop("Kunde", "120200000041002020"),
         [](const TKopf &k) { EXPECT_EQ(k.Kunde, u"A†"_qs); }},
        {"vaUTF8String", prop("Kunde", "1403000000c3a45a"),
         [](const TKopf &k) { EXPECT_EQ(k.Kunde, u"äZ"_qs); }},
        {"booleans, any letter case and order",
         prop("logfileexists", "09") + prop("Kunde", "060158") + prop("LOGFILEEXISTS", "09"),
         [](const TKopf &k) {
             EXPECT_TRUE(k.LogFileExists);
             EXPECT_EQ(k.Kunde, u"X"_qs);
         }},
        {"no properties at all", QByteArray(),
         [](const TKopf &k) {
             EXPECT_EQ(k.KopfIndex, 0);
             EXPECT_FALSE(k.LogFileExists);
             EXPECT_TRUE(k.Kunde.isEmpty());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is a single TKopf record after a valid header, so the batch must hold exactly
        // one declaration.
        DeclarationBatch batch = parseDeclarationFile(header() + record("TKopf", c.props));
        ASSERT_EQ(batch.declarations.size(), 1u);
        c.check(batch.declarations[0]->rec);
    }

    // An object name after the class name is skipped.
    DeclarationBatch named = parseDeclarationFile(header() + QByteArray("TPF0") + shortStr("TKopf")
                                                  + shortStr("Meldung1") + prop("KopfIndex", "0209")
                                                  + QByteArray(2, '\0'));
    ASSERT_EQ(named.declarations.size(), 1u);
    EXPECT_EQ(named.declarations[0]->rec.KopfIndex, 9);

    // A flags byte (with a child position) before the class name is skipped.
    const QByteArray flagged = QByteArray("TPF0") + char(0xF2) + hexBytes("0205")
                               + shortStr("TKopf") + '\0' + prop("KopfIndex", "0209")
                               + QByteArray(2, '\0');
    // The default dates of header() must arrive in the batch, showing that the period is read as
    // well as the records.
    DeclarationBatch batch = parseDeclarationFile(header() + flagged);
    ASSERT_EQ(batch.declarations.size(), 1u);
    EXPECT_EQ(batch.declarations[0]->rec.KopfIndex, 9);
    EXPECT_EQ(batch.fromDate, QDate(2024, 3, 1));
    EXPECT_EQ(batch.toDate, QDate(2024, 3, 31));
}

TEST(DeclarationFileReader, BrokenFilesGiveTheirGermanError)
{
    // A valid declaration record, reused where a fault must come after a good first record.
    const QByteArray kopf = record("TKopf", prop("KopfIndex", "0200"));
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"wrong signature", QByteArray("velmaroFile01.03.202431.03.2024"),
         u"Die ausgewählte Datei hat eine unfültige Datei-Signatur!"_qs},
        {"empty file", QByteArray(),
         u"Die ausgewählte Datei hat eine unfültige Datei-Signatur!"_qs},
        {"invalid start date", header("32.01.2024"), u"'32.01.2024' ist kein gültiges Datum"_qs},
        {"garbage end date", header("01.03.2024", "2024-03-31"),
         u"'2024-03-31' ist kein gültiges Datum"_qs},
        {"period cut short", QByteArray("VelmaroFile01.03.2024"), u"Stream-Lesefehler"_qs},
        {"record without TPF0", header() + "TPF1" + kopf.mid(4), u"Ungültiges Stream-Format"_qs},
        {"unknown class", header() + record("TKunde", QByteArray()),
         u"Klasse TKunde nicht gefunden"_qs},
        {"unknown property", header() + record("TKopf", prop("Farbe", "0201")),
         u"Fehler beim Lesen von TKopf.Farbe: Eigenschaft Farbe existiert nicht"_qs},
        {"text tag for an integer", header() + kopf + record("TWare", prop("WareIndex", "060131")),
         u"Fehler beim Lesen von TWare.WareIndex: Ungültiger Eigenschaftswert"_qs},
        {"int64 for a 32-bit integer",
         header() + record("TKopf", prop("KopfIndex", "130100000000000000")),
         u"Fehler beim Lesen von TKopf.KopfIndex: Ungültiger Eigenschaftswert"_qs},
        {"integer tag for a boolean", header() + record("TKopf", prop("LogFileExists", "0201")),
         u"Fehler beim Lesen von TKopf.LogFileExists: Ungültiger Eigenschaftswert"_qs},
        {"bytes end inside a value",
         header() + QByteArray("TPF0") + shortStr("TKopf") + '\0' + prop("Rohmasse", "05000000"),
         u"Fehler beim Lesen von TKopf.Rohmasse: Stream-Lesefehler"_qs},
        {"string longer than the file",
         header() + QByteArray("TPF0") + shortStr("TKopf") + '\0' + prop("Kunde", "0cffffff7f41"),
         u"Fehler beim Lesen von TKopf.Kunde: Stream-Lesefehler"_qs},
        {"bytes end inside a class name", header() + QByteArray("TPF0\x05TK"),
         u"Stream-Lesefehler"_qs},
        {"bytes end before the end markers", header() + kopf.chopped(2), u"Stream-Lesefehler"_qs},
        {"nested record", header() + kopf.chopped(1) + '\x01', u"Ungültiges Stream-Format"_qs},
        {"goods item before any declaration", header() + record("TWare", prop("WareIndex", "0201")),
         u"Ungültiges Stream-Format"_qs},
        {"package before any goods item", header() + kopf + record("TPackSt", prop("Nr", "0200")),
         u"Ungültiges Stream-Format"_qs},
        {"a list property", header() + record("TKopf", prop("Waren", "0200")),
         u"Fehler beim Lesen von TKopf.Waren: Ungültiger Eigenschaftswert"_qs},
        // Text from the file reaches the message with its control characters escaped.
        {"NUL inside a date",
         QByteArray("VelmaroFile") + QByteArray("01.03\0.202", 10) + "31.03.2024",
         u"'01.03\\x00.202' ist kein gültiges Datum"_qs},
        {"control characters in a class name", header() + record("T\x1b[2J", QByteArray()),
         u"Klasse T\\x1B[2J nicht gefunden"_qs},
        {"line break in a property name", header() + record("TKopf", prop("Far\nbe", "0201")),
         u"Fehler beim Lesen von TKopf.Far\\x0Abe: Eigenschaft Far\\x0Abe existiert nicht"_qs},
        {"direction override in a class name", header() + record("T\xE2\x80\xAEKopf", QByteArray()),
         u"Klasse T\\u202EKopf nicht gefunden"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            parseDeclarationFile(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const VelmaroError &e) {
            EXPECT_EQ(e.message(), c.error);
            // Past a good signature every fault means a damaged or incomplete file.
            const bool signatureFault = dynamic_cast<const BadSignatureError *>(&e) != nullptr;
            EXPECT_EQ(signatureFault, c.error.contains(u"Datei-Signatur"_qs));
            EXPECT_EQ(dynamic_cast<const DamagedFileError *>(&e) != nullptr, !signatureFault);
        }
    }
}

// Files of several megabytes are read in two halves at once: the result and the reported
// fault must be those of reading front to back.
TEST(DeclarationFileReader, LargeFilesReadAsIfFrontToBack)
{
    DeclarationDocument doc = docWith(makeUniformBatch(6000, 3, 2, 11));
    const QByteArray bytes = buildDeclarationFile(doc);
    // Makes sure the sample exceeds 4 MiB, the size this test relies on to reach reading in two
    // halves.
    ASSERT_GT(bytes.size(), 4 * 1024 * 1024);
    DeclarationDocument back = docWith(parseDeclarationFile(bytes));
    expectSameRecords(doc, back);
    EXPECT_TRUE(sameBytes(buildDeclarationFile(back), bytes));
    QBuffer buffer;
    buffer.setData(bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    expectSameRecords(doc, docWith(readDeclarationFile(buffer)));
    IsolatedHome home;
    const QString name = home.path(u"gross.vrq"_qs);
    saveDeclarationFile(doc, name);
    expectSameRecords(doc, docWith(readDeclarationFile(name)));

    // Texts that hold the bytes of a declaration record's start, so that the split point
    // guessed near the middle lies inside a text: still the records as written.
    const QString fake = u"TPF0\u0005TKopf\u0000"_qs;
    DeclarationDocument tricky = docWith(makeUniformBatch(6000, 3, 2, 12));
    for (const auto &node : tricky.nodes())
        for (const auto &ware : node->children) {
            ware->rec.Bezeichnung = fake + ware->rec.Bezeichnung;
            for (const auto &pack : ware->children)
                pack->rec.Zeichen = fake;
        }
    const QByteArray trickyBytes = buildDeclarationFile(tricky);
    ASSERT_GT(trickyBytes.size(), 4 * 1024 * 1024);
    expectSameRecords(tricky, docWith(parseDeclarationFile(trickyBytes)));
    saveDeclarationFile(tricky, name);
    expectSameRecords(tricky, docWith(readDeclarationFile(name)));

    // Unknown property names near the end and near the start: the earlier one is reported.
    QByteArray late = bytes;
    // Finds the last length-prefixed property name Art, which must lie in the second half.
    // Changing its first letter turns it into the unknown property TPackSt.Xrt.
    const qsizetype lateAt = late.lastIndexOf(QByteArray("\x03"
                                                         "Art"));
    ASSERT_GT(lateAt, bytes.size() / 2);
    late[lateAt + 1] = 'X';
    // The first remaining Art entry gets its second letter changed to Y, giving AYt early in the
    // file. With both faults present, the earlier AYt must be reported, as a front-to-back reader
    // would report it.
    const qsizetype earlyAt = late.indexOf(QByteArray("\x03"
                                                      "Art"));
    QByteArray both = late;
    both[earlyAt + 2] = 'Y';
    // The third case drops the final byte, which leaves the last end marker incomplete.
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"fault in the second half", late,
         u"Fehler beim Lesen von TPackSt.Xrt: Eigenschaft Xrt existiert nicht"_qs},
        {"faults in both halves", both,
         u"Fehler beim Lesen von TPackSt.AYt: Eigenschaft AYt existiert nicht"_qs},
        {"last end marker missing", bytes.chopped(1), u"Stream-Lesefehler"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // From memory, and from a file read through its mapping.
        const QString file = home.path(u"kaputt.vrq"_qs);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(c.bytes) == c.bytes.size());
        out.close();
        // Both the in-memory parse and the file read run for each case. Each must throw
        // DamagedFileError with the exact message; any other VelmaroError counts as a failure.
        for (const std::function<void()> &read : std::initializer_list<std::function<void()>>{
                 [&] { parseDeclarationFile(c.bytes); }, [&] { readDeclarationFile(file); }}) {
            try {
                read();
                ADD_FAILURE() << "no error";
            } catch (const DamagedFileError &e) {
                EXPECT_EQ(e.message(), c.error);
            } catch (const VelmaroError &e) {
                ADD_FAILURE() << "not reported as damaged: " << e.what();
            }
        }
    }
}

TEST(ObjectStream, VisibleTextEscapesWhatAMessageMustNotCarryRaw)
{
    struct Case
    {
        const char *what;
        QString text;
        QString shown;
    } cases[] = {
        {"NUL", u"a"_qs + QChar(0) + u"b"_qs, u"a\\x00b"_qs},
        {"line break, tab, DEL and a C1 control", u"a\nb\tc\x7F\x85"_qs,
         u"a\\x0Ab\\x09c\\x7F\\x85"_qs},
        {"direction override and line separator", u"x\u202Ey\u2028"_qs, u"x\\u202Ey\\u2028"_qs},
        {"unpaired surrogates", QChar(0xD800) + u"x"_qs + QChar(0xDC00), u"\\uD800x\\uDC00"_qs},
        {"letters, umlauts, euro sign and a surrogate pair stay", u"Müller € 😀 \\ 'x'"_qs,
         u"Müller € 😀 \\ 'x'"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ObjectStream::visibleText(c.text), c.shown);
    }
}

// A file of `size` bytes that starts with `start`, zeros after it. Sparse: several gigabytes
// cost neither disk space nor time to make.
QString sparseFile(const IsolatedHome &home, const QString &name, const QByteArray &start,
                   qint64 size)
{
    // resize() fills the rest with zeros. The EXPECT chain stops at the first failing step and
    // prints the file's errorString.
    const QString path = home.path(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(start) == start.size()
                && file.resize(size))
        << file.errorString().toStdString();
    return path;
}

// Runs the read and returns the VelmaroError message, or "(kein Fehler)" when nothing is thrown,
// so a missing error shows as a text mismatch in EXPECT_EQ. Exceptions of other types pass
// through.
QString messageOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const VelmaroError &e) {
        return e.message();
    }
    return u"(kein Fehler)"_qs;
}

// 8 << 30 bytes, that is 8 GiB.
constexpr qint64 kHugeFile = qint64(8) << 30;

#ifdef Q_OS_LINUX
// Bytes this process has had from read() calls so far.
qint64 bytesReadSoFar()
{
    // Returns -1 when /proc/self/io cannot be opened or holds no rchar line.
    QFile io(u"/proc/self/io"_qs);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        // The value follows the six characters of "rchar:".
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}
#endif

// A file of several gigabytes is refused from its first bytes: neither read whole nor held.
TEST(DeclarationFileReader, HugeFilesAreJudgedByTheirFirstBytes)
{
    IsolatedHome home;
    struct Case
    {
        const char *what;
        QByteArray start;
        QString error;
    } cases[] = {
        {"zeros", QByteArray(), u"Die ausgewählte Datei hat eine unfültige Datei-Signatur!"_qs},
        {"signature, then zeros", QByteArray("VelmaroFile"),
         u"'\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00' ist kein gültiges Datum"_qs},
        {"signature and period, then zeros", header(), u"Ungültiges Stream-Format"_qs},
        {"one declaration, then zeros", header() + record("TKopf", prop("KopfIndex", "0201")),
         u"Ungültiges Stream-Format"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = sparseFile(home, u"gross.vrq"_qs, c.start, kHugeFile);
#ifdef Q_OS_LINUX
        const qint64 before = bytesReadSoFar();
#endif
        EXPECT_EQ(messageOf([&] { readDeclarationFile(path); }), c.error);
#ifdef Q_OS_LINUX
        // Fewer than 1 MiB of read() bytes while judging an 8 GiB file shows that the reader
        // looked only at its start.
        EXPECT_LT(bytesReadSoFar() - before, 1024 * 1024);
#endif
        // Through a device the user opened, too.
        QFile device(path);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        // A QFile the caller opened on the same file must give the same message as reading by
        // name.
        EXPECT_EQ(messageOf([&] { readDeclarationFile(device); }), c.error);
    }
}

#ifdef Q_OS_LINUX
// With less address space than the file needs, a declaration file is too large for the memory:
// the user gets a German message naming the file, the program does not abort. Run in a child
// process, which alone gets the limit.
#if defined(__SANITIZE_ADDRESS__)
#define VELMARO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMARO_UNDER_ASAN 1
#endif
#endif

TEST(DeclarationFileReaderDeathTest, TooLargeForTheMemoryIsAMessageNotAnAbort)
{
#ifdef VELMARO_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: an address-space "
                    "limit cannot be set under it";
#endif
    // The "threadsafe" style starts a fresh copy of the test binary for each EXPECT_EXIT, so the
    // limit set inside underLimit affects only that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    IsolatedHome home;
    const QString foreign = sparseFile(home, u"fremd.vrq"_qs, QByteArray(), kHugeFile);
    const QString large = sparseFile(home, u"gross.vrq"_qs, header(), kHugeFile);
    const auto underLimit = [](const QString &path, const QString &expected) {
        QFile statm(u"/proc/self/statm"_qs);
        if (!statm.open(QIODevice::ReadOnly))
            std::_Exit(3);
        // The first field of statm is the program's total size in pages; times the page size this
        // gives the address space already in use. The limit adds 1 GiB of headroom: room for the
        // process to run, but not for the 8 GiB file as a whole.
        const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * getpagesize();
        const rlim_t limit = rlim_t(used + (qint64(1) << 30));
        const rlimit addressSpace{limit, limit};
        // Exit code 3 marks a setup where no limit below the file size could be set. EXPECT_EXIT
        // then fails on the code instead of passing by chance.
        if (limit >= rlim_t(kHugeFile) || setrlimit(RLIMIT_AS, &addressSpace) != 0)
            std::_Exit(3);
        const QString message = messageOf([&] { readDeclarationFile(path); });
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        // Exit code 0 only for the expected message, 1 otherwise. The message goes to stderr so
        // that it shows in the failure output.
        std::_Exit(message == expected ? 0 : 1);
    };
    // The file without a signature must still get the signature message under the limit, not the
    // out-of-memory one.
    EXPECT_EXIT(underLimit(foreign, u"Die ausgewählte Datei hat eine unfültige Datei-Signatur!"_qs),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        underLimit(large, u"Die Datei „%1“ ist zu groß für den verfügbaren Arbeitsspeicher."_qs.arg(
                              QDir::toNativeSeparators(large))),
        ::testing::ExitedWithCode(0), "");

    // The file fits, a text in it does not: 760 million single-byte characters, twice that
    // many bytes as a QString.
    const qint64 textLength = qint64(760) << 20;
    // 760 << 20 is 796,917,760 characters. As a QString that is about 1.48 GiB, more than the 1
    // GiB of headroom, while the file itself is about 760 MiB. The vaLString tag is followed by
    // the first four bytes of textLength in memory as the count.
    const QByteArray longText =
        header() + QByteArray("TPF0") + shortStr("TKopf") + '\0' + shortStr("Kunde")
        + char(ObjectStream::vaLString)
        + QByteArray::fromRawData(reinterpret_cast<const char *>(&textLength), 4);
    // The sparse file is sized to hold the whole text plus the two end bytes, so only the memory
    // for the text can fail.
    const QString text =
        sparseFile(home, u"text.vrq"_qs, longText, longText.size() + textLength + 2);
    EXPECT_EXIT(
        underLimit(text, u"Die Datei „%1“ ist zu groß für den verfügbaren Arbeitsspeicher."_qs.arg(
                             QDir::toNativeSeparators(text))),
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST(DeclarationFileReader, MissingFileNamesTheFile)
{
    IsolatedHome home;
    // The file does not exist, so the error must name the file and must not claim it is damaged.
    try {
        readDeclarationFile(home.path(u"fehlt.vrq"_qs));
        ADD_FAILURE() << "no error";
    } catch (const VelmaroError &e) {
        EXPECT_TRUE(e.message().contains(u"fehlt.vrq"_qs)) << e.what();
        // Not a damaged file: there is none.
        EXPECT_EQ(dynamic_cast<const DamagedFileError *>(&e), nullptr);
    }
}

TEST(DeclarationDocument, AddWidensThePeriodAndKeepsIndices)
{
    DeclarationDocument doc;
    DeclarationBatch first;
    first.fromDate = QDate(2024, 2, 15);
    first.toDate = QDate(2024, 3, 10);
    first.declarations.push_back(kopf(0));
    doc.replaceWith(std::move(first));

    DeclarationBatch second;
    second.fromDate = QDate(2024, 3, 1);
    second.toDate = QDate(2024, 3, 31);
    second.declarations.push_back(kopf(0));
    // The period becomes the earliest start and the latest end: 15 Feb to 10 Mar plus 1 Mar to 31
    // Mar gives 15 Feb to 31 Mar.
    doc.add(std::move(second));
    EXPECT_EQ(periodCaption(doc),
              u"Velmaro - Angezeigter Zeitraum von: 15.02.2024 bis: 31.03.2024"_qs);
    ASSERT_EQ(doc.KopfList().size(), 2u);
    // The added declaration keeps KopfIndex 0 even though the first one also has 0, so add does
    // not renumber.
    EXPECT_EQ(doc.KopfList()[1]->KopfIndex, 0);

    DeclarationBatch narrow;
    narrow.fromDate = QDate(2024, 3, 5);
    narrow.toDate = QDate(2024, 3, 6);
    // An empty batch whose period lies inside the current one widens nothing, and the period never
    // shrinks.
    doc.add(std::move(narrow));
    EXPECT_EQ(doc.fromDate, QDate(2024, 2, 15));
    EXPECT_EQ(doc.toDate, QDate(2024, 3, 31));
}

} // namespace
