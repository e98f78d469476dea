/*
 * Drives the main window through its named child widgets, its public slots and real key, mouse and
 * drop events, and checks what it shows: menus, tree rows, status panels, titles and messages.
 * Each fixture test gets an IsolatedHome for its files and a ScriptedDialogs whose queues (file
 * names, yes/no answers, print answers, dialog scripts) are filled before an action fires; the
 * messages and questions it records are read afterwards. Declaration files are built with decl,
 * writeFile and writeSample and handed to the window's constructor or chosen through the file
 * actions. File, print and export actions run as a local job, so each test calls finishLocalJob
 * before checking results. A few tests run outside the fixture, building their own home and
 * dialogs or checking the static geometry helper alone.
 */
#include "app/hostdialog.h"
#include "app/mainwindow.h"
#include "app/optionsdialog.h"
#include "app/proxydialog.h"
#include "app/statswindow.h"
#include "app/userdialogs.h"
#include "config/options.h"
#include "dialogtestutil.h"
#include "files/csvexport.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "samplegen/sampledata.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "support/filebytes.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QAbstractItemView>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <cstring>
#include <functional>

#include <functional>

namespace {

// A declaration with just the fields a test looks at.
std::unique_ptr<KopfNode> decl(const QString &bezug, const QString &status, double masse = 0,
                               double preis = 0, int waren = 0)
{
    // Builds one top-level node with only reference, status, gross mass and invoice price set; the
    // other record fields keep their defaults.
    auto node = std::make_unique<KopfNode>();
    node->rec.Bezugsnr = bezug;
    node->rec.ZollStatus = status;
    node->rec.Rohmasse = masse;
    node->rec.Rechnungspreis = preis;
    // Each goods item gets a 1-based WareIndex and exactly one package with Anzahl 3, so waren = 2
    // yields two children, each with one grandchild.
    for (int i = 0; i < waren; ++i) {
        TWare w;
        w.WareIndex = i + 1;
        WareNode *wn = node->appendWare(w);
        TPackSt p;
        p.Anzahl = 3;
        wn->appendPack(p);
    }
    return node;
}

// Writes the batch through a DeclarationDocument and saveDeclarationFile, the same path the
// application saves with. The file therefore goes through the real loader when the window opens
// it.
QString writeFile(const IsolatedHome &home, const QString &name, DeclarationBatch batch)
{
    DeclarationDocument doc;
    doc.replaceWith(std::move(batch));
    const QString path = home.path(name);
    saveDeclarationFile(doc, path);
    return path;
}

// Generates count declarations from a seeded sample generator between from and to. The same seed
// gives the same file, so row counts the tests expect stay fixed.
QString writeSample(const IsolatedHome &home, const QString &name, int count, uint64_t seed,
                    QDate from = QDate(2024, 3, 1), QDate to = QDate(2024, 3, 31))
{
    SampleOptions o;
    o.declarations = count;
    o.seed = seed;
    o.from = from;
    o.to = to;
    return writeFile(home, name, makeSampleBatch(o));
}

// Reads column 0 of each top-level row of the tree's model, in display order. This is the
// reference number of each declaration as currently filtered and sorted.
QStringList topLevelBezug(TMainFrm &w)
{
    QStringList out;
    const QAbstractItemModel *m = part<QTreeView>(w, "vst_Daten")->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

// Each test gets a fresh home folder and a fresh set of scripted dialogs; both live until the test
// ends and the window is destroyed.
class MainWindowTest : public ::testing::Test
{
protected:
    IsolatedHome home;
    ScriptedDialogs dialogs;
};

TEST_F(MainWindowTest, MenusActionsAndComponents)
{
    TMainFrm w;
    EXPECT_EQ(w.windowTitle(), u"Velmaro"_qs);
    for (const char *name :
         {"vst_Daten", "cbb1", "txt1", "stat1", "pb1", "PopupActionBar1", "ActionMainMenuBar1"})
        EXPECT_NE(w.findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(part<QProgressBar>(w, "pb1")->isVisible());
    // 37 entries are expected in the status filter combo, and none is chosen in a window opened
    // without a file.
    EXPECT_EQ(part<QComboBox>(w, "cbb1")->count(), 37);
    EXPECT_EQ(part<QComboBox>(w, "cbb1")->currentIndex(), -1);
    EXPECT_EQ(part<QLabel>(w, "txt1")->text(), u"Zeige nur Meldungen mit Status:"_qs);

    struct Case
    {
        const char *name;
        QString text;
        QKeySequence shortcut;
        QString category;
        bool enabled;
    } cases[] = {
        {"FileOpen1", u"Ö&ffnen..."_qs, QKeySequence(u"Ctrl+O"_qs), u"Datei"_qs, true},
        {"FileSaveAs1", u"&Speichern..."_qs, QKeySequence(u"Ctrl+S"_qs), u"Datei"_qs, true},
        {"ac_ProxySettings", u"&Proxy-Einstellungen"_qs, {}, u"Datei"_qs, true},
        {"ac_Options", u"P&rogramm-Einstellungen"_qs, {}, u"Datei"_qs, true},
        {"acPrint", u"&Drucken"_qs, QKeySequence(u"Ctrl+P"_qs), u"Datei"_qs, true},
        {"acCLose", u"&Beenden"_qs, QKeySequence(u"Alt+F4"_qs), u"Datei"_qs, true},
        {"acGetDaten", u"&Meldungen nach Zeitraum"_qs, {}, u"Daten Empfangen"_qs, true},
        {"acGetDocuments", u"&Dokumente nach Zeitraum"_qs, {}, u"Daten Empfangen"_qs, true},
        {"acFileExport", u"Da&ten Exportieren"_qs, {}, u"Bearbeiten"_qs, true},
        {"acAuswertung", u"A&uswertungen"_qs, {}, u"Auswertungen"_qs, true},
    };
    // SCOPED_TRACE tags every failure in the loop with the action's object name, so a wrong
    // caption points to its action.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *a = w.findChild<QAction *>(QString::fromLatin1(c.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), c.text);
        EXPECT_EQ(a->shortcut(), c.shortcut);
        EXPECT_EQ(a->property("category").toString(), c.category);
        EXPECT_EQ(a->isEnabled(), c.enabled);
    }
    // Ctrl+O is owned by "Öffnen"; "Datei hinzufügen" neither has nor shows a key of its own.
    EXPECT_TRUE(part<QAction>(w, "acFileAdd1")->shortcut().isEmpty());
    EXPECT_EQ(part<QAction>(w, "acFileAdd1")->text(), u"D&atei hinzufügen..."_qs);
    EXPECT_EQ(part<QAction>(w, "acFileAdd1")->statusTip(),
              u"Vorhandene Datei öffnen und zu diesen Daten hinzufügen."_qs);
    EXPECT_EQ(part<QAction>(w, "acFileExport")->statusTip(),
              u"Aktive Datei im CSV-Format speichern."_qs);

    // Separators are left out of the menu bar list, while the popup list below keeps them as "-"
    // so their positions are checked too.
    QStringList bar;
    for (QAction *a : w.menuBar()->actions())
        if (!a->isSeparator())
            bar << a->text();
    EXPECT_EQ(bar, (QStringList{u"&Datei"_qs, u"D&aten abrufen"_qs, u"Da&ten Exportieren"_qs,
                                u"A&uswertungen"_qs, u"&Hilfe"_qs}));
    QStringList popup;
    for (QAction *a : part<QMenu>(w, "PopupActionBar1")->actions())
        popup << (a->isSeparator() ? u"-"_qs : a->text());
    EXPECT_EQ(popup,
              (QStringList{u"&Kopieren"_qs, u"-"_qs, u"Meldung &ausblenden"_qs,
                           u"Ausgeblendete &wieder einblenden"_qs, u"-"_qs, u"&Logbuch anzeigen"_qs,
                           u"A&BD anzeigen"_qs, u"Ausfuhr&nachweis anzeigen"_qs, u"-"_qs,
                           u"Alles a&ufklappen"_qs, u"Alles &Einklappen"_qs}));
    // The tree's columns and captions.
    const QAbstractItemModel *m = part<QTreeView>(w, "vst_Daten")->model();
    // Only column count, the first caption, one section width and one alignment are pinned; the
    // other columns' captions are not checked here.
    ASSERT_EQ(m->columnCount(), 15);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(),
              u"Bezugsnummer\nWarenPos.\nPackstückPos."_qs);
    EXPECT_EQ(part<QTreeView>(w, "vst_Daten")->header()->sectionSize(4), 200);
    // Masking with AlignHorizontal_Mask drops any vertical alignment flags, so only the right
    // alignment of column 7 is compared.
    EXPECT_EQ(m->headerData(7, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>()
                  & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
}

TEST_F(MainWindowTest, ItemModelContract)
{
    // 40 declarations from seed 5; the tester below runs with Fatal reporting, so any breach of
    // the item model rules aborts the test at once.
    const QString file = writeSample(home, u"a.vrq"_qs, 40, 5);
    TMainFrm w({file});
    QAbstractItemModelTester tester(part<QTreeView>(w, "vst_Daten")->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Filter change, full expansion, sorting and filter reset each reshape the model while the
    // tester watches its signals.
    part<QComboBox>(w, "cbb1")->setCurrentIndex(4);
    w.cbb1Change();
    part<QTreeView>(w, "vst_Daten")->expandAll();
    // Column 6 is sorted through the model's header-click handler, without a mouse event.
    w.model().vst_DatenHeaderClick(6);
    part<QComboBox>(w, "cbb1")->setCurrentIndex(0);
    w.cbb1Change();
    part<QTreeView>(w, "vst_Daten")
        ->setCurrentIndex(part<QTreeView>(w, "vst_Daten")->model()->index(3, 0));
    // Index 0 is the "Alle" filter, so all 40 rows are shown before the fourth one is hidden,
    // leaving 39.
    w.acHideNodeExecute();
    EXPECT_EQ(part<QTreeView>(w, "vst_Daten")->model()->rowCount(), 39);
}

TEST_F(MainWindowTest, EveryFilterRule)
{
    DeclarationBatch batch;
    batch.fromDate = QDate(2024, 1, 1);
    batch.toDate = QDate(2024, 1, 31);
    // Statuses near each other (35 and 350, 14a and 14A, 14 and 1) check that each filter entry
    // matches by its own rule rather than by loose prefix; the empty status is shown as "leer".
    const QStringList statuses = {u"35"_qs,  u"350"_qs, u""_qs,    u"14a"_qs, u"14A"_qs,
                                  u"14b"_qs, u"14"_qs,  u"19i"_qs, u"1"_qs,   u"40i"_qs};
    for (const QString &s : statuses)
        batch.declarations.push_back(decl(s.isEmpty() ? u"leer"_qs : s, s));
    const QString file = writeFile(home, u"f.vrq"_qs, std::move(batch));
    TMainFrm w({file});

    struct Case
    {
        int entry;
        QStringList shown;
    } cases[] = {
        {0,
         {u"35"_qs, u"350"_qs, u"leer"_qs, u"14a"_qs, u"14A"_qs, u"14b"_qs, u"14"_qs, u"19i"_qs,
          u"1"_qs, u"40i"_qs}},
        {1,
         {u"350"_qs, u"leer"_qs, u"14a"_qs, u"14A"_qs, u"14b"_qs, u"14"_qs, u"19i"_qs, u"1"_qs,
          u"40i"_qs}},
        {28, {u"35"_qs, u"350"_qs}}, // "35   Erledigt"
        {7, {u"14a"_qs, u"14A"_qs}}, // "14a Angenommen": three characters, any case
        {8, {u"14b"_qs}},
        {15, {u"19i"_qs}},
        {33, {u"40i"_qs}},
        {2, {}}, // "00": nothing matches
    };
    // Each case picks a filter entry by index and emits activated, as a user choice would, then
    // compares the visible reference numbers with the expected list.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        part<QComboBox>(w, "cbb1")->setCurrentIndex(c.entry);
        // Setting the index alone is a programmatic change; emitting activated raises the
        // user-choice signal too.
        emit part<QComboBox>(w, "cbb1")->activated(c.entry);
        EXPECT_EQ(topLevelBezug(w), c.shown);
        // What the status filter hides is counted too, so a shorter list never looks whole.
        QString counts = u"Anzahl Meldungen: %1     Anzahl Positionen: 0"_qs.arg(c.shown.size());
        // For entry 28 two rows are shown, so the expected panel reads "Anzahl Meldungen: 2
        // Anzahl Positionen: 0     Ausgeblendet: 8 von 10"; for entry 0 nothing is hidden and the
        // suffix is dropped.
        if (c.shown.size() < statuses.size())
            counts += u"     Ausgeblendet: %1 von 10"_qs.arg(statuses.size() - c.shown.size());
        EXPECT_EQ(statusPanel(w, 0)->text(), counts);
    }
    // "Individuell" keeps what is shown.
    part<QComboBox>(w, "cbb1")->setCurrentIndex(kFilterIndividuell);
    emit part<QComboBox>(w, "cbb1")->activated(kFilterIndividuell);
    // No declaration was hidden by hand here, and the list after the last case (entry 2) was
    // empty, so choosing "Individuell" leaves it empty.
    EXPECT_EQ(topLevelBezug(w), QStringList());
}

TEST_F(MainWindowTest, HidingAndTotals)
{
    DeclarationBatch batch;
    batch.fromDate = batch.toDate = QDate(2024, 1, 1);
    // A has 2 goods items, B 1 and C none, giving 3 positions. Masses 1000.5 + 0.25 + 1 = 1001.75
    // and prices 2000 + 1234567.891 + 1 = 1236568.891 appear with German separators rounded to two
    // places.
    batch.declarations.push_back(decl(u"A"_qs, u"35"_qs, 1000.5, 2000, 2));
    batch.declarations.push_back(decl(u"B"_qs, u"10"_qs, 0.25, 1234567.891, 1));
    batch.declarations.push_back(decl(u"C"_qs, u"35"_qs, 1, 1, 0));
    TMainFrm w({writeFile(home, u"h.vrq"_qs, std::move(batch))});
    EXPECT_EQ(statusPanel(w, 0)->text(), u"Anzahl Meldungen: 3     Anzahl Positionen: 3"_qs);
    EXPECT_EQ(statusPanel(w, 1)->text(),
              u"Gesamtgewicht: 1.001,75     Gesamter Rechnungspreis: 1.236.568,89"_qs);

    // Hide "B" by hand: the list switches to "Individuell", the totals follow, and "C" moves up
    // into the second stripe.
    const QAbstractItemModel *m = part<QTreeView>(w, "vst_Daten")->model();
    // The two top rows differ in background role; after hiding B, row 1 must still show the second
    // stripe, so stripes follow visible position, not the record.
    const QVariant firstStripe = m->index(0, 0).data(Qt::BackgroundRole);
    const QVariant secondStripe = m->index(1, 0).data(Qt::BackgroundRole);
    ASSERT_NE(firstStripe, secondStripe);
    part<QTreeView>(w, "vst_Daten")->setCurrentIndex(m->index(1, 0));
    // The popup handler is called directly so the enabled state of its actions is worked out
    // without showing the menu.
    w.PopupActionBar1Popup();
    EXPECT_TRUE(part<QAction>(w, "acHideNode")->isEnabled());
    part<QAction>(w, "acHideNode")->trigger();
    EXPECT_EQ(topLevelBezug(w), (QStringList{u"A"_qs, u"C"_qs}));
    EXPECT_EQ(part<QComboBox>(w, "cbb1")->currentIndex(), kFilterIndividuell);
    EXPECT_EQ(statusPanel(w, 0)->text(),
              u"Anzahl Meldungen: 2     Anzahl Positionen: 2     Ausgeblendet: 1 von 3"_qs);
    // Without B: 1000.5 + 1 = 1001.50 and 2000 + 1 = 2001.00, with one position left from A's two
    // minus B's one... A's two items count as 2 positions.
    EXPECT_EQ(statusPanel(w, 1)->text(),
              u"Gesamtgewicht: 1.001,50     Gesamter Rechnungspreis: 2.001,00"_qs);
    EXPECT_EQ(m->index(0, 0).data(Qt::BackgroundRole), firstStripe);
    EXPECT_EQ(m->index(1, 0).data(Qt::BackgroundRole), secondStripe);

    // A goods item selected: hiding is not offered.
    part<QTreeView>(w, "vst_Daten")->setCurrentIndex(m->index(0, 0, m->index(0, 0)));
    w.PopupActionBar1Popup();
    EXPECT_FALSE(part<QAction>(w, "acHideNode")->isEnabled());
    EXPECT_FALSE(part<QAction>(w, "acShowLogFile")->isEnabled());

    // Nothing visible: zeros in German form.
    part<QComboBox>(w, "cbb1")->setCurrentIndex(2);
    // Entry 2 matches no status in this batch, so both totals fall to zero.
    emit part<QComboBox>(w, "cbb1")->activated(2);
    EXPECT_EQ(statusPanel(w, 1)->text(),
              u"Gesamtgewicht: 0,00     Gesamter Rechnungspreis: 0,00"_qs);
    // "Alle" brings back the hidden declaration at its place.
    part<QComboBox>(w, "cbb1")->setCurrentIndex(0);
    emit part<QComboBox>(w, "cbb1")->activated(0);
    EXPECT_EQ(topLevelBezug(w), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));
}

// A key shown in a menu does what its entry says: each entry's access key is its own within
// its menu, and a shortcut shown beside an entry is that entry's own.
TEST_F(MainWindowTest, MenuKeysLeadToTheEntryTheyBelongTo)
{
    TMainFrm w;
    // Returns the lower-cased letter after the first single "&"; a doubled "&&" is a literal
    // ampersand and is skipped. For example "Da&ten Exportieren" gives 't', and a text with no
    // marker gives a null QChar, which is ignored.
    const auto accessKey = [](const QString &text) {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == u'&' && text[i + 1] != u'&')
                return text[i + 1].toLower();
            if (text[i] == u'&')
                ++i;
        }
        return QChar();
    };
    // The popup menu is checked alongside every drop-down of the menu bar.
    std::vector<QMenu *> menus{part<QMenu>(w, "PopupActionBar1")};
    QStringList topLevel;
    for (QAction *a : w.menuBar()->actions()) {
        if (a->menu())
            menus.push_back(a->menu());
        if (!a->isSeparator())
            topLevel << a->text();
    }
    // Records which text has claimed each access key in one menu and fails when a second text
    // claims the same letter, naming both.
    const auto expectOwnKeys = [&](const QString &where, const QStringList &texts) {
        QHash<QChar, QString> taken;
        for (const QString &text : texts) {
            const QChar key = accessKey(text);
            if (key.isNull())
                continue;
            EXPECT_FALSE(taken.contains(key))
                << where.toStdString() << ": \"" << text.toStdString() << "\" and \""
                << taken.value(key).toStdString() << "\" share the access key "
                << QString(key).toStdString();
            taken.insert(key, text);
        }
    };
    expectOwnKeys(u"Menüleiste"_qs, topLevel);
    QHash<QString, QString> shortcutOwners;
    for (QMenu *menu : menus) {
        QStringList texts;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            texts << a->text();
            // The part after a tab is a shortcut written into the caption; it must equal the
            // action's real shortcut, so what is shown and what works cannot drift apart.
            const QString shown = a->text().section(u'\t', 1);
            SCOPED_TRACE(a->text().toStdString());
            // A key written into the caption is a promise only the entry's own shortcut keeps.
            EXPECT_TRUE(shown.isEmpty()
                        || QKeySequence(shown, QKeySequence::NativeText) == a->shortcut());
            // Shortcuts are collected across all menus, so the same key sequence may belong to
            // only one action in the whole window.
            const QString own = a->shortcut().toString();
            if (!own.isEmpty()) {
                EXPECT_FALSE(shortcutOwners.contains(own))
                    << own.toStdString() << " also on " << shortcutOwners.value(own).toStdString();
                shortcutOwners.insert(own, a->text());
            }
        }
        expectOwnKeys(menu->title().isEmpty() ? menu->objectName() : menu->title(), texts);
    }

    // As typed: Alt+D opens "Datei"; there one letter is one entry.
    w.show();
    // Key presses only reach the menu bar once the window is active, so the test waits for
    // activation, not just exposure.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QMenu *datei = part<QMenu>(w, "menuDatei");
    const struct
    {
        Qt::Key letter;
        const char *entry;
    } keys[] = {{Qt::Key_H, "acPrintPreview"}, {Qt::Key_S, "FileSaveAs1"}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.entry);
        // Fresh spies each round: exactly the entry named in the case may fire, once, and the
        // other must stay silent.
        QSignalSpy preview(part<QAction>(w, "acPrintPreview"), &QAction::triggered);
        QSignalSpy save(part<QAction>(w, "FileSaveAs1"), &QAction::triggered);
        QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return datei->isVisible(); }));
        QTest::keyClick(datei, k.letter);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !datei->isVisible(); }));
        EXPECT_EQ(preview.size(), std::strcmp(k.entry, "acPrintPreview") == 0 ? 1 : 0);
        EXPECT_EQ(save.size(), std::strcmp(k.entry, "FileSaveAs1") == 0 ? 1 : 0);
        // Should a letter not close the menu, Escape closes it so the next round starts from a
        // closed menu.
        if (datei->isVisible())
            QTest::keyClick(datei, Qt::Key_Escape);
    }
}

