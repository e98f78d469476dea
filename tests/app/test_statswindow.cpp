// The statistics window, driven offscreen through its real widgets by object name.
#include "app/statswindow.h"
#include "jobtestutil.h"
#include "support/pdfpages.h"
#include "support/pdftext.h"
#include "support/statsfixture.h"

#include "model/declarationdocument.h"
#include "headerclick.h"
#include "scripteddialogs.h"
#include "support/testutil.h"
#include "support/filebytes.h"
#include "support/findpart.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <optional>
#include <vector>

namespace {

// Five declarations in three currencies. Names and values sort differently at both levels
// (currency groups CHF < EUR < USD by name, USD < CHF < EUR by value; the EUR customers
// Beta < Delta < Zeta by name, Delta < Beta < Zeta by value); "DE" and "Bremen" mix
// currencies; "alpha AG" is lower case; one declaration has no goods items.
KopfPlan kopf(const QString &kunde, const QString &land, const QString &branch,
              const QString &currency, double preis, const QString &vkz,
              std::vector<WarePlan> waren = {})
{
    // Fills KopfPlan's fields by position; the field after the mode of transport is 0 in every
    // fixture built here.
    return {kunde, land, branch, currency, preis, vkz, 0, std::move(waren)};
}

DeclarationDocument makeFixture()
{
    // Sums by currency: EUR 1234.5 + 50 + 7 = 1291.5, CHF 500, USD 100. By goods number, 8471
    // holds statistical values 1000 + 234 = 1234 and 9403 holds 10 + 5 = 15; packages add to CT
    // 1200 + 34 = 1234 and PL 2 + 1 = 3.
    return makeDocument({
        kopf(u"Zeta GmbH"_qs, u"DE"_qs, u"Hamburg"_qs, u"EUR"_qs, 1234.5, u"3"_qs,
             {{u"8471"_qs, 1000, 10.5, {{u"CT"_qs, 1200}}}}),
        kopf(u"alpha AG"_qs, u"DE"_qs, u"Hamburg"_qs, u"USD"_qs, 100, u"3"_qs,
             {{u"8471"_qs, 234, 2.25, {{u"CT"_qs, 34}, {u"PL"_qs, 2}}}}),
        kopf(u"Beta KG"_qs, u"FR"_qs, u"Bremen"_qs, u"EUR"_qs, 50, u"1"_qs,
             {{u"9403"_qs, 10, 100, {{u"PL"_qs, 1}}}}),
        kopf(u"Delta OHG"_qs, u"FR"_qs, u"Bremen"_qs, u"EUR"_qs, 7, u"1"_qs),
        kopf(u"Chalet SA"_qs, u"CH"_qs, u"Bremen"_qs, u"CHF"_qs, 500, u"4"_qs,
             {{u"9403"_qs, 5, 0.4}}),
    });
}

// Finds a descendant by object name; a missing widget fails the current test with its name but is
// still returned as null, so the caller must check before using it.
template<typename T>
T *child(QWidget &parent, const QString &name)
{
    T *widget = parent.findChild<T *>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

QStringList entries(const QComboBox &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.itemText(i);
    return out;
}

// The whole tree as text: one line per row, "label | value", detail rows indented.
QString treeText(const QTreeView &tree)
{
    const QAbstractItemModel *m = tree.model();
    QString out;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex group = m->index(r, 0);
        out += group.data().toString() + u" | "_qs + m->index(r, 1).data().toString() + u'\n';
        for (int c = 0; c < m->rowCount(group); ++c)
            out += u"  "_qs + m->index(c, 0, group).data().toString() + u" | "_qs
                   + m->index(c, 1, group).data().toString() + u'\n';
    }
    return out;
}

// Group labels with their detail labels: "USD(alpha AG) CHF(Chalet SA)".
QString order(const QTreeView &tree)
{
    const QAbstractItemModel *m = tree.model();
    QStringList groups;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex group = m->index(r, 0);
        QStringList details;
        for (int c = 0; c < m->rowCount(group); ++c)
            details << m->index(c, 0, group).data().toString();
        groups << group.data().toString() + u"("_qs + details.join(u","_qs) + u")"_qs;
    }
    return groups.join(u' ');
}

QStringList columnTitles(const QTreeView &tree)
{
    return {tree.model()->headerData(0, Qt::Horizontal).toString(),
            tree.model()->headerData(1, Qt::Horizontal).toString()};
}

class StatsWindow : public ::testing::Test
{
protected:
    void SetUp() override { doc = makeFixture(); }

