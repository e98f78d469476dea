// The proxy, host, login and client choice dialogs, driven through their real widgets by
// object name.
#include "app/clientchoicedialog.h"
#include "app/hostdialog.h"
#include "app/logindialog.h"
#include "app/proxydialog.h"

#include "config/keystring.h"
#include "config/options.h"
#include "config/proxysettings.h"
#include "dialogtestutil.h"
#include "scripteddialogs.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

// Focusable widgets of `dialog` in the order Tab visits them, by object name.
QStringList tabOrder(QDialog &dialog, int count)
{
    // Walks the focus chain forward from the dialog and keeps only widgets that take Tab focus and
    // are direct children of the dialog, so widgets nested inside another child are never listed.
    QStringList names;
    QWidget *widget = &dialog;
    // Stops after `count` names, or earlier once the chain wraps back to the dialog, so a dialog
    // with fewer focusable children returns a shorter list instead of looping forever.
    while (names.size() < count) {
        widget = widget->nextInFocusChain();
        if (widget == &dialog)
            break;
        if (widget->focusPolicy() & Qt::TabFocus && widget->parentWidget() == &dialog)
            names << widget->objectName();
    }
    return names;
}

// Expected state of one control: its object name, the design rectangle handed to expectGrownFrom,
// and the text its type exposes.
struct Control
{
    QString name;
    QRect geometry;
    QString text; // caption of a button, label or check box, text of an edit
};

// Checks each listed control by object name: geometry first, then the text read through whichever
// of button, line edit or label it is, then the default-button flag for push buttons.
void expectControls(QDialog &dialog, std::initializer_list<Control> controls)
{
    for (const Control &c : controls) {
        // Tags every failure below with the control's name, since one call checks up to seven
        // controls.
        SCOPED_TRACE(c.name.toStdString());
        QWidget *widget = child<QWidget>(dialog, c.name);
        // A name that finds no widget skips the remaining checks so the null pointer is never
        // used.
        if (!widget)
            continue;
        expectGrownFrom(*widget, c.geometry);
        // QAbstractButton covers both check boxes and push buttons, so a check box's caption is
        // compared here too.
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            EXPECT_EQ(button->text(), c.text);
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            EXPECT_EQ(edit->text(), c.text);
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            EXPECT_EQ(label->text(), c.text);
        }
        // Kept apart from the chain above so push buttons get the default check as well as the
        // caption check.
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            // Only buttons captioned "OK" or "Verwenden" are expected to be the default; an
            // "Abbrechen" button is passed false.
            const QString ok[] = {u"OK"_qs, u"Verwenden"_qs};
            expectDefaultButton(*button,
                                std::find(std::begin(ok), std::end(ok), c.text) != std::end(ok));
        }
    }
}

// Clears the field by selecting everything and pressing Delete, so the field's own editing path
// runs rather than a direct setText.
void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // QTest types ASCII only; other text is inserted as a paste would.
    bool ascii = true;
    // For example "neu.example" is all below 0x80 and is typed key by key, while "pässwort" holds
    // an ä and goes through insert; an empty text leaves the flag true and types nothing, leaving
    // the field empty.
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

