// "Meldungen nach Zeitraum" through the real main window against a stand-in server that
// fails in one way after the third declaration: the German message, the declarations that
// arrived before it, a usable window, and how many requests reached the server.

#include "app/mainwindow.h"
#include "app/progresspanel.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "dialogtestutil.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "server/soaptransport.h"
#include "serverwindowtestutil.h"
#include "support/demoserverprocess.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <chrono>
#include <map>

namespace {

// Short enough for a silent server to be given up quickly, long enough for loopback.
constexpr std::chrono::milliseconds kTimeout{2000};
// Far below the program's own limit, so that the endless answer is cut off quickly.
constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

// "COUNTS\nop n\n...END\n" as a map.
std::map<std::string, int> countsOf(const QByteArray &counts)
{
    std::map<std::string, int> result;
    for (const QByteArray &line : counts.split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            result[line.left(blank).toStdString()] = line.mid(blank + 1).toInt();
    }
    return result;
}

class ServerFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HttpTestLimits limits;
        limits.timeouts = kTimeout;
        limits.maxAnswerBytes = kMaxAnswerBytes;
        setHttpTestLimits(limits);
    }
    void TearDown() override
    {
        setHttpTestLimits({});
        clearLoginValues();
    }
};

TEST_F(ServerFaults, EachFaultIsNamedAndKeepsWhatArrived)
{
    const std::map<std::string, int> upToTheFourthGoods = {{"logon", 1},
                                                           {"getUebersichtVorgangExpByCriteria", 1},
                                                           {"getExpDatKopfByVorgang", 4},
                                                           {"getExpDatWareByVorgang", 4}};
    const struct
    {
        const char *fault;
        QString message; // empty: the run succeeds
        int shown;
        std::map<std::string, int> requests;
    } cases[] = {
        {"401", u"wurde abgelehnt (HTTP-Status 401)"_qs, 3, upToTheFourthGoods},
        {"403", u"verweigert den Zugriff (HTTP-Status 403)"_qs, 3, upToTheFourthGoods},
        {"500-soap",
         u"Der Server meldet einen Fehler: Interner Fehler des Demo-Servers bei "
         "getExpDatWareByVorgang"_qs,
         3, upToTheFourthGoods},
        {"500-html", u"mit dem HTTP-Status 500 (Internal Server Error) beantwortet"_qs, 3,
         upToTheFourthGoods},
        {"503", u"vorübergehend nicht verfügbar (HTTP-Status 503)"_qs, 3, upToTheFourthGoods},
        {"truncated", u"hat die Verbindung vorzeitig geschlossen"_qs, 3, upToTheFourthGoods},
        {"reset", u"hat die Verbindung vorzeitig geschlossen"_qs, 3, upToTheFourthGoods},
        {"silent", u"Zeitüberschreitung: Der Server"_qs, 3, upToTheFourthGoods},
        {"not-xml", u"Die Antwort des Servers ist kein gültiges XML"_qs, 3, upToTheFourthGoods},
        {"huge", u"ist zu groß (mehr als 4 MB)"_qs, 3, upToTheFourthGoods},
        // A slow answer is no fault: everything arrives.
        {"drip",
         QString(),
         5,
         {{"logon", 1},
          {"getUebersichtVorgangExpByCriteria", 1},
          {"getExpDatKopfByVorgang", 5},
          {"getExpDatWareByVorgang", 5}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // Each row logs on anew.
        clearLoginValues();
        IsolatedHome home;
        // The drip takes its time, so it hits one short answer only.
        const QString fault = QString::fromLatin1(c.fault) == u"drip"
                                  ? u"drip:getExpDatKopfByVorgang:4"_qs
                                  : QString::fromLatin1(c.fault) + u":getExpDatWareByVorgang:3"_qs;
        DemoServerProcess server({u"--declarations"_qs, u"5"_qs, u"--fault"_qs, fault});
        ASSERT_GT(server.port(), 0);
        ASSERT_TRUE(storeDemoAccount(server.baseUrl()));
        // The fault hits the N-th request of an operation: with one connection that is the
        // N-th declaration's.
        setOptionValue(OptionKeys::ParallelRequests, u"1"_qs);
        ScriptedDialogs dialogs;
        TMainFrm window;
        window.show();
        dialogs.dialogScripts = {choosePeriod(), confirmLogin};

        runAction(window, "acGetDaten");

        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
            EXPECT_EQ(dialogs.messages[0].heading, u"Fehler beim Abrufen der Meldungen"_qs);
            EXPECT_TRUE(dialogs.messages[0].text.contains(c.message))
                << dialogs.messages[0].text.toStdString();
            EXPECT_TRUE(dialogs.messages[0].text.contains(
                u"Die bis dahin abgerufenen Meldungen werden angezeigt."_qs));
            EXPECT_FALSE(dialogs.messages[0].text.contains(u"demo@10001"_qs));
        }
        EXPECT_EQ(part<QTreeView>(window, "vst_Daten")->model()->rowCount(), c.shown);
        EXPECT_EQ(window.document().KopfList().size(), size_t(c.shown));

        // The window is idle and every control a run locks can be used again.
        EXPECT_FALSE(window.downloading());
        EXPECT_FALSE(part<QProgressBar>(window, "pb1")->isVisible());
        EXPECT_EQ(WaitDlg, nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        for (QAction *a :
             {part<QAction>(window, "FileOpen1"), part<QAction>(window, "acFileAdd1"),
              part<QAction>(window, "acGetDaten"), part<QAction>(window, "acGetDocuments")})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(part<QComboBox>(window, "cbb1")->isEnabled());
        EXPECT_TRUE(part<QTreeView>(window, "vst_Daten")->header()->sectionsClickable());

        EXPECT_EQ(countsOf(server.stop()), c.requests);
    }
}

// A logon that names no usable client ends the retrieval with a German message before any
// data request goes out.
TEST_F(ServerFaults, ALogonWithoutAUsableClientEndsTheRetrieval)
{
    const struct
    {
        const char16_t *fault;
        const char16_t *message;
    } cases[] = {
        {u"logon-nil:logon", u"keinen Mandanten gemeldet"},
        {u"logon-no-number:logon", u"keine Nummer gemeldet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.fault).toStdString());
        clearLoginValues();
        IsolatedHome home;
        DemoServerProcess server(
            {u"--declarations"_qs, u"5"_qs, u"--fault"_qs, QString::fromUtf16(c.fault)});
        ASSERT_GT(server.port(), 0);
        ASSERT_TRUE(storeDemoAccount(server.baseUrl()));
        ScriptedDialogs dialogs;
        TMainFrm window;
        window.show();
        dialogs.dialogScripts = {choosePeriod(), confirmLogin};

        runAction(window, "acGetDaten");

        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
        EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromUtf16(c.message)))
            << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(part<QTreeView>(window, "vst_Daten")->model()->rowCount(), 0);
        EXPECT_EQ(countsOf(server.stop()), (std::map<std::string, int>{{"logon", 1}}));
    }
}

} // namespace
