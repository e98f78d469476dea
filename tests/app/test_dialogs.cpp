// The options dialog, the period dialog and the progress panel, driven through their real
// widgets by object name.
#include "app/optionsdialog.h"
#include "app/perioddialog.h"
#include "app/progresspanel.h"

#include "config/datafolders.h"
#include "config/options.h"
#include "dialogtestutil.h"
#include "scripteddialogs.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// The two choice captions exactly as the dialog shows them. Tests compare radio button text
// against them and click choices by them.
const QString kAnmelder = u"Niederlassng des Anmelders"_qs;
const QString kLadeort = u"Ladeort-Code"_qs;

// The caption of the checked choice of rg_Niederlassung; empty when none is checked.
QString checkedBranchChoice(QDialog &dialog)
{
    // The group is looked up by object name. Without it no choice can be read, so an empty caption
    // is returned and the comparison in the test fails.
    auto *group = child<QGroupBox>(dialog, u"rg_Niederlassung"_qs);
    if (!group)
        return QString();
    const auto choices = group->findChildren<QRadioButton *>();
    // The group must hold exactly two choices. A different count is recorded as a failure, but the
    // checked one is still looked for.
    EXPECT_EQ(choices.size(), 2);
    for (QRadioButton *choice : choices) {
        if (choice->isChecked())
            return choice->text();
    }
    return QString();
}

// Clicks a choice on its round button, where a person clicks: a choice wider than its
// caption takes no click beyond the caption's end, and where that end lies depends on the font.
void clickChoice(QRadioButton *choice)
{
    ASSERT_NE(choice, nullptr);
    // x = 6 lies at the left edge where the round indicator is drawn, and half the height centres
    // the click vertically.
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(6, choice->height() / 2));
}

// Searches every radio button of the dialog, not only the group, for an exact caption match. When
// none matches it records a failure and returns nullptr, which clickChoice then stops at with its
// assertion.
QRadioButton *branchChoice(QDialog &dialog, const QString &caption)
{
    for (QRadioButton *choice : dialog.findChildren<QRadioButton *>()) {
        if (choice->text() == caption)
            return choice;
    }
    ADD_FAILURE() << "no choice " << caption.toStdString();
    return nullptr;
}

// Focusable widgets of `dialog` in the order Tab visits them, by object name.
QStringList tabOrder(QDialog &dialog, int count)
{
    // Walks the focus chain from the dialog itself and stops after count names or when the chain
    // comes back to the dialog. Only widgets that take Tab focus, have a parent and are not Qt
    // internals (names starting with "qt_") are listed, so the result follows the order of a
    // user's Tab presses.
    QStringList names;
    QWidget *widget = &dialog;
    while (names.size() < count) {
        widget = widget->nextInFocusChain();
        if (widget == &dialog)
            break;
        if (widget->focusPolicy() & Qt::TabFocus && widget->parentWidget() != nullptr
            && !widget->objectName().startsWith(u"qt_"_qs))
            names << widget->objectName();
    }
    return names;
}

class OptionsDialogTest : public ::testing::Test
{
protected:
    // Each test starts with a created data folder, so optionsFileName() names a place where the
    // options file can be written.
    void SetUp() override { createDataFolder(); }

    // An options file with comments and indentation, so an unwanted save shows in the bytes.
    static void writeOptions(const std::optional<QString> &choice,
                             const std::optional<QString> &host)
    {
        // The file is written by hand with a comment and two-space indentation, so any save by the
        // dialog changes the bytes. A nullopt leaves the element out, while an empty string writes
        // an empty element; ShowsTheStoredChoiceAndHost checks both.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!-- installed -->\n"
                         "<Velmaro>\n"
                         "  <Program>\n"
                         "    <UseProxy>False</UseProxy>\n";
        if (choice)
            xml += "    <loadNiederlassung>" + choice->toUtf8() + "</loadNiederlassung>\n";
        if (host)
            xml += "    <KorvanHost>" + host->toUtf8() + "</KorvanHost>\n";
        xml += "  </Program>\n</Velmaro>\n";
        QFile file(optionsFileName());
        // Truncate fully replaces the file left by the previous loop case.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(xml), xml.size());
    }

