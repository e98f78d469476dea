// The server access answered by the program's own dialogs, against the stand-in customs
// server: the host test, the login and the client choice asked from a worker thread.

#include "app/optionsdialog.h"
#include "app/proxydialog.h"
#include "app/serverprompts.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "dialogtestutil.h"
#include "scripteddialogs.h"
#include "support/demoserverprocess.h"
#include "support/testutil.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Selects the existing text first so the typed keys replace any prefilled value in the named line
// edit instead of being appended to it.
void typeInto(QDialog &dialog, const QString &edit, const QString &text)
{
    QLineEdit *line = child<QLineEdit>(dialog, edit);
    line->selectAll();
    QTest::keyClicks(line, text);
}

// Clicks the named push button with the left mouse button, so the dialog's own click handlers run
// just as they would for a user.
void press(QDialog &dialog, const QString &button)
{
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

// Members are built in declaration order: the isolated home comes first, and values is declared
// before prompts so it exists when prompts is built from it.
class ServerPromptsTest : public ::testing::Test
{
protected:
    // If the options file cannot be set up or the demo server reports no port, the test stops
    // before any dialog is scripted.
    void SetUp() override
    {
        ASSERT_TRUE(initOptionsFile());
        ASSERT_GT(server.port(), 0);
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
    // The three declarations are what the worker test later counts in the overview.
    DemoServerProcess server{QStringList{u"--declarations"_qs, u"3"_qs}};
    LoginValues values;
    DialogServerPrompts prompts{values};
};

// The script types the server URL, presses the check button and waits for the test to end. The
// server's counts then show exactly one verifyConnection request, and the host ends up in both the
// login values and the stored option.
TEST_F(ServerPromptsTest, HostTestAsksTheRealServiceAndStoresTheHost)
{
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        typeInto(dialog, u"KorvanHost"_qs, server.baseUrl());
        press(dialog, u"BtnCheckHost"_qs);
        EXPECT_TRUE(waitForHostTest(dialog));
        return dialog.result();
    });
    EXPECT_TRUE(prompts.askHost(values.KorvanHost));
    EXPECT_EQ(values.KorvanHost, server.baseUrl());
    EXPECT_EQ(ReadOption(OptionKeys::KorvanHost.name), server.baseUrl());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, u"Der Webservice ist erreichbar und wurde gespeichert."_qs);
    EXPECT_EQ(server.stop(), QByteArray("COUNTS\nverifyConnection 1\nEND\n"));
}

// Checking an empty host opens a second host dialog. It has no script, so it counts as cancelled,
// and the first dialog must still be open afterwards. Button2 then closes that first dialog, so
// askHost returns false and no host is stored.
TEST_F(ServerPromptsTest, TestingAnEmptyHostAsksAgainAndACancelKeepsTheFirstDialogOpen)
{
    // This is read before Button2 is pressed, because that press closes the dialog.
    bool stillOpen = false;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        child<QLineEdit>(dialog, u"KorvanHost"_qs)->clear();
        press(dialog, u"BtnCheckHost"_qs); // the second host dialog has no script: cancelled
        EXPECT_TRUE(waitForHostTest(dialog));
        stillOpen = dialog.isVisible();
        press(dialog, u"Button2"_qs);
        return dialog.result();
    });
    EXPECT_FALSE(prompts.askHost(values.KorvanHost));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(values.KorvanHost.isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              u"Die Verbindung zum Server konnte nicht hergestellt werden!"_qs);
    EXPECT_TRUE(ReadOption(OptionKeys::KorvanHost.name).isEmpty());
}