    // A shown window over the fixture, as the main window opens it.
    std::unique_ptr<TStatsFrm> open()
    {
        // The window is given the declarations at construction, so a test that replaces doc must
        // do so before calling open().
        auto window = std::make_unique<TStatsFrm>(nullptr, doc.KopfList(), QDate(2024, 3, 1),
                                                  QDate(2024, 3, 31));
        window->show();
        return window;
    }

    IsolatedHome home;
    DeclarationDocument doc;
};

TEST_F(StatsWindow, ExecuteOpensWithInvoicePriceByCurrencyInItsLayout)
{
    ScriptedDialogs dialogs;
    bool ran = false;
    // Execute hands its dialog to this script instead of running it modally; the script checks the
    // layout and returns the result Execute receives.
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        ran = true;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), u"Auswertungen"_qs);
        EXPECT_EQ(dialog.size(), QSize(849, 380));

        auto *pnl1 = child<QWidget>(dialog, u"pnl1"_qs);
        auto *label1 = child<QLabel>(dialog, u"Label1"_qs);
        auto *cbbAnzeige = child<QComboBox>(dialog, u"cbbAnzeige"_qs);
        auto *label2 = child<QLabel>(dialog, u"Label2"_qs);
        auto *comboBox1 = child<QComboBox>(dialog, u"ComboBox1"_qs);
        auto *btnClose = child<QPushButton>(dialog, u"btnClose"_qs);
        auto *btnPrint = child<QPushButton>(dialog, u"btnPrint"_qs);
        auto *tree = child<QTreeView>(dialog, u"VirtualStringTree1"_qs);
        // With any widget missing the dialog is rejected at once, so nothing null is dereferenced;
        // child() has already failed the test.
        if (!pnl1 || !label1 || !cbbAnzeige || !label2 || !comboBox1 || !btnClose || !btnPrint
            || !tree)
            return int(QDialog::Rejected);

        // The left panel is 221 pixels wide and the tree takes the rest of the 849 by 380 window.
        EXPECT_EQ(pnl1->geometry(), QRect(0, 0, 221, 380));
        EXPECT_EQ(label1->text(), u"Anzeigen nach:"_qs);
        EXPECT_EQ(label1->pos(), QPoint(8, 16));
        EXPECT_EQ(cbbAnzeige->geometry(), QRect(8, 32, 197, 21));
        EXPECT_FALSE(cbbAnzeige->isEditable());
        EXPECT_EQ(entries(*cbbAnzeige), (QStringList{u"Rechnungspreis"_qs, u"Statistischer Wert"_qs,
                                                     u"Packstücke"_qs, u"Rohmasse"_qs}));
        EXPECT_EQ(cbbAnzeige->currentText(), u"Rechnungspreis"_qs);
        EXPECT_EQ(label2->text(), u"und:"_qs);
        EXPECT_EQ(label2->pos(), QPoint(8, 60));
        EXPECT_EQ(comboBox1->geometry(), QRect(8, 76, 197, 21));
        EXPECT_FALSE(comboBox1->isEditable());
        EXPECT_EQ(comboBox1->currentText(), u"Währung"_qs);
        EXPECT_EQ(btnClose->text(), u"Schließen"_qs);
        EXPECT_EQ(btnClose->geometry(), QRect(8, 346, 75, 25));
        EXPECT_EQ(btnPrint->text(), u"Drucken"_qs);
        EXPECT_EQ(btnPrint->geometry(), QRect(130, 346, 75, 25));

        EXPECT_EQ(tree->geometry(), QRect(221, 0, 849 - 221, 380));
        EXPECT_FALSE(tree->isHeaderHidden());
        EXPECT_EQ(tree->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_TRUE(tree->rootIsDecorated());
        EXPECT_EQ(tree->header()->sectionSize(0), 450);
        EXPECT_EQ(tree->header()->sectionSize(1), 150);
        EXPECT_EQ(columnTitles(*tree), (QStringList{u"Währung / Kunde"_qs, u"Wert"_qs}));
        const QAbstractItemModel *m = tree->model();
        // Keeps only the horizontal bits, so a vertical alignment in the role does not affect the
        // comparison.
        const auto alignment = [](const QVariant &v) {
            return v.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
        };
        // Names are left aligned and values right aligned, in group rows and detail rows alike,
        // while the value column's header stays left aligned.
        EXPECT_EQ(alignment(m->index(0, 0).data(Qt::TextAlignmentRole)), Qt::AlignLeft);
        EXPECT_EQ(alignment(m->index(0, 1).data(Qt::TextAlignmentRole)), Qt::AlignRight);
        EXPECT_EQ(alignment(m->index(0, 1, m->index(0, 0)).data(Qt::TextAlignmentRole)),
                  Qt::AlignRight);
        EXPECT_EQ(alignment(m->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole)),
                  Qt::AlignLeft);
        // The first order is by name ascending, groups and their customers alike.
        EXPECT_EQ(order(*tree),
                  u"CHF(Chalet SA) EUR(Beta KG,Delta OHG,Zeta GmbH) USD(alpha AG)"_qs);

        // The buttons stay at the bottom of a larger window.
        dialog.resize(1000, 500);
        // Growing the window by 120 pixels moves both buttons down by 120, from y 346 to 466,
        // while the left panel keeps its width.
        EXPECT_EQ(btnClose->geometry(), QRect(8, 466, 75, 25));
        EXPECT_EQ(btnPrint->geometry(), QRect(130, 466, 75, 25));
        EXPECT_EQ(pnl1->width(), 221);

        // Closing ends the dialog as Rejected, which the script passes back to Execute.
        QTest::mouseClick(btnClose, Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
        return dialog.result();
    });
    TStatsFrm::Execute(nullptr, doc.KopfList(), QDate(2024, 3, 1), QDate(2024, 3, 31));
    // Proves the script ran; had Execute never reached it, none of the checks inside would have
    // run.
    EXPECT_TRUE(ran);
}