    static QByteArray optionsBytes()
    {
        QFile file(optionsFileName());
        // An absent file yields "(missing)" so the bytes before and after can still be compared.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(OptionsDialogTest, LayoutCaptionsAndTabOrder)
{
    // Neither element is stored, so the dialog opens with its defaults.
    writeOptions(std::nullopt, std::nullopt);
    // Runs in place of the user. It checks the layout and rejects, so Execute must return false,
    // and an empty script queue afterwards shows the dialog was shown and its script used.
    dialogs.dialogScripts.push_back([](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"Optionen"_qs);
        EXPECT_GE(dialog.width(), 324);
        EXPECT_GE(dialog.height(), 144);
        EXPECT_NE(dialog.minimumSize(), dialog.maximumSize()) << "the border is sizeable";
        expectWindowFont(dialog);

        const struct
        {
            QString name;
            QRect geometry;
            QString text;
        } controls[] = {
            {u"btn_OK"_qs, {236, 12, 75, 25}, u"OK"_qs},
            {u"btn_Abort"_qs, {236, 43, 75, 25}, u"Abbrechen"_qs},
            {u"rg_Niederlassung"_qs, {8, 12, 210, 69}, u"Niederlassung laden Anhand:"_qs},
            {u"edt_Host"_qs, {8, 110, 210, 21}, QString()},
        };
        // A control that is not found is skipped so the remaining ones are still checked.
        for (const auto &c : controls) {
            SCOPED_TRACE(c.name.toStdString());
            QWidget *widget = child<QWidget>(dialog, c.name);
            if (!widget)
                continue;
            expectGrownFrom(*widget, c.geometry);
            if (auto *button = qobject_cast<QPushButton *>(widget)) {
                EXPECT_EQ(button->text(), c.text);
                // Only OK is expected to be the default button, the one Enter presses.
                expectDefaultButton(*button, c.text == u"OK"_qs);
            } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
                EXPECT_EQ(group->title(), c.text);
            }
        }
        auto *label = child<QLabel>(dialog, u"lbl_Host"_qs);
        EXPECT_EQ(label->text(), u"Hostadresse:"_qs);
        // The label is given only its top-left corner, as a 1×1 rectangle.
        expectGrownFrom(*label, QRect(8, 92, 1, 1));

        QStringList choices;
        for (QRadioButton *choice : dialog.findChildren<QRadioButton *>())
            choices << choice->text();
        EXPECT_EQ(choices, (QStringList{kAnmelder, kLadeort}));

        // The choices appear as rg_Niederlassung_0 and _1 and are Tab stops between the buttons
        // and the host field.
        EXPECT_EQ(tabOrder(dialog, 5),
                  (QStringList{u"btn_OK"_qs, u"btn_Abort"_qs, u"rg_Niederlassung_0"_qs,
                               u"rg_Niederlassung_1"_qs, u"edt_Host"_qs}));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(TOptionsFrm::Execute(nullptr));
    EXPECT_TRUE(dialogs.dialogScripts.empty());
}

TEST_F(OptionsDialogTest, ShowsTheStoredChoiceAndHost)
{
    // Each case stores a choice and a host and expects a checked caption. Only a stored 1, blanks
    // around it allowed, shows the Ladeort choice; everything else shows the Anmelder choice. The
    // host is shown exactly as stored.
    const struct
    {
        const char *name;
        std::optional<QString> choice, host;
        QString shownChoice;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, kAnmelder},
        {"empty elements", u""_qs, u""_qs, kAnmelder},
        {"0", u"0"_qs, u"https://zoll.example/ws"_qs, kAnmelder},
        {"1", u"1"_qs, u"https://zoll.example/ws"_qs, kLadeort},
        {"1 with blanks", u" 1 "_qs, u"http://10.0.0.1:8080"_qs, kLadeort},
        // Whole numbers that name no choice would leave none checked.
        {"2", u"2"_qs, u"x"_qs, kAnmelder},
        {"-1", u"-1"_qs, u"x"_qs, kAnmelder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeOptions(c.choice, c.host);
        const QByteArray before = optionsBytes();
        QString shownChoice, shownHost;
        // The dialog's state is read before it opens, as Execute has already loaded it. The script
        // then leaves with Abbrechen and returns the dialog's own result, Rejected.
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            shownChoice = checkedBranchChoice(dialog);
            shownHost = child<QLineEdit>(dialog, u"edt_Host"_qs)->text();
            dialog.open();
            QTest::mouseClick(child<QPushButton>(dialog, u"btn_Abort"_qs), Qt::LeftButton);
            return dialog.result();
        });

        EXPECT_FALSE(TOptionsFrm::Execute(nullptr));
        EXPECT_TRUE(dialogs.dialogScripts.empty());
        EXPECT_EQ(shownChoice, c.shownChoice);
        EXPECT_EQ(shownHost, c.host.value_or(QString()));
        // Looking at the options must not rewrite the file, not even with the same content, and
        // must show no message.
        EXPECT_TRUE(sameBytes(optionsBytes(), before));
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(OptionsDialogTest, OkStoresTheChoiceAndTheHostAsTyped)
{
    // Each case starts from stored values, may click a choice and retype the host, confirms with
    // OK and reads back what was stored. With 7 stored the dialog shows the Anmelder choice, so
    // confirming stores 0.
    const struct
    {
        const char *name;
        std::optional<QString> choice, host;
        QString click;                // choice clicked; empty: none
        std::optional<QString> typed; // replaces the host text
        QString storedChoice, storedHost;
    } cases[] = {
        // A missing choice reads as the loading-place code in the retrieval; confirming the
        // dialog once stores what it showed.
        {"nothing stored, unchanged", std::nullopt, std::nullopt, {}, {}, u"0"_qs, u""_qs},
        {"unchanged 1", u"1"_qs, u"https://a.example"_qs, {}, {}, u"1"_qs, u"https://a.example"_qs},
        {"unchanged 0", u"0"_qs, u"https://a.example"_qs, {}, {}, u"0"_qs, u"https://a.example"_qs},
        {"both changed", u"0"_qs, u"https://a.example"_qs, kLadeort, u"https://b.example/ws"_qs,
         u"1"_qs, u"https://b.example/ws"_qs},
        {"host cleared", u"1"_qs, u"https://a.example"_qs, kAnmelder, u""_qs, u"0"_qs, u""_qs},
        {"malformed host kept", u"0"_qs, u""_qs, {}, u" kein host "_qs, u"0"_qs, u" kein host "_qs},
        {"out of range stored", u"7"_qs, u"h"_qs, {}, {}, u"0"_qs, u"h"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeOptions(c.choice, c.host);
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            // An empty click field means no choice is clicked and the shown one is kept.
            if (!c.click.isEmpty())
                clickChoice(branchChoice(dialog, c.click));
            if (c.typed) {
                auto *host = child<QLineEdit>(dialog, u"edt_Host"_qs);
                // Selecting all and deleting before typing replaces the host text; with empty
                // typed text this only clears the field.
                host->selectAll();
                QTest::keyClick(host, Qt::Key_Delete);
                QTest::keyClicks(host, *c.typed);
            }
            // OK closes the dialog with Accepted, so Execute returns true and both values are
            // stored.
            QTest::mouseClick(child<QPushButton>(dialog, u"btn_OK"_qs), Qt::LeftButton);
            return dialog.result();
        });

        EXPECT_TRUE(TOptionsFrm::Execute(nullptr));
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(ReadOption(OptionKeys::loadNiederlassung.name), c.storedChoice);
        EXPECT_EQ(ReadOption(OptionKeys::KorvanHost.name), c.storedHost);
        // Written also when empty, so the file holds both elements afterwards.
        const QString file = QString::fromUtf8(optionsBytes());
        // The pattern matches an opening or empty element tag, or one with attributes, but not the
        // closing tag, where "<" is followed by "/". A count of one means the element was written
        // exactly once.
        EXPECT_EQ(file.count(QRegularExpression(u"<loadNiederlassung[ />]"_qs)), 1)
            << file.toStdString();
        EXPECT_EQ(file.count(QRegularExpression(u"<KorvanHost[ />]"_qs)), 1) << file.toStdString();
    }
}

// Each way leaves after a choice was clicked and text was added to the host, so a write of any
// kind would change the file bytes.
TEST_F(OptionsDialogTest, CancelInAnyWayWritesNothing)
{
    const struct
    {
        const char *name;
        std::function<void(QDialog &)> leave;
    } ways[] = {
        {"Abbrechen",
         [](QDialog &d) {
             QTest::mouseClick(child<QPushButton>(d, u"btn_Abort"_qs), Qt::LeftButton);
         }},
        {"close box", [](QDialog &d) { d.close(); }},
        {"Esc",
         [](QDialog &d) { QTest::keyClick(child<QLineEdit>(d, u"edt_Host"_qs), Qt::Key_Escape); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        writeOptions(u"0"_qs, u"https://a.example"_qs);
        const QByteArray before = optionsBytes();
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            clickChoice(branchChoice(dialog, kLadeort));
            auto *host = child<QLineEdit>(dialog, u"edt_Host"_qs);
            QTest::keyClicks(host, u"/geaendert"_qs);
            way.leave(dialog);
            // Each way must close the dialog before the script returns its result, so Execute
            // returns false.
            EXPECT_FALSE(dialog.isVisible());
            return dialog.result();
        });

        EXPECT_FALSE(TOptionsFrm::Execute(nullptr));
        EXPECT_TRUE(sameBytes(optionsBytes(), before));
    }
}

TEST_F(OptionsDialogTest, UnusableOptionsShowAnErrorAndNoDialog)
{
    // Messages name the file with the platform's native separators.
    const QString shownFile = QDir::toNativeSeparators(optionsFileName());
    // Builds the expected error for a stored choice that is not a whole number, quoting the value
    // and naming the file.
    const auto notWhole = [&](const QString &value) {
        return u"Die gespeicherte Option „loadNiederlassung“ („%1“) ist keine ganze Zahl. Bitte "
               u"korrigieren Sie den Wert (0 oder 1) in der Optionsdatei „%2“."_qs.arg(value,
                                                                                       shownFile);
    };
    // Values beyond the 64-bit range count as not whole. A value longer than 40 characters is
    // shown as its first 40 followed by an ellipsis, so 60 x's appear as 40 x's and "…".
    const struct
    {
        const char *name;
        std::optional<QString> choice; // nullopt: no options file at all
        QString error;
    } cases[] = {
        {"letters", u"eins"_qs, notWhole(u"eins"_qs)},
        {"fraction", u"1.5"_qs, notWhole(u"1.5"_qs)},
        {"trailing junk", u"1a"_qs, notWhole(u"1a"_qs)},
        {"beyond 64 bits", u"99999999999999999999"_qs, notWhole(u"99999999999999999999"_qs)},
        {"long junk is cut", QString(60, u'x'), notWhole(QString(40, u'x') + u"…"_qs)},
        {"no options file", std::nullopt,
         u"Die Optionsdatei „%1“ ist nicht vorhanden."_qs.arg(shownFile)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins without an options file, and one is written unless the case wants none.
        QFile::remove(optionsFileName());
        if (c.choice)
            writeOptions(c.choice, u"https://a.example"_qs);
        const QByteArray before = optionsBytes();
        bool opened = false;
        // Leftover messages and the unused script of the previous case are cleared, since here the
        // script is expected to stay unused.
        dialogs.messages.clear();
        dialogs.dialogScripts.clear();
        // Runs only if a dialog is shown; opened stays false when Execute stops at the error.
        dialogs.dialogScripts.push_back([&](QDialog &) {
            opened = true;
            return int(QDialog::Accepted);
        });

        EXPECT_FALSE(TOptionsFrm::Execute(nullptr));
        EXPECT_FALSE(opened);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
        EXPECT_EQ(dialogs.messages[0].heading, u"Fehler"_qs);
        EXPECT_EQ(dialogs.messages[0].text, c.error);
        // The failed read leaves the file as it was.
        EXPECT_TRUE(sameBytes(optionsBytes(), before));
    }
}

// A control character cannot be written to XML. Execute reports an error naming the element
// instead of confirming, and the host stored before stays.
TEST_F(OptionsDialogTest, AHostThatCannotBeStoredIsReportedNotConfirmed)
{
    writeOptions(u"1"_qs, u"https://a.example"_qs);
    // Setting the text without opening the dialog and returning Accepted stands for confirming
    // with OK.
    dialogs.dialogScripts.push_back([](QDialog &dialog) {
        // Pasted text may carry control characters that an XML file cannot hold.
        child<QLineEdit>(dialog, u"edt_Host"_qs)->setText(u"https://b\u0001.example"_qs);
        return int(QDialog::Accepted);
    });

    EXPECT_FALSE(TOptionsFrm::Execute(nullptr));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    EXPECT_EQ(dialogs.messages[0].heading, u"Fehler"_qs);
    EXPECT_TRUE(dialogs.messages[0].text.contains(u"KorvanHost"_qs))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(ReadOption(OptionKeys::KorvanHost.name), u"https://a.example"_qs);
}

// Blanks around the number, a plus sign and leading zeros are accepted. Whole numbers other than
// 1, and the empty string, give index 0. A single blank throws, as letters, inner blanks, hex and
// exponent forms do.
TEST(OptionsBranchChoice, StoredTextToIndex)
{
    const struct
    {
        QString stored;
        int index;
    } cases[] = {
        {u""_qs, 0},   {u"0"_qs, 0},          {u"1"_qs, 1}, {u"+1"_qs, 1},
        {u" 1"_qs, 1}, {u"01"_qs, 1},         {u"2"_qs, 0}, {u"-1"_qs, 0},
        {u"-0"_qs, 0}, {u"4294967297"_qs, 0}, // would be 1 if cut to 32 bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(branchChoiceFromOption(c.stored), c.index);
    }
    for (const QString &bad : {u"x"_qs, u"1 2"_qs, u"0x1"_qs, u"1e0"_qs, u" "_qs}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(branchChoiceFromOption(bad), VelmaroError);
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

class DateChooseTest : public ::testing::Test
{
protected:
    ScriptedDialogs dialogs;
};

// The two date fields are DateTimePicker1 for von and DateTimePicker2 for bis.
QDateEdit *picker(QDialog &dialog, int number)
{
    return child<QDateEdit>(dialog, u"DateTimePicker%1"_qs.arg(number));
}

} // namespace

TEST_F(DateChooseTest, LayoutCaptionsAndTabOrder)
{
    dialogs.dialogScripts.push_back([](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), u"Zeitraum"_qs);
        expectFixedAtLeast(dialog, QSize(299, 107));
        expectWindowFont(dialog);

        const struct
        {
            QString name;
            QPoint pos;
            QString text;
        } labels[] = {
            {u"Label1"_qs, {8, 4}, u"Bitte wählen Sie den Zeitraum für die Statistik!"_qs},
            {u"Label2"_qs, {8, 24}, u"von:"_qs},
            {u"Label3"_qs, {164, 24}, u"bis:"_qs},
        };
        for (const auto &l : labels) {
            SCOPED_TRACE(l.name.toStdString());
            auto *label = child<QLabel>(dialog, l.name);
            if (!label)
                continue;
            expectGrownFrom(*label, QRect(l.pos, QSize(1, 1)));
            EXPECT_EQ(label->text(), l.text);
        }
        const struct
        {
            QString name;
            QRect geometry;
            QString text;
        } controls[] = {
            {u"DateTimePicker1"_qs, {8, 40, 117, 21}, {}},
            {u"DateTimePicker2"_qs, {164, 40, 117, 21}, {}},
            {u"Button1"_qs, {123, 70, 75, 25}, u"OK"_qs},
            {u"Button2"_qs, {207, 70, 75, 25}, u"Abbrechen"_qs},
        };
        for (const auto &c : controls) {
            SCOPED_TRACE(c.name.toStdString());
            QWidget *widget = child<QWidget>(dialog, c.name);
            if (!widget)
                continue;
            expectGrownFrom(*widget, c.geometry);
            if (auto *button = qobject_cast<QPushButton *>(widget)) {
                EXPECT_EQ(button->text(), c.text);
                expectDefaultButton(*button, c.text == u"OK"_qs);
            } else if (auto *edit = qobject_cast<QDateEdit *>(widget)) {
                // Each date field opens a calendar, shows no time parts and uses day.month.year
                // with a two-digit day and month.
                EXPECT_TRUE(edit->calendarPopup());
                EXPECT_EQ(edit->displayedSections() & QDateTimeEdit::TimeSections_Mask, 0);
                EXPECT_EQ(edit->displayFormat(), u"dd.MM.yyyy"_qs);
            }
        }
        // Tab goes from von to bis, then to OK and Abbrechen.
        EXPECT_EQ(tabOrder(dialog, 4), (QStringList{u"DateTimePicker1"_qs, u"DateTimePicker2"_qs,
                                                    u"Button1"_qs, u"Button2"_qs}));
        return int(QDialog::Rejected);
    });
    // Execute takes von and bis by reference, and a rejected dialog must make it return false.
    QDate von(2024, 1, 1), bis(2024, 1, 31);
    EXPECT_FALSE(TfrmDateChoose::Execute(nullptr, von, bis));
    EXPECT_TRUE(dialogs.dialogScripts.empty());
}

// The script reads the pickers before changing them, which shows that Execute displays the dates
// passed in. It then sets new ones and clicks OK, after which von and bis must hold the chosen
// days unchanged. The third case reaches 01.01.2000 and today, the outer limits of a period the
// next test accepts.
TEST_F(DateChooseTest, OkReturnsTheChosenDaysAsTheyAre)
{
    const struct
    {
        const char *name;
        QDate von, bis, chosenVon, chosenBis;
    } cases[] = {
        {"unchanged", {2024, 3, 1}, {2024, 3, 31}, {2024, 3, 1}, {2024, 3, 31}},
        {"a month", {2024, 3, 1}, {2024, 3, 31}, {2023, 12, 1}, {2023, 12, 31}},
        {"from the earliest day to today",
         {2024, 3, 1},
         {2024, 3, 31},
         {2000, 1, 1},
         QDate::currentDate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDate shownVon, shownBis;
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            shownVon = picker(dialog, 1)->date();
            shownBis = picker(dialog, 2)->date();
            picker(dialog, 1)->setDate(c.chosenVon);
            picker(dialog, 2)->setDate(c.chosenBis);
            dialog.open();
            QTest::mouseClick(child<QPushButton>(dialog, u"Button1"_qs), Qt::LeftButton);
            // OK must close the dialog before the script returns.
            EXPECT_FALSE(dialog.isVisible());
            return dialog.result();
        });
        QDate von = c.von, bis = c.bis;

        EXPECT_TRUE(TfrmDateChoose::Execute(nullptr, von, bis));
        EXPECT_EQ(shownVon, c.von);
        EXPECT_EQ(shownBis, c.bis);
        EXPECT_EQ(von, c.chosenVon);
        EXPECT_EQ(bis, c.chosenBis);
    }
}

