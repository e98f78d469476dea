// The program's start in its order: window (with the file-type registration), options
// migration, host and login questions, update check; "-SetupProxy" alone.

#include "app/mainwindow.h"
#include "app/startup.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "jobtestutil.h"
#include "samplegen/sampledata.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "support/demoserverprocess.h"
#include "support/findpart.h"
#include "support/testutil.h"
#include "support/updatetestsupport.h"
#include "update/updatesignature.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QWindow>

namespace {

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_DIRS", home.path(u"xdg"_qs).toLocal8Bit());
#ifdef Q_OS_WIN
        // Windows takes the options from the user's roaming folder instead.
        m_appData = qgetenv("APPDATA");
        qputenv("APPDATA", QDir::toNativeSeparators(home.path(u"xdg"_qs)).toLocal8Bit());
#endif
        dialogs.dialogScripts.assign(4, [this](QDialog &dialog) {
            shown << dialog.windowTitle();
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_DIRS");
#ifdef Q_OS_WIN
        qputenv("APPDATA", m_appData);
#endif
        endProgram();
    }

    // The options file an installation supplies.
    void supplyOptions(const QByteArray &program)
    {
        ASSERT_TRUE(QDir().mkpath(home.path(u"xdg/Velmaro"_qs)));
        QFile file(home.path(u"xdg/Velmaro/options.xml"_qs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Velmaro><Program>" + program
                   + "</Program></Velmaro>\n");
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
    QStringList shown; // captions of the dialogs shown, in order
    QByteArray m_appData;
};

TEST_F(StartupTest, SuppliedOptionsArriveBeforeTheHostAndLoginQuestions)
{
    supplyOptions("<KorvanHost>https://zoll.example</KorvanHost><KorvanKdNr>10001</KorvanKdNr>"
                  "<Registered>False</Registered>");

    std::unique_ptr<TMainFrm> window = startProgram({});
    ASSERT_TRUE(window);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u", "_qs).toStdString();
    EXPECT_EQ(loginValues().KorvanKunde, u"10001"_qs);
    // The registration belongs to the window's creation, before the migration: the copied
    // request is carried out at the next start.
    EXPECT_EQ(ReadOption(OptionKeys::Registered.name), u"False"_qs);
    window.reset();
    endProgram();

    window = startProgram({});
    ASSERT_TRUE(window);
    EXPECT_EQ(ReadOption(OptionKeys::Registered.name), u"True"_qs);
}

TEST_F(StartupTest, AFirstStartWithoutAnyOptionsAsksForHostThenLogin)
{
    std::unique_ptr<TMainFrm> window = startProgram({});
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QFile::exists(optionsFileName()));
    EXPECT_EQ(shown,
              (QStringList{u"Verbindung zu Korvan herstellen"_qs, u"Zu Korvan verbinden"_qs}));
}

// A file named on the command line (a double-click on it) is read once the window shows,
// beside it, after the start's questions.
TEST_F(StartupTest, AFileNamedOnTheCommandLineIsReadOnceTheWindowShows)
{
    DeclarationDocument doc;
    doc.replaceWith(makeUniformBatch(3000, 1, 1));
    const QString file = home.path(u"doppelklick.vrq"_qs);
    saveDeclarationFile(doc, file);
    std::unique_ptr<TMainFrm> window = startProgram({file});
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shown.size(), 2); // host and login were asked first
    EXPECT_TRUE(window->localJobActive());
    ASSERT_TRUE(finishLocalJob(*window));
    EXPECT_EQ(window->document().nodes().size(), 3000u);
    EXPECT_TRUE(window->windowHandle()->title().contains(u"doppelklick.vrq"_qs))
        << window->windowHandle()->title().toStdString();
}

TEST_F(StartupTest, AFailedUpdateCheckOnlyShowsWhyInTheStatusBar)
{
    supplyOptions("<KorvanHost>https://zoll.example</KorvanHost><KorvanKdNr>1</KorvanKdNr>"
                  "<UpdateServer>http://127.0.0.1:1</UpdateServer>");
    std::unique_ptr<TMainFrm> window = startProgram({});
    ASSERT_TRUE(window);
    QTRY_VERIFY_WITH_TIMEOUT(
        statusPanel(*window, 0)->text().contains(u"Update-Prüfung fehlgeschlagen"_qs), 20000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
}

// The update check of a start goes through the proxy stored before that start, even when
// the host dialog's proxy button stored another one meanwhile.
TEST_F(StartupTest, TheUpdateCheckUsesTheProxyStoredBeforeTheStart)
{
    ScriptedHttpPeer before{QByteArray()}; // silent proxies: they only record the request
    ScriptedHttpPeer changed{QByteArray()};
    supplyOptions("<KorvanKdNr>1</KorvanKdNr><UpdateServer>http://update.example</UpdateServer>"
                  "<UseProxy>True</UseProxy><ProxyServer>127.0.0.1</ProxyServer><ProxyPort>"
                  + QByteArray::number(before.port()) + "</ProxyPort>");
    dialogs.dialogScripts.assign(4, [&](QDialog &dialog) {
        shown << dialog.windowTitle();
        WriteOption(OptionKeys::ProxyPort.name, QString::number(changed.port()));
        return int(QDialog::Rejected);
    });

    std::unique_ptr<TMainFrm> window = startProgram({});
    ASSERT_TRUE(window);
    ASSERT_FALSE(shown.isEmpty()); // the host question came before the update check
    QTRY_VERIFY_WITH_TIMEOUT(!before.requests.isEmpty(), 10000);
    EXPECT_TRUE(before.requests.front().contains("update.example"))
        << before.requests.front().constData();
    EXPECT_TRUE(changed.requests.isEmpty());
}

TEST_F(StartupTest, SetupProxyShowsOnlyTheProxyDialog)
{
    supplyOptions("");
    ASSERT_TRUE(initOptionsFile());
    EXPECT_FALSE(startProgram({u"-SetupProxy"_qs, u"-SetupProxy"_qs}));
    EXPECT_EQ(shown, (QStringList{u"Proxy-Einstellungen"_qs, u"Proxy-Einstellungen"_qs}));
    EXPECT_EQ(MainFrm, nullptr);
}

// The program itself, started as a user would: once the updater it downloaded is verified and
// running, the program ends, its update window included.
TEST(StartupUpdate, AStartedUpdaterEndsTheProgram)
{
    if (!builtInUpdateKey().contains(
            "MCowBQYDK2VwAyEAhieDO2cGlUekfFl5rsothwRlfiCHbP107F0qc73QHC8="))
        GTEST_SKIP() << "built with another update key than the stand-in server's";
    IsolatedHome home;
    DemoServerProcess server({u"--update-version"_qs, u"9.0.0.0"_qs});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(storeDemoAccount(server.baseUrl()));
    setOptionValue(OptionKeys::UpdateServer, server.baseUrl());
    setOptionValue(OptionKeys::Registered, u"True"_qs);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    program.setProcessEnvironment(env);
    program.start(QString::fromUtf8(VELMARO_APP), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool ended = program.waitForFinished(30000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the program still runs after starting the updater";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString log = DatenPath() + u"velmaroupdate.log"_qs;
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000); // the updater itself ran
}

} // namespace
