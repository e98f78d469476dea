// The menu "Hilfe" (handbook on F1, "Über Velmaro" with the licences) and the names shown
// beside country and transport codes, driven through the real main window.

#include "app/mainwindow.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "scripteddialogs.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>
#include <QToolTip>
#include <QTreeView>

namespace {

// Builds one declaration header from a reference, a destination country and a border mode of
// transport. The creation stamp is fixed and every other field keeps its default.
std::unique_ptr<KopfNode> decl(const QString &bezug, const QString &land, const QString &vkz)
{
    auto node = std::make_unique<KopfNode>();
    node->rec.Bezugsnr = bezug;
    node->rec.Bestimmungsland = land;
    node->rec.VerkehrszweigGrenze = vkz;
    node->rec.erstellt = u"05.03.2024 10:00"_qs;
    return node;
}

// Only a visible top-level widget counts, so a window that was closed but still exists reads as
// absent and yields nullptr.
QWidget *topLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// Adds each match as 0 or 1. The tests use it to tell one handbook window from two, and an open
// window from a closed one.
int visibleTopLevels(const char *name)
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += w->objectName() == QLatin1String(name) && w->isVisible();
    return n;
}

class HelpAndCodesTest : public ::testing::Test
{
protected:
    // Writes a two-declaration batch to a .vrq file in the isolated home and opens it through the
    // main window's file argument. The cases below expect REF-CH in row 0 and REF-XK in row 1.
    void SetUp() override
    {
        ASSERT_TRUE(initOptionsFile());
        DeclarationBatch batch;
        batch.fromDate = QDate(2024, 3, 1);
        batch.toDate = QDate(2024, 3, 31);
        batch.declarations.push_back(decl(u"REF-CH"_qs, u"CH"_qs, u"3"_qs));
        // Codes without a name: Kosovo is used in customs but not in ISO 3166-1, 6 is no mode.
        batch.declarations.push_back(decl(u"REF-XK"_qs, u"XK"_qs, u"6"_qs));
        DeclarationDocument doc;
        doc.replaceWith(std::move(batch));
        const QString vrq = home.path(u"codes.vrq"_qs);
        saveDeclarationFile(doc, vrq);
        window = std::make_unique<TMainFrm>(QStringList{vrq});
        window->resize(1100, 700);
        window->show();
        // Every step after this needs a shown, exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Shortcuts and menu keys reach the active window only.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A fatal failure here keeps the test body from running, so the tests can use tree without
        // checking it again.
        tree = part<QTreeView>(*window, "vst_Daten");
        ASSERT_NE(tree, nullptr);
    }