// Presses the named push button with a real mouse click, so the button's clicked signal and the
// dialog's reaction run as for a user.
void click(QDialog &dialog, const QString &button)
{
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

// Raw bytes of the options file for before/after comparisons; an unreadable or absent file yields
// a fixed marker text, so a file that vanished still compares unequal to its earlier content.
QByteArray optionsBytes()
{
    QFile file(optionsFileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Base fixture for every dialog test here: each test gets its own IsolatedHome and
// ScriptedDialogs, and SetUp creates the options file before the test body runs.
class ServerDialogsTest : public ::testing::Test
{
protected:
    // ASSERT in SetUp ends the test at once when the options file cannot be created, so no case
    // runs against a missing file by accident.
    void SetUp() override { ASSERT_TRUE(initOptionsFile()); }

    // Per-test home used by the options file helpers.
    IsolatedHome home;
    // Queue of scripts run in order as the code under test shows its dialogs, plus a record of the
    // messages it shows; a script's return value is the dialog's result.
    ScriptedDialogs dialogs;
};

// ---------------------------------------------------------------------------------------------

class ProxyDialogTest : public ServerDialogsTest
{
protected:
    // Proxy keys to write before a dialog opens; a nullopt field leaves its key out of the file,
    // which differs from writing an empty string.
    struct Stored
    {
        std::optional<QString> use, server, port, user, password; // nullopt: absent
    };
    // Writes the plain keys as given and the user and password through scrambleCredential, so the
    // file holds the same scrambled form the dialog reads back.
    static void store(const Stored &s)
    {
        const auto put = [](const OptionKey &key, const std::optional<QString> &value) {
            if (value)
                WriteOption(key.name, *value);
        };
        put(OptionKeys::UseProxy, s.use);
        put(OptionKeys::ProxyServer, s.server);
        put(OptionKeys::ProxyPort, s.port);
        if (s.user)
            WriteOption(OptionKeys::ProxyUser.name, scrambleCredential(*s.user));
        if (s.password)
            WriteOption(OptionKeys::ProxyPass.name, scrambleCredential(*s.password));
    }
    // Snapshot of what the proxy dialog displays; the defaulted operator== compares all six fields
    // at once.
    struct Shown
    {
        // enabled is the server field's state, which stands for all four fields because shown
        // checks that the other three match it.
        bool ticked = false, enabled = false;
        QString server, port, user, password;
        bool operator==(const Shown &) const = default;
    };
    // Reads the check box, enabled state and four field texts straight from the widgets by object
    // name.
    static Shown shown(QDialog &dialog)
    {
        Shown s;
        s.ticked = child<QCheckBox>(dialog, u"chk_UseProxy"_qs)->isChecked();
        s.enabled = child<QLineEdit>(dialog, u"edt_Server"_qs)->isEnabled();
        // Fails the test if port, user or password differ from the server field's enabled state.
        for (const auto &name : {u"edt_Port"_qs, u"edt_User"_qs, u"edt_Pass"_qs})
            EXPECT_EQ(child<QLineEdit>(dialog, name)->isEnabled(), s.enabled);
        s.server = child<QLineEdit>(dialog, u"edt_Server"_qs)->text();
        s.port = child<QLineEdit>(dialog, u"edt_Port"_qs)->text();
        s.user = child<QLineEdit>(dialog, u"edt_User"_qs)->text();
        s.password = child<QLineEdit>(dialog, u"edt_Pass"_qs)->text();
        return s;
    }
};

} // namespace

TEST_F(ProxyDialogTest, LayoutCaptionsAndTabOrder)
{
    // Runs when Execute shows the proxy dialog; the int it returns is what the dialog reports as
    // its result.
    dialogs.dialogScripts.push_back([](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"Proxy-Einstellungen"_qs);
        // The dialog may be larger than its design size, but not smaller.
        expectFixedAtLeast(dialog, QSize(342, 159));
        expectWindowFont(dialog);
        expectControls(dialog,
                       {
                           {u"chk_UseProxy"_qs, {16, 6, 145, 17}, u"Proxyserver verwenden."_qs},
                           {u"edt_Server"_qs, {67, 32, 185, 21}, u""_qs},
                           {u"edt_Port"_qs, {290, 32, 43, 21}, u"0"_qs},
                           {u"edt_User"_qs, {67, 59, 185, 21}, u""_qs},
                           {u"edt_Pass"_qs, {67, 87, 185, 21}, u""_qs},
                           {u"btn_OK"_qs, {173, 126, 75, 25}, u"OK"_qs},
                           {u"btn_Abbort"_qs, {257, 126, 75, 25}, u"Abbrechen"_qs},
                       });
        // Labels are checked from a 1x1 rectangle at their design position, so only where they
        // start is fixed, not how far they grow.
        const struct
        {
            QString name;
            QPoint pos;
            QString text;
        } labels[] = {{u"lbl_Server"_qs, {16, 35}, u"Server:"_qs},
                      {u"lbl_Port"_qs, {260, 35}, u"Port:"_qs},
                      {u"lbl_User"_qs, {16, 62}, u"Benutzer:"_qs},
                      {u"lbl_Pass"_qs, {16, 90}, u"Passwort:"_qs}};
        for (const auto &l : labels) {
            auto *label = child<QLabel>(dialog, l.name);
            expectGrownFrom(*label, QRect(l.pos, QSize(1, 1)));
            EXPECT_EQ(label->text(), l.text);
        }
        // The proxy password is shown in plain text, unlike the login dialog's password field.
        EXPECT_EQ(child<QLineEdit>(dialog, u"edt_Pass"_qs)->echoMode(), QLineEdit::Normal);
        // Asking for seven names matches the seven focusable controls; a missing or extra control
        // shows as a list mismatch.
        EXPECT_EQ(tabOrder(dialog, 7),
                  (QStringList{u"chk_UseProxy"_qs, u"edt_Server"_qs, u"edt_Port"_qs, u"edt_User"_qs,
                               u"edt_Pass"_qs, u"btn_OK"_qs, u"btn_Abbort"_qs}));

        // Ticking the box by hand enables the four fields, unticking disables them again.
        dialog.open();
        auto *box = child<QCheckBox>(dialog, u"chk_UseProxy"_qs);
        // Nothing is stored, so the box starts unticked and the fields disabled.
        EXPECT_FALSE(shown(dialog).enabled);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(shown(dialog).enabled);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_FALSE(shown(dialog).enabled);
        // Leaving through Abbrechen makes the result Rejected, which Execute turns into false
        // below.
        click(dialog, u"btn_Abbort"_qs);
        return dialog.result();
    });
    EXPECT_FALSE(TProxyFrm::Execute());
    // Every queued script was consumed, so the dialog was shown exactly once.
    EXPECT_TRUE(dialogs.dialogScripts.empty());
}

TEST_F(ProxyDialogTest, ShowsTheStoredSettingsOnlyWhenSwitchedOn)
{
    // Each case stores some keys, opens the dialog, reads it and rejects; the expected columns
    // show that the stored values appear only when the use flag is exactly "True", otherwise the
    // design texts remain (empty fields and port "0").
    const struct
    {
        const char *name;
        Stored stored;
        Shown expected;
    } cases[] = {
        {"nothing stored", {}, {false, false, u""_qs, u"0"_qs, u""_qs, u""_qs}},
        {"on",
         {u"True"_qs, u"proxy.example"_qs, u"3128"_qs, u"hans"_qs, u"gehéim"_qs},
         {true, true, u"proxy.example"_qs, u"3128"_qs, u"hans"_qs, u"gehéim"_qs}},
        {"on, port and login missing",
         {u"True"_qs, u"p"_qs, {}, {}, {}},
         {true, true, u"p"_qs, u""_qs, u""_qs, u""_qs}},
        {"off keeps the design texts",
         {u"False"_qs, u"p"_qs, u"8080"_qs, u"u"_qs, u"x"_qs},
         {false, false, u""_qs, u"0"_qs, u""_qs, u""_qs}},
        {"lower case true is off",
         {u"true"_qs, u"p"_qs, u"8080"_qs, u"u"_qs, u"x"_qs},
         {false, false, u""_qs, u"0"_qs, u""_qs, u""_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a fresh options file, so keys written by an earlier case cannot
        // show up in a later one.
        QFile::remove(optionsFileName());
        ASSERT_TRUE(initOptionsFile());
        store(c.stored);
        // Snapshot taken after storing, to prove that showing and rejecting the dialog writes
        // nothing.
        const QByteArray before = optionsBytes();
        Shown seen;
        // seen is captured by reference; the script runs inside Execute, so it is filled before
        // the comparisons below.
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            seen = shown(dialog);
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(TProxyFrm::Execute());
        // The whole snapshot is compared first; the field checks after it print the differing
        // strings, which a false from operator== does not.
        EXPECT_TRUE(seen == c.expected);
        EXPECT_EQ(seen.server, c.expected.server);
        EXPECT_EQ(seen.port, c.expected.port);
        EXPECT_EQ(seen.password, c.expected.password);
        EXPECT_TRUE(sameBytes(optionsBytes(), before));
    }
}

TEST_F(ProxyDialogTest, OkStoresWhatIsShown)
{
    // Values stored before the dialog opens in the cases that start from an existing setting.
    const Stored old{u"True"_qs, u"alt.example"_qs, u"8080"_qs, u"alt-user"_qs, u"alt-pass"_qs};
    const struct
    {
        const char *name;
        Stored stored;
        // Steps taken on the opened dialog before OK is clicked.
        std::function<void(QDialog &)> edit;
        ProxySettings expected;
    } cases[] = {
        {"switched on and typed",
         {},
         [](QDialog &d) {
             QTest::mouseClick(child<QCheckBox>(d, u"chk_UseProxy"_qs), Qt::LeftButton);
             retype(child<QLineEdit>(d, u"edt_Server"_qs), u"neu.example"_qs);
             retype(child<QLineEdit>(d, u"edt_Port"_qs), u"3128"_qs);
             retype(child<QLineEdit>(d, u"edt_User"_qs), u"ich"_qs);
             retype(child<QLineEdit>(d, u"edt_Pass"_qs), u"pässwort"_qs);
         },
         {true, u"neu.example"_qs, u"3128"_qs, u"ich"_qs, u"pässwort"_qs}},
        {"confirmed unchanged",
         old,
         [](QDialog &) {},
         {true, u"alt.example"_qs, u"8080"_qs, u"alt-user"_qs, u"alt-pass"_qs}},
        // Nothing is checked: the port is stored as typed.
        {"empty and not a number",
         old,
         [](QDialog &d) {
             retype(child<QLineEdit>(d, u"edt_Server"_qs), u""_qs);
             retype(child<QLineEdit>(d, u"edt_Port"_qs), u"abc"_qs);
             retype(child<QLineEdit>(d, u"edt_User"_qs), u""_qs);
         },
         {true, u""_qs, u"abc"_qs, u""_qs, u"alt-pass"_qs}},
        // Switching off keeps the other values for the next time it is switched on.
        {"switched off",
         old,
         [](QDialog &d) {
             QTest::mouseClick(child<QCheckBox>(d, u"chk_UseProxy"_qs), Qt::LeftButton);
         },
         {false, u"alt.example"_qs, u"8080"_qs, u"alt-user"_qs, u"alt-pass"_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(optionsFileName());
        ASSERT_TRUE(initOptionsFile());
        store(c.stored);
        // c is captured by reference; it stays valid because the script runs within this loop
        // pass, inside Execute.
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            c.edit(dialog);
            click(dialog, u"btn_OK"_qs);
            return dialog.result();
        });
        EXPECT_TRUE(TProxyFrm::Execute());
        // A valid OK shows no message.
        EXPECT_TRUE(dialogs.messages.empty());
        const ProxySettings now = readProxySettings();
        EXPECT_EQ(now.useProxy, c.expected.useProxy);
        // The raw stored flag is exactly "True" or "False", the same spelling the showing test
        // treats as on.
        EXPECT_EQ(ReadOption(OptionKeys::UseProxy.name),
                  c.expected.useProxy ? u"True"_qs : u"False"_qs);
        EXPECT_EQ(now.server, c.expected.server);
        EXPECT_EQ(now.port, c.expected.port);
        EXPECT_EQ(now.user, c.expected.user);
        EXPECT_EQ(now.password, c.expected.password);
        // Never the plain text in the file.
        if (!c.expected.password.isEmpty()) {
            EXPECT_FALSE(QString::fromUtf8(optionsBytes()).contains(c.expected.password));
        }
    }

    // After switching off, the next opening with the proxy on shows the kept values again.
    WriteOption(OptionKeys::UseProxy.name, u"True"_qs);
    Shown seen;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        seen = shown(dialog);
        return int(QDialog::Rejected);
    });
    // Only what the dialog showed matters here, so the rejected result is not checked.
    TProxyFrm::Execute();
    EXPECT_TRUE(
        seen == (Shown{true, true, u"alt.example"_qs, u"8080"_qs, u"alt-user"_qs, u"alt-pass"_qs}));
}

TEST_F(ProxyDialogTest, CancelInAnyWayWritesNothing)
{
    // Stored with the proxy on, so each way below starts from a ticked box and filled fields.
    store({u"True"_qs, u"p.example"_qs, u"8080"_qs, u"u"_qs, u"x"_qs});
    // One snapshot serves all three ways, since none of them may change the file.
    const QByteArray before = optionsBytes();
    const struct
    {
        const char *name;
        std::function<void(QDialog &)> leave;
    } ways[] = {
        {"Abbrechen", [](QDialog &d) { click(d, u"btn_Abbort"_qs); }},
        {"Esc",
         [](QDialog &d) {
             // Escape is sent to a field rather than the dialog, so it must reach the dialog's
             // rejection from there.
             QTest::keyClick(child<QLineEdit>(d, u"edt_Server"_qs), Qt::Key_Escape);
         }},
        {"close box", [](QDialog &d) { d.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            // The box click and the typed character change the dialog's state, so an accidental
            // write on leaving would alter the file.
            QTest::mouseClick(child<QCheckBox>(dialog, u"chk_UseProxy"_qs), Qt::LeftButton);
            auto *server = child<QLineEdit>(dialog, u"edt_Server"_qs);
            QTest::keyClicks(server, u"x"_qs);
            way.leave(dialog);
            return dialog.result();
        });
        EXPECT_FALSE(TProxyFrm::Execute());
        EXPECT_TRUE(sameBytes(optionsBytes(), before));
    }
}

TEST_F(ProxyDialogTest, ALoginThatCannotBeStoredIsRefusedAndNothingIsWritten)
{
    // The proxy is stored switched off, and the script ticks it on before OK.
    store({u"False"_qs, u"p.example"_qs, u"8080"_qs, u"u"_qs, u"x"_qs});
    const QByteArray before = optionsBytes();
    // One character over the storable credential length.
    const QString tooLong(maxCredentialLength + 1, u'k');
    // User and password are each tested alone, the other field keeping its stored value.
    for (const QString &field : {u"edt_User"_qs, u"edt_Pass"_qs}) {
        SCOPED_TRACE(field.toStdString());
        // Cleared per field so the single expected message belongs to this field's refusal.
        dialogs.messages.clear();
        bool openAfterOk = false;
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            QTest::mouseClick(child<QCheckBox>(dialog, u"chk_UseProxy"_qs), Qt::LeftButton);
            // setText puts the long string in at once rather than key by key.
            child<QLineEdit>(dialog, field)->setText(tooLong);
            click(dialog, u"btn_OK"_qs);
            // Still visible after OK means the dialog refused to close.
            openAfterOk = dialog.isVisible();
            // Cancels so the dialog ends and Execute returns false.
            click(dialog, u"btn_Abbort"_qs);
            return dialog.result();
        });
        EXPECT_FALSE(TProxyFrm::Execute());
        EXPECT_TRUE(openAfterOk);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
        EXPECT_EQ(dialogs.messages[0].text,
                  u"Die Anmeldedaten sind zu lang: gespeichert werden können höchstens 152 "
                  u"Zeichen."_qs);
        // Even though OK was pressed, the refused login left the file untouched.
        EXPECT_TRUE(sameBytes(optionsBytes(), before));
    }
}

