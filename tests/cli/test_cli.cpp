/*
 * Runs the velmaro-cli binary as a child process and checks each command's output against what the
 * library functions produce in-process for the same input. SetUp writes two sample declaration
 * files into an isolated home folder, one of them carrying awkward values. It then reads them back
 * into one merged document, in the order the tests pass them on the command line. Each test
 * compares JSON, file bytes, spreadsheet cells or statistics rows with that document. The tests
 * expect exit code 0 on success, 1 when a run fails and 2 for a usage mistake, with the German
 * message on stderr.
 */
#include "files/csvexport.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"
#include "stats/currencysums.h"
#include "stats/statistics.h"
#include "support/filebytes.h"
#include "support/testutil.h"
#include "support/xlsxread.h"
#include "testpaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Result of one run. Stdout stays raw bytes so it can be parsed as JSON or compared byte for byte.
// Stderr is decoded as UTF-8 for message checks.
struct CliRun
{
    int exitCode;
    QByteArray out;
    QString err;
};

// Starts the binary with the given arguments and waits up to 60 seconds. A timeout is recorded as
// a failed expectation, but the partial result is still returned. Both streams pass through
// unixLineEnds first, so expected texts can be written with "\n".
CliRun cli(const QStringList &args)
{
    QProcess p;
    p.start(QString::fromUtf8(VELMARO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), unixLineEnds(p.readAllStandardOutput()),
            QString::fromUtf8(unixLineEnds(p.readAllStandardError()))};
}

class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The second batch copies these options and then changes them. Its period overlaps this
        // one, so the merged period starts with the first file and ends with the second.
        SampleOptions a;
        a.declarations = 4;
        a.seed = 3;
        a.from = QDate(2024, 2, 15);
        a.to = QDate(2024, 3, 10);
        first = home.path(u"a.vrq"_qs);
        DeclarationDocument docA;
        docA.replaceWith(makeSampleBatch(a));
        // This value is 2^53 + 1, the first integer a double cannot hold exactly. It shows whether
        // the JSON output keeps every digit.
        docA.node(0)->rec.VorgangsID = 9007199254740993ll; // not representable as a double
        // As a double, 0.1 + 0.2 is not exactly 0.3, so the exact comparison in the show test
        // passes only if the value is written with full precision.
        docA.node(0)->rec.Rohmasse = 0.1 + 0.2;
        // Quotes, a newline, a tab and a non-ASCII letter in one field exercise escaping in the
        // JSON and CSV writers.
        docA.node(0)->rec.Kunde = u"Zoll \"Ost\"\n\tMüller"_qs;
        saveDeclarationFile(docA, first);

        SampleOptions b = a;
        b.declarations = 2;
        b.seed = 4;
        b.from = QDate(2024, 3, 1);
        b.to = QDate(2024, 3, 31);
        second = home.path(u"b.vrq"_qs);
        DeclarationDocument docB;
        docB.replaceWith(makeSampleBatch(b));
        saveDeclarationFile(docB, second);

        // Built by the same read-and-add steps, in argument order, so it serves as the reference
        // for every comparison below.
        merged.replaceWith(readDeclarationFile(first));
        merged.add(readDeclarationFile(second));
    }

    IsolatedHome home;
    QString first, second;
    DeclarationDocument merged;
};

