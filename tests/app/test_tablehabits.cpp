// The main window works as a good desktop table program does: extended selection, copying rows,
// hiding several and bringing them back, choosing columns, sorting from the keyboard, recent
// files, the file in the title and a confirmation of what was written.
#include "app/clientchoicedialog.h"
#include "app/mainwindow.h"
#include "app/perioddialog.h"
#include "app/proxydialog.h"
#include "app/searchhighlight.h"
#include "app/statswindow.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTreeView>
#include <QWindow>

namespace {

// Builds one declaration with the given reference number, status and customer, a fixed creation
// time and `waren` goods items numbered from 1. The copy tests compare clipboard text cell by
// cell, so each field set here shows up in their expected lines.
std::unique_ptr<KopfNode> decl(const QString &bezug, const QString &status, const QString &kunde,
                               int waren = 0)
{
    auto node = std::make_unique<KopfNode>();
    node->rec.Bezugsnr = bezug;
    node->rec.ZollStatus = status;
    node->rec.Kunde = kunde;
    node->rec.erstellt = u"13.12.2026 18:53"_qs;
    for (int i = 0; i < waren; ++i) {
        TWare w;
        w.WareIndex = i + 1;
        // The tab inside the description tests that copying keeps it from splitting a cell: the
        // expected clipboard line for this item reads "Ware 1", with a space where the tab was.
        w.Bezeichnung = u"Ware\t%1"_qs.arg(i + 1); // a tab inside a cell
        node->appendWare(w);
    }
    return node;
}

// Puts the nodes into a batch for the period 18.10.2026 to 13.12.2026, loads it into a throwaway
// document and saves it under the isolated home. That period later shows in the window title and
// in the file name the save dialog suggests.
QString writeFile(const IsolatedHome &home, const QString &name,
                  std::vector<std::unique_ptr<KopfNode>> nodes)
{
    DeclarationBatch batch;
    batch.fromDate = QDate(2026, 10, 18);
    batch.toDate = QDate(2026, 12, 13);
    batch.declarations = std::move(nodes);
    DeclarationDocument doc;
    // The batch is moved in, so the document owns the nodes; it lives only long enough to be
    // written.
    doc.replaceWith(std::move(batch));
    const QString path = home.path(name);
    saveDeclarationFile(doc, path);
    return path;
}

// A, C and D carry status 10 and B carries 35, so the "nicht erledigt" filter shows A, C and D. A
// has one goods item. C's customer holds a line break, which the copy expects as "Kunde C".
std::vector<std::unique_ptr<KopfNode>> fourDeclarations()
{
    std::vector<std::unique_ptr<KopfNode>> nodes;
    nodes.push_back(decl(u"A"_qs, u"10"_qs, u"Kunde A"_qs, 1));
    nodes.push_back(decl(u"B"_qs, u"35"_qs, u"Kunde B"_qs));
    nodes.push_back(decl(u"C"_qs, u"10"_qs, u"Kunde\nC"_qs));
    nodes.push_back(decl(u"D"_qs, u"10"_qs, u"Kunde D"_qs));
    return nodes;
}

// Reads column 0 of the top-level rows of the model the tree shows, so it reflects filtering,
// hiding and sorting. Goods items are not listed because only rows under the invalid root index
// are read.
QStringList shownBezug(TMainFrm &w)
{
    QStringList out;
    const QAbstractItemModel *m = part<QTreeView>(w, "vst_Daten")->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

class TableHabits : public ::testing::Test
{
protected:
    // Every test needs the options file in place before a window is built.
    void SetUp() override { ASSERT_TRUE(initOptionsFile()); }
    // Assigning the unique_ptr destroys any window an earlier call opened, so a test can start
    // afresh. The file path is passed as the window's argument, and the window opens that file at
    // start.
    void open(std::vector<std::unique_ptr<KopfNode>> nodes)
    {
        window = std::make_unique<TMainFrm>(
            QStringList{writeFile(home, u"liste.vrq"_qs, std::move(nodes))});
        window->resize(1200, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Looked up again after each open, because the previous pointers belonged to the destroyed
        // window.
        tree = part<QTreeView>(*window, "vst_Daten");
        menu = part<QMenu>(*window, "PopupActionBar1");
    }
    // A click through the window, as the system delivers it (a right press raises the
    // context-menu request too).
    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = {}, const QModelIndex &parent = {})
    {
        // Targets the centre of column 1 of the row under `parent`; a default parent means a
        // declaration row, and a declaration's index means one of its goods items.
        const QModelIndex index = tree->model()->index(row, 1, parent);
        // The click goes to the window handle, so the point is mapped from viewport to window
        // coordinates. Delivered this way, a right press also raises the context-menu request, as
        // the comment above says.
        const QPoint at = tree->viewport()->mapTo(window.get(), tree->visualRect(index).center());
        QTest::mouseClick(window->windowHandle(), button, modifiers, at);
    }
    // Right-clicks the row, waits for the popup, requires the entry to be enabled and clicks its
    // centre. It then waits for the menu to close, so the caller sees the entry's effect.
    void chooseFromContextMenu(int row, const char *action)
    {
        clickRow(row, Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QAction *entry = part<QAction>(*window, action);
        ASSERT_TRUE(entry->isEnabled()) << action;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    }

    // Each test writes its files here rather than in the real home.
    IsolatedHome home;
    // Stands in for file, question and message dialogs: tests preload answers and file names and
    // read back what was asked or shown.
    ScriptedDialogs dialogs;
    std::unique_ptr<TMainFrm> window;
    // Borrowed from the current window and refreshed by each open.
    QTreeView *tree = nullptr;
    QMenu *menu = nullptr;
};

TEST_F(TableHabits, CtrlAndShiftClicksSelectRowsThatCtrlCCopiesAsATable)
{
    open(fourDeclarations());
    // Column titles joined by tabs and ending in a line break; every copy starts with this line.
    const QString header =
        u"Bezugsnummer / WarenPos. / PackstückPos.\tErstellt\tNiederlassung\tMRN / Stat. "
        "Warennummer / Anzahl\tKommentar / Bezeichnung / Art\tBestimmungsland / "
        "Ursprungsbundesland / Zeichen\tKunde / Eigenmasse\tRohmasse / Rohmasse\tRechnungspreis / "
        "Verfahren\tGeschäftsart / Menge\tIncoterm / Stat.Wert\tBeteiligtenkonstellation\t"
        "Ausfuhrzollstelle\tAusgangszollstelle\tVerkehrszweig a. d. Grenze\n"_qs;
    // One declaration row as copied: reference, creation time, four empty cells, the customer, two
    // zero masses (the second followed by a space) and six empty trailing cells.
    const auto line = [](const QString &bezug, const QString &kunde) -> QString {
        return bezug + u"\t13.12.2026 18:53\t\t\t\t\t"_qs + kunde
               + u"\t0,00\t0,00 \t\t\t\t\t\t\n"_qs;
    };
    // Expanded so A's goods item has a visible row that the third case can click.
    tree->expandAll();
    const struct
    {
        const char *what;
        std::function<void()> select;
        QString expected;
    } cases[] = {
        {"Strg-Klick wählt A und C, in Anzeigereihenfolge",
         [&] {
             // A plain click on C, then Ctrl on A: the copy lists A before C, in display order
             // rather than click order.
             clickRow(2);
             clickRow(0, Qt::LeftButton, Qt::ControlModifier);
         },
         header + line(u"A"_qs, u"Kunde A"_qs) + line(u"C"_qs, u"Kunde C"_qs)},
        {"Umschalt-Klick wählt von B bis D",
         [&] {
             // A plain click on B, then Shift on D, selects B, C and D.
             clickRow(1);
             clickRow(3, Qt::LeftButton, Qt::ShiftModifier);
         },
         header + line(u"B"_qs, u"Kunde B"_qs) + line(u"C"_qs, u"Kunde C"_qs)
             + line(u"D"_qs, u"Kunde D"_qs)},
        {"eine Warenposition steht unter ihrer Meldung",
         [&] {
             // The parent is A's index, so row 0 under it is A's goods item; its copied line must
             // follow A's own line.
             clickRow(0, Qt::LeftButton, {}, tree->model()->index(0, 0));
             clickRow(0, Qt::LeftButton, Qt::ControlModifier);
         },
         header + line(u"A"_qs, u"Kunde A"_qs)
             + u"1\t\t\t\tWare 1\t\t0,00\t0,00\t\t0,00000\t0\t\t\t\t\n"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty clipboard so that a Ctrl+C writing nothing fails instead
        // of matching the previous case's text.
        QApplication::clipboard()->clear();
        // Each case opens with a plain click, which drops the selection the case before left
        // behind.
        c.select();
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.expected);
    }
    // The context menu's "Kopieren" copies the same rows; a right click inside the selection
    // keeps it.
    clickRow(0);
    // A and D are selected; the right click below lands on D, inside the selection, so both rows
    // stay selected.
    clickRow(3, Qt::LeftButton, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    chooseFromContextMenu(3, "acCopyRows");
    EXPECT_EQ(QApplication::clipboard()->text(),
              header + line(u"A"_qs, u"Kunde A"_qs) + line(u"D"_qs, u"Kunde D"_qs));
}

TEST_F(TableHabits, HidingTakesEverySelectedDeclarationAndShowingThemKeepsTheStatusFilter)
{
    open(fourDeclarations());
    auto *combo = part<QComboBox>(*window, "cbb1");
    // Setting the index does not emit `activated`, which Qt sends only for user choices. The
    // signal is emitted by hand so the window applies the filter as if it had been picked.
    combo->setCurrentIndex(kFilterNichtErledigt);
    emit combo->activated(kFilterNichtErledigt);
    // B, with status 35, is the one the filter leaves out.
    ASSERT_EQ(shownBezug(*window), (QStringList{u"A"_qs, u"C"_qs, u"D"_qs}));

    // Rows 0 and 2 of the filtered view are A and D; hiding them leaves C, and the combo switches
    // to the individual entry.
    clickRow(0);
    clickRow(2, Qt::LeftButton, Qt::ControlModifier);
    chooseFromContextMenu(2, "acHideNode");
    EXPECT_EQ(shownBezug(*window), QStringList{u"C"_qs});
    EXPECT_EQ(combo->currentIndex(), kFilterIndividuell);
    // One shown and three of four hidden: A and D were hidden by hand, and B is hidden by the
    // filter.
    EXPECT_EQ(statusPanel(*window, 0)->text(),
              u"Anzahl Meldungen: 1     Anzahl Positionen: 0     Ausgeblendet: 3 von 4"_qs);

    // Back come A and D, not B, which the status filter leaves out; the filter is shown again.
    chooseFromContextMenu(0, "acShowHidden");
    // Only A and D return, and the combo goes back to the filter entry it showed before.
    EXPECT_EQ(shownBezug(*window), (QStringList{u"A"_qs, u"C"_qs, u"D"_qs}));
    EXPECT_EQ(combo->currentIndex(), kFilterNichtErledigt);
    clickRow(0, Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // With nothing hidden by hand, the entry is disabled.
    EXPECT_FALSE(part<QAction>(*window, "acShowHidden")->isEnabled()); // nothing hidden by hand
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));

    // Without a status filter chosen before, every declaration comes back.
    open(fourDeclarations());
    // A fresh window whose combo entry is recorded before hiding, so the test can check that
    // showing brings back that same entry.
    combo = part<QComboBox>(*window, "cbb1");
    const int entry = combo->currentIndex();
    // The Shift range B..D hides three declarations, leaving A.
    clickRow(1);
    clickRow(3, Qt::LeftButton, Qt::ShiftModifier);
    chooseFromContextMenu(1, "acHideNode");
    EXPECT_EQ(shownBezug(*window), QStringList{u"A"_qs});
    chooseFromContextMenu(0, "acShowHidden");
    EXPECT_EQ(shownBezug(*window), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}));
    EXPECT_EQ(combo->currentIndex(), entry);
}

TEST_F(TableHabits, RightClickOnTheHeaderChoosesColumnsThatTheNextStartKeeps)
{
    open(fourDeclarations());
    QHeaderView *header = tree->header();
    auto *columnMenu = part<QMenu>(*window, "columnMenu");
    // Right-clicks 10 pixels into the column's title and reports whether the column menu appeared.
    const auto rightClickTitle = [&](int column) {
        const QPoint inHeader(header->sectionViewportPosition(column) + 10, header->height() / 2);
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                          header->viewport()->mapTo(window.get(), inHeader));
        return QTest::qWaitFor([&] { return columnMenu->isVisible(); });
    };
    // Clicks the named entry in the column menu and reports whether the menu closed.
    const auto choose = [&](const char *entry) {
        QAction *action = part<QAction>(*window, entry);
        QTest::mouseClick(columnMenu, Qt::LeftButton, {},
                          columnMenu->actionGeometry(action).center());
        return QTest::qWaitFor([&] { return !columnMenu->isVisible(); });
    };
    // A right click on a title must leave both the sort column and the row order as they were.
    const int sortColumn = window->model().SortColumn;
    const QStringList before = shownBezug(*window);
    ASSERT_TRUE(rightClickTitle(DeclarationModel::ColKunde));
    EXPECT_EQ(window->model().SortColumn, sortColumn); // a right click no longer sorts
    EXPECT_EQ(shownBezug(*window), before);
    // One entry per column, checked while shown, each with its own access key.
    QStringList keys;
    // Collects the character after each entry's '&', lowercased, so that "&U" and "&u" count as
    // one access key.
    int columns = 0;
    for (QAction *a : columnMenu->actions()) {
        if (a->objectName().startsWith(u"showColumn"_qs)) {
            ++columns;
            EXPECT_TRUE(a->isChecked());
        }
        const qsizetype amp = a->text().indexOf(u'&');
        if (!a->isSeparator()) {
            ASSERT_GE(amp, 0) << a->text().toStdString();
            keys << a->text().mid(amp + 1, 1).toLower();
        }
    }
    // Exactly one "showColumn" entry per model column.
    EXPECT_EQ(columns, DeclarationModel::ColumnCount);
    // The set is only as large as the list when no access key repeats.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    // showColumn6 is the entry for the customer column, so choosing it hides ColKunde.
    EXPECT_EQ(part<QAction>(*window, "showColumn6")->text(), u"K&unde / Eigenmasse"_qs);
    ASSERT_TRUE(choose("showColumn6"));
    EXPECT_TRUE(header->isSectionHidden(DeclarationModel::ColKunde));
    // The menu is opened over MRN, yet showColumn2 hides Niederlassung: an entry acts on its own
    // column, whichever title was clicked.
    ASSERT_TRUE(rightClickTitle(DeclarationModel::ColMRN));
    ASSERT_TRUE(choose("showColumn2"));
    EXPECT_TRUE(header->isSectionHidden(DeclarationModel::ColNiederlassung));