TEST_F(ProxyDialogTest, NoOptionsFileShowsAnErrorAndNoDialog)
{
    // The test's own options file is removed before Execute, so the dialog has nothing to read.
    QFile::remove(optionsFileName());
    bool opened = false;
    // Would record that the dialog was shown; it must stay unused.
    dialogs.dialogScripts.push_back([&](QDialog &) {
        opened = true;
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(TProxyFrm::Execute());
    EXPECT_FALSE(opened);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    // The error path does not create a new options file.
    EXPECT_FALSE(QFile::exists(optionsFileName()));
}

// ---------------------------------------------------------------------------------------------

namespace {

// Host dialog fixture whose connection check is a local function instead of a server.
class HostDialogTest : public ServerDialogsTest
{
protected:
    // The connection test as the server would answer it, recording what it was asked.
    std::function<bool(const QString &)> answer = [](const QString &) { return true; };
    // Every host the dialog asked to check, in call order.
    QStringList tested;
    // Captures this, so each call records the host and then uses whatever answer holds at that
    // moment; tests replace answer without rebuilding check.
    TfrmHilfsForm::ConnectionCheck check = [this](const QString &host) {
        tested << host;
        return answer(host);
    };
};

} // namespace

TEST_F(HostDialogTest, LayoutCaptionsAndTabOrder)
{
    // Filled inside the script while the dialog still exists.
    QString focused; // the dialog is gone after Execute: keep the name, not the widget
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"Verbindung zu Korvan herstellen"_qs);
        expectFixedAtLeast(dialog, QSize(300, 188));
        expectWindowFont(dialog);
        // OK and Abbrechen keep their distance to the lower right corner of the form.
        expectControls(
            dialog,
            {
                {u"lbl_Host"_qs,
                 {10, 10, 270, 48},
                 u"In den Optionen wurde die Hostadresse zum Webservice nicht angegeben.\nBitte "
                 u"geben Sie hier die HostAdresse ein:"_qs},
                {u"KorvanHost"_qs, {10, 58, 150, 21}, u"https://"_qs},
                {u"cbProxySettings"_qs, {10, 83, 100, 25}, u"Proxyeinstellungen"_qs},
                {u"BtnCheckHost"_qs, {165, 57, 115, 22}, u"Testen und Speichern"_qs},
                {u"Button1"_qs, {300 - 177, 188 - 36, 75, 25}, u"OK"_qs},
                {u"Button2"_qs, {300 - 89, 188 - 36, 75, 25}, u"Abbrechen"_qs},
            });
        // Word wrap lets the two-line hint fit in its 270 pixel width.
        EXPECT_TRUE(child<QLabel>(dialog, u"lbl_Host"_qs)->wordWrap());
        EXPECT_EQ(tabOrder(dialog, 5),
                  (QStringList{u"KorvanHost"_qs, u"cbProxySettings"_qs, u"BtnCheckHost"_qs,
                               u"Button1"_qs, u"Button2"_qs}));
        dialog.open();
        // Records which widget holds focus right after opening.
        focused = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
        return int(QDialog::Rejected);
    });
    QString host;
    // No parent widget; host receives the run-wide value.
    EXPECT_FALSE(TfrmHilfsForm::ExecuteInputHost(nullptr, host, check));
    EXPECT_EQ(focused, u"KorvanHost"_qs);
    // Opening and cancelling never triggers a connection check.
    EXPECT_TRUE(tested.isEmpty());
}

