// The window "Ausfuhrnachweise", driven through its real widgets: the figures per class and
// stage, the list of open exports oldest first, the reference day, the proof archive, the
// way back to the main window and the exports of the list.
#include "app/exportproofwindow.h"
#include "app/mainwindow.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "scripteddialogs.h"
#include "support/findpart.h"
#include "support/pdftext.h"
#include "support/testutil.h"
#include "support/xlsxread.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// The fields are the reference number, the customs status code and the reference code of one
// fixture declaration.
struct Decl
{
    const char *bezug;
    const char16_t *status;
    const char16_t *referenz;
    int age; // days before today; -1: no creation date ("0")
};

// Open ones in every stage, one of them without date, and one of each other class.
const Decl kDecls[] = {
    {"A", u"21", u"10", 25},  {"B", u"30", u"10", 100}, {"C", u"23", u"00", 5},
    {"D", u"35", u"11", 200}, {"E", u"40i", u"10", -1}, {"F", u"21", u"00", -1},
    {"G", u"14a", u"00", 3},  {"H", u"38", u"00", 40},  {"I", u"24a", u"10", 160},
};

// With age 25 this gives the day 25 days before today as dd.MM.yyyy plus " 10:15". A negative age
// gives the bare "0".
QString created(int age)
{
    return age < 0 ? u"0"_qs
                   : QDate::currentDate().addDays(-age).toString(u"dd.MM.yyyy"_qs) + u" 10:15"_qs;
}

// Builds one declaration per kDecls entry, with the MRN and customer formed from the reference
// number and a comment "<status> - Text". The Status column later shows that comment. The period
// is today to today, and the returned path is what the main window opens.
QString writeFixture(const IsolatedHome &home)
{
    DeclarationDocument doc;
    doc.fromDate = doc.toDate = QDate::currentDate();
    for (const Decl &d : kDecls) {
        auto node = std::make_unique<KopfNode>();
        node->rec.Bezugsnr = QString::fromLatin1(d.bezug);
        node->rec.MRN = u"26DE0000000000000"_qs + QString::fromLatin1(d.bezug);
        node->rec.Kunde = u"Kunde "_qs + QString::fromLatin1(d.bezug);
        node->rec.Bestimmungsland = u"CH"_qs;
        node->rec.ZollStatus = QString::fromUtf16(d.status);
        node->rec.Kommentar = QString::fromUtf16(d.status) + u" - Text"_qs;
        node->rec.Referenz = QString::fromUtf16(d.referenz);
        node->rec.erstellt = created(d.age);
        doc.append(std::move(node));
    }
    const QString path = home.path(u"nachweise.vrq"_qs);
    saveDeclarationFile(doc, path);
    return path;
}

// Collects the texts of column c over the top-level rows in the order the list shows them.
QStringList column(const QTreeWidget &list, int c)
{
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts << list.topLevelItem(i)->text(c);
    return texts;
}

// Line breaks in the button text become spaces, so a two-line figure compares as one line. A
// missing button gives an empty string.
QString figure(const QWidget &w, const char *name)
{
    const QToolButton *button = part<QToolButton>(w, name);
    return button ? button->text().replace(u'\n', u' ') : QString();
}