    // Remembered like the widths: a new window shows the same columns.
    window->close();
    // The same hidden columns must show in the next window, which opens the file again.
    open(fourDeclarations());
    header = tree->header();
    columnMenu = part<QMenu>(*window, "columnMenu");
    EXPECT_TRUE(header->isSectionHidden(DeclarationModel::ColKunde));
    EXPECT_TRUE(header->isSectionHidden(DeclarationModel::ColNiederlassung));
    EXPECT_FALSE(header->isSectionHidden(DeclarationModel::ColMRN));
    // Copying leaves hidden columns out.
    clickRow(0);
    // The copy must drop hidden columns, as the expected second line below shows.
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    // Compared with the full line, the date is now followed by four tabs before "0,00" rather than
    // five tabs, the customer and one more tab: Niederlassung and Kunde are gone.
    EXPECT_EQ(QApplication::clipboard()->text().section(u'\n', 1, 1),
              u"A\t13.12.2026 18:53\t\t\t\t0,00\t0,00 \t\t\t\t\t\t"_qs);

    // "Standardspalten wiederherstellen" shows every column again.
    ASSERT_TRUE(rightClickTitle(DeclarationModel::ColMRN));
    // Restores every column; the customer column must also come back with a width above zero.
    ASSERT_TRUE(choose("standardColumns"));
    for (int c = 0; c < DeclarationModel::ColumnCount; ++c)
        EXPECT_FALSE(header->isSectionHidden(c)) << c;
    EXPECT_GT(header->sectionSize(DeclarationModel::ColKunde), 0);