TEST_F(HostDialogTest, TestAndStore)
{
    // The expected failure text separates its lines with CR LF.
    const QString unreachable =
        u"Webservice konnte nicht erreicht werden!\r\nBitte überprüfen Sie die Hostadresse\r\n"
        u"Sollten Sie hier keinen Fehler finden, können Sie diese Adresse auch in einen "
        u"Webbrowser eingeben,\r\nWenn Sie \"It works!\" sehen, liegt ein Fehler an anderer "
        u"Stelle vor!"_qs;
    // Each case sets the check's answer and the typed host; a false answer, either thrown error
    // type and an empty host all end with the same error text and nothing stored.
    const struct
    {
        const char *name;
        std::function<bool(const QString &)> answer;
        QString typed;
        bool stored;
        ScriptedDialogs::Shown message;
    } cases[] = {
        {"reachable",
         [](const QString &) { return true; },
         u"https://zoll.example"_qs,
         true,
         {UserDialogs::Kind::Information, u"Information"_qs,
          u"Der Webservice ist erreichbar und wurde gespeichert."_qs}},
        {"wrong answer",
         [](const QString &) { return false; },
         u"https://falsch.example"_qs,
         false,
         {UserDialogs::Kind::Error, u"Fehler"_qs, unreachable}},
        {"transport error",
         [](const QString &) -> bool { throw VelmaroError(u"Zeitüberschreitung"_qs); },
         u"https://weg.example"_qs,
         false,
         {UserDialogs::Kind::Error, u"Fehler"_qs, unreachable}},
        {"other error",
         [](const QString &) -> bool { throw std::runtime_error("x"); },
         u"https://weg.example"_qs,
         false,
         {UserDialogs::Kind::Error, u"Fehler"_qs, unreachable}},
        {"empty host",
         [](const QString &) { return false; },
         u""_qs,
         false,
         {UserDialogs::Kind::Error, u"Fehler"_qs, unreachable}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets a known stored host per case, so an unsuccessful test can be seen to leave it
        // unchanged.
        WriteOption(OptionKeys::KorvanHost.name, u"https://vorher.example"_qs);
        dialogs.messages.clear();
        tested.clear();
        answer = c.answer;
        bool openAfterTest = false;
        // Starts with a value none of the cases type, so the assignment by the test is visible.
        QString runWide = u"https://lauf.example"_qs;
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            // retype with an empty string leaves the field blank, which the "empty host" case
            // relies on.
            retype(child<QLineEdit>(dialog, u"KorvanHost"_qs), c.typed);
            click(dialog, u"BtnCheckHost"_qs);
            // Waits until the background check has finished and the dialog has reacted to it.
            EXPECT_TRUE(waitForHostTest(dialog));
            openAfterTest = dialog.isVisible();
            // After a successful test the dialog has closed itself; otherwise it is left with
            // Abbrechen.
            if (openAfterTest)
                click(dialog, u"Button2"_qs);
            return dialog.result();
        });

        // Execute reports success exactly when the host was stored.
        EXPECT_EQ(TfrmHilfsForm::ExecuteInputHost(nullptr, runWide, check), c.stored);
        // Exactly one check ran, with the typed text, even when that text is empty.
        EXPECT_EQ(tested, QStringList{c.typed});
        EXPECT_EQ(openAfterTest, !c.stored);
        // The run-wide host follows the test, whatever its outcome.
        EXPECT_EQ(runWide, c.typed);
        EXPECT_EQ(ReadOption(OptionKeys::KorvanHost.name),
                  c.stored ? c.typed : u"https://vorher.example"_qs);
        // Each outcome, success or failure, shows one message.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, c.message.kind);
        EXPECT_EQ(dialogs.messages[0].heading, c.message.heading);
        EXPECT_EQ(dialogs.messages[0].text, c.message.text);
    }
}

// The failed test's message as the user reads it in the real message box: its lines are lines
// (the text separates them with CR LF), not "\u000D" escapes.
TEST_F(HostDialogTest, AFailedTestShowsItsMessageLineByLine)
{
    // Shows the real message box instead of recording it, so its displayed text can be read.
    dialogs.realMessages = true;
    answer = [](const QString &) { return false; };
    QString shown;
    // Reads the box's text as shown and closes it with Return, which the modal box needs to
    // return.
    whenShown<QMessageBox>([&](QMessageBox &box) {
        shown = box.text();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        retype(child<QLineEdit>(dialog, u"KorvanHost"_qs), u"https://falsch.example"_qs);
        click(dialog, u"BtnCheckHost"_qs);
        EXPECT_TRUE(waitForHostTest(dialog));
        click(dialog, u"Button2"_qs);
        return dialog.result();
    });
    QString runWide;
    EXPECT_FALSE(TfrmHilfsForm::ExecuteInputHost(nullptr, runWide, check));
    // The box shows LF line breaks where the message text had CR LF.
    EXPECT_EQ(shown,
              u"Webservice konnte nicht erreicht werden!\nBitte überprüfen Sie die Hostadresse\n"
              u"Sollten Sie hier keinen Fehler finden, können Sie diese Adresse auch in einen "
              u"Webbrowser eingeben,\nWenn Sie \"It works!\" sehen, liegt ein Fehler an anderer "
              u"Stelle vor!"_qs);
}