TEST_F(CliTest, ShowPrintsEveryRecordAsJson)
{
    const CliRun run = cli({u"show"_qs, first, second});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // "from" comes from the first file's start and "to" from the second file's end, both in
    // dd.MM.yyyy form.
    EXPECT_EQ(root[u"from"].toString(), u"15.02.2024"_qs);
    EXPECT_EQ(root[u"to"].toString(), u"31.03.2024"_qs);
    const QJsonArray decls = root[u"declarations"].toArray();
    ASSERT_EQ(decls.size(), merged.count());
    const QJsonObject k0 = decls[0].toObject();
    EXPECT_EQ(k0[u"Kunde"].toString(), u"Zoll \"Ost\"\n\tMüller"_qs);
    EXPECT_EQ(k0[u"Rohmasse"].toDouble(), 0.1 + 0.2);
    // Checked in the raw output text, which shows the digits exactly as written rather than as a
    // parsed number.
    EXPECT_TRUE(run.out.contains("\"VorgangsID\":9007199254740993"));
    EXPECT_EQ(k0.keys().size(), 22); // 21 properties and the goods items
    // Every record, in merged order, must match on invoice price, the log flag, the number of
    // goods, each good's quantity and its package count.
    for (int i = 0; i < merged.count(); ++i) {
        const TKopf &k = merged.node(i)->rec;
        const QJsonObject o = decls[i].toObject();
        EXPECT_EQ(o[u"Rechnungspreis"].toDouble(), k.Rechnungspreis);
        EXPECT_EQ(o[u"LogFileExists"].toBool(), k.LogFileExists);
        const QJsonArray waren = o[u"Waren"].toArray();
        ASSERT_EQ(waren.size(), k.Waren.size());
        for (int w = 0; w < waren.size(); ++w) {
            const QJsonObject wo = waren[w].toObject();
            EXPECT_EQ(wo[u"Menge"].toDouble(), k.Waren[w]->Menge);
            EXPECT_EQ(wo[u"Packstuecke"].toArray().size(), k.Waren[w]->Packstuecke.size());
        }
    }
}

TEST_F(CliTest, SaveAndCsvWriteWhatTheWindowWould)
{
    const QString out = home.path(u"out.vrq"_qs);
    // Arguments are the output path, then the inputs. The written file must equal, byte for byte,
    // what buildDeclarationFile makes from the merged document.
    ASSERT_EQ(cli({u"save"_qs, out, first, second}).exitCode, 0);
    EXPECT_TRUE(sameBytes(fileBytes(out), buildDeclarationFile(merged)));

    const QString csv = home.path(u"out.csv"_qs);
    ASSERT_EQ(cli({u"csv"_qs, csv, first, second}).exitCode, 0);
    EXPECT_TRUE(sameBytes(fileBytes(csv), buildCsv(merged)));
}