TEST_F(MainWindowTest, HeaderClickSortsStablyAndFlips)
{
    DeclarationBatch batch;
    batch.fromDate = batch.toDate = QDate(2024, 1, 1);
    // Customer names differ only in case or umlaut to test case-insensitive ties; "0" and "kaputt"
    // are creation texts that cannot be read as dates.
    struct Row
    {
        const char16_t *bezug;
        const char16_t *kunde;
        const char16_t *erstellt;
        double preis;
        const char16_t *waehrung;
    } rows[] = {
        {u"x1", u"müller", u"02.01.2024 10:00", 200, u"EUR"},
        {u"x2", u"Abel", u"0", 100, u"USD"},
        {u"x3", u"Müller", u"01.01.2024 23:59", 100, u"EUR"},
        {u"x4", u"Zander", u"02.01.2024 09:00", 50, u"CHF"},
        {u"x5", u"abel", u"kaputt", 300, u"EUR"},
    };
    for (const auto &r : rows) {
        auto node = decl(QString::fromUtf16(r.bezug), u"10"_qs, 0, r.preis, 1);
        node->rec.Kunde = QString::fromUtf16(r.kunde);
        node->rec.erstellt = QString::fromUtf16(r.erstellt);
        node->rec.Waehrung = QString::fromUtf16(r.waehrung);
        batch.declarations.push_back(std::move(node));
    }
    TMainFrm w({writeFile(home, u"s.vrq"_qs, std::move(batch))});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QHeaderView *header = part<QTreeView>(w, "vst_Daten")->header();
    // Clicks 5 pixels into the section of the given column, in the header viewport's coordinates,
    // with the chosen button and modifiers.
    const auto click = [&](int column, Qt::MouseButton button = Qt::LeftButton,
                           Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(header->viewport(), button, modifiers,
                          QPoint(header->sectionViewportPosition(column) + 5, 10));
    };
    // The left and the middle button, with any modifier keys, sort alike (the right one opens
    // the column menu).
    struct Step
    {
        int column;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QStringList order;
    } steps[] = {
        // Kunde ascending, ties stable
        {6, Qt::LeftButton, {}, {u"x2"_qs, u"x5"_qs, u"x1"_qs, u"x3"_qs, u"x4"_qs}},
        // descending, ties stable
        {6, Qt::MiddleButton, {}, {u"x4"_qs, u"x1"_qs, u"x3"_qs, u"x2"_qs, u"x5"_qs}},
        // amount only, currency ignored
        {8,
         Qt::MiddleButton,
         Qt::ShiftModifier,
         {u"x4"_qs, u"x3"_qs, u"x2"_qs, u"x1"_qs, u"x5"_qs}},
    };
    // Each step sorts the result of the one before, so ties keep the earlier order. Column 8
    // ascending gives x4 (50) then x3 before x2 (both 100) because the Kunde-descending step had
    // put x3 first.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        click(steps[i].column, steps[i].button, steps[i].modifiers);
        EXPECT_EQ(topLevelBezug(w), steps[i].order);
    }
    // Current order x4, x3, x2, x1, x5 puts x2 ahead of x5 among the unreadable dates; then 01.01
    // 23:59 (x3), 02.01 09:00 (x4), 02.01 10:00 (x1).
    click(1); // creation date ascending: unreadable texts first, in their current order
    EXPECT_EQ(topLevelBezug(w), (QStringList{u"x2"_qs, u"x5"_qs, u"x3"_qs, u"x4"_qs, u"x1"_qs}));
    EXPECT_EQ(w.model().SortColumn, 1);
    EXPECT_EQ(w.model().Sortierung, 0);
    // The goods items stay below their declaration.
    const QAbstractItemModel *m = part<QTreeView>(w, "vst_Daten")->model();
    // The first row after sorting is x2, which was built with one goods item, so one child row
    // still hangs under it.
    EXPECT_EQ(m->rowCount(m->index(0, 0)), 1);
    // Column 0 first click sorts descending when it is already the sort column.
    TMainFrm fresh({writeFile(home, u"s2.vrq"_qs, [] {
        DeclarationBatch b;
        b.fromDate = b.toDate = QDate(2024, 1, 1);
        b.declarations.push_back(decl(u"a"_qs, u""_qs));
        b.declarations.push_back(decl(u"b"_qs, u""_qs));
        return b;
    }())});
    // In a freshly opened window column 0 already counts as the sort column, so one click gives
    // the descending order b, a.
    fresh.model().vst_DatenHeaderClick(0);
    EXPECT_EQ(topLevelBezug(fresh), (QStringList{u"b"_qs, u"a"_qs}));
}