// A date typed as Germans write it is that date: the dot after a two-digit day or month does
// not skip the next part of the date. Typed into the field as it is focused, or over a
// selection, and confirmed with Enter.
TEST_F(DateChooseTest, DatesTypedWithDotsAreTakenAsTyped)
{
    // Each case types into one field, after an optional selection, and confirms with Return. The
    // other field must keep its starting value.
    const QDate today = QDate::currentDate();
    const struct
    {
        const char *how;
        int field;
        std::function<void(QWidget *)> select; // what the user does in the field first
        const char *typed;
        QDate expected;
    } cases[] = {
        {"von as the dialog opens", 1, [](QWidget *) {}, "18.10.2026", {2026, 10, 18}},
        {"von, single digits", 1, [](QWidget *) {}, "1.2.2025", {2025, 2, 1}},
        {"von, day then one-digit month", 1, [](QWidget *) {}, "18.1.2025", {2025, 1, 18}},
        {"von, a 31st", 1, [](QWidget *) {}, "31.10.2025", {2025, 10, 31}},
        {"von, all selected with Strg+A",
         1,
         [](QWidget *f) { QTest::keySequence(f, QKeySequence::SelectAll); },
         "18.10.2026",
         {2026, 10, 18}},
        {"von, all selected with Umschalt+Ende",
         1,
         [](QWidget *f) {
             QTest::keyClick(f, Qt::Key_Home);
             QTest::keyClick(f, Qt::Key_End, Qt::ShiftModifier);
         },
         "05.11.2024",
         {2024, 11, 5}},
        {"bis after von and Tab", 2, [](QWidget *) {}, "18.10.2026", {2026, 10, 18}},
        {"bis after Tab, all selected",
         2,
         [](QWidget *f) { QTest::keySequence(f, QKeySequence::SelectAll); },
         "30.04.2025",
         {2025, 4, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        if (c.expected > today)
            continue; // a clock set back before the dates of this table
        QString focusedName;
        bool closed = false;
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            // Waiting for activation lets the keys reach the focused field.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            if (c.field == 2) {
                // Tab moves through the parts of a date first: "bis" follows a typed "von".
                QTest::keyClicks(dialog.focusWidget(), u"01.03.2024"_qs);
                QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            }
            // The focus must be on the field under test. A null focus widget rejects the dialog,
            // and the name check below then fails.
            QWidget *field = dialog.focusWidget();
            focusedName = field ? field->objectName() : QString();
            if (!field)
                return int(QDialog::Rejected);
            c.select(field);
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
            QTest::keyClick(field, Qt::Key_Return);
            closed = !dialog.isVisible();
            return dialog.result();
        });
        // bis starts as today, so every typed von up to today makes a valid period. von starts at
        // 1 March 2024, which is no later than any expected date.
        QDate von(2024, 3, 1), bis = today;

        EXPECT_TRUE(TfrmDateChoose::Execute(nullptr, von, bis));
        EXPECT_EQ(focusedName, u"DateTimePicker%1"_qs.arg(c.field));
        EXPECT_TRUE(closed);
        EXPECT_EQ(c.field == 1 ? von : bis, c.expected);
        // The field that was not typed into keeps its value: bis stays today, or von stays
        // 01.03.2024, which a field 2 case types again before Tab.
        EXPECT_EQ(c.field == 1 ? bis : von, c.field == 1 ? today : QDate(2024, 3, 1));
        EXPECT_TRUE(dialogs.messages.empty());
        dialogs.messages.clear();
    }
}