TEST_F(StatsWindow, GroupingListFollowsTheMeasure)
{
    struct Case
    {
        int measure;
        QStringList groupings;
        QStringList titles; // of the first grouping
    };
    // Visited in this order so that every step changes the measure.
    const Case cases[] = {
        {1,
         {u"Kunde"_qs, u"Bestimmungsland"_qs, u"Stat. Warennummer"_qs,
          u"Verkehrszweig a. d. Grenze"_qs, u"Niederlassung"_qs},
         {u"Kunde"_qs, u"Wert"_qs}},
        {2, {u"Verpackungsart"_qs}, {u"Verpackungsart"_qs, u"Anzahl"_qs}},
        {3,
         {u"Stat. Warennummer"_qs, u"Verkehrszweig a. d. Grenze"_qs, u"Niederlassung"_qs},
         {u"Stat. Warennummer"_qs, u"Gewicht"_qs}},
        {0,
         {u"Währung"_qs, u"Kunde"_qs, u"Bestimmungsland"_qs, u"Niederlassung"_qs},
         {u"Währung / Kunde"_qs, u"Wert"_qs}},
    };
    auto window = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.measure);
        // A later entry of "und:" first, so the change has something to reset.
        part<QComboBox>(*window, "ComboBox1")
            ->setCurrentIndex(part<QComboBox>(*window, "ComboBox1")->count() - 1);
        part<QComboBox>(*window, "cbbAnzeige")->setCurrentIndex(c.measure);
        EXPECT_EQ(entries(*part<QComboBox>(*window, "ComboBox1")), c.groupings);
        // Each change of measure refills the grouping list and selects its first entry.
        EXPECT_EQ(part<QComboBox>(*window, "ComboBox1")->currentIndex(), 0);
        // The combo index cast to TAnzeigeNach equals the shown measure, so the enum follows the
        // list's order.
        EXPECT_EQ(window->shownMeasure(), TAnzeigeNach(c.measure));
        EXPECT_EQ(columnTitles(*part<QTreeView>(*window, "VirtualStringTree1")), c.titles);
        // The column widths are back at 450 and 150 after each refill.
        EXPECT_EQ(part<QTreeView>(*window, "VirtualStringTree1")->header()->sectionSize(0), 450);
        EXPECT_EQ(part<QTreeView>(*window, "VirtualStringTree1")->header()->sectionSize(1), 150);
    }
}

