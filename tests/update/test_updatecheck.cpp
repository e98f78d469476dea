// The update check of every start against the stand-in download server on a free port.

#include "config/options.h"
#include "support/demoserverprocess.h"
#include "support/filebytes.h"
#include "support/recordinglauncher.h"
#include "support/testutil.h"
#include "support/updatesigning.h"
#include "support/updatetestsupport.h"
#include "update/updatecheck.h"
#include "testpaths.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// What one check reported, in the order of the signals.
struct CheckRun
{
    // Holds the outcome and texts from the finished signal; it keeps its default value unless
    // finished became true.
    UpdateResult result;
    // Stays false when the 20 s guard timer ends the loop first, and runCheck reports that as a
    // failed expectation.
    bool finished = false;
    QList<VersionNumbers> found;
    // One entry for each WorkBegin signal; the tests expect it to hold the size of the updater
    // being downloaded.
    QList<qint64> begins;
    // Every Work value in order; the tests expect the last one to equal the full updater size.
    QList<qint64> progress;
};

// Connects every signal before start() so nothing emitted early is missed, then runs a local event
// loop until finished arrives or the 20 s guard ends it. The check must still be running when
// start() returns and stopped once the loop ends, so its answer has to come through the event
// loop. On a time-out the partly filled run is still returned, with finished false.
CheckRun runCheck(UpdateCheck &check)
{
    CheckRun run;
    QEventLoop loop;
    QObject::connect(&check, &UpdateCheck::updateFound,
                     [&](const VersionNumbers &v) { run.found << v; });
    QObject::connect(&check, &UpdateCheck::WorkBegin, [&](qint64 n) { run.begins << n; });
    QObject::connect(&check, &UpdateCheck::Work, [&](qint64 n) { run.progress << n; });
    // The loop is the context object, so this handler quits the very loop that runCheck is waiting
    // in.
    QObject::connect(&check, &UpdateCheck::finished, &loop, [&](const UpdateResult &r) {
        run.result = r;
        run.finished = true;
        loop.quit();
    });
    // The guard is longer than the 5 s connect and transfer time-outs from settings(), so a check
    // that keeps to its own time-outs answers before it fires.
    QTimer::singleShot(20s, &loop, &QEventLoop::quit);
    check.start();
    EXPECT_TRUE(check.isRunning());
    loop.exec();
    EXPECT_TRUE(run.finished) << "no answer within 20 s";
    EXPECT_FALSE(check.isRunning());
    return run;
}

// Gives each test a fresh temporary folder and its own RecordingLauncher, so starts and files from
// one test never reach another.
class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }

    UpdateCheckSettings settings(const QString &server, VersionNumbers running = {1, 4, 0, 17})
    {
        UpdateCheckSettings s;
        s.serverAddress = server;
        s.dataFolder = dataFolder();
        s.running = running;
        s.publicKeyPem = fileBytes(testKeyFile("public.pem"));
        s.connectTimeout = 5s;
        s.transferTimeout = 5s;
        return s;
    }
    // Ends in a slash because updaterFile() appends the file name directly; the folder need not
    // exist until the check writes into it.
    QString dataFolder() const { return temp.path() + u"/daten/"_qs; }
    QString updaterFile() const { return dataFolder() + u"velmaroupdate.exe"_qs; }
    // Everything the data folder holds: a failed update leaves nothing behind.
    QStringList dataFiles() const
    {
        // Hidden and system files count too, so any partly written file left behind makes the
        // empty-list checks fail.
        return QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Removed together with its contents when the fixture is destroyed, so every test starts with
    // an empty data folder.
    QTemporaryDir temp;
    RecordingLauncher launcher;
};