TEST_F(CliTest, XlsxWritesEveryDeclarationAndTheChosenStatistics)
{
    const QString xlsx = home.path(u"out.xlsx"_qs);
    const CliRun run = cli({u"xlsx"_qs, xlsx, first, second});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonObject book = readXlsx(xlsx);
    // One header row plus one row per declaration, so six declarations give seven rows.
    const QJsonArray rows = xlsxRows(book, u"Meldungen"_qs);
    ASSERT_EQ(rows.size(), merged.count() + 1);
    int waren = 0;
    for (int i = 0; i < merged.count(); ++i) {
        const TKopf &k = merged.node(i)->rec;
        waren += int(k.Waren.size());
        const QJsonArray row = rows[i + 1].toArray();
        // Column 0 holds Bezugsnr and column 8 the invoice price, which is compared as an exact
        // number.
        EXPECT_EQ(row[0].toObject()[u"v"].toString(), k.Bezugsnr);
        EXPECT_EQ(row[8].toObject()[u"v"].toDouble(), k.Rechnungspreis);
    }
    // The goods sheet has one row per goods item across all declarations, plus its header.
    EXPECT_EQ(xlsxRows(book, u"Positionen"_qs).size(), waren + 1);
    // Without a choice the statistics are the window's first: invoice price by currency.
    EXPECT_EQ(xlsxCell(book, u"Auswertung"_qs, 0, 0)[u"v"].toString(), u"Währung / Kunde"_qs);
    EXPECT_EQ(xlsxCell(book, u"Auswertung"_qs, 0, 2)[u"v"].toString(), u"Währung"_qs);

    // Overwrites the same xlsx with only the first file and an explicit measure and grouping. The
    // reference document is therefore re-read from that file alone.
    ASSERT_EQ(cli({u"xlsx"_qs, u"--measure"_qs, u"Packstücke"_qs, u"--group"_qs,
                   u"Verpackungsart"_qs, xlsx, first})
                  .exitCode,
              0);
    book = readXlsx(xlsx);
    DeclarationDocument one;
    one.replaceWith(readDeclarationFile(first));
    // Reference rows for the package measure with group index 0, which this test pairs with
    // "Verpackungsart".
    const std::vector<StatRow> expected =
        computeStatistics(one.KopfList(), TAnzeigeNach::anPackst, 0);
    const QJsonArray statRows = xlsxRows(book, u"Auswertung"_qs);
    ASSERT_EQ(size_t(statRows.size()), expected.size() + 1);
    EXPECT_EQ(statRows[0].toArray()[1].toObject()[u"v"].toString(), u"Packstücke"_qs);
    EXPECT_EQ(statRows[0].toArray().size(), 2); // no currency column
    const QJsonObject value = statRows[1].toArray()[1].toObject();
    EXPECT_EQ(value[u"v"].toDouble(), expected[0].item.Anzahl);
    // Package counts carry a whole-number format with thousands separators.
    EXPECT_EQ(value[u"f"].toString(), u"#,##0"_qs);

    // Cases in order: the output folder does not exist (exit 1), no input file (exit 2), --measure
    // without --group (exit 2), and a measure/group pair that is not offered (exit 2).
    const struct
    {
        QStringList args;
        int exitCode;
        QString errContains;
    } failures[] = {
        {{u"xlsx"_qs, home.path(u"fehlt/out.xlsx"_qs), first}, 1, u"nicht vorhanden"_qs},
        {{u"xlsx"_qs, home.path(u"x.xlsx"_qs)}, 2, u"Zu wenige Argumente"_qs},
        {{u"xlsx"_qs, u"--measure"_qs, u"Rohmasse"_qs, home.path(u"x.xlsx"_qs), first},
         2,
         u"nur zusammen"_qs},
        {{u"xlsx"_qs, u"--measure"_qs, u"Rohmasse"_qs, u"--group"_qs, u"Kunde"_qs,
          home.path(u"x.xlsx"_qs), first},
         2,
         u"Unbekannte Auswertung"_qs},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun failed = cli(c.args);
        EXPECT_EQ(failed.exitCode, c.exitCode);
        EXPECT_TRUE(failed.err.contains(c.errContains)) << failed.err.toStdString();
    }
    // No failed run leaves an output file behind.
    EXPECT_FALSE(QFile::exists(home.path(u"x.xlsx"_qs)));
    EXPECT_FALSE(QFile::exists(home.path(u"fehlt/out.xlsx"_qs)));
}

#ifdef Q_OS_LINUX
// On a full disk the command line says in German what failed, and only that: the Excel
// library's own English lines do not come before it.
TEST_F(CliTest, XlsxOnAFullDiskSaysOnlyTheGermanMessage)
{
    const QString out = home.path(u"voll.xlsx"_qs);
    // Limit 0 makes the very first write fail. 4096 lets a few bytes through, so the failure comes
    // in the middle of the file.
    for (const rlim_t limit : {rlim_t(0), rlim_t(4096)}) {
        SCOPED_TRACE(limit);
        QProcess p;
        // The child's files may not grow beyond the limit, as on a full disk.
        p.setChildProcessModifier([limit] {
            // Reads the current limits first, so only the soft limit is lowered and the hard limit
            // stays as it was.
            rlimit small{};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &small);
            // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. Ignoring
            // it turns the oversize write into a write error that the program has to report.
            std::signal(SIGXFSZ, SIG_IGN);
        });
        p.start(QString::fromUtf8(VELMARO_CLI), {u"xlsx"_qs, out, first, second});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        // Empty lines are dropped by the split; exactly one line with text may remain.
        ASSERT_EQ(lines.size(), 1) << err.toStdString();
        // The one line starts with "Die " and names the output path in German quotation marks.
        EXPECT_TRUE(lines[0].startsWith(u"Die "_qs) && lines[0].contains(u"„"_qs + out + u"“"_qs))
            << err.toStdString();
        // The half-written file must not remain.
        EXPECT_FALSE(QFile::exists(out));
    }
}
#endif