TEST_F(MainWindowTest, FileActionsAndTheirMessages)
{
    // File a spans 15.02.2024 to 10.03.2024 and b the default March range; the union after adding
    // b ends on 31.03.2024, which the title shows.
    const QString a = writeSample(home, u"a.vrq"_qs, 5, 1, QDate(2024, 2, 15), QDate(2024, 3, 10));
    const QString b = writeSample(home, u"b.vrq"_qs, 3, 2);
    const QString bad = home.path(u"bad.vrq"_qs);
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 35 bytes of a valid file, so the reader fails in the middle of the first record.
        f.write(fileBytes(b).left(35)); // cut right after the first record's magic
    }
    TMainFrm w;
    // Filter entry 5 is set first so the check after opening shows the filter is reset to 0.
    part<QComboBox>(w, "cbb1")->setCurrentIndex(5);

    dialogs.fileNames = {a};
    part<QAction>(w, "FileOpen1")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    EXPECT_EQ(part<QTreeView>(w, "vst_Daten")->model()->rowCount(), 5);
    EXPECT_EQ(part<QComboBox>(w, "cbb1")->currentIndex(), 0);
    EXPECT_EQ(w.windowTitle(),
              u"Velmaro - Angezeigter Zeitraum von: 15.02.2024 bis: 10.03.2024"_qs);

    dialogs.fileNames = {b};
    part<QAction>(w, "acFileAdd1")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    EXPECT_EQ(part<QTreeView>(w, "vst_Daten")->model()->rowCount(), 8);
    EXPECT_EQ(w.windowTitle(),
              u"Velmaro - Angezeigter Zeitraum von: 15.02.2024 bis: 31.03.2024"_qs);

    // A broken file and a missing one leave everything as it was.
    const QStringList before = topLevelBezug(w);
    // File names are taken one per dialog: "Öffnen" gets the broken file and "hinzufügen" the
    // missing one. Each leaves one message with its own heading.
    dialogs.fileNames = {bad, home.path(u"fehlt.vrq"_qs)};
    part<QAction>(w, "FileOpen1")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    part<QAction>(w, "acFileAdd1")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].heading, u"Fehler"_qs);
    EXPECT_EQ(dialogs.messages[0].text,
              u"Die Datei „"_qs + QDir::toNativeSeparators(bad)
                  + u"“ ist beschädigt oder unvollständig und kann nicht geöffnet werden. Die "
                    "angezeigten Daten bleiben unverändert.\n\nEinzelheiten: Stream-Lesefehler"_qs);
    EXPECT_EQ(dialogs.messages[1].heading, u"Fehler!"_qs);
    EXPECT_EQ(dialogs.messages[1].text, u"Die angegebene Datei ist nicht vorhanden!"_qs);
    EXPECT_EQ(topLevelBezug(w), before);
    EXPECT_EQ(w.windowTitle(),
              u"Velmaro - Angezeigter Zeitraum von: 15.02.2024 bis: 31.03.2024"_qs);

    // Save: Nein at the overwrite question leaves the file, Ja writes it.
    const QString out = home.path(u"out.vrq"_qs);
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    // Both saves get the same name; the first overwrite question is answered Nein, so "alt" stays,
    // the second Ja, so the file then equals the document's bytes.
    dialogs.fileNames = {out, out};
    dialogs.yesNoAnswers = {false, true};
    part<QAction>(w, "FileSaveAs1")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    EXPECT_EQ(fileBytes(out), QByteArray("alt"));
    part<QAction>(w, "FileSaveAs1")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    EXPECT_EQ(fileBytes(out), buildDeclarationFile(w.document()));
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_EQ(dialogs.questions[0],
              u"Die Datei existiert bereits. Soll die Datei überschrieben werden?"_qs);

    // CSV export into a folder that cannot be written: a German message, window usable.
    dialogs.fileNames = {home.path(u"nicht/da/x.csv"_qs)};
    part<QAction>(w, "acFileExport")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    // The export failure adds a third message; only the file name is checked, as the rest of the
    // text is not pinned.
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_TRUE(dialogs.messages[2].text.contains(u"x.csv"_qs));
}