TEST_F(UpdateCheckTest, NoUpdateWhenThePublishedVersionIsNotNewer)
{
    struct Case
    {
        const char *published;
        VersionNumbers running;
    };
    const Case cases[] = {
        {"1.4.0.17", {1, 4, 0, 17}},
        {"1.5.0.0", {2, 0, 0, 0}}, // older, though its second number is greater
        {"1.4.0.5", {1, 4, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.published);
        // A new server process for each case serves c.published as the version file.
        DemoServerProcess server({u"--update-version"_qs, QString::fromUtf8(c.published)});
        ASSERT_GT(server.port(), 0);
        UpdateCheck check(settings(server.baseUrl(), c.running));
        check.setLauncher(&launcher);
        const CheckRun run = runCheck(check);
        EXPECT_EQ(run.result.outcome, UpdateOutcome::UpToDate);
        EXPECT_EQ(run.result.statusText, QString());
        // The published version is reported even when nothing is installed, parsed from the same
        // text the server serves.
        EXPECT_EQ(run.result.published, parseVersionText(QByteArrayView(c.published)));
        EXPECT_TRUE(run.found.isEmpty());
        // No WorkBegin means the download never started.
        EXPECT_TRUE(run.begins.isEmpty());
    }
    // Checked after the loop, so across all cases the launcher was never called and no file was
    // written.
    EXPECT_TRUE(launcher.starts.isEmpty());
    EXPECT_EQ(dataFiles(), QStringList());
}

TEST_F(UpdateCheckTest, AVerifiedUpdaterIsSavedExecutableAndStarted)
{
    DemoServerProcess server({u"--update-version"_qs, u"1.4.0.18"_qs});
    ASSERT_GT(server.port(), 0);
    UpdateCheck check(settings(server.baseUrl()));
    check.setLauncher(&launcher);
    const CheckRun run = runCheck(check);

    EXPECT_EQ(run.result.outcome, UpdateOutcome::UpdaterStarted)
        << run.result.statusText.toStdString();
    EXPECT_EQ(run.found, QList<VersionNumbers>{(VersionNumbers{1, 4, 0, 18})});
    const QByteArray updater = fileBytes(testKeyFile("velmaroupdate.sh"));
    // WorkBegin is sent once, carrying the full size of the served updater, which the test expects
    // to be the bytes of velmaroupdate.sh from the test keys.
    EXPECT_EQ(run.begins, QList<qint64>{updater.size()});
    ASSERT_FALSE(run.progress.isEmpty());
    EXPECT_EQ(run.progress.last(), updater.size());
    ASSERT_EQ(launcher.starts.size(), 1);
    // The saved updater is started with its own path as the program and the data folder as the
    // second entry.
    EXPECT_EQ(launcher.starts[0], (QStringList{updaterFile(), dataFolder()}));
    EXPECT_TRUE(sameBytes(fileBytes(updaterFile()), updater));
    // The saved file must be executable by its owner so that the launcher can run it.
    EXPECT_TRUE(QFileInfo(updaterFile()).permissions().testFlag(QFileDevice::ExeOwner));
#ifdef Q_OS_UNIX
    // Windows has no such bits; the data folder's access list decides there.
    EXPECT_FALSE(QFileInfo(updaterFile()).permissions().testFlag(QFileDevice::WriteOther));
#endif
}

TEST_F(UpdateCheckTest, FailuresEndInAGermanTextAndLeaveNoFile)
{
    // A tampered updater with the original's signature for the published version, and one
    // without any signature.
    const QString tampered = temp.path() + u"/tampered.exe"_qs;
    QByteArray bytes = fileBytes(testKeyFile("velmaroupdate.sh"));
    writeBytes(tampered + u".sig"_qs, testKeyUpdateSignature(bytes, "9.0.0.0"));
    bytes.replace("nichts installiert", "alles installiert");
    writeBytes(tampered, bytes);
    const QString unsigned_ = temp.path() + u"/unsigned.exe"_qs;
    // Served together with --updater-unsigned, so the server offers no signature for it.
    writeBytes(unsigned_, fileBytes(testKeyFile("velmaroupdate.sh")));

    struct Case
    {
        const char *what;
        QStringList serverArgs;
        QString path;     // appended to the server address
        QString expected; // %1: the server address
    };
    const QString newer = u"9.0.0.0"_qs;
    // Failures while reading the version start with "Update-Prüfung fehlgeschlagen", failures
    // while downloading or verifying start with "Update nicht installiert". A received version
    // text is quoted with a line break written as \n.
    const Case cases[] = {
        {"version file missing",
         {},
         u"/anderswo"_qs,
         u"Update-Prüfung fehlgeschlagen: Der Update-Server hat die Anfrage nach "
         "%1/anderswo/downloads/statistik/velmarofileversion.txt mit dem HTTP-Status 404 "
         "beantwortet."_qs},
        {"version with a line break",
         {u"--update-version"_qs, u"9.0.0.0\n"_qs},
         QString(),
         u"Update-Prüfung fehlgeschlagen: Die Versionsdatei des Update-Servers enthält keine "
         "gültige Versionsnummer (erwartet: vier Zahlen wie 1.4.0.17, erhalten: "
         "„9.0.0.0\\n“)."_qs},
        {"three numbers",
         {u"--update-version"_qs, u"9.0.0"_qs},
         QString(),
         u"Update-Prüfung fehlgeschlagen: Die Versionsdatei des Update-Servers enthält keine "
         "gültige Versionsnummer (erwartet: vier Zahlen wie 1.4.0.17, erhalten: „9.0.0“)."_qs},
        {"letters",
         {u"--update-version"_qs, u"neu"_qs},
         QString(),
         u"Update-Prüfung fehlgeschlagen: Die Versionsdatei des Update-Servers enthält keine "
         "gültige Versionsnummer (erwartet: vier Zahlen wie 1.4.0.17, erhalten: „neu“)."_qs},
        {"bad signature",
         {u"--update-version"_qs, newer, u"--updater"_qs, tampered},
         QString(),
         u"Update nicht installiert: Die Signatur des Update-Programms ist ungültig oder nicht "
         "für die Version 9.0.0.0 ausgestellt; das heruntergeladene Programm wurde "
         "verworfen."_qs},
        {"missing signature",
         {u"--update-version"_qs, newer, u"--updater"_qs, unsigned_, u"--updater-unsigned"_qs},
         QString(),
         u"Update nicht installiert: Die Signatur des Update-Programms fehlt auf dem Server "
         "(HTTP-Status 404)."_qs},
        {"missing updater",
         {u"--update-version"_qs, newer, u"--updater"_qs, u"/gibt/es/nicht"_qs},
         QString(),
         u"Update nicht installiert: Der Update-Server hat die Anfrage nach "
         "%1/downloads/statistik/velmaroupdate.exe mit dem HTTP-Status 404 beantwortet."_qs},
        {"download cut off",
         {u"--update-version"_qs, newer, u"--updater-truncate"_qs},
         QString(),
         u"Update nicht installiert: Der Update-Server %1 hat die Verbindung vorzeitig "
         "geschlossen."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new server process for each case, started with that case's arguments.
        DemoServerProcess server(c.serverArgs);
        ASSERT_GT(server.port(), 0);
        // Only the first case adds a path, which makes the request for the version file answer
        // 404.
        UpdateCheck check(settings(server.baseUrl() + c.path));
        check.setLauncher(&launcher);
        const CheckRun run = runCheck(check);
        EXPECT_EQ(run.result.outcome, UpdateOutcome::Failed);
        // The port changes on every run, so %1 is replaced with the actual base address before
        // comparing.
        EXPECT_EQ(run.result.statusText, QString(c.expected).replace(u"%1"_qs, server.baseUrl()));
        EXPECT_TRUE(launcher.starts.isEmpty());
        // Whatever stage failed, including a download cut off partway, the data folder must be
        // empty afterwards.
        EXPECT_EQ(dataFiles(), QStringList());
    }
}

TEST_F(UpdateCheckTest, TheSignatureMustBeForThePublishedVersion)
{
    // A genuine older updater with its genuine signature, offered again as a newer version,
    // must not run: the signature covers the version it was published as.
    const QString updater = temp.path() + u"/velmaroupdate.exe"_qs;
    const QByteArray bytes = fileBytes(testKeyFile("velmaroupdate.sh"));
    // The updater bytes are written once; only the .sig file is rewritten for each case.
    writeBytes(updater, bytes);
    struct Case
    {
        const char *published; // the version file
        const char *signedFor; // the version text under the signature
        bool accepted;
    };
    const Case cases[] = {
        {"9.0.0.0", "9.0.0.0", true},      {"9.0.0.0", "8.0.0.0", false}, // replayed
        {"9.0.0.0", "9.0.0.1", false},  // a later one's signature does not fit either
        {"09.0.00.0", "9.0.0.0", true}, // the numbers count, not their spelling
        {"09.0.00.0", "09.0.00.0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.published) + " signed for " + c.signedFor);
        writeBytes(updater + u".sig"_qs, testKeyUpdateSignature(bytes, c.signedFor));
        DemoServerProcess server(
            {u"--update-version"_qs, QString::fromUtf8(c.published), u"--updater"_qs, updater});
        ASSERT_GT(server.port(), 0);
        // A new recorder for each case, so starts.size() counts only this case's launch.
        RecordingLauncher recorder;
        UpdateCheck check(settings(server.baseUrl()));
        check.setLauncher(&recorder);
        const CheckRun run = runCheck(check);
        if (c.accepted) {
            EXPECT_EQ(run.result.outcome, UpdateOutcome::UpdaterStarted)
                << run.result.statusText.toStdString();
            EXPECT_EQ(recorder.starts.size(), 1);
            EXPECT_TRUE(sameBytes(fileBytes(updaterFile()), bytes));
            // An accepted case leaves the updater in the data folder. Removing it keeps the
            // empty-folder check of a later refused case valid.
            ASSERT_TRUE(QFile::remove(updaterFile()));
        } else {
            EXPECT_EQ(run.result.outcome, UpdateOutcome::Failed);
            EXPECT_EQ(run.result.statusText,
                      u"Update nicht installiert: Die Signatur des Update-Programms ist ungültig "
                      "oder nicht für die Version 9.0.0.0 ausgestellt; das heruntergeladene "
                      "Programm wurde verworfen."_qs);
            EXPECT_TRUE(recorder.starts.isEmpty());
            EXPECT_EQ(dataFiles(), QStringList());
        }
    }
}

TEST_F(UpdateCheckTest, NoConnectionAndASilentServerEndTheCheck)
{
    // The probe takes a free local port and gives it up at the end of the block, so connecting to
    // that port afterwards is expected to be refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const QString closed = u"http://127.0.0.1:%1"_qs.arg(closedPort);
    // No launcher is set here; the check fails before any download.
    UpdateCheck refused(settings(closed));
    EXPECT_EQ(runCheck(refused).result.statusText,
              u"Update-Prüfung fehlgeschlagen: Der Update-Server %1 hat die Verbindung "
              "abgelehnt."_qs.arg(closed));

    // Built with an empty answer, so this peer takes the request and the test expects it to send
    // nothing back.
    ScriptedHttpPeer silent{QByteArray()};
    const QString stalled = u"http://127.0.0.1:%1"_qs.arg(silent.port());
    UpdateCheckSettings s = settings(stalled);
    // Shortens the silence time-out to 300 ms; the message states that duration in milliseconds.
    s.transferTimeout = 300ms;
    UpdateCheck timedOut(s);
    const CheckRun run = runCheck(timedOut);
    EXPECT_EQ(run.result.outcome, UpdateOutcome::Failed);
    EXPECT_EQ(run.result.statusText,
              u"Update-Prüfung fehlgeschlagen: Zeitüberschreitung: Der Update-Server %1 hat 300 "
              "Millisekunden lang keine Daten gesendet."_qs.arg(stalled));
    // Exactly one request, so the check does not retry after the time-out.
    EXPECT_EQ(silent.requests.size(), 1);
}

TEST_F(UpdateCheckTest, ATricklingServerEndsAtTheDeadline)
{
    // A byte every 100 ms never trips the silence time-out of 400 ms.
    ScriptedHttpPeer trickling(
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, '9'), 100ms);
    const QString server = u"http://127.0.0.1:%1"_qs.arg(trickling.port());
    UpdateCheckSettings s = settings(server);
    s.transferTimeout = 400ms;
    // The deadline covers the whole answer. At 100 ms a byte, 100 bytes would take about 10 s, so
    // the 1500 ms deadline ends the check long before the body is complete.
    s.answerDeadline = 1500ms;
    UpdateCheck check(s);
    const CheckRun run = runCheck(check);
    EXPECT_EQ(run.result.outcome, UpdateOutcome::Failed);
    EXPECT_EQ(
        run.result.statusText,
        u"Update-Prüfung fehlgeschlagen: Zeitüberschreitung: Die Antwort des Update-Servers "
        "%1 ist nicht innerhalb von 1500 Millisekunden vollständig eingetroffen."_qs.arg(server));
    // One request only; the check gives up instead of asking again.
    EXPECT_EQ(trickling.requests.size(), 1);
}

TEST_F(UpdateCheckTest, RequestsNameTheProgramItsLanguageAndCheapEncodings)
{
    ScriptedHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n0.0.0.0");
    UpdateCheck check(settings(u"http://127.0.0.1:%1"_qs.arg(peer.port())));
    EXPECT_EQ(runCheck(check).result.outcome, UpdateOutcome::UpToDate);
    ASSERT_EQ(peer.requests.size(), 1);
    const QList<QByteArray> lines = peer.requests[0].split('\n');
    EXPECT_EQ(lines[0].trimmed(), "GET /downloads/statistik/velmarofileversion.txt HTTP/1.1");
    QMap<QByteArray, QByteArray> headers;
    // Header names are stored in lower case so that the lookups below do not depend on how the
    // client spells them.
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // The user agent carries the build's version from the VELMARO_VERSION macro.
    EXPECT_EQ(headers.value("user-agent"), "Velmaro/" VELMARO_VERSION);
    EXPECT_EQ(headers.value("accept-language"), "de-DE, de;q=0.9");
    EXPECT_EQ(headers.value("accept-encoding"), "gzip, deflate");
    EXPECT_EQ(headers.value("accept"), "text/html, */*");
}

TEST_F(UpdateCheckTest, ARedirectIsNotFollowed)
{
    ScriptedHttpPeer target("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n9.0.0.0");
    const QString elsewhere = u"http://127.0.0.1:%1/v.txt"_qs.arg(target.port());
    ScriptedHttpPeer redirecting("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.toUtf8()
                                 + "\r\nContent-Length: 0\r\n\r\n");
    const QString server = u"http://127.0.0.1:%1"_qs.arg(redirecting.port());
    UpdateCheck check(settings(server));
    // The 302 status is reported like any other unexpected status, naming the address that was
    // asked for.
    EXPECT_EQ(runCheck(check).result.statusText,
              u"Update-Prüfung fehlgeschlagen: Der Update-Server hat die Anfrage nach "
              "%1/downloads/statistik/velmarofileversion.txt mit dem HTTP-Status 302 "
              "beantwortet."_qs.arg(server));
    EXPECT_EQ(redirecting.requests.size(), 1);
    // The redirect target is never contacted.
    EXPECT_TRUE(target.requests.isEmpty());
}

TEST_F(UpdateCheckTest, ALauncherThatFailsRemovesTheUpdater)
{
    DemoServerProcess server({u"--update-version"_qs, u"9.0.0.0"_qs});
    ASSERT_GT(server.port(), 0);
    // With succeed set to false, the recording launcher reports the start as failed.
    launcher.succeed = false;
    UpdateCheck check(settings(server.baseUrl()));
    check.setLauncher(&launcher);
    const CheckRun run = runCheck(check);
    EXPECT_EQ(run.result.outcome, UpdateOutcome::Failed);
    // The path in the message uses the platform's native separators.
    EXPECT_EQ(run.result.statusText,
              u"Update nicht installiert: Das Update-Programm „%1“ konnte nicht gestartet "
              "werden."_qs.arg(QDir::toNativeSeparators(updaterFile())));
    // The launcher was called once, and the updater file is gone afterwards.
    EXPECT_EQ(launcher.starts.size(), 1);
    EXPECT_EQ(dataFiles(), QStringList());
}

TEST_F(UpdateCheckTest, TheLeftoverUpdaterGoesEvenWithoutAServer)
{
    // Creates the data folder and an old updater file from an earlier run.
    ASSERT_TRUE(QDir().mkpath(dataFolder()));
    writeBytes(updaterFile(), "alt");
    // An empty address ends in NoServer; an ftp address and text that is no address end in Failed.
    // In every case the old updater must be removed.
    const QStringList addresses = {QString(), u"ftp://127.0.0.1/"_qs, u"keine Adresse"_qs};
    const UpdateOutcome outcomes[] = {UpdateOutcome::NoServer, UpdateOutcome::Failed,
                                      UpdateOutcome::Failed};
    for (int i = 0; i < addresses.size(); ++i) {
        SCOPED_TRACE(addresses[i].toStdString());
        // Rewritten before each case because the case before it deleted the file.
        writeBytes(updaterFile(), "alt");
        UpdateCheck check(settings(addresses[i]));
        const CheckRun run = runCheck(check);
        EXPECT_EQ(run.result.outcome, outcomes[i]);
        EXPECT_FALSE(QFile::exists(updaterFile()));
    }
    // The ftp address is refused for its scheme, with a message stating the required form.
    UpdateCheck invalid(settings(u"ftp://127.0.0.1/"_qs));
    EXPECT_EQ(runCheck(invalid).result.statusText,
              u"Update-Prüfung fehlgeschlagen: Die Adresse des Update-Servers „ftp://127.0.0.1/“ "
              "ist ungültig; sie muss mit https:// oder http:// beginnen und einen Servernamen "
              "enthalten."_qs);
}

TEST_F(UpdateCheckTest, SettingsComeFromTheOptionsWithTheProxy)
{
    // Home is redirected for this test; the check below expects the data folder at velmaro/ under
    // it.
    IsolatedHome home;
    // Without an options file the check cannot know its server and says why.
    UpdateCheck noOptions(UpdateCheckSettings::fromOptions());
    const CheckRun missing = runCheck(noOptions);
    EXPECT_EQ(missing.result.outcome, UpdateOutcome::Failed);
    EXPECT_TRUE(missing.result.statusText.startsWith(
        u"Update-Prüfung fehlgeschlagen: Die Optionsdatei „"_qs))
        << missing.result.statusText.toStdString();

    // A fresh options file without an update server gives NoServer instead of a failure.
    ASSERT_TRUE(initOptionsFile());
    UpdateCheck unset(UpdateCheckSettings::fromOptions());
    EXPECT_EQ(runCheck(unset).result.outcome, UpdateOutcome::NoServer);

    // The version file is asked for through the proxy of the proxy settings.
    ScriptedHttpPeer proxy("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"
                           "0.0.0.0");
    // The example host is never contacted. The proxy gets the request with the full address in the
    // request line, which the check below confirms.
    setOptionValue(OptionKeys::UpdateServer, u"http://update.velmaro.example"_qs);
    setOptionValue(OptionKeys::UseProxy, u"True"_qs);
    setOptionValue(OptionKeys::ProxyServer, u"127.0.0.1"_qs);
    setOptionValue(OptionKeys::ProxyPort, QString::number(proxy.port()));
    const UpdateCheckSettings fromOptions = UpdateCheckSettings::fromOptions();
    EXPECT_EQ(fromOptions.dataFolder, home.path(u"velmaro/"_qs));
    // Settings built from the options run as the program's own version.
    EXPECT_EQ(fromOptions.running, programVersion());
    UpdateCheck viaProxy(fromOptions);
    EXPECT_EQ(runCheck(viaProxy).result.outcome, UpdateOutcome::UpToDate);
    ASSERT_EQ(proxy.requests.size(), 1);
    EXPECT_TRUE(proxy.requests[0].startsWith(
        "GET http://update.velmaro.example/downloads/statistik/velmarofileversion.txt HTTP/1.1"))
        << proxy.requests[0].toStdString();

    // A proxy port that is not a number sets problem, and that text does not contain the word
    // "Update".
    setOptionValue(OptionKeys::ProxyPort, u"achtzig"_qs);
    const UpdateCheckSettings badPort = UpdateCheckSettings::fromOptions();
    EXPECT_FALSE(badPort.problem.isEmpty());
    EXPECT_FALSE(badPort.problem.contains(u"Update"_qs));
}

TEST_F(UpdateCheckTest, TheSystemLauncherStartsTheUpdaterDetachedInItsFolder)
{
    // The folder name contains a space, so the path must reach the started program intact.
    const QString folder = temp.path() + u"/mit Leerzeichen"_qs;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString updater = folder + u"/velmaroupdate.exe"_qs;
#ifdef Q_OS_WIN
    // The shell's "open" starts only real programs.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(VELMARO_TEST_UPDATER_EXE), updater));
#else
    // Everywhere other than Windows, the shell script from the test keys serves as the updater.
    writeBytes(updater, fileBytes(testKeyFile("velmaroupdate.sh")));
#endif
    // Read, write and execute for the owner only, so the file can be started.
    ASSERT_TRUE(QFile::setPermissions(updater, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner));
    SystemUpdaterLauncher system;
    // startDetached reports only the start; the updater then runs on its own and writes its log.
    ASSERT_TRUE(system.startDetached(updater, folder));
    // The harmless updater notes in its working folder that it ran.
    const QString log = folder + u"/velmaroupdate.log"_qs;
    // Waits up to 600 × 50 ms = 30 s for the log to become non-empty.
    for (int i = 0; i < 600 && QFileInfo(log).size() == 0; ++i)
        QThread::msleep(50);
    EXPECT_TRUE(fileBytes(log).contains("Test-Updater gestartet"));
}

} // namespace