TEST_F(HostDialogTest, TheTestRunsInTheBackgroundWithTheDialogLocked)
{
    // The check holds until the dialog has been looked at; a check that blocked the click
    // would give up after ten seconds and find the dialog unlocked.
    QSemaphore release;
    // Atomic because the check sets it outside the thread that polls it.
    std::atomic<bool> checking{false};
    answer = [&](const QString &) {
        checking = true;
        // Waits at most ten seconds for the release, then answers true either way.
        release.tryAcquire(1, 10000);
        return true;
    };
    // Names of the controls found disabled while the check was pending.
    QStringList locked;
    bool openAfterEsc = false;
    // Messages recorded before the check was released.
    size_t messagesWhileTesting = 0;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        retype(child<QLineEdit>(dialog, u"KorvanHost"_qs), u"https://zoll.example"_qs);
        click(dialog, u"BtnCheckHost"_qs);
        // Processes events until the check has started, for up to ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return checking.load(); }, 10000));
        for (const QString &name : {u"KorvanHost"_qs, u"cbProxySettings"_qs, u"BtnCheckHost"_qs,
                                    u"Button1"_qs, u"Button2"_qs})
            if (!child<QWidget>(dialog, name)->isEnabled())
                locked << name;
        // Escape during the check must not close the dialog.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        openAfterEsc = dialog.isVisible();
        // No message is shown before the check has answered.
        messagesWhileTesting = dialogs.messages.size();
        // Lets the check return true, so the test finishes successfully.
        release.release();
        EXPECT_TRUE(waitForHostTest(dialog));
        return dialog.result();
    });
    QString runWide;
    // A successful test closes the dialog with success, so Execute returns true.
    EXPECT_TRUE(TfrmHilfsForm::ExecuteInputHost(nullptr, runWide, check));
    // All five controls were disabled while the check ran.
    EXPECT_EQ(locked, (QStringList{u"KorvanHost"_qs, u"cbProxySettings"_qs, u"BtnCheckHost"_qs,
                                   u"Button1"_qs, u"Button2"_qs}));
    EXPECT_TRUE(openAfterEsc);
    EXPECT_EQ(messagesWhileTesting, 0u);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, u"Der Webservice ist erreichbar und wurde gespeichert."_qs);
    EXPECT_EQ(ReadOption(OptionKeys::KorvanHost.name), u"https://zoll.example"_qs);
}

// A typed address is never dropped: Enter in the field and OK both test it and store it as
// "Testen und Speichern" does; a failed test keeps the dialog open. Only OK on the field as the
// dialog filled it closes without a test.
TEST_F(HostDialogTest, EnterAndOkTestAndStoreATypedAddress)
{
    const struct
    {
        const char *name;
        const char *typed; // appended to the "https://" the field starts with
        std::function<void(QDialog &)> confirm;
        bool reachable;
        bool closed;
        QString stored;
    } cases[] = {
        {"Enter in the field", "zoll.example",
         [](QDialog &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }, true, true,
         u"https://zoll.example"_qs},
        {"Enter on the keypad", "zoll.example",
         [](QDialog &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Enter, Qt::KeypadModifier); },
         true, true, u"https://zoll.example"_qs},
        {"OK clicked", "zoll.example", [](QDialog &d) { click(d, u"Button1"_qs); }, true, true,
         u"https://zoll.example"_qs},
        {"Enter, server unreachable", "weg.example",
         [](QDialog &d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }, false, false,
         QString()},
        {"OK clicked, server unreachable", "weg.example",
         [](QDialog &d) { click(d, u"Button1"_qs); }, false, false, QString()},
        {"OK on the untouched field", "", [](QDialog &d) { click(d, u"Button1"_qs); }, true, true,
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty stored host makes the dialog start from its default text.
        WriteOption(OptionKeys::KorvanHost.name, QString()); // a first start
        dialogs.messages.clear();
        tested.clear();
        // Answers with the case's reachability; c is captured by reference and read during
        // Execute.
        answer = [&](const QString &) { return c.reachable; };
        // Starts true, so a case expected to close fails if the script never records the dialog's
        // state.
        bool openAfterConfirm = true;
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            // The window must be active for focusWidget to be the field that receives the keys.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            // Typed as a person types, behind the "https://" the field offers.
            QWidget *field = dialog.focusWidget();
            EXPECT_EQ(field, child<QLineEdit>(dialog, u"KorvanHost"_qs));
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
            c.confirm(dialog);
            // Waits for the check that Enter and OK start; with the untouched field no check runs.
            EXPECT_TRUE(waitForHostTest(dialog));
            openAfterConfirm = dialog.isVisible();
            if (openAfterConfirm)
                click(dialog, u"Button2"_qs);
            return dialog.result();
        });
        QString runWide;
        EXPECT_EQ(TfrmHilfsForm::ExecuteInputHost(nullptr, runWide, check), c.closed);
        EXPECT_EQ(openAfterConfirm, !c.closed);
        const QString typed = u"https://"_qs + QString::fromLatin1(c.typed);
        // A non-empty typed part must produce exactly one check with the full host; an empty one
        // produces none.
        EXPECT_EQ(tested, *c.typed ? QStringList{typed} : QStringList());
        // c.stored is an empty QString where nothing may be stored.
        EXPECT_EQ(ReadOption(OptionKeys::KorvanHost.name), c.stored);
        // A check shows one message, Information when reachable and Error otherwise; OK on the
        // untouched field shows none.
        if (*c.typed) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].kind,
                      c.reachable ? UserDialogs::Kind::Information : UserDialogs::Kind::Error);
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
    }
}

TEST_F(HostDialogTest, AFailedSaveIsNoSuccessAndTheDialogStaysOpen)
{
    // Set when the dialog remains visible after the check and its failed save.
    bool openAfterTest = false;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        // Pasted text may carry control characters that the options file cannot hold.
        child<QLineEdit>(dialog, u"KorvanHost"_qs)->setText(u"https://a\u0001.example"_qs);
        click(dialog, u"BtnCheckHost"_qs);
        // The check itself answers true here; the failure comes from saving.
        EXPECT_TRUE(waitForHostTest(dialog));
        openAfterTest = dialog.isVisible();
        click(dialog, u"Button2"_qs);
        return dialog.result();
    });
    QString runWide;
    EXPECT_FALSE(TfrmHilfsForm::ExecuteInputHost(nullptr, runWide, check));
    EXPECT_TRUE(openAfterTest);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    // The error names the option key that could not be written; the text is printed when it does
    // not.
    EXPECT_TRUE(dialogs.messages[0].text.contains(u"KorvanHost"_qs))
        << dialogs.messages[0].text.toStdString();
    // The stored host stays empty, as SetUp left it.
    EXPECT_EQ(ReadOption(OptionKeys::KorvanHost.name), QString());
}

TEST_F(HostDialogTest, ProxyButtonOpensTheProxyDialogAndKeepsTheHostDialogOpen)
{
    QString proxyTitle;
    bool hostOpenAfterProxy = false;
    // First script, for the host dialog; clicking the proxy button opens the proxy dialog, which
    // takes the second script.
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        // The proxy dialog runs to its end inside this click, before the next line.
        click(dialog, u"cbProxySettings"_qs);
        hostOpenAfterProxy = dialog.isVisible();
        click(dialog, u"Button2"_qs);
        return dialog.result();
    });
    // Second script, for the proxy dialog opened from the host dialog; it switches the proxy on
    // and stores a server.
    dialogs.dialogScripts.push_back([&](QDialog &proxy) {
        proxyTitle = proxy.windowTitle();
        proxy.open();
        QTest::mouseClick(child<QCheckBox>(proxy, u"chk_UseProxy"_qs), Qt::LeftButton);
        retype(child<QLineEdit>(proxy, u"edt_Server"_qs), u"proxy.example"_qs);
        click(proxy, u"btn_OK"_qs);
        return proxy.result();
    });
    QString runWide;
    // The host dialog itself was cancelled, so Execute returns false.
    EXPECT_FALSE(TfrmHilfsForm::ExecuteInputHost(nullptr, runWide, check));
    EXPECT_EQ(proxyTitle, u"Proxy-Einstellungen"_qs);
    EXPECT_TRUE(hostOpenAfterProxy);
    // The proxy dialog's OK wrote its settings even though the host dialog was cancelled.
    EXPECT_EQ(ReadOption(OptionKeys::UseProxy.name), u"True"_qs);
    EXPECT_EQ(ReadOption(OptionKeys::ProxyServer.name), u"proxy.example"_qs);
}