// Two scripts are queued in order: the login dialog first, then the client choice. Both run in the
// window while the worker thread waits in GetIDataAccessServicePortType.
TEST_F(ServerPromptsTest, LoginAndClientChoiceAreAnsweredInTheWindowWhileAWorkerWaits)
{
    values.KorvanHost = server.baseUrl();
    QStringList shownClients;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        typeInto(dialog, u"KorvanKunde"_qs, u"10002"_qs);
        typeInto(dialog, u"KorvanUser"_qs, u"multi"_qs);
        typeInto(dialog, u"KorvanPass"_qs, u"multi"_qs);
        press(dialog, u"Button1"_qs);
        return dialog.result();
    });
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        QListWidget *list = child<QListWidget>(dialog, u"lb_Mandanten"_qs);
        for (int i = 0; i < list->count(); ++i)
            shownClients << list->item(i)->text();
        // The clients are shown in this order: Ärztebedarf, beta Logistik, Export Süd (Default),
        // zoll Nord. Index 1 is beta Logistik, whose number 14 is the expected KorvanMndant.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        press(dialog, u"btn_Verwenden"_qs);
        return dialog.result();
    });

    ServerAccess access(values, prompts);
    int overview = -1;
    QString failure;
    // A VelmaroError is caught inside the thread and its message is kept in failure so the main
    // thread can report it. If the call throws, overview stays -1.
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            std::unique_ptr<IDataAccessServicePortType> service =
                access.GetIDataAccessServicePortType();
            const QDate today = QDate::currentDate();
            overview = int(service
                               ->getUebersichtVorgangExpByCriteria(
                                   {periodCriteria(today.addYears(-5), today.addYears(1))}, {})
                               .size());
        } catch (const VelmaroError &e) {
            failure = e.message();
        }
    }));
    // The spy exists before start(), so the finished signal cannot be missed. While wait() runs
    // the event loop, the worker's dialogs can be shown. worker->wait() makes sure the thread has
    // fully ended before the unique_ptr destroys it.
    QSignalSpy ended(worker.get(), &QThread::finished);
    worker->start();
    ASSERT_TRUE(ended.wait(30000));
    worker->wait();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(shownClients, (QStringList{u"Ärztebedarf"_qs, u"beta Logistik"_qs,
                                         u"Export Süd (Default)"_qs, u"zoll Nord"_qs}));
    EXPECT_EQ(values.KorvanMndant, u"14"_qs);
    EXPECT_EQ(values.KorvanUser, u"multi"_qs);
    EXPECT_EQ(overview, 3);
    // Nothing was stored: "Anmeldedaten speichern" was not ticked.
    EXPECT_TRUE(ReadOption(OptionKeys::KorvanPass.name).isEmpty());
}

// Each row sets the host and customer options and queues two scripts that count the dialog and
// reject it. The number of dialogs shown falls from 2 to 1 to 0 as more values are stored. Only
// the login dialog has KorvanKunde, so loginPrefill holds two empty fields when the customer is
// missing and nothing otherwise.
TEST_F(ServerPromptsTest, StartUpAsksForWhatTheOptionsLack)
{
    const struct
    {
        const char *name;
        QString host;
        QString customer;
        int dialogsShown;
    } cases[] = {
        {"nothing stored", QString(), QString(), 2},
        {"host stored", u"https://zoll.example"_qs, QString(), 1},
        {"both stored", u"https://zoll.example"_qs, u"10001"_qs, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteOption(OptionKeys::KorvanHost.name, c.host);
        WriteOption(OptionKeys::KorvanKdNr.name, c.customer);
        LoginValues startValues;
        int shown = 0;
        QStringList loginPrefill;
        for (int i = 0; i < 2; ++i)
            dialogs.dialogScripts.push_back([&](QDialog &dialog) {
                ++shown;
                if (auto *customer = dialog.findChild<QLineEdit *>(u"KorvanKunde"_qs))
                    loginPrefill << customer->text()
                                 << child<QLineEdit>(dialog, u"KorvanUser"_qs)->text();
                return int(QDialog::Rejected);
            });
        DialogServerPrompts startPrompts(startValues);
        PrepareServerAccess(startValues, startPrompts);
        // Unused scripts are dropped so they cannot answer a dialog in the next row.
        dialogs.dialogScripts.clear();
        EXPECT_EQ(shown, c.dialogsShown);
        EXPECT_EQ(startValues.KorvanKunde, c.customer);
        const QStringList emptyLogin{QString(), QString()};
        EXPECT_EQ(loginPrefill, c.customer.isEmpty() ? emptyLogin : QStringList());
    }
}

// The lower-case switch shows no dialog and runSetupProxy returns false. Two occurrences of
// -SetupProxy show the proxy dialog twice, one time for each occurrence.
TEST(SetupProxySwitch, ShowsTheProxyDialogOncePerOccurrence)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    ScriptedDialogs dialogs;
    QStringList captions;
    for (int i = 0; i < 3; ++i)
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            captions << dialog.windowTitle();
            return int(QDialog::Rejected);
        });
    EXPECT_FALSE(runSetupProxy({u"a.vrq"_qs, u"-setupproxy"_qs}));
    EXPECT_TRUE(captions.isEmpty());
    EXPECT_TRUE(runSetupProxy({u"-SetupProxy"_qs, u"a.vrq"_qs, u"-SetupProxy"_qs}));
    EXPECT_EQ(captions, (QStringList{u"Proxy-Einstellungen"_qs, u"Proxy-Einstellungen"_qs}));
}

} // namespace

