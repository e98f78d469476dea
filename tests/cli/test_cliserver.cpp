// velmaro-cli's server commands against the stand-in customs server.

#include "files/declarationfile.h"
#include "support/demoserverprocess.h"
#include "support/filebytes.h"
#include "support/testutil.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Same shape as the result in the other CLI tests, but stdout is decoded to text, since these
// commands print messages and file paths.
struct ServerCliRun
{
    int exitCode;
    QString out;
    QString err;
};

// Runs the binary with the given environment, by default the test process's own. This lets a test
// set or clear VELMARO_PASSWORD for a single run.
ServerCliRun serverCli(const QStringList &args,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(VELMARO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(unixLineEnds(p.readAllStandardOutput())),
            QString::fromUtf8(unixLineEnds(p.readAllStandardError()))};
}

TEST(CliServer, CheckConnectionSaysWhetherTheServiceIsReachable)
{
    // Gives the run its own data folder, so the options written below go into a fresh file.
    IsolatedHome home;
    DemoServerProcess server(QStringList{});
    // A port above zero shows the server process started and is listening.
    ASSERT_GT(server.port(), 0);

    const ServerCliRun ok = serverCli({u"check-connection"_qs, u"--host"_qs, server.baseUrl()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    // On success, stdout is exactly one line ending with the checked URL.
    EXPECT_EQ(ok.out, u"Der Webservice ist erreichbar: "_qs + server.baseUrl() + u"\n"_qs);

    // The host stored in the options is used when no flag gives one.
    ASSERT_EQ(serverCli({u"options"_qs, u"init"_qs}).exitCode, 0);
    ASSERT_EQ(serverCli({u"options"_qs, u"set"_qs, u"KorvanHost"_qs, server.baseUrl()}).exitCode,
              0);
    // Without --host the command takes KorvanHost from the options file written just before.
    EXPECT_EQ(serverCli({u"check-connection"_qs}).exitCode, 0);

    // Port 1 on the local host refuses the connection, an unknown path answers 404, and a host
    // without a scheme is reported as invalid. Each case exits 1 with the common prefix followed
    // by its own cause.
    const struct
    {
        QStringList args;
        QString expected;
    } failures[] = {
        {{u"--host"_qs, u"http://127.0.0.1:1"_qs}, u"hat die Verbindung abgelehnt"_qs},
        {{u"--host"_qs, server.baseUrl() + u"/falsch"_qs}, u"HTTP-Status 404"_qs},
        {{u"--host"_qs, u"zoll.example"_qs}, u"ist ungültig"_qs},
    };
    for (const auto &failure : failures) {
        const ServerCliRun run = serverCli(QStringList{u"check-connection"_qs} + failure.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.startsWith(u"Webservice konnte nicht erreicht werden"_qs))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(failure.expected)) << run.err.toStdString();
    }
    // stop() returns the server's request counts. Only the two successful checks appear as
    // verifyConnection calls.
    EXPECT_EQ(server.stop(), QByteArray("COUNTS\nverifyConnection 2\nEND\n"));
}

TEST(CliServer, CheckConnectionWithoutAnyHostNamesWhereToGiveIt)
{
    IsolatedHome home;
    // With no flag and no options file, the message names the --host URL flag.
    const ServerCliRun run = serverCli({u"check-connection"_qs});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(u"--host URL"_qs)) << run.err.toStdString();
}

// Copies the current environment and sets VELMARO_PASSWORD. The login flags below carry no
// password, so fetch can only find it here.
QProcessEnvironment withPassword(const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VELMARO_PASSWORD"_qs, password);
    return env;
}

TEST(CliServer, FetchSavesThePeriodAsTheWindowWouldAndTakesThePasswordOnlyFromTheEnvironment)
{
    IsolatedHome home;
    DemoServerProcess server({u"--declarations"_qs, u"7"_qs});
    ASSERT_GT(server.port(), 0);
    const QString out = home.path(u"abruf.vrq"_qs);
    const QStringList login{u"--host"_qs, server.baseUrl(), u"--kunde"_qs,
                            u"10001"_qs,  u"--benutzer"_qs, u"demo"_qs};

    // --from is given in ISO form and --to in dd.MM.yyyy form; the saved file holds both as the
    // same period.
    const ServerCliRun run = serverCli(
        QStringList{u"fetch"_qs, u"--from"_qs, u"2024-01-01"_qs, u"--to"_qs, u"31.01.2024"_qs}
            + login + QStringList{out},
        withPassword(u"demo"_qs));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The count summary goes to stdout and the progress line to stderr.
    EXPECT_TRUE(run.out.startsWith(u"7 Meldungen gespeichert"_qs)) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(u"7 von 7 Vorgängen abgerufen"_qs)) << run.err.toStdString();

    const DeclarationBatch batch = readDeclarationFile(out);
    EXPECT_EQ(batch.fromDate, QDate(2024, 1, 1));
    EXPECT_EQ(batch.toDate, QDate(2024, 1, 31));
    EXPECT_EQ(batch.declarations.size(), 7u);
    // What "Speichern..." would write for the same data is the same file.
    DeclarationDocument doc;
    doc.replaceWith(readDeclarationFile(out));
    // Re-reading the fetched file and rebuilding it in-process gives the same bytes, so fetch
    // writes through the same serializer as the window.
    EXPECT_TRUE(sameBytes(buildDeclarationFile(doc), fileBytes(out)));

    // No password anywhere: the run stops before asking the server.
    const ServerCliRun noPassword = serverCli(
        QStringList{u"fetch"_qs, u"--from"_qs, u"2024-01-01"_qs, u"--to"_qs, u"2024-01-31"_qs}
            + login + QStringList{home.path(u"b.vrq"_qs)},
        withPassword(QString()));
    // With an empty password value the run ends with exit 1, names the variable and writes no
    // file.
    EXPECT_EQ(noPassword.exitCode, 1);
    EXPECT_TRUE(noPassword.err.contains(u"VELMARO_PASSWORD"_qs)) << noPassword.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.path(u"b.vrq"_qs)));
    const QByteArray counts = server.stop();
    // One logon and seven detail requests in total show that the password-less run never reached
    // the server.
    EXPECT_TRUE(counts.contains("logon 1\n")) << counts.constData();
    EXPECT_TRUE(counts.contains("getExpDatKopfByVorgang 7\n")) << counts.constData();
}