// ---------------------------------------------------------------------------------------------

namespace {

using LoginDialogTest = ServerDialogsTest;

// Compares customer, user and password one by one, so a failure names the differing field.
void expectLogin(const KorvanLogin &actual, const KorvanLogin &expected)
{
    EXPECT_EQ(actual.KorvanKunde, expected.KorvanKunde);
    EXPECT_EQ(actual.KorvanUser, expected.KorvanUser);
    EXPECT_EQ(actual.KorvanPass, expected.KorvanPass);
}

} // namespace

TEST_F(LoginDialogTest, LayoutCaptionsAndTabOrder)
{
    QString focused; // the dialog is gone after Execute: keep the name, not the widget
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"Zu Korvan verbinden"_qs);
        // The dialog may be larger than its design size, but not smaller.
        expectFixedAtLeast(dialog, QSize(340, 147));
        expectWindowFont(dialog);
        expectControls(dialog,
                       {
                           {u"KorvanKunde"_qs, {150, 6, 170, 21}, u"4711"_qs},
                           {u"KorvanUser"_qs, {150, 30, 170, 21}, u"hans"_qs},
                           {u"KorvanPass"_qs, {150, 54, 170, 21}, u"geheim"_qs},
                           {u"NeverShow"_qs, {10, 147 - 36, 120, 27}, u"Anmeldedaten speichern"_qs},
                           {u"Button1"_qs, {340 - 177, 147 - 36, 75, 25}, u"OK"_qs},
                           {u"Button2"_qs, {340 - 89, 147 - 36, 75, 25}, u"Abbrechen"_qs},
                       });
        // Labels start at x 10 with a height of 24 and their given top.
        const struct
        {
            QString name, text;
            int top;
        } labels[] = {{u"lbl_Kunde"_qs, u"Kunde: "_qs, 10},
                      {u"lbl_User"_qs, u"Benutzer: "_qs, 34},
                      {u"lbl_Pass"_qs, u"Passwort: "_qs, 58}};
        for (const auto &l : labels) {
            auto *label = child<QLabel>(dialog, l.name);
            EXPECT_EQ(label->text(), l.text);
            expectGrownFrom(*label, QRect(10, l.top, 1, 24));
        }
        // The password is masked, unlike the proxy dialog's.
        EXPECT_EQ(child<QLineEdit>(dialog, u"KorvanPass"_qs)->echoMode(), QLineEdit::Password);
        auto *save = child<QCheckBox>(dialog, u"NeverShow"_qs);
        // Storing the login starts switched off.
        EXPECT_FALSE(save->isChecked());
        // The tooltip warns that ticking stores the login on the computer.
        EXPECT_EQ(save->toolTip(),
                  u"Beim anwählen werden die Zugangsdaten auf dem Computer gespeichert!"_qs);
        EXPECT_EQ(tabOrder(dialog, 6),
                  (QStringList{u"KorvanKunde"_qs, u"KorvanUser"_qs, u"KorvanPass"_qs,
                               u"NeverShow"_qs, u"Button1"_qs, u"Button2"_qs}));
        dialog.open();
        focused = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
        return int(QDialog::Rejected);
    });
    KorvanLogin runWide;
    // The second argument fills the fields, as expectControls above shows; the third receives the
    // entries taken.
    EXPECT_FALSE(ExecuteKorvanLogin(nullptr, {u"4711"_qs, u"hans"_qs, u"geheim"_qs}, runWide));
    // A cancelled dialog leaves runWide at its default empty values.
    expectLogin(runWide, {});
    EXPECT_EQ(focused, u"KorvanKunde"_qs);
}

TEST(LoginEntries, CheckEingabenTakesEntriesUpToTheFirstThatFails)
{
    const KorvanLogin before{u"alt-kd"_qs, u"alt-user"_qs, u"alt-pass"_qs};
    const struct
    {
        const char *name;
        KorvanLogin typed;
        bool accepted;
        KorvanLogin after;
    } cases[] = {
        {"all given",
         {u"4711"_qs, u"hans"_qs, u"geheim"_qs},
         true,
         {u"4711"_qs, u"hans"_qs, u"geheim"_qs}},
        {"placeholder customer", {u"Kunde"_qs, u"hans"_qs, u"geheim"_qs}, false, before},
        {"empty customer", {u""_qs, u"hans"_qs, u"geheim"_qs}, false, before},
        {"placeholder user",
         {u"4711"_qs, u"Benutzer"_qs, u"geheim"_qs},
         false,
         {u"4711"_qs, u"alt-user"_qs, u"alt-pass"_qs}},
        {"empty password",
         {u"4711"_qs, u"hans"_qs, u""_qs},
         false,
         {u"4711"_qs, u"hans"_qs, u"alt-pass"_qs}},
        {"placeholder password",
         {u"4711"_qs, u"hans"_qs, u"Passwort"_qs},
         false,
         {u"4711"_qs, u"hans"_qs, u"alt-pass"_qs}},
        // Only the exact placeholders are refused.
        {"placeholders in other case",
         {u"kunde"_qs, u"BENUTZER"_qs, u"passwort"_qs},
         true,
         {u"kunde"_qs, u"BENUTZER"_qs, u"passwort"_qs}},
        {"blank is an entry",
         {u" "_qs, u"Kunde"_qs, u"x"_qs},
         true,
         {u" "_qs, u"Kunde"_qs, u"x"_qs}},
    };
    // Each case starts from the same old login, so the cases cannot affect each other.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KorvanLogin runWide = before;
        // Returns true only when all three entries were copied.
        EXPECT_EQ(CheckEingaben(c.typed, runWide), c.accepted);
        expectLogin(runWide, c.after);
    }
}