// The CSV export's own save dialog (no scripted answer) says at the file type that the Excel
// export is the safe way into a spreadsheet; the user types a name and clicks "Speichern".
TEST_F(MainWindowTest, CsvSaveDialogPointsToTheExcelExport)
{
    const QString file = writeSample(home, u"a.vrq"_qs, 3, 5);
    TMainFrm w({file});
    const QString csv = home.path(u"liste.csv"_qs);
    QString shownType;
    QStringList filters;
    bool answered = false;
    QString unexpected;
    // Polls up to attempts times, every 50 ms, for the modal file dialog. Any other modal widget
    // is recorded by class name and closed so the test cannot hang on it.
    std::function<void(int)> answer = [&](int attempts) {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (modal && !dialog) {
            unexpected = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
            return;
        }
        if (!dialog) {
            if (attempts > 0)
                QTimer::singleShot(50, [&, attempts] { answer(attempts - 1); });
            return;
        }
        filters = dialog->nameFilters();
        if (auto *type = dialog->findChild<QComboBox *>(u"fileTypeCombo"_qs))
            shownType = type->currentText();
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_qs);
        if (!name) {
            dialog->reject();
            return;
        }
        // The user goes to the folder and types the name.
        dialog->setDirectory(home.dir.path());
        name->setFocus();
        QTest::keyClicks(name, u"liste.csv"_qs);
        // The name completer's list may have opened while typing; Esc closes it.
        if (name->completer() && name->completer()->popup()->isVisible())
            QTest::keyClick(name->completer()->popup(), Qt::Key_Escape);
        auto *buttons = dialog->findChild<QDialogButtonBox *>(u"buttonBox"_qs);
        if (!buttons || buttons->buttons().isEmpty()) {
            dialog->reject();
            return;
        }
        // The first button of the dialog's button box is clicked as the save button.
        QTest::mouseClick(buttons->buttons().constFirst(), Qt::LeftButton);
        answered = true;
        // Should the dialog still be open, it must not hold the test for ever.
        QTimer::singleShot(5000, dialog, [dialog, &answered] {
            answered = false;
            dialog->reject();
        });
    };
    // With no user dialog object set, the window opens the real file dialog; the scripted one is
    // restored right after the job ends so later checks still record messages.
    setUserDialogs(nullptr); // the real dialogs
    QTimer::singleShot(0, [&] { answer(100); });
    part<QAction>(w, "acFileExport")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    setUserDialogs(&dialogs);

    EXPECT_EQ(unexpected, QString());
    ASSERT_TRUE(answered);
    ASSERT_EQ(filters.size(), 2);
    // The first filter and the one shown in the type combo must both carry the hint text and end
    // in the CSV pattern.
    for (const QString &type : {filters[0], shownType}) {
        EXPECT_TRUE(type.startsWith(u"CSV-Dateien"_qs)) << type.toStdString();
        EXPECT_TRUE(type.contains(u"Tabellenkalkulation sicher über „Excel-Datei (.xlsx)…“"_qs))
            << type.toStdString();
        EXPECT_TRUE(type.endsWith(u"(*.csv)"_qs)) << type.toStdString();
    }
    EXPECT_EQ(filters[1], u"Alle Dateien (*)"_qs);
    // The file was written under the typed name, with the CSV bytes as before.
    EXPECT_TRUE(sameBytes(fileBytes(csv), buildCsv(w.document())));
}