    // The last shown column cannot be taken away.
    for (int c = 1; c < DeclarationModel::ColumnCount; ++c)
        header->setSectionHidden(c, true);
    // With every column but the first hidden, the first column's entry is disabled so it cannot be
    // hidden too.
    ASSERT_TRUE(rightClickTitle(0));
    EXPECT_FALSE(part<QAction>(*window, "showColumn0")->isEnabled());
    QTest::keyClick(columnMenu, Qt::Key_Escape);
}

TEST_F(TableHabits, TheFocusedHeaderSortsFromTheKeyboard)
{
    std::vector<std::unique_ptr<KopfNode>> nodes;
    nodes.push_back(decl(u"x1"_qs, u"10"_qs, u"Moser"_qs));
    nodes.push_back(decl(u"x2"_qs, u"10"_qs, u"Albers"_qs));
    nodes.push_back(decl(u"x3"_qs, u"10"_qs, u"Zander"_qs));
    open(std::move(nodes));
    // The header is found by object name and cast; the assertion catches a widget of that name
    // that is not a header.
    auto *header = qobject_cast<QHeaderView *>(part<QWidget>(*window, "treeHeader"));
    ASSERT_NE(header, nullptr);
    tree->setFocus();
    // Tab goes from the rows to the column titles.
    QTest::keyClick(tree, Qt::Key_Tab);
    // The focus move may not be immediate, so the test waits for the header to take the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->hasFocus(); }));
    // Each step presses its keys on the focused header and then expects this row order. Six Right
    // presses from column 0 reach the customer column: Albers (x2), Moser (x1), Zander (x3). Home
    // followed by Space sorts the first column ascending again.
    const struct
    {
        const char *what;
        std::vector<Qt::Key> keys;
        QStringList order;
    } steps[] = {
        // The first column is the sort column from the start: Space flips it to descending.
        {"Leertaste auf Bezugsnummer", {Qt::Key_Space}, {u"x3"_qs, u"x2"_qs, u"x1"_qs}},
        {"sechs nach rechts, Eingabe: Kunde",
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
          Qt::Key_Return},
         {u"x2"_qs, u"x1"_qs, u"x3"_qs}},
        {"noch einmal: absteigend", {Qt::Key_Enter}, {u"x3"_qs, u"x1"_qs, u"x2"_qs}},
        {"Pos1, Leertaste: Bezugsnummer aufsteigend",
         {Qt::Key_Home, Qt::Key_Space},
         {u"x1"_qs, u"x2"_qs, u"x3"_qs}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        for (Qt::Key key : step.keys)
            QTest::keyClick(header, key);
        EXPECT_EQ(shownBezug(*window), step.order);
        // The header's indicator must follow the model's sort column after each step.
        EXPECT_EQ(header->sortIndicatorSection(), window->model().SortColumn);
    }
    // A hidden column is skipped; the menu key opens the column menu, whose first entry sorts.
    header->setSectionHidden(DeclarationModel::ColErstellt, true);
    // Focus is on column 0 after Home. Right skips the hidden Erstellt column and lands on
    // Niederlassung, so the menu's sort entry names that column and the S key sorts by it.
    QTest::keyClick(header, Qt::Key_Right);
    QTest::keyClick(header, Qt::Key_Menu);
    auto *columnMenu = part<QMenu>(*window, "columnMenu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return columnMenu->isVisible(); }));
    EXPECT_EQ(part<QAction>(*window, "sortByColumn")->text(),
              u"Nach „Niederlassung“ &sortieren"_qs);
    QTest::keyClick(columnMenu, Qt::Key_S);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !columnMenu->isVisible(); }));
    EXPECT_EQ(window->model().SortColumn, DeclarationModel::ColNiederlassung);
}