// ASSERT_NE only leaves this helper, so a missing widget is reported and the caller carries on.
void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class ExportProofWindowTest : public ::testing::Test
{
protected:
    // The proof archive is an option read by the window. The file written here carries D's
    // creation day (200 days back) and the time 10:15 from created(). That match is what makes D's
    // archive column read "ja".
    void SetUp() override
    {
        archive = home.path(u"archiv"_qs);
        ASSERT_TRUE(QDir().mkpath(archive));
        ASSERT_TRUE(initOptionsFile());
        WriteOption(OptionKeys::NachweisPath.name, archive);
        // The proof of D, named as "Dokumente nach Zeitraum" names it (seconds unknown here).
        QFile proof(archive + u"/Ausfuhrnachweis vom "_qs
                    + QDate::currentDate().addDays(-200).toString(u"dd_MM_yyyy"_qs)
                    + u" 10_15_42.pdf"_qs);
        ASSERT_TRUE(proof.open(QIODevice::WriteOnly));
        // Only a PDF header is written; the tests look at the file's name, not its content.
        proof.write("%PDF-1.4\n");
    }

    // The window is looked up as a child of the main window by object name. The check is EXPECT
    // rather than ASSERT, so a missing window comes back as null and each caller asserts on it.
    ExportProofWindow *openWindow(TMainFrm &w)
    {
        part<QAction>(w, "acAusfuhrnachweise")->trigger();
        auto *window = w.findChild<ExportProofWindow *>(u"ExportProofWindow"_qs);
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
    QString archive;
};

TEST_F(ExportProofWindowTest, FiguresAndTheOpenListOldestFirst)
{
    TMainFrm w({writeFixture(home)});
    w.show();
    ExportProofWindow *window = openWindow(w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(part<QDateEdit>(*window, "stichtagEdit")->date(), QDate::currentDate());
    // Worked from kDecls: statuses 21, 30, 23, 40i, 21 and 24a are open (six). D (35), G (14a) and
    // H (38) fill the other three classes. Among the open ones, C (5 days) waits and A (25) may
    // use another proof. B (100) and E (no date, status 40i) are under follow-up, I (160) is past
    // the deadline and F (no date) has unknown age.
    EXPECT_EQ(figure(*window, "figureOffen"), u"6 Offen"_qs);
    EXPECT_EQ(figure(*window, "figureBestaetigt"), u"1 Ausgang bestätigt"_qs);
    EXPECT_EQ(figure(*window, "figureVorUeberlassung"), u"1 Vor Überlassung"_qs);
    EXPECT_EQ(figure(*window, "figureOhneAusgang"), u"1 Ohne Ausgang"_qs);
    EXPECT_EQ(figure(*window, "figureWartet"), u"1 Wartet"_qs);
    EXPECT_EQ(figure(*window, "figureAlternativnachweisMoeglich"),
              u"1 Alternativnachweis möglich"_qs);
    EXPECT_EQ(figure(*window, "figureNachforschung"), u"2 Nachforschung"_qs);
    EXPECT_EQ(figure(*window, "figureFristAbgelaufen"), u"1 Frist abgelaufen"_qs);
    EXPECT_EQ(figure(*window, "figureUnbekannt"), u"1 Alter unbekannt"_qs);

    auto *list = part<QTreeWidget>(*window, "openList");
    ASSERT_NE(list, nullptr);
    QStringList titles;
    for (int c = 0; c < list->columnCount(); ++c)
        titles << list->headerItem()->text(c);
    EXPECT_EQ(titles,
              (QStringList{u"Bezugsnummer"_qs, u"MRN"_qs, u"Kunde"_qs, u"Land"_qs, u"Status"_qs,
                           u"Erstellt"_qs, u"Tage"_qs, u"Stufe"_qs, u"Nachweis im Archiv"_qs}));
    // Oldest first by days: 160, 100, 25, 5. The two without a date come last, in fixture order.
    EXPECT_EQ(column(*list, 0),
              (QStringList{u"I"_qs, u"B"_qs, u"A"_qs, u"C"_qs, u"E"_qs, u"F"_qs}));
    EXPECT_EQ(column(*list, 6), (QStringList{u"160"_qs, u"100"_qs, u"25"_qs, u"5"_qs,
                                             u"unbekannt"_qs, u"unbekannt"_qs}));
    EXPECT_EQ(column(*list, 7), (QStringList{u"Frist abgelaufen"_qs, u"Nachforschung"_qs,
                                             u"Alternativnachweis möglich"_qs, u"Wartet"_qs,
                                             u"Nachforschung"_qs, u"unbekannt"_qs}));
    EXPECT_EQ(column(*list, 4)[0], u"24a - Text"_qs);
    // Colour as well as text: the stages differ in their background.
    EXPECT_NE(list->topLevelItem(0)->background(7).color(),
              list->topLevelItem(3)->background(7).color());
    // The count in the label matches the six open ones in the figure above.
    EXPECT_EQ(part<QLabel>(*window, "listLabel")->text(), u"Liste offener Ausfuhrvorgänge (6)"_qs);

    // A figure chooses what the list shows; the confirmed one finds its proof in the archive.
    click(part<QToolButton>(*window, "figureNachforschung"));
    EXPECT_EQ(column(*list, 0), (QStringList{u"B"_qs, u"E"_qs}));
    click(part<QToolButton>(*window, "figureBestaetigt"));
    EXPECT_EQ(column(*list, 0), QStringList{u"D"_qs});
    // D is the only confirmed one, and the archive file written in SetUp is found for it.
    EXPECT_EQ(column(*list, 8), QStringList{u"ja"_qs});
    click(part<QToolButton>(*window, "figureOffen"));
    // None of the six open ones has a proof in the archive.
    EXPECT_EQ(column(*list, 8).count(u"nein"_qs), 6);
}

TEST_F(ExportProofWindowTest, AChosenReferenceDayMovesTheStages)
{
    TMainFrm w({writeFixture(home)});
    w.show();
    ExportProofWindow *window = openWindow(w);
    ASSERT_NE(window, nullptr);
    auto *edit = part<QDateEdit>(*window, "stichtagEdit");
    // End goes to the year, the arrow key counts it up: one year later.
    const QDate later = QDate::currentDate().addYears(1);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Up);
    ASSERT_EQ(edit->date(), later) << edit->text().toStdString();
    // daysTo counts the real length of the coming year, so the expected ages hold whether or not
    // it has a leap day.
    const int year = int(QDate::currentDate().daysTo(later));
    // Every open one with a date is past the deadline; status 40 stays in follow-up.
    EXPECT_EQ(figure(*window, "figureWartet"), u"0 Wartet"_qs);
    EXPECT_EQ(figure(*window, "figureAlternativnachweisMoeglich"),
              u"0 Alternativnachweis möglich"_qs);
    // E has no date and still counts under follow-up; I, B, A and C are past the deadline. F keeps
    // its unknown age.
    EXPECT_EQ(figure(*window, "figureNachforschung"), u"1 Nachforschung"_qs);
    EXPECT_EQ(figure(*window, "figureFristAbgelaufen"), u"4 Frist abgelaufen"_qs);
    auto *list = part<QTreeWidget>(*window, "openList");
    // Each dated row ages by exactly the number of days the reference day moved.
    EXPECT_EQ(column(*list, 6).mid(0, 4),
              (QStringList{QString::number(160 + year), QString::number(100 + year),
                           QString::number(25 + year), QString::number(5 + year)}));
}
TEST_F(ExportProofWindowTest, DoubleClickShowsTheDeclarationInTheMainWindow)
{
    TMainFrm w({writeFixture(home)});
    w.show();
    ExportProofWindow *window = openWindow(w);
    ASSERT_NE(window, nullptr);
    auto *list = part<QTreeWidget>(*window, "openList");
    auto *tree = part<QTreeView>(w, "vst_Daten");
    const auto doubleClickRow = [&](int row) {
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        // The first click of a double click selects, as a user's does.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    };
    // In oldest-first order row 1 is B, and the main window's tree must then have B as its current
    // row.
    doubleClickRow(1); // B
    ASSERT_TRUE(tree->currentIndex().isValid());
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(0).data().toString(), u"B"_qs);
    EXPECT_TRUE(dialogs.messages.empty());

    // Hidden by the status filter: a message says why, the selection stays.
    const int entry = int(statusFilterEntries().indexOf(u"35   Erledigt"_qs));
    part<QComboBox>(w, "cbb1")->setCurrentIndex(entry);
    emit part<QComboBox>(w, "cbb1")->activated(entry);
    // The main window's status filter leaves the proof list untouched: all six open ones stay.
    ASSERT_EQ(list->topLevelItemCount(), 6);
    // Row 0 is I (status 24a), which the "Erledigt" filter hides in the main window. The double
    // click must therefore explain this instead of selecting.
    doubleClickRow(0); // I
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(u"ausgeblendet"_qs));
}