// A period the server cannot hold is refused in the dialog with a message naming why; the
// field to correct takes the typing again, and a corrected period is then taken.
TEST_F(DateChooseTest, ImpossiblePeriodsAreRefusedInTheDialog)
{
    const QDate today = QDate::currentDate();
    const QString todayText = today.toString(u"dd.MM.yyyy"_qs);
    const QString tomorrow = today.addDays(1).toString(u"dd.MM.yyyy"_qs);
    const QString hint = u"\nBitte wählen Sie einen anderen Zeitraum."_qs;
    // Each case types both fields and presses Return. The dialog must stay open with a warning and
    // put the focus on the field to correct, and retyping that field with a second Return must
    // accept. 31.12.1999 and tomorrow are the nearest refused days, and von after bis puts the
    // focus on von.
    const struct
    {
        const char *name;
        QString von, bis; // typed into the fields
        QString message;
        int wrongField;
    } cases[] = {
        {"a day in the year 1020", u"18.12.1020"_qs, u"31.05.2024"_qs,
         u"Der Zeitraum kann nicht vor dem 01.01.2000 beginnen (von: 18.12.1020)."_qs, 1},
        {"the last day before 2000", u"31.12.1999"_qs, u"31.05.2024"_qs,
         u"Der Zeitraum kann nicht vor dem 01.01.2000 beginnen (von: 31.12.1999)."_qs, 1},
        {"far back", u"01.01.1601"_qs, u"31.05.2024"_qs,
         u"Der Zeitraum kann nicht vor dem 01.01.2000 beginnen (von: 01.01.1601)."_qs, 1},
        {"ends tomorrow", u"01.01.2024"_qs, tomorrow,
         u"Der Zeitraum kann nicht nach dem heutigen Tag (%1) enden (bis: %2)."_qs.arg(todayText,
                                                                                       tomorrow),
         2},
        {"von after bis", u"10.05.2024"_qs, u"09.05.2024"_qs,
         u"Der erste Tag liegt nach dem letzten Tag (von: 10.05.2024, bis: 09.05.2024)."_qs, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        bool openAfterEnter = false;
        QString focusedAfterEnter;
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            dialog.open();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            QTest::keyClicks(dialog.focusWidget(), c.von);
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(dialog.focusWidget(), c.bis);
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
            openAfterEnter = dialog.isVisible();
            focusedAfterEnter =
                dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
            // Corrected where the focus is now, all of it typed over.
            QTest::keyClicks(dialog.focusWidget(),
                             c.wrongField == 1 ? u"01.05.2024"_qs : todayText);
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
            return dialog.result();
        });
        // These starting values never survive, as both fields are typed over before the dialog is
        // confirmed.
        QDate von(2024, 3, 1), bis(2024, 3, 31);

        EXPECT_TRUE(TfrmDateChoose::Execute(nullptr, von, bis));
        EXPECT_TRUE(openAfterEnter);
        EXPECT_EQ(focusedAfterEnter, u"DateTimePicker%1"_qs.arg(c.wrongField));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Warning);
        EXPECT_EQ(dialogs.messages[0].heading, u"Zeitraum"_qs);
        EXPECT_EQ(dialogs.messages[0].text, c.message + hint);
        // After the correction, the wrong field holds the retyped day, 01.05.2024 for von or today
        // for bis, and the other field keeps what was typed first. For "von after bis" that is von
        // 01.05.2024 with bis 09.05.2024.
        EXPECT_EQ(von, c.wrongField == 1 ? QDate(2024, 5, 1)
                                         : QDate::fromString(c.von, u"dd.MM.yyyy"_qs));
        EXPECT_EQ(bis, c.wrongField == 2 ? today : QDate::fromString(c.bis, u"dd.MM.yyyy"_qs));
    }
}