TEST_F(TableHabits, RecentFilesTitleMarkAndSaveConfirmation)
{
    // Nine files, opened one after the other through "Öffnen...".
    QStringList files;
    // Nine files of four declarations each, one more than the list keeps.
    for (int i = 1; i <= 9; ++i)
        files << writeFile(home, u"datei%1.vrq"_qs.arg(i), fourDeclarations());
    // A window opened without a file argument.
    TMainFrm w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *recent = part<QMenu>(w, "menuRecentFiles");
    EXPECT_EQ(recent->title(), u"&Zuletzt geöffnet"_qs);
    EXPECT_TRUE(part<QMenu>(w, "menuDatei")->actions().contains(recent->menuAction()));
    for (const QString &file : files) {
        dialogs.fileNames = {file};
        part<QAction>(w, "FileOpen1")->trigger();
        // Each open runs as a local job, which must finish before the next file is triggered.
        ASSERT_TRUE(finishLocalJob(w)); // files are read beside the window
    }
    // Only the "recentFile" actions count; any other entries in that menu are left out.
    const auto entries = [&] {
        QStringList texts;
        for (QAction *a : recent->actions())
            if (a->objectName().startsWith(u"recentFile"_qs))
                texts << a->text();
        return texts;
    };
    // Newest first, eight at most: the first file fell off.
    EXPECT_EQ(entries(), (QStringList{u"&1 datei9.vrq"_qs, u"&2 datei8.vrq"_qs, u"&3 datei7.vrq"_qs,
                                      u"&4 datei6.vrq"_qs, u"&5 datei5.vrq"_qs, u"&6 datei4.vrq"_qs,
                                      u"&7 datei3.vrq"_qs, u"&8 datei2.vrq"_qs}));
    // The title shows the period from the dates writeFile stores.
    const QString period = u"Velmaro - Angezeigter Zeitraum von: 18.10.2026 bis: 13.12.2026"_qs;
    EXPECT_EQ(w.windowHandle()->title(), u"datei9.vrq — "_qs + period + u" — Dravon Velmaro"_qs);

    // An entry chosen from the menu opens its file again and moves to the top.
    recent->popup(w.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recent->isVisible(); }));
    // Choosing recentFile5 reopens datei5.vrq, as the title check below shows, and moves it to the
    // top.
    QTest::mouseClick(recent, Qt::LeftButton, {},
                      recent->actionGeometry(part<QAction>(w, "recentFile5")).center());
    ASSERT_TRUE(finishLocalJob(w));
    EXPECT_EQ(w.windowHandle()->title(), u"datei5.vrq — "_qs + period + u" — Dravon Velmaro"_qs);
    EXPECT_EQ(entries().first(), u"&1 datei5.vrq"_qs);
    // Reopening an existing file shows no message.
    EXPECT_TRUE(dialogs.messages.empty());

    // Added to by a second file, the list is in no file: no name, a mark for the changes.
    dialogs.fileNames = {files[1]};
    // datei2's four declarations join datei5's four. Answering no keeps the declarations held
    // twice, which gives the eight counted later. The title then drops the file name and starts
    // with "* ".
    dialogs.yesNoAnswers = {false}; // keep the declarations held twice
    part<QAction>(w, "acFileAdd1")->trigger();
    ASSERT_TRUE(finishLocalJob(w));
    EXPECT_EQ(w.windowHandle()->title(), u"* "_qs + period + u" — Dravon Velmaro"_qs);

    // Saving suggests a name for the period, names the file in the title and says in the
    // status bar what went where.
    dialogs.startFolders.clear();
    // Cleared so the one folder recorded here is the save dialog's suggestion.
    const QString saved = home.path(u"gesichert.vrq"_qs);
    dialogs.fileNames = {saved};
    part<QAction>(w, "FileSaveAs1")->trigger();
    ASSERT_TRUE(finishLocalJob(w));
    ASSERT_EQ(dialogs.startFolders.size(), 1u);
    // The suggested name is built from the batch period: 18.10.2026 to 13.12.2026 becomes
    // "2026-10-18_bis_2026-12-13".
    EXPECT_EQ(QFileInfo(dialogs.startFolders[0]).fileName(),
              u"Meldungen_2026-10-18_bis_2026-12-13.vrq"_qs);
    EXPECT_EQ(w.windowHandle()->title(), u"gesichert.vrq — "_qs + period + u" — Dravon Velmaro"_qs);
    EXPECT_EQ(part<QStatusBar>(w, "stat1")->currentMessage(),
              u"8 Meldungen gespeichert in „%1“"_qs.arg(QDir::toNativeSeparators(saved)));
    EXPECT_EQ(entries().first(), u"&1 gesichert.vrq"_qs);
    // The save message in the status bar clears itself within ten seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return part<QStatusBar>(w, "stat1")->currentMessage().isEmpty(); }, 10000));

    // A file that has gone since is reported and leaves the list; what is shown stays.
    ASSERT_TRUE(QFile::remove(files[4]));
    // files[4] is datei5.vrq, whose entry is chosen below.
    recent->popup(w.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recent->isVisible(); }));
    QAction *gone = nullptr;
    // The entry is found by the end of its text, because its number changed when other files moved
    // to the top.
    for (QAction *a : recent->actions())
        if (a->text().endsWith(u"datei5.vrq"_qs))
            gone = a;
    ASSERT_NE(gone, nullptr);
    QTest::mouseClick(recent, Qt::LeftButton, {}, recent->actionGeometry(gone).center());
    // Choosing the gone file brings exactly one message, saying it is no longer there.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(u"nicht mehr vorhanden"_qs));
    EXPECT_FALSE(entries().contains(u"datei5.vrq"_qs, Qt::CaseSensitive));
    // Entries carry a "&n " prefix, so each one is checked by how it ends.
    for (const QString &e : entries())
        EXPECT_FALSE(e.endsWith(u"datei5.vrq"_qs));
    // The eight declarations shown before stay in the document.
    EXPECT_EQ(w.document().count(), 8);

    // The list lasts to the next start.
    TMainFrm next;
    // A second window must read back the same list, in the same order.
    QStringList again;
    for (QAction *a : part<QMenu>(next, "menuRecentFiles")->actions())
        if (a->objectName().startsWith(u"recentFile"_qs))
            again << a->text();
    EXPECT_EQ(again, entries());
}