TEST_F(MainWindowTest, DroppingFiles)
{
    const QString a = writeSample(home, u"a.vrq"_qs, 4, 1);
    const QString b = writeSample(home, u"b.vrq"_qs, 2, 2);
    TMainFrm w({a});
    // Sends a drag-enter and then a drop carrying the given file URLs, as a drag from a file
    // manager would. The events are sent synchronously, so the mime data can be deleted after the
    // second send.
    const auto drop = [&](const QStringList &files) {
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &enter);
        QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(&w, &dropEvent);
        delete mime;
        EXPECT_TRUE(finishLocalJob(w));
    };
    // Two files at once are refused with a message, and the 4 rows of a stay.
    drop({a, b});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, u"Es kann nur eine Datei angezeigt werden!"_qs);
    EXPECT_EQ(part<QTreeView>(w, "vst_Daten")->model()->rowCount(), 4);

    // Same content as b but an upper-case extension; the drop is refused as an invalid format.
    const QString upper = home.path(u"c.VRQ"_qs);
    QFile::copy(b, upper);
    drop({upper});
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, u"Die Datei hat ein ungültiges Format!"_qs);
    EXPECT_EQ(part<QTreeView>(w, "vst_Daten")->model()->rowCount(), 4);

    // One valid file replaces the shown data: b's 2 rows, and no new message.
    drop({b});
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(part<QTreeView>(w, "vst_Daten")->model()->rowCount(), 2);
}