TEST_F(ExportProofWindowTest, ArchiveFolderIsAnOptionAndStartsInTheDocumentsFolder)
{
    // With the option empty, the archive is not looked at, so D first shows "nein".
    WriteOption(OptionKeys::NachweisPath.name, u""_qs);
    TMainFrm w({writeFixture(home)});
    w.show();
    ExportProofWindow *window = openWindow(w);
    ASSERT_NE(window, nullptr);
    click(part<QToolButton>(*window, "figureBestaetigt"));
    auto *list = part<QTreeWidget>(*window, "openList");
    EXPECT_EQ(column(*list, 8), QStringList{u"nein"_qs});
    dialogs.fileNames = {archive};
    click(part<QPushButton>(*window, "archiveFolderButton"));
    // The folder chooser must open exactly once and start in the user's documents folder.
    ASSERT_EQ(dialogs.startFolders.size(), 1u);
    EXPECT_EQ(dialogs.startFolders[0], UserPath());
    EXPECT_EQ(column(*list, 8), QStringList{u"ja"_qs});
    // The chosen folder is stored as the option and rechecked at once, turning D's entry to "ja".
    EXPECT_EQ(ReadOption(OptionKeys::NachweisPath.name), archive);
    EXPECT_TRUE(part<QLabel>(*window, "archiveFolderLabel")
                    ->text()
                    .contains(QDir::toNativeSeparators(archive)));
}