TEST(SearchHighlight, MatchesAreFoundInTheShownTextAsTheSearchFoldsIt)
{
    using Ranges = QList<std::pair<qsizetype, qsizetype>>;
    // Each expected range is (start, length) in the shown text. "ß" is one shown character
    // matching two folded letters, so "strasse" covers the six characters of "Straße" and each "ß"
    // in "Gießerei Süß" is a one-character match for "ss". "Élan" matches "el" without its accent,
    // and an empty search marks nothing.
    const struct
    {
        QString text, search;
        Ranges expected;
    } cases[] = {
        {u"Müller GmbH"_qs, u"MULL"_qs, {{0, 4}}},
        {u"Straße 5"_qs, u"strasse"_qs, {{0, 6}}}, // "ß" stands for two folded letters
        {u"Gießerei Süß"_qs, u"ss"_qs, {{3, 1}, {11, 1}}},
        {u"abcABC"_qs, u"bc"_qs, {{1, 2}, {4, 2}}},
        {u"Élan"_qs, u"el"_qs, {{0, 2}}},
        {u"Kunde"_qs, u"xyz"_qs, {}},
        {u"Kunde"_qs, u""_qs, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.search.toStdString());
        // A new delegate per case, so no needle carries over; foldedMatches compares against the
        // delegate's folded needle.
        SearchHighlightDelegate delegate;
        delegate.setNeedle(c.search);
        EXPECT_EQ(foldedMatches(c.text, delegate.foldedNeedle()), c.expected);
    }
}