namespace {

TEST_F(ServerPromptsTest, TheClientChosenLastIsOfferedFirstAtTheNextChoice)
{
    const QList<MandantEntry> clients{
        {u"zoll Nord"_qs, u"3"_qs}, {u"Ärztebedarf"_qs, u"7"_qs}, {u"beta Logistik"_qs, u"14"_qs}};
    QString selectedAtStart;
    // Each call queues a script that records which item is preselected and then runs act on the
    // list. The script runs inside prompts.chooseMandant during this call; act is copied into it.
    const auto chooseWith = [&](std::function<void(QListWidget *)> act) {
        dialogs.dialogScripts.push_back([&, act](QDialog &dialog) {
            dialog.open();
            QListWidget *list = child<QListWidget>(dialog, u"lb_Mandanten"_qs);
            selectedAtStart =
                list->selectedItems().isEmpty() ? QString() : list->selectedItems().first()->text();
            act(list);
            return dialog.result();
        });
        return prompts.chooseMandant(clients);
    };
    // The first time nothing is chosen beforehand; a click on "zoll Nord" and "Verwenden".
    const std::optional<QString> first = chooseWith([&](QListWidget *list) {
        // Item 2 in the shown order is zoll Nord. Its number 3 is returned and also stored as
        // LastMandant.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(2)).center());
        // act only receives the list, so the dialog's button is reached through list->window().
        QTest::mouseClick(
            child<QPushButton>(*qobject_cast<QDialog *>(list->window()), u"btn_Verwenden"_qs),
            Qt::LeftButton);
    });
    EXPECT_EQ(first, std::optional<QString>(u"3"_qs));
    EXPECT_TRUE(selectedAtStart.isEmpty());
    EXPECT_EQ(ReadOption(OptionKeys::LastMandant.name), u"3"_qs);
    // Next time it is offered: Enter alone takes it.
    const std::optional<QString> second =
        chooseWith([](QListWidget *list) { QTest::keyClick(list, Qt::Key_Return); });
    EXPECT_EQ(selectedAtStart, u"zoll Nord"_qs);
    EXPECT_EQ(second, std::optional<QString>(u"3"_qs));
}

// The auto-logon option is first ticked through the real options dialog. In the table, the dialog
// is skipped only when the option is True, credentials are stored and auto-logon is not held. In
// that case askLogin returns true and copies the stored password into runWide. In every other row,
// the single rejecting script counts one dialog and askLogin returns false.
TEST_F(ServerPromptsTest, StoredCredentialsLogOnWithoutTheDialogOnlyWhenTheOptionAllowsIt)
{
    // The option is ticked in "Programm-Einstellungen" as a user does it.
    EXPECT_EQ(ReadOption(OptionKeys::AutoLogon.name), QString());
    dialogs.dialogScripts.push_back([](QDialog &dialog) {
        dialog.open();
        auto *box = dialog.findChild<QAbstractButton *>(u"autoLogonCheck"_qs);
        EXPECT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked()); // off by default
        // The click lands at x = 8, on the check box's indicator, rather than at the widget's
        // centre.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        press(dialog, u"btn_OK"_qs);
        return dialog.result();
    });
    ASSERT_TRUE(TOptionsFrm::Execute(nullptr));
    EXPECT_EQ(ReadOption(OptionKeys::AutoLogon.name), u"True"_qs);

    const KorvanLogin stored{u"10001"_qs, u"demo"_qs, u"demo"_qs};
    const struct
    {
        const char *what;
        QString option;
        bool credentialsStored;
        bool held;
        bool dialogShown;
    } cases[] = {
        {"Option aus", u"False"_qs, true, false, true},
        {"Option an, Zugangsdaten gespeichert", u"True"_qs, true, false, false},
        {"Option an, nichts gespeichert", u"True"_qs, false, false, true},
        {"Option an, letzter Vorgang gescheitert", u"True"_qs, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteOption(OptionKeys::AutoLogon.name, c.option);
        setOptionValue(OptionKeys::KorvanUser, c.credentialsStored ? stored.KorvanUser : QString());
        setOptionValue(OptionKeys::KorvanPass, c.credentialsStored ? stored.KorvanPass : QString());
        // This guards the row's premise: the stored password must be empty exactly when the row
        // says nothing is stored.
        ASSERT_EQ(optionValue(OptionKeys::KorvanPass).isEmpty(), !c.credentialsStored);
        holdAutoLogon(c.held);
        int shown = 0;
        dialogs.dialogScripts = {[&](QDialog &) {
            ++shown;
            return int(QDialog::Rejected);
        }};
        KorvanLogin runWide;
        const bool ok = prompts.askLogin(stored, runWide);
        EXPECT_EQ(shown, c.dialogShown ? 1 : 0);
        EXPECT_EQ(ok, !c.dialogShown);
        if (!c.dialogShown) {
            EXPECT_EQ(runWide.KorvanPass, stored.KorvanPass);
        }
    }
    // The last row leaves auto-logon held, so the hold is released here before any other test
    // runs.
    holdAutoLogon(false);
}

} // namespace
