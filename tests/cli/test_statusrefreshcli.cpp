// "velmaro-cli status-aktualisieren" against the stand-in server whose statuses move on with
// every overview request after the first.

#include "files/declarationfile.h"
#include "model/exportproof.h"
#include "support/demoserverprocess.h"
#include "support/filebytes.h"
#include "support/testutil.h"
#include "testpaths.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <map>

namespace {

// The result of one CLI run. Both output streams are decoded from UTF-8 after their line ends are
// made Unix-style, so the checks below can match on "\n" on every platform.
struct CliRun
{
    int exitCode;
    QString out;
    QString err;
};

// Starts the CLI binary and passes the password through VELMARO_PASSWORD, so it never appears
// among the arguments. It waits up to 60 s; a run that does not finish in that time is only a
// non-fatal failure, and whatever output was read is still returned.
CliRun cli(const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VELMARO_PASSWORD"_qs, u"demo"_qs);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(VELMARO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(unixLineEnds(p.readAllStandardOutput())),
            QString::fromUtf8(unixLineEnds(p.readAllStandardError()))};
}

// Login arguments that point at this demo server's base URL with a fixed customer and user.
// Callers put them after the subcommand and before the file names.
QStringList loginFor(const DemoServerProcess &server)
{
    return {u"--host"_qs, server.baseUrl(), u"--kunde"_qs,
            u"10001"_qs,  u"--benutzer"_qs, u"demo"_qs};
}

// The file's bytes with the three fields of every declaration taken from `from`: equal to the
// refreshed file exactly when nothing else changed.
QByteArray withFieldsOf(const QString &file, const QString &from)
{
    DeclarationDocument doc;
    doc.replaceWith(readDeclarationFile(file));
    DeclarationDocument source;
    source.replaceWith(readDeclarationFile(from));
    // Declarations are paired by index, so `from` must hold at least as many declarations as
    // `file`, in the same order.
    for (int i = 0; i < doc.count(); ++i) {
        TKopf &k = doc.node(i)->rec;
        const TKopf &s = source.node(i)->rec;
        k.ZollStatus = s.ZollStatus;
        k.Kommentar = s.Kommentar;
        k.Referenz = s.Referenz;
    }
    return buildDeclarationFile(doc);
}

// Counts declarations per class as exportClassOf derives it from status and reference. The map's
// operator[] starts an unseen class at zero, so the tests can compare classes that one file lacks.
std::map<ExportClass, int> classesOf(const QString &file)
{
    std::map<ExportClass, int> counts;
    for (const auto &node : readDeclarationFile(file).declarations)
        ++counts[exportClassOf(node->rec.ZollStatus, node->rec.Referenz)];
    return counts;
}

} // namespace