TEST_F(CliTest, StatsPrintsTheWindowsRows)
{
    const CliRun run = cli({u"stats"_qs, u"--measure"_qs, u"Rechnungspreis"_qs, u"--group"_qs,
                            u"Bestimmungsland"_qs, first, second});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    // Group index 2 is paired with "Bestimmungsland". Each top row's two text columns must equal
    // statCellText with the child flag false, and the first child row's text with the flag true.
    const std::vector<StatRow> expected =
        computeStatistics(merged.KopfList(), TAnzeigeNach::anRePreis, 2);
    ASSERT_EQ(size_t(rows.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject row = rows[qsizetype(i)].toObject();
        EXPECT_EQ(row[u"text0"].toString(),
                  statCellText(TAnzeigeNach::anRePreis, 2, expected[i].item, false, 0));
        EXPECT_EQ(row[u"text1"].toString(),
                  statCellText(TAnzeigeNach::anRePreis, 2, expected[i].item, false, 1));
        const QJsonArray children = row[u"children"].toArray();
        ASSERT_EQ(size_t(children.size()), expected[i].children.size());
        EXPECT_EQ(children[0].toObject()[u"text0"].toString(),
                  statCellText(TAnzeigeNach::anRePreis, 2, expected[i].children[0].item, true, 0));
    }
    // Rohmasse grouped by Währung is not an offered combination, so it is a usage error.
    const CliRun unknown =
        cli({u"stats"_qs, u"--measure"_qs, u"Rohmasse"_qs, u"--group"_qs, u"Währung"_qs, first});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains(u"Unbekannte Auswertung"_qs));
}

TEST_F(CliTest, StatsListsCurrencySumsOnlyWhenAsked)
{
    const QStringList args = {u"stats"_qs,   u"--measure"_qs, u"Rechnungspreis"_qs,
                              u"--group"_qs, u"Kunde"_qs,     first,
                              second};
    const std::vector<StatRow> expected =
        computeStatistics(merged.KopfList(), TAnzeigeNach::anRePreis, 1);
    // Sums for the same measure grouped by Kunde (index 1). They are asserted non-empty so that
    // the asked case really adds rows.
    const std::vector<StatPrintLine> sums =
        statCurrencySums(merged.KopfList(), {TAnzeigeNach::anRePreis, 1});
    ASSERT_FALSE(sums.empty());
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        const CliRun run = cli(asked ? args + QStringList{u"--summen-je-waehrung"_qs} : args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
        // Without the flag only the statistic rows appear. With it, the sum lines follow after all
        // of them.
        ASSERT_EQ(size_t(rows.size()), expected.size() + (asked ? sums.size() : 0));
        for (size_t i = 0; i < size_t(rows.size()); ++i) {
            const QJsonObject row = rows[qsizetype(i)].toObject();
            const bool isSum = i >= expected.size();
            EXPECT_EQ(row[u"summe"].toBool(), isSum);
            // The "summe" key is present only on sum rows, not written as false on the others.
            EXPECT_EQ(row.contains(u"summe"), isSum);
            if (!isSum)
                continue;
            // A sum line's label goes to text0 and its value to text1, with an empty children
            // array.
            EXPECT_EQ(row[u"text0"].toString(), sums[i - expected.size()].label);
            EXPECT_EQ(row[u"text1"].toString(), sums[i - expected.size()].value);
            EXPECT_TRUE(row[u"children"].toArray().isEmpty());
        }
    }
}