// The pickers are moved to 2020 first; leaving by Abbrechen or the close box must not pass them
// back.
TEST_F(DateChooseTest, AnythingButOkLeavesTheDatesAlone)
{
    const struct
    {
        const char *name;
        std::function<void(QDialog &)> leave;
    } ways[] = {
        {"Abbrechen",
         [](QDialog &d) {
             QTest::mouseClick(child<QPushButton>(d, u"Button2"_qs), Qt::LeftButton);
         }},
        {"close box", [](QDialog &d) { d.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            picker(dialog, 1)->setDate({2020, 1, 1});
            picker(dialog, 2)->setDate({2020, 2, 1});
            dialog.open();
            way.leave(dialog);
            EXPECT_FALSE(dialog.isVisible());
            return dialog.result();
        });
        QDate von(2024, 3, 1), bis(2024, 3, 31);

        EXPECT_FALSE(TfrmDateChoose::Execute(nullptr, von, bis));
        EXPECT_EQ(von, QDate(2024, 3, 1));
        EXPECT_EQ(bis, QDate(2024, 3, 31));
    }
}

// The focused widget receives the key. Return on either date field or on OK, and keypad Enter on
// bis, take the dates, while Esc anywhere leaves them.
TEST_F(DateChooseTest, EnterTakesTheDatesAndEscLeavesThem)
{
    const struct
    {
        const char *target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
    } cases[] = {
        {"DateTimePicker1", Qt::Key_Return, Qt::NoModifier, true},
        {"DateTimePicker2", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Button1", Qt::Key_Return, Qt::NoModifier, true},
        {"DateTimePicker1", Qt::Key_Escape, Qt::NoModifier, false},
        {"DateTimePicker2", Qt::Key_Escape, Qt::NoModifier, false},
        {"Button1", Qt::Key_Escape, Qt::NoModifier, false},
        // The focused Abbrechen is the button Enter presses.
        {"Button2", Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + QKeySequence(c.key).toString().toStdString());
        bool closedByKey = false;
        dialogs.dialogScripts.push_back([&](QDialog &dialog) {
            picker(dialog, 1)->setDate({2022, 6, 1});
            picker(dialog, 2)->setDate({2022, 6, 30});
            dialog.open();
            QWidget *widget = child<QWidget>(dialog, QString::fromLatin1(c.target));
            widget->setFocus();
            QTest::keyClick(widget, c.key, c.modifiers);
            // Each key must close the dialog, whether it takes the dates or leaves them.
            closedByKey = !dialog.isVisible();
            return dialog.result();
        });
        QDate von(2024, 3, 1), bis(2024, 3, 31);

        EXPECT_EQ(TfrmDateChoose::Execute(nullptr, von, bis), c.taken);
        EXPECT_TRUE(closedByKey);
        EXPECT_EQ(von, c.taken ? QDate(2022, 6, 1) : QDate(2024, 3, 1));
        EXPECT_EQ(bis, c.taken ? QDate(2022, 6, 30) : QDate(2024, 3, 31));
    }
}

// ---------------------------------------------------------------------------------------------

TEST(WaitPanel, CentredOnTheOwnersOuterSize)
{
    // The panel is 500×100 and placed at half the difference between the owner's outer size and
    // its own, with integer division truncating toward zero. For 1149×758 that is (649/2, 658/2) =
    // (324, 329). For 299×99 it is -201/2 = -100 and -1/2 = 0, where rounding down would give -101
    // and -1.
    const struct
    {
        QSize owner;
        QPoint expected;
    } cases[] = {
        {{1149, 758}, {324, 329}},
        {{801, 601}, {150, 250}}, // odd remainders are cut
        {{500, 100}, {0, 0}},
        // Smaller than the panel: halves are cut toward zero, not rounded down.
        {{299, 99}, {-100, 0}},
        {{0, 0}, {-250, -50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.owner.width() << "x" << c.owner.height());
        QWidget owner;
        owner.resize(c.owner);
        // The expected positions rest on the owner's outer size being the size set, and the
        // assertion stops the case if it is not.
        ASSERT_EQ(owner.frameGeometry().size(), c.owner);
        TWaitDlg panel(&owner);
        EXPECT_EQ(panel.parentWidget(), &owner);
        EXPECT_EQ(panel.geometry(), QRect(c.expected, QSize(500, 100)));
        EXPECT_TRUE(panel.isVisibleTo(&owner));
    }
}

TEST(WaitPanel, ControlsAndTexts)
{
    QWidget owner;
    owner.resize(800, 600);
    TWaitDlg panel(&owner);
    expectWindowFont(panel);

    // The label spans the full panel width from x = 0 and centres its text.
    auto *label = child<QLabel>(panel, u"Lbl"_qs);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u"Der Vorgang wird ausgeführt. Bitte haben Sie etwas Geduld..."_qs);
    EXPECT_EQ(label->x(), 0);
    EXPECT_EQ(label->y(), 10);
    EXPECT_EQ(label->width(), 500);
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);

    auto *bar = child<QProgressBar>(panel, u"Progress"_qs);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(50, 35, 400, 13));
    EXPECT_EQ(bar->value(), 0);

    auto *button = child<QPushButton>(panel, u"btnAbort"_qs);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"Abbrechen"_qs);
    EXPECT_EQ(button->geometry(), QRect(400, 59, 80, 21));
}