TEST_F(TableHabits, SearchMarksWhatItFoundAndOpensDeclarationsFoundThroughAGoodsItem)
{
    std::vector<std::unique_ptr<KopfNode>> nodes;
    // A matches through its customer, B only through its second goods item, and C not at all.
    nodes.push_back(decl(u"A"_qs, u"10"_qs, u"Kunde Schrauben"_qs, 2)); // matches by itself
    nodes.push_back(decl(u"B"_qs, u"10"_qs, u"Kunde B"_qs, 2));
    nodes.push_back(decl(u"C"_qs, u"10"_qs, u"Kunde C"_qs, 1));
    nodes[1]->children[1]->rec.Bezeichnung = u"Schrauben M8"_qs; // matches by a goods item
    open(std::move(nodes));
    auto *search = part<QLineEdit>(*window, "edSearch");
    search->setFocus();
    // Typed in capitals to show that case does not matter.
    QTest::keyClicks(search, u"SCHRAUB"_qs); // case does not matter
    // The test waits until only two rows remain before checking which ones.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownBezug(*window).size() == 2; }));
    ASSERT_EQ(shownBezug(*window), (QStringList{u"A"_qs, u"B"_qs}));
    const QAbstractItemModel *m = tree->model();
    // Only a declaration found through a goods item is opened, and A was found in its own
    // customer.
    EXPECT_FALSE(tree->isExpanded(m->index(0, 0))); // found in its own customer
    EXPECT_TRUE(tree->isExpanded(m->index(1, 0)));  // found through its second goods item

    // Grabs the viewport and counts pixels of exactly the highlight colour (255, 225, 80) inside
    // the cell's rectangle, clipped to the image.
    const auto markedPixels = [&](const QModelIndex &cell) {
        const QImage shot = tree->viewport()->grab().toImage();
        const QRect r = tree->visualRect(cell).intersected(shot.rect());
        int marked = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                marked += shot.pixelColor(x, y) == QColor(255, 225, 80) ? 1 : 0;
        return marked;
    };
    // With no selection or current row, selection colours cannot cover the match colour; the short
    // wait lets the view repaint.
    tree->clearSelection();
    tree->setCurrentIndex({});
    QTest::qWait(50);
    EXPECT_GT(markedPixels(m->index(0, DeclarationModel::ColKunde)),
              0); // a few pixels at least: fonts differ between systems
    // Under B, row 1 is its second goods item; in that row the Kommentar column holds the
    // description "Schrauben M8".
    EXPECT_GT(markedPixels(m->index(1, DeclarationModel::ColKommentar, m->index(1, 0))), 0);
    // B's customer and B's first goods item match nothing, so neither shows the colour.
    EXPECT_EQ(markedPixels(m->index(1, DeclarationModel::ColKunde)), 0);
    EXPECT_EQ(markedPixels(m->index(0, DeclarationModel::ColKommentar, m->index(1, 0))), 0);

    // Emptying the search closes what it opened and marks nothing.
    search->clear();
    // Clearing the search brings C back and closes B again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownBezug(*window).size() == 3; }));
    EXPECT_FALSE(tree->isExpanded(m->index(1, 0)));
    EXPECT_EQ(markedPixels(m->index(0, DeclarationModel::ColKunde)), 0);
}