TEST_F(LoginDialogTest, OkTakesTheEntriesAndStoresThemOnlyWhenAsked)
{
    const KorvanLogin before{u"alt-kd"_qs, u"alt-user"_qs, u"alt-pass"_qs};
    const struct
    {
        const char *name;
        KorvanLogin typed;
        bool tick;
        KorvanLogin runWide;
        bool stored;
    } cases[] = {
        {"used for this run only",
         {u"4711"_qs, u"hans"_qs, u"geheim"_qs},
         false,
         {u"4711"_qs, u"hans"_qs, u"geheim"_qs},
         false},
        {"stored",
         {u"4711"_qs, u"hans"_qs, u"gehéim 2"_qs},
         true,
         {u"4711"_qs, u"hans"_qs, u"gehéim 2"_qs},
         true},
        {"empty password: taken in part, nothing stored",
         {u"4711"_qs, u"hans"_qs, u""_qs},
         true,
         {u"4711"_qs, u"hans"_qs, u"alt-pass"_qs},
         false},
        {"placeholder customer", {u"Kunde"_qs, u"hans"_qs, u"geheim"_qs}, true, before, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh options file per case, so only this case's writes can appear.
        QFile::remove(optionsFileName());
        ASSERT_TRUE(initOptionsFile());
        // Snapshot of the freshly created file, for cases that must write nothing.
        const QByteArray empty = optionsBytes();
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            retype(child<QLineEdit>(dialog, u"KorvanKunde"_qs), c.typed.KorvanKunde);
            retype(child<QLineEdit>(dialog, u"KorvanUser"_qs), c.typed.KorvanUser);
            retype(child<QLineEdit>(dialog, u"KorvanPass"_qs), c.typed.KorvanPass);
            // Ticks the box that asks for the login to be stored.
            if (c.tick)
                QTest::mouseClick(child<QCheckBox>(dialog, u"NeverShow"_qs), Qt::LeftButton);
            click(dialog, u"Button1"_qs);
            return dialog.result();
        });
        KorvanLogin runWide = before;
        // OK returns true in all four cases, even when CheckEingaben refused an entry.
        EXPECT_TRUE(ExecuteKorvanLogin(nullptr, before, runWide));
        expectLogin(runWide, c.runWide);
        EXPECT_TRUE(dialogs.messages.empty());
        if (!c.stored) {
            EXPECT_TRUE(sameBytes(optionsBytes(), empty));
            continue;
        }
        // The customer number is stored as typed, the user and password only in scrambled form.
        EXPECT_EQ(ReadOption(OptionKeys::KorvanKdNr.name), c.typed.KorvanKunde);
        const QString user = ReadOption(OptionKeys::KorvanUser.name);
        const QString pass = ReadOption(OptionKeys::KorvanPass.name);
        // Equal to scrambleCredential of the same user, so scrambling gives the same text each
        // time.
        EXPECT_EQ(user, scrambleCredential(c.typed.KorvanUser));
        EXPECT_EQ(unscrambleCredential(user), c.typed.KorvanUser);
        // The password is only checked through the round trip, not against a fixed scrambled form.
        EXPECT_EQ(unscrambleCredential(pass), c.typed.KorvanPass);
        // The plain password text never appears in the file.
        EXPECT_FALSE(QString::fromUtf8(optionsBytes()).contains(c.typed.KorvanPass));
    }
}

TEST_F(LoginDialogTest, CancelChangesNothing)
{
    // The dialog shows these values and runWide starts from them.
    const KorvanLogin before{u"alt-kd"_qs, u"alt-user"_qs, u"alt-pass"_qs};
    const QByteArray file = optionsBytes();
    // Two passes: Abbrechen, then Escape in the customer field.
    for (const bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "Abbrechen");
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            retype(child<QLineEdit>(dialog, u"KorvanKunde"_qs), u"999"_qs);
            // A typed change and the ticked store box must both be dropped on cancel.
            QTest::mouseClick(child<QCheckBox>(dialog, u"NeverShow"_qs), Qt::LeftButton);
            if (esc)
                QTest::keyClick(child<QLineEdit>(dialog, u"KorvanKunde"_qs), Qt::Key_Escape);
            else
                click(dialog, u"Button2"_qs);
            return dialog.result();
        });
        KorvanLogin runWide = before;
        // Cancel returns false and leaves runWide exactly as it was.
        EXPECT_FALSE(ExecuteKorvanLogin(nullptr, before, runWide));
        expectLogin(runWide, before);
        EXPECT_TRUE(sameBytes(optionsBytes(), file));
    }
}

TEST_F(LoginDialogTest, ALoginThatCannotBeStoredIsRefusedWhileTheDialogIsOpen)
{
    // One character over the storable credential length.
    const QString tooLong(maxCredentialLength + 1, u'p');
    const QByteArray file = optionsBytes();
    bool openAfterOk = false;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        dialog.open();
        retype(child<QLineEdit>(dialog, u"KorvanKunde"_qs), u"4711"_qs);
        retype(child<QLineEdit>(dialog, u"KorvanUser"_qs), u"hans"_qs);
        child<QLineEdit>(dialog, u"KorvanPass"_qs)->setText(tooLong);
        auto *save = child<QCheckBox>(dialog, u"NeverShow"_qs);
        // Asks for storing, which the too-long password makes impossible.
        QTest::mouseClick(save, Qt::LeftButton);
        click(dialog, u"Button1"_qs);
        // Still visible after the first OK means storing was refused with the dialog open.
        openAfterOk = dialog.isVisible();
        // Without storing, the long password is still good for this run.
        QTest::mouseClick(save, Qt::LeftButton);
        click(dialog, u"Button1"_qs);
        return dialog.result();
    });
    KorvanLogin runWide;
    EXPECT_TRUE(ExecuteKorvanLogin(nullptr, {}, runWide));
    EXPECT_TRUE(openAfterOk);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    // The error message does not repeat the password.
    EXPECT_FALSE(dialogs.messages[0].text.contains(tooLong));
    // The long password reached runWide through the second OK.
    expectLogin(runWide, {u"4711"_qs, u"hans"_qs, tooLong});
    // Nothing was written by either OK.
    EXPECT_TRUE(sameBytes(optionsBytes(), file));
}

// A plain test, so it sets up its own home and options file without the fixture.
TEST(LoginEntries, SaveEingabenRefusesBeforeWritingAnything)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    const QByteArray file = optionsBytes();
    const KorvanLogin before{u"alt-kd"_qs, u"alt-user"_qs, u"alt-pass"_qs};
    KorvanLogin runWide = before;
    // This login makes SaveEingaben throw the project's error type; afterwards runWide and the
    // file are both unchanged, so the refusal happens before either is updated.
    EXPECT_THROW(SaveEingaben({u"4711"_qs, u"hans"_qs, u"€-Zeichen"_qs}, runWide), VelmaroError);
    expectLogin(runWide, before);
    EXPECT_TRUE(sameBytes(optionsBytes(), file));
}

// ---------------------------------------------------------------------------------------------

namespace {

using MandantenAuswahlTest = ServerDialogsTest;

// The client list, found by object name.
QListWidget *mandantList(QDialog &dialog)
{
    return child<QListWidget>(dialog, u"lb_Mandanten"_qs);
}

// Centre of a row in the viewport's coordinates, where the list receives its mouse events.
QPoint rowCentre(QListWidget *list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

void clickRow(QDialog &dialog, int row)
{
    QListWidget *list = mandantList(dialog);
    // Clicks the row with no modifiers, sent to the viewport rather than the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, row));
}

} // namespace

TEST_F(MandantenAuswahlTest, LayoutCaptionsAndTheSortedList)
{
    QStringList names;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"Auswahl des aktiven Mandanten"_qs);
        // Only a minimum size is required, not a fixed one.
        EXPECT_GE(dialog.width(), 343);
        EXPECT_GE(dialog.height(), 234);
        expectWindowFont(dialog);
        expectControls(dialog, {
                                   {u"lbl_Info"_qs,
                                    {8, 8, 317, 25},
                                    u"Es wurden mehrere Mandanten angelegt!\nBitte wählen Sie den "
                                    u"Mandanten, mit dem Sie aktuell Arbeiten möchten."_qs},
                                   {u"lb_Mandanten"_qs, {8, 44, 327, 137}, {}},
                                   {u"btn_Verwenden"_qs, {8, 195, 85, 25}, u"Verwenden"_qs},
                                   {u"btn_Abbrechen"_qs, {245, 195, 90, 25}, u"Abbrechen"_qs},
                               });
        QListWidget *list = mandantList(dialog);
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        // Nothing is selected at first, and Verwenden stays disabled until a row is.
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_FALSE(child<QPushButton>(dialog, u"btn_Verwenden"_qs)->isEnabled());
        dialog.open();
        EXPECT_EQ(dialog.focusWidget(), list);