TEST_F(StatsWindow, CellTextsPerSelection)
{
    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        QStringList titles;
        QString tree;
    };
    // German separators throughout. Grouped by currency the values need no suffix; otherwise each
    // names its currency. Mixed totals add raw numbers: DE is 100 USD + 1234.50 EUR = 1.334,50,
    // Bremen 50 + 500 + 7 = 557,00. Statistical values and counts are whole numbers, and Delta
    // OHG, without goods, shows 0. Masses are rounded: mode 3 adds 10.5 + 2.25 = 12.75, shown as
    // 13, and mode 4's 0.4 shows as 0. The list says Verkehrszweig a. d. Grenze, the column title
    // spells it out.
    const Case cases[] = {
        {RePreis,
         0,
         {u"Währung / Kunde"_qs, u"Wert"_qs},
         u"CHF | 500,00\n"
         "  Chalet SA | 500,00\n"
         "EUR | 1.291,50\n"
         "  Beta KG | 50,00\n"
         "  Delta OHG | 7,00\n"
         "  Zeta GmbH | 1.234,50\n"
         "USD | 100,00\n"
         "  alpha AG | 100,00\n"_qs},
        {RePreis,
         1,
         {u"Kunde"_qs, u"Wert"_qs},
         u"alpha AG | 100,00 USD\n"
         "Beta KG | 50,00 EUR\n"
         "Chalet SA | 500,00 CHF\n"
         "Delta OHG | 7,00 EUR\n"
         "Zeta GmbH | 1.234,50 EUR\n"_qs},
        // A mixed total shows eight blanks instead of a currency; its details their own.
        // Countries and modes of transport carry their names beside the code.
        {RePreis,
         2,
         {u"Bestimmungsland / Kunde"_qs, u"Wert"_qs},
         u"CH – Schweiz | 500,00 CHF\n"
         "  Chalet SA | 500,00 CHF\n"
         "DE – Deutschland | 1.334,50        \n"
         "  alpha AG | 100,00 USD\n"
         "  Zeta GmbH | 1.234,50 EUR\n"
         "FR – Frankreich | 57,00 EUR\n"
         "  Beta KG | 50,00 EUR\n"
         "  Delta OHG | 7,00 EUR\n"_qs},
        {RePreis,
         3,
         {u"Niederlassung / Kunde"_qs, u"Wert"_qs},
         u"Bremen | 557,00        \n"
         "  Beta KG | 50,00 EUR\n"
         "  Chalet SA | 500,00 CHF\n"
         "  Delta OHG | 7,00 EUR\n"
         "Hamburg | 1.334,50        \n"
         "  alpha AG | 100,00 USD\n"
         "  Zeta GmbH | 1.234,50 EUR\n"_qs},
        {StatWert,
         1,
         {u"Bestimmungsland / Kunde"_qs, u"Wert"_qs},
         u"CH – Schweiz | 5\n"
         "  Chalet SA | 5\n"
         "DE – Deutschland | 1.234\n"
         "  alpha AG | 234\n"
         "  Zeta GmbH | 1.000\n"
         "FR – Frankreich | 10\n"
         "  Beta KG | 10\n"
         "  Delta OHG | 0\n"_qs},
        {StatWert, 2, {u"Stat. Warennummer"_qs, u"Wert"_qs}, u"8471 | 1.234\n9403 | 15\n"_qs},
        {Packst, 0, {u"Verpackungsart"_qs, u"Anzahl"_qs}, u"CT | 1.234\nPL | 3\n"_qs},
        {Masse,
         1,
         {u"Verkehrszweig an der Grenze"_qs, u"Gewicht"_qs},
         u"1 – Seeverkehr | 100\n3 – Straßenverkehr | 13\n4 – Luftverkehr | 0\n"_qs},
    };
    auto window = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.titles.join(u", "_qs).toStdString());
        // Measure before grouping, because setting the measure refills the grouping list and
        // resets it to its first entry, which would undo a grouping chosen earlier.
        part<QComboBox>(*window, "cbbAnzeige")->setCurrentIndex(int(c.measure));
        part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(c.grouping);
        EXPECT_EQ(columnTitles(*part<QTreeView>(*window, "VirtualStringTree1")), c.titles);
        EXPECT_EQ(treeText(*part<QTreeView>(*window, "VirtualStringTree1")), c.tree);
    }
}