// The files named on the command line (a double-click in the file manager) are read beside the
// shown window, one after the other; a file with a wrong signature ends the program.
TEST_F(MainWindowTest, CommandLineFiles)
{
    const QString a = writeSample(home, u"a.vrq"_qs, 4, 1);
    const QString b = writeSample(home, u"b.vrq"_qs, 2, 2);
    const QString upper = home.path(u"c.VRQ"_qs);
    QFile::copy(a, upper);
    {
        TMainFrm w;
        w.show();
        // Files are read one after the other: the upper-case name, the missing file and the
        // option-like argument produce no message, and b, read last, is what stays shown.
        w.openCommandLineFiles({a, upper, home.path(u"fehlt.vrq"_qs), b, u"-irgendwas"_qs});
        EXPECT_TRUE(w.localJobActive());
        ASSERT_TRUE(finishLocalJob(w));
        EXPECT_EQ(part<QTreeView>(w, "vst_Daten")->model()->rowCount(),
                  2); // the last valid file stays
        // The window keeps running and stays visible when no file had a bad signature.
        EXPECT_FALSE(w.quitRequested());
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(dialogs.messages.empty());
    }
    const QString bad = home.path(u"bad.vrq"_qs);
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Kaputt");
    }
    TMainFrm w;
    w.show();
    // "Kaputt" is too short to carry a valid signature; reading it requests the quit and hides the
    // window, and only one message is shown.
    w.openCommandLineFiles({a, bad, b});
    ASSERT_TRUE(finishLocalJob(w));
    EXPECT_TRUE(w.quitRequested());
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              u"Die ausgewählte Datei hat eine unfültige Datei-Signatur!"_qs);
}

TEST_F(MainWindowTest, PrintingAsksOnlyWithAStatusSelected)
{
    TMainFrm w({writeSample(home, u"p.vrq"_qs, 6, 3)});
    const QString pdf = home.path(u"druck.pdf"_qs);
    // Printing goes into a PDF file, so success is checked by the file starting with "%PDF".
    w.printer().setOutputFormat(QPrinter::PdfFormat);
    w.printer().setOutputFileName(pdf);

    // Print dialog cancelled: nothing printed.
    part<QAction>(w, "acPrint")->trigger();
    // No print answer is queued, and the test expects that to count as a cancelled print dialog:
    // one dialog shown, no file written.
    EXPECT_EQ(dialogs.printDialogs, 1);
    EXPECT_FALSE(QFile::exists(pdf));

    // No status chosen yet: no question, all declarations.
    dialogs.printAnswers = {true};
    part<QAction>(w, "acPrint")->trigger();
    ASSERT_TRUE(finishLocalJob(w));
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(fileBytes(pdf).startsWith("%PDF"));
    // The window is expected to print in landscape and to a single copy.
    EXPECT_EQ(w.printer().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(w.printer().copyCount(), 1);

    // After hiding by hand the list stands on "Individuell": the question comes.
    part<QTreeView>(w, "vst_Daten")
        ->setCurrentIndex(part<QTreeView>(w, "vst_Daten")->model()->index(0, 0));
    // Hiding a row moves the filter to "Individuell"; only then is the "print only shown" question
    // asked, and the Nein answer prints all declarations.
    w.acHideNodeExecute();
    QFile::remove(pdf);
    dialogs.printAnswers = {true};
    dialogs.yesNoAnswers = {false};
    part<QAction>(w, "acPrint")->trigger();
    ASSERT_TRUE(finishLocalJob(w));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], u"Sollen nur die angezeigten Meldungen gedruckt werden?"_qs);
    EXPECT_TRUE(fileBytes(pdf).startsWith("%PDF"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, StatisticsAndOptionsOpenTheirWindows)
{
    TMainFrm w({writeSample(home, u"w.vrq"_qs, 7, 9)});
    int statsRows = -1;
    // Scripts are handed to dialogs as they open; each returns Rejected as the dialog's result, so
    // no settings are changed.
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        auto *stats = qobject_cast<TStatsFrm *>(&dialog);
        if (stats) {
            // The rows are counted while the window is shown and then it is hidden again before
            // the script returns.
            stats->show(); // the rows are built when the window shows
            statsRows = int(stats->rows().size());
            stats->hide();
        }
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "acAuswertung")->trigger();
    EXPECT_GT(statsRows, 0);

    // The options dialog needs an options file in the isolated home before it can open.
    ASSERT_TRUE(initOptionsFile());
    bool optionsShown = false;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        optionsShown = qobject_cast<TOptionsFrm *>(&dialog) != nullptr;
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "ac_Options")->trigger();
    EXPECT_TRUE(optionsShown);

    bool proxyShown = false;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        proxyShown = qobject_cast<TProxyFrm *>(&dialog) != nullptr;
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "ac_ProxySettings")->trigger();
    EXPECT_TRUE(proxyShown);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, EscapeCountsOnlyDuringADownload)
{
    TMainFrm w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    part<QTreeView>(w, "vst_Daten")->setFocus();
    // Without a download Escape in the tree leaves the cancel flag unset.
    QTest::keyClick(part<QTreeView>(w, "vst_Daten"), Qt::Key_Escape);
    EXPECT_FALSE(w.cancelRequested());
    w.setDownloadingForTest(true);
    // Escape counts from any control while downloading, here the combo box.
    QTest::keyClick(part<QComboBox>(w, "cbb1"), Qt::Key_Escape); // whichever control has the focus
    EXPECT_TRUE(w.cancelRequested());
    w.resetCancelRequest();
    // The cancel button handler sets the same flag as Escape.
    w.AbbrechenClick();
    EXPECT_TRUE(w.cancelRequested());
}