    // Closes any handbook or about window a test left behind and hides a lingering tip, so the
    // next test starts with no stray top-level windows or tool tips.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"handbookWindow"_qs || w->objectName() == u"aboutDialog"_qs)
                w->close();
        QToolTip::hideText();
    }

    // The tool tip the tree shows with the pointer resting on a cell.
    QString toolTipAt(int row, int column)
    {
        const QModelIndex index = tree->model()->index(row, column);
        // Scrolling first makes sure the cell has an on-screen rectangle whose centre can be hit.
        tree->scrollTo(index);
        const QPoint pos = tree->visualRect(index).center();
        // The event carries the point both in viewport coordinates and in global coordinates, the
        // pair a view needs to pick the cell and place the tip.
        QHelpEvent help(QEvent::ToolTip, pos, tree->viewport()->mapToGlobal(pos));
        // A tip fades out: wait until the last one is gone.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
        // sendEvent is delivered at once, so the tip is either showing right after it or not at
        // all; an empty string means no tip.
        QApplication::sendEvent(tree->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
    std::unique_ptr<TMainFrm> window;
    QTreeView *tree = nullptr;
};

TEST_F(HelpAndCodesTest, TreeToolTipsNameCountryAndModeOfTransportBesideTheCode)
{
    // Row 1 holds the two codes without a name, and its tips show the bare code.
    const struct
    {
        int row, column;
        const char16_t *tip;
    } cases[] = {
        {0, DeclarationModel::ColBestimmungsland, u"CH – Schweiz"},
        {0, DeclarationModel::ColVerkehrszweigGrenze, u"3 – Straßenverkehr"},
        {1, DeclarationModel::ColBestimmungsland, u"XK"},
        {1, DeclarationModel::ColVerkehrszweigGrenze, u"6"},
        {0, DeclarationModel::ColBezugsnr, u""}, // other cells have no tool tip
    };
    for (const auto &c : cases) {
        // Traces the column, so a failing case can be told apart from its neighbours.
        SCOPED_TRACE(c.column);
        EXPECT_EQ(toolTipAt(c.row, c.column), QString::fromUtf16(c.tip));
    }
    // The cells themselves keep the codes.
    EXPECT_EQ(tree->model()->index(0, DeclarationModel::ColBestimmungsland).data().toString(),
              u"CH"_qs);
}

TEST_F(HelpAndCodesTest, FindBarCountryListNamesTheCountriesAndFiltersByCode)
{
    auto *country = part<QComboBox>(*window, "cbCountryFilter");
    ASSERT_NE(country, nullptr);
    QStringList entries;
    for (int i = 0; i < country->count(); ++i)
        entries << country->itemText(i);
    // "Alle" comes first, then one entry per country found in the loaded declarations, with the
    // name added only where one is known.
    EXPECT_EQ(entries, (QStringList{u"Alle"_qs, u"CH – Schweiz"_qs, u"XK"_qs}));

    country->setFocus();
    // From "Alle", one step down selects the Swiss entry, which filters the tree by the code CH.
    QTest::keyClick(country, Qt::Key_Down);
    ASSERT_EQ(country->currentText(), u"CH – Schweiz"_qs);
    // Only REF-CH is left, which shows the filter matched the code and not the displayed name.
    ASSERT_EQ(tree->model()->rowCount(), 1);
    EXPECT_EQ(tree->model()->index(0, 0).data().toString(), u"REF-CH"_qs);
}

TEST_F(HelpAndCodesTest, HelpMenuHasHandbookOnF1AndAbout)
{
    QMenu *help = part<QMenu>(*window, "menuHilfe");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), u"&Hilfe"_qs);
    EXPECT_TRUE(window->menuBar()->actions().contains(help->menuAction()));
    QStringList captions;
    for (QAction *a : help->actions())
        if (!a->isSeparator())
            captions << a->text();
    // The ampersands pick the mnemonic letters H and B, which the keyboard test on the about
    // dialog relies on.
    EXPECT_EQ(captions, (QStringList{u"&Handbuch"_qs, u"Ü&ber Velmaro"_qs}));
    EXPECT_EQ(part<QAction>(*window, "acHandbuch")->shortcut(), QKeySequence(Qt::Key_F1));
    // Alt+H opens no other top-level menu.
    for (QAction *a : window->menuBar()->actions()) {
        if (a != help->menuAction()) {
            // Any other menu title with "&H" would compete with "&Hilfe" for Alt+H.
            EXPECT_FALSE(a->text().contains(u"&H"_qs)) << a->text().toStdString();
        }
    }
}

TEST_F(HelpAndCodesTest, F1OpensTheHandbookOnceAndEscClosesIt)
{
    tree->setFocus();
    // F1 reaches the handbook action's shortcut because the main window was made active in SetUp.
    QTest::keyClick(tree, Qt::Key_F1);
    QWidget *handbook = topLevel("handbookWindow");
    ASSERT_NE(handbook, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(handbook));
    EXPECT_EQ(handbook->windowTitle(), u"Velmaro – Handbuch"_qs);
    auto *browser = part<QTextBrowser>(*handbook, "handbookBrowser");
    ASSERT_NE(browser, nullptr);
    const QString text = browser->toPlainText();
    // The README's user sections, the chapter on this very menu among them.
    for (const char16_t *expected :
         {u"Velmaro – Handbuch", u"Das Programm velmaro", u"Meldungen nach Zeitraum",
          u"Hilfe und Lizenzen", u"Kommandozeilenprogramm velmaro-cli",
          u"Installation unter Windows"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(expected)))
            << QString::fromUtf16(expected).toStdString();
    // Sections for developers stay out.
    EXPECT_FALSE(text.contains(u"Fuzzing und Sanitizer"_qs));
    EXPECT_FALSE(text.contains(u"Schnellstart auf einem frischen Debian-Rechner"_qs));
    // Tables come through as tables.
    EXPECT_GE(browser->document()->toHtml().count(u"<table"_qs), 3);

    // Back in the main window, a second F1 brings the same window forward, not another one.
    window->activateWindow();
    // The handbook took activation when it opened, so the main window must be active again before
    // the second F1 can reach its shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(tree, Qt::Key_F1);
    // Exactly one visible handbook shows that the existing window was brought forward and no
    // second one was created.
    EXPECT_EQ(visibleTopLevels("handbookWindow"), 1);
    EXPECT_TRUE(QTest::qWaitForWindowActive(handbook));

    // Esc goes to the browser inside the handbook and closes the whole window.
    QTest::keyClick(browser, Qt::Key_Escape);
    EXPECT_EQ(visibleTopLevels("handbookWindow"), 0);
}