TEST_F(StatsWindow, BusyCaptionAndCursorOnlyWhileTheRowsAreBuilt)
{
    auto window = open();
    std::vector<QString> seenTitles;
    std::vector<bool> seenWaitCursor;
    // Records the caption and the override cursor at each model reset, which happens while the
    // rows are rebuilt, so the busy state is observed from inside the rebuild.
    QObject::connect(part<QTreeView>(*window, "VirtualStringTree1")->model(),
                     &QAbstractItemModel::modelReset, window.get(), [&] {
                         seenTitles.push_back(window->windowTitle());
                         const QCursor *cursor = QGuiApplication::overrideCursor();
                         seenWaitCursor.push_back(cursor && cursor->shape() == Qt::WaitCursor);
                     });
    // Two measure switches, each refilling the grouping list, then one grouping change.
    part<QComboBox>(*window, "cbbAnzeige")->setCurrentIndex(2);
    part<QComboBox>(*window, "cbbAnzeige")->setCurrentIndex(0);
    part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(2);
    // One rebuild per change, the refill of "und:" included.
    const QString busy = u"Auswertungen - wird aufbereitet. Bitte warten ..."_qs;
    // Exactly three resets, so refilling the grouping list does not add a second rebuild.
    EXPECT_EQ(seenTitles, (std::vector<QString>{busy, busy, busy}));
    EXPECT_EQ(seenWaitCursor, (std::vector<bool>{true, true, true}));
    // Afterwards the plain caption is back and no override cursor is left on the application.
    EXPECT_EQ(window->windowTitle(), u"Auswertungen"_qs);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(StatsWindow, HeaderClicksSortWithDetailsFollowingTheirGroup)
{
    struct Step
    {
        int column;
        int sortColumn;
        Qt::SortOrder direction;
        QString order;
    };
    // Values per currency: USD 100, CHF 500, EUR 1291.5; inside EUR: Delta 7, Beta 50, Zeta
    // 1234.5. A click on a new column starts ascending, a second click on the same column reverses
    // it, and the customers always sort by the same column and direction as their groups.
    const Step steps[] = {
        {1, 1, Qt::AscendingOrder,
         u"USD(alpha AG) CHF(Chalet SA) EUR(Delta OHG,Beta KG,Zeta GmbH)"_qs},
        {1, 1, Qt::DescendingOrder,
         u"EUR(Zeta GmbH,Beta KG,Delta OHG) CHF(Chalet SA) USD(alpha AG)"_qs},
        {0, 0, Qt::AscendingOrder,
         u"CHF(Chalet SA) EUR(Beta KG,Delta OHG,Zeta GmbH) USD(alpha AG)"_qs},
        {0, 0, Qt::DescendingOrder,
         u"USD(alpha AG) EUR(Zeta GmbH,Delta OHG,Beta KG) CHF(Chalet SA)"_qs},
        {1, 1, Qt::AscendingOrder,
         u"USD(alpha AG) CHF(Chalet SA) EUR(Delta OHG,Beta KG,Zeta GmbH)"_qs},
    };
    auto window = open();
    QTreeView &tree = *part<QTreeView>(*window, "VirtualStringTree1");
    const QAbstractItemModel *m = tree.model();
    // The user's place survives a sort: the EUR group stays open, "Beta KG" stays current.
    const QModelIndex eur = m->index(1, 0);
    ASSERT_EQ(eur.data().toString(), u"EUR"_qs);
    tree.expand(eur);
    tree.setCurrentIndex(m->index(0, 0, eur));
    ASSERT_EQ(tree.currentIndex().data().toString(), u"Beta KG"_qs);

    for (const Step &s : steps) {
        SCOPED_TRACE(s.order.toStdString());
        clickHeader(tree, s.column);
        EXPECT_EQ(window->sortColumn(), s.sortColumn);
        EXPECT_EQ(window->sortOrder(), s.direction);
        EXPECT_EQ(order(tree), s.order);
        for (int r = 0; r < m->rowCount(); ++r)
            EXPECT_EQ(tree.isExpanded(m->index(r, 0)), m->index(r, 0).data() == u"EUR"_qs);
        EXPECT_EQ(tree.currentIndex().data().toString(), u"Beta KG"_qs);
        EXPECT_EQ(tree.currentIndex().parent().data().toString(), u"EUR"_qs);
    }

    // A new selection sorts by the first column ascending again.
    part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(1);
    EXPECT_EQ(window->sortColumn(), 0);
    EXPECT_EQ(window->sortOrder(), Qt::AscendingOrder);
    // Grouping by customer gives flat rows; alpha AG before Beta KG shows that the name sort
    // ignores case.
    EXPECT_EQ(order(tree), u"alpha AG() Beta KG() Chalet SA() Delta OHG() Zeta GmbH()"_qs);
}

// Answers the printer set-up dialog: cancelled, or accepted with the output turned into a
// PDF file, so a test can look at what was printed.
class PrintAnswers final : public UserDialogs
{
public:
    // Registers itself as the dialog handler for its lifetime, so every dialog the window opens
    // meanwhile is answered here.
    PrintAnswers() { setUserDialogs(this); }
    ~PrintAnswers() override { setUserDialogs(nullptr); }
    // Copying is deleted because a copy's destructor would unregister the handler while the
    // original is still in use.
    PrintAnswers(const PrintAnswers &) = delete;
    PrintAnswers &operator=(const PrintAnswers &) = delete;

    std::optional<QString> pdfFile; // none: the dialog is cancelled
    std::vector<bool> setupOnly;    // per dialog shown
    // The printer's page layout as it stood when the dialog was offered, one per call.
    std::vector<QPageLayout> layouts;
    std::vector<QString> messages;

    void message(QWidget *, Kind, const QString &heading, const QString &text) override
    {
        // Joins heading and text into one string, so a test compares a whole message at once.
        messages.push_back(heading + u": "_qs + text);
    }
    // Every other dialog is declined or answered empty, so these tests see what the window does
    // when it is turned down.
    bool askYesNo(QWidget *, const QString &, const QString &) override { return false; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &,
                         const QString &) override
    {
        return {};
    }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }
    int exec(QDialog &) override { return QDialog::Rejected; }
    bool openDocument(const QString &) override { return false; }
    bool printDialog(QWidget *, QPrinter &printer, bool setup) override
    {
        // Records the call before answering, so a cancelled dialog still leaves its setup flag and
        // layout behind; accepting redirects the output to pdfFile as a PDF.
        setupOnly.push_back(setup);
        layouts.push_back(printer.pageLayout());
        if (!pdfFile)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*pdfFile);
        return true;
    }
};