TEST(StatusRefreshCli, RefreshesTheWaitingDeclarationsIntoANewFileOrInPlace)
{
    IsolatedHome home;
    // Twenty-four declarations, with the status-progress flag switched on.
    DemoServerProcess server({u"--declarations"_qs, u"24"_qs, u"--status-fortschritt"_qs});
    ASSERT_GT(server.port(), 0);
    const QString in = home.path(u"ein.vrq"_qs);
    const QString out = home.path(u"aus.vrq"_qs);
    // The January fetch writes EIN. Its statuses are the baseline that both refreshes below are
    // measured against.
    const CliRun fetched =
        cli(QStringList{u"fetch"_qs, u"--from"_qs, u"2024-01-01"_qs, u"--to"_qs, u"2024-01-31"_qs}
            + loginFor(server) + QStringList{in});
    ASSERT_EQ(fetched.exitCode, 0) << fetched.err.toStdString();
    const QByteArray inBytes = fileBytes(in);

    const CliRun run =
        cli(QStringList{u"status-aktualisieren"_qs} + loginFor(server) + QStringList{in, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The summary names three confirmed exits, one declaration newly under investigation and one
    // without an exit. The last line must name the saved file in native separators.
    EXPECT_TRUE(run.out.startsWith(u"3 Ausgänge bestätigt, 1 neu in Nachforschung, 1 ohne "
                                   "Ausgang (ungültig, storniert o. Ä.) ("_qs))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith(u"Gespeichert: "_qs + QDir::toNativeSeparators(out) + u"\n"_qs))
        << run.out.toStdString();
    // EIN stays as it was; AUS differs from it in the three fields only.
    EXPECT_TRUE(sameBytes(fileBytes(in), inBytes));
    // Copying status, comment and reference back from EIN must reproduce EIN's bytes exactly,
    // which shows the refresh changed nothing else.
    EXPECT_TRUE(sameBytes(withFieldsOf(out, in), inBytes));
    std::map<ExportClass, int> was = classesOf(in);
    std::map<ExportClass, int> is = classesOf(out);
    // Only the confirmed and no-exit counts are checked against the summary; the investigation
    // figure is left unchecked here.
    EXPECT_EQ(is[ExportClass::Bestaetigt], was[ExportClass::Bestaetigt] + 3);
    EXPECT_EQ(is[ExportClass::OhneAusgang], was[ExportClass::OhneAusgang] + 1);

    // The same name for both replaces the file; the server has moved on once more.
    const QByteArray outBytes = fileBytes(out);
    // The same path is given as input and output, so the file is replaced in place.
    const CliRun again =
        cli(QStringList{u"status-aktualisieren"_qs} + loginFor(server) + QStringList{out, out});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(u"3 Ausgänge bestätigt"_qs)) << again.out.toStdString();
    // The server has advanced again, so the replaced file cannot equal the first result.
    EXPECT_FALSE(sameBytes(fileBytes(out), outBytes));
    EXPECT_TRUE(sameBytes(withFieldsOf(out, in), inBytes));
    // The second refresh confirms three more on top of the first one's count.
    EXPECT_EQ(classesOf(out)[ExportClass::Bestaetigt], is[ExportClass::Bestaetigt] + 3);
    // stop() returns the server's call counts as text lines of the form "operation count". The
    // overview was requested three times here: once by the fetch and once by each refresh. The
    // detail count equals the 24 declarations the server was started with.
    const QByteArray counts = server.stop();
    EXPECT_TRUE(counts.contains("getUebersichtVorgangExpByCriteria 3\n")) << counts.constData();
    EXPECT_TRUE(counts.contains("getExpDatKopfByVorgang 24\n")) << counts.constData();
}

TEST(StatusRefreshCli, BadInputOrAFailingServerEndsWithAMessageAndWritesNothing)
{
    IsolatedHome home;
    // The fault option targets the overview operation. The fetch below is still asserted to
    // succeed, so only the server-error case below is meant to meet the fault.
    DemoServerProcess server({u"--declarations"_qs, u"6"_qs, u"--fault"_qs,
                              u"500-soap:getUebersichtVorgangExpByCriteria:1"_qs});
    ASSERT_GT(server.port(), 0);
    const QString in = home.path(u"ein.vrq"_qs);
    const QString out = home.path(u"aus.vrq"_qs);
    ASSERT_EQ(
        cli(QStringList{u"fetch"_qs, u"--from"_qs, u"2024-01-01"_qs, u"--to"_qs, u"2024-01-31"_qs}
            + loginFor(server) + QStringList{in})
            .exitCode,
        0);
    const QString notAFile = home.path(u"kein.vrq"_qs);
    QFile junk(home.path(u"kaputt.vrq"_qs));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("keine Velmaro-Datei");
    junk.close();

    // Each case gives the arguments after the login and a fragment expected on stderr. An empty
    // QString is contained in any text, so the junk-file case only requires that some message
    // appears.
    const struct
    {
        QStringList args;
        QString error;
    } cases[] = {
        {{in}, u"Es sind genau zwei Dateien anzugeben: EIN.vrq und AUS.vrq."_qs},
        {{in, out, u"--schnell"_qs}, u"Unbekannte Option „--schnell“."_qs},
        {{notAFile, out}, u"Die angegebene Datei ist nicht vorhanden!"_qs},
        {{junk.fileName(), out}, QString()}, // the reader's own message
        {{in, out}, u"Der Server meldet einen Fehler"_qs},
    };
    // Every case must exit with 1, print nothing to stdout, put a non-blank message on stderr and
    // leave no AUS file. Checking AUS after each run also shows that no earlier case created it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun run = cli(QStringList{u"status-aktualisieren"_qs} + loginFor(server) + c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_FALSE(run.err.trimmed().isEmpty());
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}