TEST_F(HelpAndCodesTest, AboutShowsVersionBuildAndEveryLicenceText)
{
    // Alt+H opens "Hilfe", B chooses "Über Velmaro".
    QMenu *help = part<QMenu>(*window, "menuHilfe");
    ASSERT_NE(help, nullptr);
    // The menu pops up through the event loop, so its visibility is polled for up to two seconds.
    QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->isVisible(); }, 2000));
    // B is typed into the open menu and triggers the entry whose mnemonic is B.
    QTest::keyClick(help, Qt::Key_B);
    ASSERT_TRUE(QTest::qWaitFor([&] { return topLevel("aboutDialog") != nullptr; }, 2000));
    QWidget *about = topLevel("aboutDialog");
    EXPECT_EQ(about->windowTitle(), u"Über Velmaro"_qs);
    // The expected text is built from the same build macro, so the check holds for any version.
    EXPECT_EQ(part<QLabel>(*about, "lblAboutVersion")->text(),
              u"Version "_qs + QString::fromLatin1(VELMARO_VERSION));
    EXPECT_TRUE(part<QLabel>(*about, "lblAboutBuild")->text().startsWith(u"Build "_qs));

    auto *list = part<QListWidget>(*about, "licenceList");
    auto *text = part<QPlainTextEdit>(*about, "licenceText");
    // Both parts are needed for every step below, so a missing one stops the test.
    ASSERT_TRUE(list && text);
    const struct
    {
        const char16_t *entry;
        const char16_t *phrase; // from the licence text itself
    } libraries[] = {
        {u"Qt (LGPL-3.0)", u"GNU LESSER GENERAL PUBLIC LICENSE"},
        {u"pugixml (MIT)", u"Permission is hereby granted"},
        {u"libxlsxwriter (BSD-2-Clause)", u"Redistribution and use in source and binary forms"},
        {u"libsodium (ISC)", u"Permission to use, copy, modify"},
        {u"zlib (Zlib)", u"Jean-loup Gailly and Mark Adler"},
    };
    // The list must have exactly as many entries as the table, so that row i can be checked
    // against libraries[i].
    ASSERT_EQ(list->count(), int(std::size(libraries)));
    list->setFocus();
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(i);
        // Row 0 is already current. Each Down key moves one row further, and the text view is
        // expected to follow the current entry.
        if (i > 0)
            QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentItem()->text(), QString::fromUtf16(libraries[i].entry));
        EXPECT_TRUE(text->toPlainText().contains(QString::fromUtf16(libraries[i].phrase)));
    }
    // The Qt text carries the full LGPL and the GPL it builds on.
    list->setCurrentRow(0);
    // Having returned to the Qt entry, the text shown must also contain the GPL, not only the
    // LGPL.
    EXPECT_TRUE(text->toPlainText().contains(u"GNU GENERAL PUBLIC LICENSE"_qs));

    QTest::keyClick(about, Qt::Key_Escape);
    // Esc closes the dialog, leaving no visible about window.
    EXPECT_EQ(visibleTopLevels("aboutDialog"), 0);
}

} // namespace