TEST_F(CliTest, OptionsInitGetSet)
{
    // IsolatedHome points VELMARO_DATA_DIR at a fresh folder without an options file.
    const CliRun missing = cli({u"options"_qs, u"get"_qs, u"KorvanHost"_qs});
    // With no options file, get fails with exit 1 and names options.xml.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(u"options.xml"_qs)) << missing.err.toStdString();

    EXPECT_EQ(cli({u"options"_qs, u"init"_qs}).exitCode, 0);
    EXPECT_EQ(
        cli({u"options"_qs, u"set"_qs, u"KorvanHost"_qs, u"https://zoll.example"_qs}).exitCode, 0);
    EXPECT_EQ(cli({u"options"_qs, u"set"_qs, u"KorvanPass"_qs, u"Geheim!123"_qs, u"--scramble"_qs})
                  .exitCode,
              0);
    // The key written in lower case still finds KorvanHost, so key names match regardless of case.
    EXPECT_EQ(cli({u"options"_qs, u"get"_qs, u"korvanhost"_qs}).out,
              QByteArray("https://zoll.example\n"));
    // Without --unscramble, get prints the value in its stored, scrambled form.
    EXPECT_EQ(cli({u"options"_qs, u"get"_qs, u"KorvanPass"_qs}).out,
              QByteArray("62Q2KTG5F7RFLV5GL2WL19T6TQCR\n"));
    EXPECT_EQ(cli({u"options"_qs, u"get"_qs, u"KorvanPass"_qs, u"--unscramble"_qs}).out,
              QByteArray("Geheim!123\n"));
    // A second init leaves the file as it is.
    EXPECT_EQ(cli({u"options"_qs, u"init"_qs}).exitCode, 0);
    // The host set before the second init is still there.
    EXPECT_EQ(cli({u"options"_qs, u"get"_qs, u"KorvanHost"_qs}).out,
              QByteArray("https://zoll.example\n"));
    // Too long for the stored form: refused, nothing stored, the value never echoed.
    const QString tooLong(153, u'x');
    const CliRun refused =
        cli({u"options"_qs, u"set"_qs, u"KorvanUser"_qs, tooLong, u"--scramble"_qs});
    EXPECT_EQ(refused.exitCode, 1);
    // The refusal message must not echo the rejected value.
    EXPECT_FALSE(refused.err.contains(tooLong));
    // A key that was never set prints just an empty line.
    EXPECT_EQ(cli({u"options"_qs, u"get"_qs, u"KorvanUser"_qs}).out, QByteArray("\n"));
    // An unknown options subcommand is a usage error.
    EXPECT_EQ(cli({u"options"_qs, u"frobnicate"_qs}).exitCode, 2);
}

TEST_F(CliTest, ErrorsAndUsage)
{
    // A missing input fails with exit 1, whether it comes first or later. Missing arguments, an
    // unknown command and no arguments at all are usage errors (exit 2).
    struct Case
    {
        QStringList args;
        int exitCode;
        QString errContains;
    } cases[] = {
        {{u"show"_qs, home.path(u"fehlt.vrq"_qs)},
         1,
         u"Die angegebene Datei ist nicht vorhanden!"_qs},
        {{u"show"_qs, first, home.path(u"fehlt.vrq"_qs)},
         1,
         u"Die angegebene Datei ist nicht vorhanden!"_qs},
        {{u"show"_qs}, 2, u"Aufruf"_qs},
        {{u"save"_qs, home.path(u"x.vrq"_qs)}, 2, u"Aufruf"_qs},
        {{u"gibtsnicht"_qs}, 2, u"Unbekannter Befehl"_qs},
        {{}, 2, u"Aufruf"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.errContains)) << run.err.toStdString();
    }
    // A file with a bad signature: the German text, exit 1, nothing written.
    const QString bad = home.path(u"bad.vrq"_qs);
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("NotVelmaro");
    f.close();
    const CliRun run = cli({u"save"_qs, home.path(u"neu.vrq"_qs), bad});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.trimmed(), u"Die ausgewählte Datei hat eine unfültige Datei-Signatur!"_qs);
    // The unreadable input stops save before any output file is created.
    EXPECT_FALSE(QFile::exists(home.path(u"neu.vrq"_qs)));

    // Each file command answers --help with exit 0 and a usage text on stdout that names
    // velmaro-cli.
    for (const char *cmd : {"show", "save", "csv", "xlsx"}) {
        const CliRun help = cli({QString::fromLatin1(cmd), u"--help"_qs});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.contains("velmaro-cli")) << cmd;
    }
}

} // namespace
