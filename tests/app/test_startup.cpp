// The program's start in its order: window (with the file-type registration), options
// migration, host and login questions, update check; "-SetupProxy" alone.

#include "app/mainwindow.h"
#include "app/startup.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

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

TEST_F(StartupTest, SetupProxyShowsOnlyTheProxyDialog)
{
    supplyOptions("");
    ASSERT_TRUE(initOptionsFile());
    EXPECT_FALSE(startProgram({u"-SetupProxy"_qs, u"-SetupProxy"_qs}));
    EXPECT_EQ(shown, (QStringList{u"Proxy-Einstellungen"_qs, u"Proxy-Einstellungen"_qs}));
    EXPECT_EQ(MainFrm, nullptr);
}

} // namespace