TEST_F(StatsWindow, PrintAsksForThePrinterAndPrintsOnlyWhenAccepted)
{
    // 70 customers: one page holds 63 rows, so the printout needs two.
    std::vector<KopfPlan> fixtures;
    for (int i = 0; i < 70; ++i)
        fixtures.push_back(kopf(u"Kunde %1"_qs.arg(i), {}, {}, u"EUR"_qs, double(i), {}));
    doc = makeDocument(fixtures);
    auto window = open();
    // Grouping by customer gives 70 flat rows.
    part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(1);
    const QString shown = treeText(*part<QTreeView>(*window, "VirtualStringTree1"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"statistik.pdf"_qs);
    PrintAnswers answers;

    // pdfFile is still unset, so this first print is cancelled in the printer dialog.
    QTest::mouseClick(part<QPushButton>(*window, "btnPrint"), Qt::LeftButton);
    ASSERT_TRUE(finishStatsPrint(*window));
    // The dialog was shown once, with setup true, offering A4 portrait; cancelling writes nothing,
    // not even a temporary file in the folder.
    ASSERT_EQ(answers.setupOnly, std::vector<bool>{true});
    EXPECT_EQ(answers.layouts[0].pageSize().id(), QPageSize::A4);
    EXPECT_EQ(answers.layouts[0].orientation(), QPageLayout::Portrait);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(answers.messages.empty());

    // From here the dialog accepts and sends the output to pdf.
    answers.pdfFile = pdf;
    QTest::mouseClick(part<QPushButton>(*window, "btnPrint"), Qt::LeftButton);
    ASSERT_TRUE(finishStatsPrint(*window));
    EXPECT_EQ(answers.setupOnly, (std::vector<bool>{true, true}));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // 70 rows at 63 per page take two pages.
    EXPECT_EQ(pdfPageCount(bytes), 2);
    EXPECT_TRUE(answers.messages.empty());
    // Printing leaves the window as it was.
    EXPECT_EQ(treeText(*part<QTreeView>(*window, "VirtualStringTree1")), shown);
}

// The groups show before their detail rows exist: a group's details are built when it is
// opened, and the printout still holds every detail row of the groups never opened.
TEST_F(StatsWindow, DetailRowsAreBuiltWhenTheirGroupIsOpened)
{
    auto window = open();
    QTreeView &tree = *part<QTreeView>(*window, "VirtualStringTree1");
    // Lets pending events run, so work the window queued after showing is done before the rows are
    // inspected.
    QCoreApplication::processEvents();
    const QAbstractItemModel *m = tree.model();
    // Three currency groups; the model reports children for each although their children lists are
    // still empty.
    ASSERT_EQ(window->rows().size(), 3u);
    for (int r = 0; r < m->rowCount(); ++r) {
        EXPECT_TRUE(m->hasChildren(m->index(r, 0)));
        EXPECT_TRUE(window->rows()[size_t(r)].children.empty());
    }
    const QModelIndex eur = m->index(1, 0);
    ASSERT_EQ(eur.data().toString(), u"EUR"_qs);
    // Opening EUR builds only its three customers; CHF and USD stay unbuilt.
    tree.expand(eur);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->rows()[0].children.empty());
    EXPECT_EQ(window->rows()[1].children.size(), 3u);
    EXPECT_TRUE(window->rows()[2].children.empty());
    // Zeta GmbH is the third EUR customer in name order, with 1.234,50.
    EXPECT_EQ(m->index(2, 1, eur).data().toString(), u"1.234,50"_qs);

    // 70 customers in one currency, none of them opened: 71 rows need two pages.
    std::vector<KopfPlan> fixtures;
    for (int i = 0; i < 70; ++i)
        fixtures.push_back(kopf(u"Kunde %1"_qs.arg(i), {}, {}, u"EUR"_qs, double(i), {}));
    doc = makeDocument(fixtures);
    // Assigning the new window destroys the first one.
    window = open();
    ASSERT_EQ(window->rows().size(), 1u);
    EXPECT_TRUE(window->rows()[0].children.empty());
    QTemporaryDir dir;
    PrintAnswers answers;
    answers.pdfFile = dir.filePath(u"statistik.pdf"_qs);
    QTest::mouseClick(part<QPushButton>(*window, "btnPrint"), Qt::LeftButton);
    ASSERT_TRUE(finishStatsPrint(*window));
    QFile file(*answers.pdfFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two pages means the printout holds all 70 customers, built by the print itself since the
    // group was never opened.
    EXPECT_EQ(pdfPageCount(file.readAll()), 2);
    EXPECT_TRUE(answers.messages.empty());
}

// The printout is drawn beside the window: its progress dialog counts the rows, and
// "Abbrechen" and Esc stop it leaving the old file as it was and nothing beside it; the window
// takes clicks meanwhile. Run to its end, it writes the file.
TEST_F(StatsWindow, PrintingRunsBesideTheWindowAndCanBeCancelled)
{
    std::vector<KopfPlan> fixtures;
    for (int i = 0; i < 20000; ++i)
        fixtures.push_back(kopf(u"Kunde %1"_qs.arg(i), {}, {}, u"EUR"_qs, double(i), {}));
    doc = makeDocument(fixtures);
    auto window = open();
    part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(1); // by customer: 20,000 rows
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"statistik.pdf"_qs);
    // Old content that the cancelled runs must leave untouched.
    writeBytes(pdf, "die alte Datei");
    PrintAnswers answers;
    answers.pdfFile = pdf;
    // Cancels once with the cancel button and once with Esc.
    for (const bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "Esc" : "Abbrechen");
        QTest::mouseClick(part<QPushButton>(*window, "btnPrint"), Qt::LeftButton);
        // printing() is already true when the click returns, so the printout runs while the test
        // goes on.
        ASSERT_TRUE(window->printing());
        auto *progress = part<QProgressDialog>(*window, "printProgress");
        EXPECT_TRUE(progress->isVisible());
        // The label counts against all 20,000 rows, written with a German thousands dot.
        EXPECT_TRUE(progress->labelText().endsWith(u" von 20.000"_qs))
            << progress->labelText().toStdString();
        if (byEsc)
            QTest::keyClick(progress, Qt::Key_Escape);
        else
            QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        ASSERT_TRUE(finishStatsPrint(*window));
        EXPECT_FALSE(progress->isVisible());
        EXPECT_EQ(fileBytes(pdf), "die alte Datei");
        // Hidden files are listed too, so a leftover temporary file would show up beside
        // statistik.pdf.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{u"statistik.pdf"_qs});
        EXPECT_TRUE(answers.messages.empty());
    }
    // While it runs the window answers: the tree's columns can still be sorted; printing and
    // the preview wait.
    QTest::mouseClick(part<QPushButton>(*window, "btnPrint"), Qt::LeftButton);
    ASSERT_TRUE(window->printing());
    EXPECT_FALSE(part<QPushButton>(*window, "btnPrint")->isEnabled());
    EXPECT_FALSE(part<QPushButton>(*window, "btnPreview")->isEnabled());
    auto *tree = part<QTreeView>(*window, "VirtualStringTree1");
    const int sorted = window->sortColumn();
    // 1 - sorted picks the column not sorted now, so this click starts a new sort while the print
    // is running.
    clickHeader(*tree, 1 - sorted);
    EXPECT_EQ(window->sortColumn(), 1 - sorted);
    // Run to its end, the print replaces the old content with a PDF and enables the print button
    // again.
    ASSERT_TRUE(finishStatsPrint(*window));
    EXPECT_TRUE(fileBytes(pdf).startsWith("%PDF-"));
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_TRUE(part<QPushButton>(*window, "btnPrint")->isEnabled());
}