TEST(MainWindowGeometry, FitsTheWorkArea)
{
    struct Case
    {
        QRect work;
        QSize screen;
        QRect expected;
        bool centredOnScreen;
    } cases[] = {
        // 1024 x 768 with a taskbar of 40 at the bottom: full width, work-area height, top left.
        {QRect(0, 0, 1024, 728), QSize(1024, 768), QRect(0, 0, 1024, 728), false},
        // A large screen: unchanged and centred on the screen.
        {QRect(0, 0, 1920, 1040), QSize(1920, 1080), QRect(385, 161, 1149, 758), true},
        // Too wide only, taskbar on the left: the width becomes the work area's right edge,
        // then the window is centred in the work area.
        {QRect(100, 0, 1000, 1000), QSize(1100, 1000), QRect(50, 121, 1100, 758), false},
    };
    for (const auto &c : cases) {
        bool centred = false;
        // The preferred size is 1149 x 758. On the large screen it fits and is centred on the
        // whole screen: (1920 - 1149) / 2 = 385 and (1080 - 758) / 2 = 161 after rounding down.
        EXPECT_EQ(TMainFrm::fitToWorkArea(QSize(1149, 758), c.work, c.screen, &centred),
                  c.expected);
        EXPECT_EQ(centred, c.centredOnScreen);
    }
}