// The bar's minimum stays 0, and a negative maximum becomes 0. Inc adds one but never passes the
// maximum. Lowering the maximum below the position pulls the position down to it, and raising it
// keeps the position.
TEST(WaitPanel, MaximumAndProgress)
{
    const struct
    {
        const char *name;
        int max, incs;
        std::optional<int> laterMax;
        int expectedMax, expectedValue;
    } cases[] = {
        {"empty result list", -1, 0, {}, 0, 0},
        {"negative far below", -1000, 0, {}, 0, 0},
        {"advances by one", 5, 3, {}, 5, 3},
        {"stops at the maximum", 3, 5, {}, 3, 3},
        {"nothing to advance", -1, 2, {}, 0, 0},
        {"lowered below the position", 10, 6, 4, 4, 4},
        {"raised keeps the position", 3, 2, 8, 8, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        TWaitDlg panel(&owner);
        auto *bar = child<QProgressBar>(panel, u"Progress"_qs);
        panel.SetMax(c.max);
        for (int i = 0; i < c.incs; ++i)
            panel.Inc();
        if (c.laterMax)
            panel.SetMax(*c.laterMax);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), c.expectedMax);
        EXPECT_EQ(bar->value(), c.expectedValue);
    }
}

// Each click emits abortClicked once, so two clicks count two.
TEST(WaitPanel, AbbrechenReportsEachClick)
{
    QWidget owner;
    owner.resize(800, 600);
    TWaitDlg panel(&owner);
    owner.show();
    // The main window's handler only raises a flag; a counter stands in for it.
    int cancelRequests = 0;
    QObject::connect(&panel, &TWaitDlg::abortClicked, &owner, [&] { ++cancelRequests; });

    auto *button = child<QPushButton>(panel, u"btnAbort"_qs);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(cancelRequests, 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(cancelRequests, 2);
}

// A null owner, a widget inside a window and a frame nested deeper are all refused with
// VelmaroError "Owner must be a Form!". Each owner's child list must be unchanged, so a refused
// panel stays attached to nothing, and no TWaitDlg remains anywhere under the window.
TEST(WaitPanel, OwnerMustBeAWindow)
{
    QWidget window;
    auto *inner = new QWidget(&window);
    auto *panelOwner = new QFrame(inner);
    QWidget *const owners[] = {nullptr, inner, panelOwner};
    for (QWidget *owner : owners) {
        SCOPED_TRACE(owner ? owner->metaObject()->className() : "nullptr");
        const auto childrenBefore = owner ? owner->children() : QObjectList();
        try {
            // Construction must throw; reaching the next line records a failure.
            TWaitDlg panel(owner);
            ADD_FAILURE() << "no error";
        } catch (const VelmaroError &e) {
            EXPECT_EQ(e.message(), u"Owner must be a Form!"_qs);
        }
        if (owner) {
            EXPECT_EQ(owner->children(), childrenBefore);
        }
    }
    EXPECT_TRUE(window.findChildren<TWaitDlg *>().isEmpty());
}