TEST_F(ExportProofWindowTest, ListGoesToExcelAndPdf)
{
    TMainFrm w({writeFixture(home)});
    w.show();
    ExportProofWindow *window = openWindow(w);
    ASSERT_NE(window, nullptr);

    const QString xlsx = home.path(u"offen.xlsx"_qs);
    dialogs.fileNames = {xlsx};
    click(part<QPushButton>(*window, "exportXlsxButton"));
    // The stream text is built only on failure, when messages is not empty, so messages[0] exists
    // there.
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    const QJsonObject book = readXlsx(xlsx);
    const QJsonArray rows = xlsxRows(book, u"Offene Ausfuhrvorgänge"_qs);
    // Seven rows: one header row and the six open exports.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0].toArray()[7].toObject()[u"v"].toString(), u"Stufe"_qs);
    EXPECT_EQ(rows[1].toArray()[0].toObject()[u"v"].toString(), u"I"_qs);
    // Days go to the sheet as a number and the creation day as a date. A row without a date keeps
    // "unbekannt" as text.
    EXPECT_EQ(rows[1].toArray()[6].toObject()[u"t"].toString(), u"number"_qs);
    EXPECT_EQ(rows[1].toArray()[6].toObject()[u"v"].toDouble(), 160);
    EXPECT_EQ(rows[1].toArray()[5].toObject()[u"t"].toString(), u"date"_qs);
    EXPECT_EQ(rows[6].toArray()[6].toObject()[u"v"].toString(), u"unbekannt"_qs);

    const QString pdf = home.path(u"offen.pdf"_qs);
    dialogs.fileNames = {pdf};
    click(part<QPushButton>(*window, "exportPdfButton"));
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList pages = pdfPageTexts(file.readAll());
    ASSERT_EQ(pages.size(), 1);
    // The reader gives the gaps between words as tabs.
    const QString page = QString(pages[0]).replace(u'\t', u' ');
    EXPECT_TRUE(page.contains(u"Liste offener Ausfuhrvorgänge"_qs)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"Nachweis im Archiv"_qs));
    // The reader gives these neighbouring cells without a gap, so the days and the stage appear
    // joined.
    EXPECT_TRUE(page.contains(u"160Frist abgelaufen"_qs));
    EXPECT_TRUE(page.contains(u"unbekanntNachforschung"_qs));
    EXPECT_TRUE(page.contains(u"Kunde I"_qs));

    // A folder that is gone: a German message, the window stays usable.
    dialogs.fileNames = {home.path(u"fehlt/offen.pdf"_qs)};
    click(part<QPushButton>(*window, "exportPdfButton"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].heading, u"Fehler beim Export"_qs);
}

} // namespace
