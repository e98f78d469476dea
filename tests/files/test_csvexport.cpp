#include "files/csvexport.h"
#include "model/declarationdocument.h"
#include "samplegen/sampledata.h"
#include "support/testutil.h"
#include "util/atomicwrite.h"
#include "util/numberformat.h"
#include "util/velmaroerror.h"

#include <QDir>

#include <QFile>

namespace {

const QByteArray kHeader =
    "\"Bezugsnummer\";\"MRN\";\"Erstellt\";\"Zollstatus\";\"Bestimmungsland\";\"Kunde\";"
    "\"Rohmasse\";\"Rechnungswert\";\"W\xE4hrung\";\"Gesch\xE4"
    "ftsart\";\"Incoterm\";"
    "\"Beteiligtenkonstellation\";\"Ausfuhrzollstelle\";\"Ausgangszollstelle\";"
    "\"Verkehrszweig an der Grenze\";\"Warennummer\";\"Waren-Bezeichnung\";"
    "\"Ursprungsbundesland\";\"Eigenmasse\";\"Rohmasse\";\"Verfahren\";\"Anzahl\";\"Art\";"
    "\"Zeichen und Nummern\"\r\n";
const QByteArray kEmptyKopf = "\"\";\"\";\"\";\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";";
const QByteArray kEmptyWare = "\"\";\"\";\"\";;;\"\";";

TEST(CsvExport, EmptyDocumentIsTheHeaderLine)
{
    DeclarationDocument doc;
    EXPECT_TRUE(sameBytes(buildCsv(doc), kHeader));
}

TEST(CsvExport, LinesPerDeclarationGoodsItemAndPackage)
{
    DeclarationDocument doc;
    // 1: no goods items, quote and character outside the code page in texts.
    auto a = std::make_unique<KopfNode>();
    a->rec.Bezugsnr = u"A\"1"_qs;
    a->rec.Kunde = u"Łódź Müller"_qs;
    a->rec.Rechnungspreis = 1234567.891;
    a->rec.Waehrung = u"EUR"_qs;
    a->hidden = true; // hidden declarations are exported as well
    doc.append(std::move(a));
    // 2: one goods item with three packages, one without packages.
    auto b = std::make_unique<KopfNode>();
    b->rec.Bezugsnr = u"B"_qs;
    b->rec.Rohmasse = -12;
    TWare w1;
    w1.Warennummer = u"8401"_qs;
    w1.Eigenmasse = 0.125;
    w1.Rohmasse = 1234.5;
    WareNode *n1 = b->appendWare(w1);
    for (int i = 0; i < 3; ++i) {
        TPackSt p;
        p.Anzahl = i == 2 ? -4 : 10 + i;
        p.Art = u"CT"_qs;
        p.Zeichen = i == 0 ? u"X;Y"_qs : QString();
        n1->appendPack(p);
    }
    TWare w2;
    w2.Bezeichnung = u"Öl"_qs;
    b->appendWare(w2);
    doc.append(std::move(b));

    const QByteArray expected =
        kHeader
        + "\"A\"\"1\";\"\";\"\";\"\";\"\";\"?\xF3"
          "d? M\xFCller\";0,00;1.234.567,89;\"EUR\";\"\";\"\";\"\";"
          "\"\";\"\";\"\";"
        + kEmptyWare + "\r\n"
        + "\"B\";\"\";\"\";\"\";\"\";\"\";-12,00;0,00;\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
          "\"8401\";\"\";\"\";0,13;1.234,50;\"\";10;\"CT\";\"X;Y\"\r\n"
        + kEmptyKopf + kEmptyWare + "11;\"CT\";\"\"\r\n" + kEmptyKopf + kEmptyWare
        + "-4;\"CT\";\"\"\r\n" + kEmptyKopf + "\"\";\"\xD6l\";\"\";0,00;0,00;\"\";;\"\";\"\"\r\n";
    EXPECT_TRUE(sameBytes(buildCsv(doc), expected));
}

// A large export is built in two halves at once; the lines must still come in tree order.
TEST(CsvExport, LargeExportKeepsTheOrder)
{
    DeclarationDocument doc;
    doc.replaceWith(makeUniformBatch(5001, 1, 1, 3));
    for (int i = 0; i < doc.count(); ++i)
        doc.node(i)->rec.Bezugsnr = QString::number(i);
    const QList<QByteArray> lines = buildCsv(doc).split('\n');
    ASSERT_EQ(lines.size(), 5001 + 2); // header, one line each, nothing after the last CR LF
    for (int i = 0; i < doc.count(); ++i)
        ASSERT_TRUE(lines[i + 1].startsWith(QByteArray('"' + QByteArray::number(i) + "\";"))) << i;
    EXPECT_TRUE(lines.last().isEmpty());
}

// An export of what the window shows: exactly the chosen declarations, in the chosen order,
// each with the lines it has in the full export.
TEST(CsvExport, ChosenDeclarationsOnly)
{
    SampleOptions o;
    o.declarations = 3000; // more than one half of the parallel build
    o.seed = 5;
    DeclarationDocument doc;
    doc.replaceWith(makeSampleBatch(o));
    std::vector<const KopfNode *> all, chosen;
    for (const auto &node : doc.nodes())
        all.push_back(node.get());
    EXPECT_TRUE(sameBytes(buildCsv(all), buildCsv(doc)));

    QByteArray expected = kHeader;
    for (int i = doc.count() - 1; i >= 0; i -= 3) {
        chosen.push_back(doc.node(i));
        expected += buildCsv(std::vector<const KopfNode *>{doc.node(i)}).mid(kHeader.size());
    }
    EXPECT_TRUE(sameBytes(buildCsv(chosen), expected));
    EXPECT_TRUE(sameBytes(buildCsv(std::vector<const KopfNode *>{}), kHeader));
}

TEST(CsvExport, FailedWriteLeavesTheOldFile)
{
    IsolatedHome home;
    const QString name = home.path(u"out.csv"_qs);
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    DeclarationDocument doc;
    writeCsvFile(doc, name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sameBytes(f.readAll(), kHeader));
    f.close();

    // A folder standing where the file should go: German error naming it.
    const QString folder = home.path(u"ordner.csv"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    try {
        writeCsvFile(doc, folder);
        ADD_FAILURE() << "no error";
    } catch (const VelmaroError &e) {
        EXPECT_TRUE(e.message().contains(u"ordner.csv"_qs)) << e.what();
    }
}

#ifdef Q_OS_UNIX
// A write that stays in Qt's buffer until the commit must still fail on a full disk.
TEST(CsvExport, SizeLimitKeepsTheOldFileForSmallAndLargeWrites)
{
    IsolatedHome home;
    for (const qsizetype size : {qsizetype(2000), qsizetype(40000)}) {
        SCOPED_TRACE(size);
        const QString name = home.path(u"klein.csv"_qs);
        {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("alt");
        }
        bool failed = false;
        {
            FileSizeLimit limit(512);
            try {
                writeFileAtomically(name, QByteArray(size, 'x'));
            } catch (const VelmaroError &e) {
                failed = e.message().contains(u"klein.csv"_qs);
            }
        }
        EXPECT_TRUE(failed);
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("alt"));
        EXPECT_EQ(QDir(home.dir.path()).entryList(QDir::Files), QStringList{u"klein.csv"_qs});
    }
}
#endif

TEST(NumberFormat, GermanFormsWithElevenSignificantDigits)
{
    struct Case
    {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {1234.5, 2, "1.234,50"},
        {0, 2, "0,00"},
        {-12, 2, "-12,00"},
        {1234567.891, 2, "1.234.567,89"},
        {0.125, 2, "0,13"}, // exact tie: away from zero
        {-0.125, 2, "-0,13"},
        {2.675, 2, "2,67"},  // the double lies below the tie
        {-0.001, 2, "0,00"}, // no negative zero
        {0.006, 2, "0,01"},
        {999.995, 2, "1.000,00"},
        {1234567890.126, 2, "1.234.567.890,10"}, // eleven significant digits
        {99999999999.5, 0, "1E11"},
        {123456789012.0, 2, "1,2345678901E11"},
        {1234, 0, "1.234"},
        {0.5, 0, "1"},
        {1.23456789, 5, "1,23457"},
        {500000, 0, "500.000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatNumber(c.value, c.decimals), QString::fromLatin1(c.text));
    }
}

} // namespace