TEST_F(StatsWindow, PrintFailureEndsInAGermanMessage)
{
    auto window = open();
    QTemporaryDir dir;
    PrintAnswers answers;
    // The folder fehlt is never created inside the temporary directory.
    answers.pdfFile = dir.filePath(u"fehlt/statistik.pdf"_qs);
    QTest::mouseClick(part<QPushButton>(*window, "btnPrint"), Qt::LeftButton);
    ASSERT_TRUE(finishStatsPrint(*window));
    // The heading is Fehler; the text names the file and its missing folder, both with native
    // separators.
    EXPECT_EQ(answers.messages,
              std::vector<QString>{u"Fehler: Die Datei „%1“ konnte nicht gespeichert werden: der "
                                   "Ordner „%2“ existiert nicht."_qs.arg(
                                       QDir::toNativeSeparators(*answers.pdfFile),
                                       QDir::toNativeSeparators(dir.filePath(u"fehlt"_qs)))});
    // The temporary directory stays empty: the failed print creates neither the folder nor a file.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(window->isVisible());
    // The window stays open with its plain caption, so the busy state ended with the failure.
    EXPECT_EQ(window->windowTitle(), u"Auswertungen"_qs);
}

// Where the invoice price adds currencies into one value, a line per currency follows the
// rows, in the window and on the printout; the fixture holds CHF, EUR and USD.
TEST_F(StatsWindow, CurrencySumsFollowTheRowsWhereTheInvoicePriceMixesCurrencies)
{
    auto window = open();
    auto *tree = part<QTreeView>(*window, "VirtualStringTree1");
    auto *sums = part<QTreeWidget>(*window, "tblCurrencySums");
    ASSERT_TRUE(tree && sums);
    // Per-currency totals: CHF 500, EUR 50 + 7 + 1234.5 = 1291.5, USD 100, each with its currency.
    const QStringList mixed = {u"Summe CHF | 500,00 CHF"_qs, u"Summe EUR | 1.291,50 EUR"_qs,
                               u"Summe USD | 100,00 USD"_qs};
    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        QStringList lines;
    };
    // For the invoice price every grouping except currency gets the sums, even by customer, where
    // no single row mixes currencies; the other measures never show them.
    const Case cases[] = {
        {RePreis, 0, {}},  {RePreis, 1, mixed}, {RePreis, 2, mixed}, {RePreis, 3, mixed},
        {StatWert, 0, {}}, {StatWert, 1, {}},   {Packst, 0, {}},     {Masse, 2, {}},
    };
    for (const Case &c : cases) {
        // Names the case by its grouping's text; value() gives an empty string for an index beyond
        // the list.
        SCOPED_TRACE(statGroupingTexts(c.measure).value(c.grouping).toStdString());
        part<QComboBox>(*window, "cbbAnzeige")->setCurrentIndex(int(c.measure));
        part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(c.grouping);
        QStringList lines;
        for (int r = 0; r < sums->topLevelItemCount(); ++r)
            lines << sums->topLevelItem(r)->text(0) + u" | "_qs + sums->topLevelItem(r)->text(1);
        EXPECT_EQ(lines, c.lines);
        // The sums table is visible exactly when it has lines.
        EXPECT_EQ(sums->isVisible(), !c.lines.isEmpty());
        QCoreApplication::processEvents(); // the layout follows
        if (c.lines.isEmpty()) {
            // Without sums the tree takes the window's full height.
            EXPECT_EQ(tree->height(), window->height());
            continue;
        }
        // Below the tree, in its columns, and not moved by sorting the rows.
        EXPECT_GE(sums->geometry().top(), tree->geometry().bottom());
        EXPECT_EQ(sums->columnWidth(0), tree->header()->sectionSize(0));
        EXPECT_EQ(sums->header()->sectionSize(1), tree->header()->sectionSize(1));
        clickHeader(*tree, 1);
        // After sorting by value the sums still start with CHF, so they keep currency order.
        EXPECT_EQ(sums->topLevelItem(0)->text(0), u"Summe CHF"_qs);
    }

    part<QComboBox>(*window, "cbbAnzeige")->setCurrentIndex(int(RePreis));
    part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(2);
    // A window too narrow for both columns: scrolling the tree sideways brings the sums'
    // values along with the tree's.
    window->resize(500, window->height());
    QCoreApplication::processEvents();
    QScrollBar *treeScroll = tree->horizontalScrollBar();
    ASSERT_GT(treeScroll->maximum(), 0);
    treeScroll->setValue(treeScroll->maximum());
    // The sums' scroll bar follows the tree's to the same value.
    EXPECT_EQ(sums->horizontalScrollBar()->value(), treeScroll->value());
    EXPECT_GT(sums->horizontalScrollBar()->value(), 0);

    QTemporaryDir dir;
    PrintAnswers answers;
    answers.pdfFile = dir.filePath(u"statistik.pdf"_qs);
    QTest::mouseClick(part<QPushButton>(*window, "btnPrint"), Qt::LeftButton);
    ASSERT_TRUE(finishStatsPrint(*window));
    QFile file(*answers.pdfFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Extracts each page's text; the whole printout fits on one page.
    QStringList pages = pdfPageTexts(file.readAll());
    ASSERT_EQ(pages.size(), 1);
    pages[0].replace(u'\t', u' '); // Qt's text map gives the space glyph as a tab
    // Each label and each value of the sum lines appears on the page.
    for (const QString &line : mixed)
        for (const QString &text : line.split(u" | "_qs))
            EXPECT_TRUE(pages[0].contains(text)) << text.toStdString();
    // The sums come after the customer rows in the page text, so on paper they follow the rows as
    // in the window.
    EXPECT_GT(pages[0].indexOf(u"Summe CHF"_qs), pages[0].indexOf(u"Zeta GmbH"_qs));
}

} // namespace