// This login gets several clients back. Without --mandant the run exits 1 and lists the clients.
// With --mandant 13 it saves both declarations.
TEST(CliServer, SeveralClientsNeedTheMandantFlag)
{
    IsolatedHome home;
    DemoServerProcess server({u"--declarations"_qs, u"2"_qs});
    ASSERT_GT(server.port(), 0);
    const QStringList base{u"fetch"_qs,      u"--from"_qs,     u"2024-01-01"_qs, u"--to"_qs,
                           u"2024-01-31"_qs, u"--host"_qs,     server.baseUrl(), u"--kunde"_qs,
                           u"10002"_qs,      u"--benutzer"_qs, u"multi"_qs};
    const ServerCliRun without =
        serverCli(base + QStringList{home.path(u"a.vrq"_qs)}, withPassword(u"multi"_qs));
    EXPECT_EQ(without.exitCode, 1);
    EXPECT_TRUE(without.err.contains(u"--mandant"_qs)) << without.err.toStdString();
    EXPECT_TRUE(without.err.contains(u"12  Export Süd (Default)"_qs)) << without.err.toStdString();

    const ServerCliRun with =
        serverCli(base + QStringList{u"--mandant"_qs, u"13"_qs, home.path(u"b.vrq"_qs)},
                  withPassword(u"multi"_qs));
    EXPECT_EQ(with.exitCode, 0) << with.err.toStdString();
    EXPECT_EQ(readDeclarationFile(home.path(u"b.vrq"_qs)).declarations.size(), 2u);
}

// A logon that names no usable client ends the run before any request goes out as
// "user@customer@".
TEST(CliServer, FetchStopsWhenTheLogonNamesNoUsableClient)
{
    // Each case starts a fresh server whose --fault spec changes the logon answer: once with no
    // client, once with a client that has no number.
    const struct
    {
        const char16_t *fault;
        const char16_t *error;
    } cases[] = {
        {u"logon-nil:logon", u"keinen Mandanten gemeldet"},
        {u"logon-no-number:logon", u"keine Nummer gemeldet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.fault).toStdString());
        IsolatedHome home;
        DemoServerProcess server(
            {u"--declarations"_qs, u"3"_qs, u"--fault"_qs, QString::fromUtf16(c.fault)});
        ASSERT_GT(server.port(), 0);
        const ServerCliRun run =
            serverCli({u"fetch"_qs, u"--from"_qs, u"2024-01-01"_qs, u"--to"_qs, u"2024-01-31"_qs,
                       u"--host"_qs, server.baseUrl(), u"--kunde"_qs, u"10001"_qs, u"--benutzer"_qs,
                       u"demo"_qs, home.path(u"a.vrq"_qs)},
                      withPassword(u"demo"_qs));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf16(c.error))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(home.path(u"a.vrq"_qs)));
        const QByteArray counts = server.stop();
        // Only the logon was requested; no further call went out after it.
        EXPECT_EQ(counts, QByteArray("COUNTS\nlogon 1\nEND\n"));
    }
}

TEST(CliServer, DocumentsNameEverySavedFile)
{
    IsolatedHome home;
    DemoServerProcess server({u"--declarations"_qs, u"5"_qs});
    ASSERT_GT(server.port(), 0);
    const QString folder = home.path(u"pdf"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));

    const ServerCliRun run =
        serverCli({u"documents"_qs, u"--from"_qs, u"01.01.2024"_qs, u"--to"_qs, u"31.01.2024"_qs,
                   u"--host"_qs, server.baseUrl(), u"--kunde"_qs, u"10001"_qs, u"--benutzer"_qs,
                   u"demo"_qs, folder},
                  withPassword(u"demo"_qs));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Stdout lists one saved path per line. There are as many lines as files in the folder, and
    // each listed path exists.
    const QStringList listed = run.out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(listed.size(), QDir(folder).entryList(QDir::Files).size());
    EXPECT_FALSE(listed.isEmpty());
    for (const QString &file : listed)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();

    // A short date form is refused with exit 1 even though no host or login is given, so the date
    // check comes first.
    const ServerCliRun badDate = serverCli(
        {u"documents"_qs, u"--from"_qs, u"1.1.24"_qs, u"--to"_qs, u"31.01.2024"_qs, folder});
    EXPECT_EQ(badDate.exitCode, 1);
    EXPECT_TRUE(badDate.err.contains(u"kein Datum"_qs)) << badDate.err.toStdString();
}

} // namespace