        // The list grows with the window; the buttons keep to their corners.
        dialog.resize(443, 334);
        EXPECT_EQ(list->geometry(), QRect(8, list->y(), 427, 334 - list->y() - 53));
        EXPECT_EQ(child<QPushButton>(dialog, u"btn_Verwenden"_qs)->pos(), QPoint(8, 295));
        EXPECT_EQ(child<QPushButton>(dialog, u"btn_Abbrechen"_qs)->pos(), QPoint(345, 295));
        return int(QDialog::Rejected);
    });
    // Entries are given as name and number; a rejected dialog yields nullopt.
    EXPECT_EQ(TfrmMandantenAuswahl::Execute(
                  nullptr, {{u"b"_qs, u"1"_qs}, {u"A"_qs, u"2"_qs}, {u"c"_qs, u"3"_qs}}),
              std::nullopt);
    // Shown sorted by name, although "b" came first.
    EXPECT_EQ(names, (QStringList{u"A"_qs, u"b"_qs, u"c"_qs}));
}

TEST(MandantNames, SortingAndDefaultMark)
{
    // Numbers 2, 3 and 6 keep their input order, so "Alpha" and "alpha" compare equal; the empty
    // name sorts first and "Äpfel" between "alpha" and "beta".
    const QList<MandantEntry> sorted = sortedMandanten({{u"beta"_qs, u"1"_qs},
                                                        {u"Alpha"_qs, u"2"_qs},
                                                        {u"alpha"_qs, u"3"_qs},
                                                        {u"Äpfel"_qs, u"4"_qs},
                                                        {u""_qs, u"5"_qs},
                                                        {u"Alpha"_qs, u"6"_qs}});
    QStringList numbers;
    for (const MandantEntry &e : sorted)
        numbers << e.number;
    // Equal names under the comparison keep their server order.
    EXPECT_EQ(numbers, (QStringList{u"5"_qs, u"2"_qs, u"3"_qs, u"6"_qs, u"4"_qs, u"1"_qs}));

    // Everything from the first "(Default)" on is dropped, with or without a space before it, then
    // whitespace and control characters are trimmed; only that exact spelling counts, so
    // "(default)" stays in the name.
    const struct
    {
        QString shown, name;
    } marks[] = {
        {u"Zentrale"_qs, u"Zentrale"_qs},
        {u"Zentrale (Default)"_qs, u"Zentrale"_qs},
        {u"  Zentrale\t (Default) Rest (Default)"_qs, u"Zentrale"_qs},
        {u"Zentrale(Default)"_qs, u"Zentrale"_qs},
        {u"Zentrale (default)"_qs, u"Zentrale (default)"_qs},
        {u"\u0001 Nord \u0002"_qs, u"Nord"_qs},
        {u" (Default)"_qs, u""_qs},
    };
    for (const auto &m : marks) {
        SCOPED_TRACE(m.shown.toStdString());
        EXPECT_EQ(stripDefaultMark(m.shown), m.name);
    }
}

TEST_F(MandantenAuswahlTest, ChoosingAClient)
{
    using Result = std::optional<std::pair<QString, QString>>; // name, number
    // Two entries share the name "Nord", and "Zentrale (Default)" strips to the name of another
    // entry.
    const QList<MandantEntry> clients{{u"Nord"_qs, u"11"_qs},
                                      {u"Zentrale (Default)"_qs, u"7"_qs},
                                      {u"Zentrale"_qs, u"3"_qs},
                                      {u"Nord"_qs, u"12"_qs}};
    // Shown: Nord (11), Nord (12), Zentrale (3), Zentrale (Default) (7).
    const struct
    {
        const char *name;
        std::function<void(QDialog &)> act;
        Result result;
    } cases[] = {
        {"Verwenden",
         [](QDialog &d) {
             // Row 2 is Zentrale with number 3.
             clickRow(d, 2);
             click(d, u"btn_Verwenden"_qs);
         },
         std::pair{u"Zentrale"_qs, u"3"_qs}},
        // The marked entry is its own client, never the one its stripped name names.
        {"marked entry",
         [](QDialog &d) {
             // Row 3 is the marked entry; its result is the stripped name "Zentrale" with its own
             // number 7, not 3.
             clickRow(d, 3);
             click(d, u"btn_Verwenden"_qs);
         },
         std::pair{u"Zentrale"_qs, u"7"_qs}},
        {"double click",
         [](QDialog &d) {
             // The first click of a double click selects, as a user's does.
             QListWidget *list = mandantList(d);
             clickRow(d, 3);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 3));
         },
         std::pair{u"Zentrale"_qs, u"7"_qs}},
        {"Enter",
         [](QDialog &d) {
             clickRow(d, 0);
             // Return in the list confirms the selected row 0, "Nord" number 11.
             QTest::keyClick(mandantList(d), Qt::Key_Return);
         },
         std::pair{u"Nord"_qs, u"11"_qs}},
        // Equal names: the first of them in server order.
        {"second of equal names",
         [](QDialog &d) {
             // Row 1 shows "Nord" number 12, yet the result is number 11, the first "Nord" in
             // server order.
             clickRow(d, 1);
             QTest::keyClick(child<QPushButton>(d, u"btn_Verwenden"_qs), Qt::Key_Enter);
         },
         std::pair{u"Nord"_qs, u"11"_qs}},
        {"Enter without a selection, then Esc",
         [](QDialog &d) {
             // Return with no row selected does nothing, and the dialog stays open.
             QTest::keyClick(mandantList(d), Qt::Key_Return);
             EXPECT_TRUE(d.isVisible());
             QTest::keyClick(mandantList(d), Qt::Key_Escape);
         },
         std::nullopt},
        {"Abbrechen after a selection",
         [](QDialog &d) {
             clickRow(d, 2);
             click(d, u"btn_Abbrechen"_qs);
         },
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool verwendenAfter = false;
        // Acts on the dialog, then records the Verwenden button's state after the dialog has
        // closed.
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            c.act(dialog);
            verwendenAfter = child<QPushButton>(dialog, u"btn_Verwenden"_qs)->isEnabled();
            // Each action closes the dialog.
            EXPECT_FALSE(dialog.isVisible());
            return dialog.result();
        });
        const auto choice = TfrmMandantenAuswahl::Execute(nullptr, clients);
        // Reduces the result to name and number, so it can be compared with the expected pair.
        const Result got = choice ? Result(std::pair{choice->name, choice->number}) : std::nullopt;
        EXPECT_EQ(got, c.result);
        // Verwenden is enabled when a client was chosen, and also in "Abbrechen after a
        // selection", the only case whose name starts with 'A' and that has no result: it had a
        // row selected before cancelling.
        EXPECT_EQ(verwendenAfter, c.result.has_value() || c.name[0] == 'A');
    }
}