TEST_F(TableHabits, KeyboardReachesTheCurrencyTableAndTheContextMenuHasAccessKeys)
{
    open(fourDeclarations());
    // Tab from the list reaches the price total; Enter opens the table per currency.
    QLabel *totals = statusPanel(*window, 1);
    // Tab is pressed at most 20 times, stopping once the price total has the focus, so the loop
    // ends even if the total is never reached.
    tree->setFocus();
    for (int i = 0; i < 20 && !totals->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(totals->hasFocus());
    // Return on the total opens the per-currency table, which is found by object name.
    QTest::keyClick(totals, Qt::Key_Return);
    QWidget *table = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        table = window->findChild<QWidget *>(u"dlgCurrencyTotals"_qs);
        return table && table->isVisible();
    }));
    // Escape goes to whatever widget has the focus in the table and must close it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->isVisible(); }));

    // Every entry of the context menu has an access key, none shared; a key chooses it.
    QStringList keys;
    // Separators are skipped; every other entry needs an '&', and its key is lowercased for the
    // duplicate check below.
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const qsizetype amp = a->text().indexOf(u'&');
        ASSERT_GE(amp, 0) << a->text().toStdString();
        keys << a->text().mid(amp + 1, 1).toLower();
    }
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size())
        << keys.join(u' ').toStdString();
    clickRow(1, Qt::RightButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // Row 1 is B, and A is the access key of the hide entry, so B disappears.
    QTest::keyClick(menu, Qt::Key_A); // "Meldung &ausblenden"
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    EXPECT_EQ(shownBezug(*window), (QStringList{u"A"_qs, u"C"_qs, u"D"_qs}));
}