// The framed window fits the work area: what the window manager adds (title bar, borders) is
// counted, so status bar and scroll bar stay on the screen.
TEST(MainWindowGeometry, TheFrameFitsTheWorkArea)
{
    // A frame of 4 pixels on three sides and 28 on top; the frame is 1157 x 790 for a 1149 x 758
    // inside.
    const QMargins frame(4, 28, 4, 4);
    struct Case
    {
        const char *what;
        QRect work;
        QSize screen;
        QRect inside;
    } cases[] = {
        {"1024 x 768, taskbar at the bottom: the frame is the work area", QRect(0, 0, 1024, 728),
         QSize(1024, 768), QRect(4, 28, 1016, 696)},
        {"large screen: the frame centred on the screen", QRect(0, 0, 1920, 1040),
         QSize(1920, 1080), QRect(385, 173, 1149, 758)},
        {"only the frame is too high: it shrinks to the work area", QRect(0, 0, 1280, 780),
         QSize(1280, 800), QRect(65, 28, 1149, 748)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Case 2 centres the framed size on the screen: (1920 - 1157) / 2 rounds down to 381, plus
        // the left frame 4 gives 385; (1080 - 790) / 2 = 145 plus 28 gives 173. Case 3: 790
        // exceeds 780, so the inside shrinks to 780 - 32 = 748.
        const QRect inside =
            TMainFrm::fitToWorkArea(QSize(1149, 758), c.work, c.screen, nullptr, frame);
        EXPECT_EQ(inside, c.inside);
        // Whatever the case, the inside with its frame added must lie in the work area.
        EXPECT_TRUE(c.work.contains(inside.marginsAdded(frame)));
    }

    // The real window, its inside as large as the work area (as the first start on a small
    // screen makes it): once shown, its frame, as the platform reports it, lies on the work
    // area.
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    TMainFrm w;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    w.resize(work.size());
    w.move(work.topLeft());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_FALSE(w.windowHandle()->frameMargins().isNull()) << "the platform reports no frame";
    const QRect framed = w.frameGeometry();
    // Top to bottom, status bar included; across as far as the window's least width allows.
    EXPECT_GE(framed.top(), work.top());
    EXPECT_LE(framed.bottom(), work.bottom()) << framed.height() << " in " << work.height();
    const QStatusBar *status = part<QStatusBar>(w, "stat1");
    EXPECT_LE(status->mapToGlobal(QPoint(0, status->height())).y(), work.bottom() + 1);
    // The horizontal check only applies when the work area is wide enough for the window's least
    // width plus the frame; otherwise the window may overhang.
    if (work.width() >= framed.width() - w.width() + w.minimumSizeHint().width()) {
        EXPECT_GE(framed.left(), work.left());
        EXPECT_LE(framed.right(), work.right());
    }
}

// The title a window manager shows for a window: Qt adds the application's display name, where
// one is set, to the title of every window that does not end in it already.
QString titleShown(const QWidget &window)
{
    // Prefers the native window's title, which is what the platform gets; before a native window
    // exists the widget's own title is used.
    const QString title =
        window.windowHandle() ? window.windowHandle()->title() : window.windowTitle();
    const QString app = QGuiApplication::applicationDisplayName();
    // When the display name equals the application name, or the title already ends with it, the
    // title is returned as is; otherwise the display name is appended after a dash.
    if (app == QCoreApplication::applicationName() || title.endsWith(app))
        return title;
    return title + u" — "_qs + app;
}

// Only the main window carries the application title; dialogs and message boxes show their own
// caption alone, so a narrow one is not cut in the middle of its words.
TEST(WindowTitles, OnlyTheMainWindowCarriesTheApplicationTitle)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    TMainFrm w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u"Velmaro"_qs);
    EXPECT_EQ(titleShown(w), u"Velmaro — Dravon Velmaro"_qs);
    // The file name goes first in the shown title, before the window title with its period and the
    // display name.
    ASSERT_TRUE(w.loadFile(writeSample(home, u"t.vrq"_qs, 3, 5), false, false));
    // The file opened stands first.
    EXPECT_EQ(titleShown(w), u"t.vrq — "_qs + w.windowTitle() + u" — Dravon Velmaro"_qs);
    EXPECT_NE(w.windowTitle(), u"Velmaro"_qs);

    const struct
    {
        const char *what;
        std::function<void()> open;
        QString caption;
    } cases[] = {
        {"message box",
         [&] { userDialogs().message(&w, UserDialogs::Kind::Error, u"Fehler"_qs, u"x"_qs); },
         u"Fehler"_qs},
        {"host dialog",
         [&] {
             QString host;
             TfrmHilfsForm::ExecuteInputHost(&w, host, [](const QString &) { return false; });
         },
         u"Verbindung zu Korvan herstellen"_qs},
        {"statistics", [&] { part<QAction>(w, "acAuswertung")->trigger(); }, u"Auswertungen"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString shown;
        // The callback runs when the next dialog shows: it reads the shown title and closes the
        // dialog with Escape so the open call returns.
        whenShown<QDialog>([&](QDialog &dialog) {
            shown = titleShown(dialog);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        c.open();
        EXPECT_EQ(shown, c.caption);
    }
}

} // namespace

// A right-click makes the row under the mouse the chosen one, whatever was selected before;
// the context menu's entries then act on that row.
TEST(MainWindowPopup, RightClickChoosesTheRowUnderTheMouse)
{
    // Runs without the fixture, so it builds its own home and scripted dialogs.
    IsolatedHome home;
    ScriptedDialogs dialogs;
    DeclarationBatch batch;
    batch.fromDate = batch.toDate = QDate(2024, 1, 1);
    // A offers no document, B all three.
    const struct
    {
        QString bezug, referenz;
        qint64 vorgang;
    } rows[] = {{u"A"_qs, u"00"_qs, 0}, {u"B"_qs, u"11"_qs, 7}, {u"C"_qs, u"00"_qs, 0}};
    for (const auto &r : rows) {
        auto node = decl(r.bezug, u"10"_qs, 1, 1, 1);
        node->rec.Referenz = r.referenz;
        node->rec.VorgangsID = r.vorgang;
        node->rec.LogFileExists = r.vorgang != 0;
        batch.declarations.push_back(std::move(node));
    }
    TMainFrm w({writeFile(home, u"r.vrq"_qs, std::move(batch))});
    w.resize(1000, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *tree = part<QTreeView>(w, "vst_Daten");
    auto *menu = part<QMenu>(w, "PopupActionBar1");
    const QAbstractItemModel *m = tree->model();
    tree->expandAll();
    // The point is the centre of column 3 of the row, in viewport coordinates.
    const auto rowPoint = [&](const QModelIndex &index) {
        return tree->visualRect(index.siblingAtColumn(3)).center();
    };
    const auto enabled = [&](const char *name) { return part<QAction>(w, name)->isEnabled(); };
    // Through the window as the system delivers a click, so a right press also raises the
    // context-menu request as it does for a person.
    const auto clickTree = [&](Qt::MouseButton button, QPoint inViewport) {
        // The click goes to the native window at the viewport point mapped into window
        // coordinates, so the platform's context-menu request follows the right press.
        QTest::mouseClick(w.windowHandle(), button, {}, tree->viewport()->mapTo(&w, inViewport));
    };

    const struct
    {
        const char *what;
        std::function<QPoint()> where; // in the tree's viewport
        bool hide, documents;
    } cases[] = {
        {"declaration B", [&] { return rowPoint(m->index(1, 0)); }, true, true},
        {"goods item of B", [&] { return rowPoint(m->index(0, 0, m->index(1, 0))); }, false, true},
        {"below every row", [&] { return QPoint(20, tree->viewport()->height() - 5); }, false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with A chosen by a left click, so the right click has to move the
        // choice to the row under the mouse.
        clickTree(Qt::LeftButton, rowPoint(m->index(0, 0)));
        ASSERT_EQ(tree->currentIndex().siblingAtColumn(0), m->index(0, 0));
        // Below every row there is no row to choose, so hiding and all document entries are off.
        clickTree(Qt::RightButton, c.where());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        EXPECT_EQ(enabled("acHideNode"), c.hide);
        EXPECT_EQ(enabled("acShowLogFile"), c.documents);
        EXPECT_EQ(enabled("acABD"), c.documents);
        EXPECT_EQ(enabled("acShowNachweis"), c.documents);
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    }

    // Chosen from the menu with the mouse, "Meldung ausblenden" hides B, not A.
    clickTree(Qt::LeftButton, rowPoint(m->index(0, 0)));
    clickTree(Qt::RightButton, rowPoint(m->index(1, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(part<QAction>(w, "acHideNode")).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    EXPECT_EQ(topLevelBezug(w), (QStringList{u"A"_qs, u"C"_qs}));
}

TEST(MainWindowPopup, DocumentEntriesFollowTheSelectedDeclaration)
{
    IsolatedHome home;
    // Per the table, the log entry needs a non-zero VorgangsID and a log file. A Referenz with '1'
    // first enables the ABD entry and '1' second the proof entry, so "1" enables ABD only and an
    // empty one neither.
    const struct
    {
        qint64 vorgangsId;
        bool logFile;
        QString referenz;
        bool logbuch, abd, nachweis;
    } cases[] = {
        {7, true, u"00"_qs, true, false, false},  {0, true, u"10"_qs, false, true, false},
        {7, false, u"01"_qs, false, false, true}, {7, true, u"11"_qs, true, true, true},
        {7, true, QString(), true, false, false}, {7, true, u"1"_qs, true, true, false},
    };
    DeclarationBatch batch;
    batch.fromDate = QDate(2024, 3, 1);
    batch.toDate = QDate(2024, 3, 31);
    for (const auto &c : cases) {
        auto node = decl(u"X"_qs, u"10"_qs, 1, 1, 1);
        node->rec.VorgangsID = c.vorgangsId;
        node->rec.LogFileExists = c.logFile;
        node->rec.Referenz = c.referenz;
        batch.declarations.push_back(std::move(node));
    }
    TMainFrm w({writeFile(home, u"d.vrq"_qs, std::move(batch))});
    const QAbstractItemModel *m = part<QTreeView>(w, "vst_Daten")->model();
    // With no current index all three document entries stay off.
    w.PopupActionBar1Popup(); // nothing selected
    EXPECT_FALSE(part<QAction>(w, "acShowLogFile")->isEnabled()
                 || part<QAction>(w, "acABD")->isEnabled()
                 || part<QAction>(w, "acShowNachweis")->isEnabled());
    // Row index and case index match because the declarations were added in table order.
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(row);
        // A goods item stands for its declaration.
        part<QTreeView>(w, "vst_Daten")->setCurrentIndex(m->index(0, 0, m->index(row, 0)));
        w.PopupActionBar1Popup();
        EXPECT_EQ(part<QAction>(w, "acShowLogFile")->isEnabled(), cases[row].logbuch);
        EXPECT_EQ(part<QAction>(w, "acABD")->isEnabled(), cases[row].abd);
        EXPECT_EQ(part<QAction>(w, "acShowNachweis")->isEnabled(), cases[row].nachweis);
    }
}