TEST_F(TableHabits, StatisticsTabOrderFollowsTheLayoutAndEveryControlHasAName)
{
    open(fourDeclarations());
    // The statistics window is given pointers into the window's document, which outlives it:
    // `stats` is destroyed before the fixture's window.
    std::vector<TKopf *> records;
    for (const auto &node : window->document().nodes())
        records.push_back(&node->rec);
    TStatsFrm stats(window.get(), records, QDate(2026, 10, 18), QDate(2026, 12, 13));
    stats.show();
    stats.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stats));
    part<QWidget>(stats, "cbbAnzeige")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return part<QWidget>(stats, "cbbAnzeige")->hasFocus(); }));
    QStringList order{QApplication::focusWidget()->objectName()};
    // Eight Tabs from cbbAnzeige cycle back to it, so nine names are recorded.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{u"cbbAnzeige"_qs, u"ComboBox1"_qs, u"cbShowChart"_qs,
                                  u"cbPrintChart"_qs, u"btnPreview"_qs, u"btnClose"_qs,
                                  u"btnPrint"_qs, u"VirtualStringTree1"_qs,
                                  u"cbbAnzeige"_qs})); // the sums below show for other values only

    // A screen reader finds a name on every control that takes the focus, in both windows.
    for (QWidget *root : {static_cast<QWidget *>(window.get()), static_cast<QWidget *>(&stats)}) {
        // Only controls that take the focus and are visible in the window are checked; scroll
        // bars, menus and the inner editors of spin boxes are skipped.
        for (QWidget *control : root->findChildren<QWidget *>()) {
            if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(root)
                || control->inherits("QScrollBar") || control->inherits("QMenu")
                || control->parentWidget()->inherits("QAbstractSpinBox"))
                continue;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(face, nullptr);
            // On Linux a list's accessible name is its current entry; its own name is the
            // property, which the label relation also carries.
            const QString name = control->inherits("QComboBox") ? control->accessibleName()
                                                                : face->text(QAccessible::Name);
            // Combo boxes are judged by their accessibleName property, for the Linux reason given
            // above; every other control by the name its interface reports.
            EXPECT_FALSE(name.trimmed().isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
    EXPECT_EQ(part<QWidget>(stats, "ComboBox1")->accessibleName(), u"Gruppiert nach"_qs);
    EXPECT_FALSE(
        QAccessible::queryAccessibleInterface(tree)->text(QAccessible::Description).isEmpty());
}

// The small dialogs too: every field a screen reader reaches carries a name, mostly its label's.
TEST(DialogNames, EveryFieldOfTheSmallDialogsHasAnAccessibleName)
{
    // The three dialogs are built but not shown, so here only the focus policy and the skipped
    // kinds decide what is checked.
    TProxyFrm proxy;
    TfrmDateChoose period;
    TfrmMandantenAuswahl clients;
    for (QDialog *dialog : std::initializer_list<QDialog *>{&proxy, &period, &clients}) {
        for (QWidget *control : dialog->findChildren<QWidget *>()) {
            if (control->focusPolicy() == Qt::NoFocus || control->inherits("QScrollBar")
                || control->parentWidget()->inherits("QAbstractSpinBox"))
                continue;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(face, nullptr);
            EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
    // The port field's name must be exactly "Proxy-Port".
    EXPECT_EQ(QAccessible::queryAccessibleInterface(part<QWidget>(proxy, "edt_Port"))
                  ->text(QAccessible::Name),
              u"Proxy-Port"_qs);
    // The second date picker's name must be exactly "Zeitraum bis".
    EXPECT_EQ(part<QWidget>(period, "DateTimePicker2")->accessibleName(), u"Zeitraum bis"_qs);
}

} // namespace
