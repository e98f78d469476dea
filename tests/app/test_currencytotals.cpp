// The invoice totals per currency beside the status bar's price total, read through the
// real widgets of the main window.
#include "app/mainwindow.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "scripteddialogs.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

namespace {

// One declaration of the fixture: its reference number, currency code (empty for none), invoice
// price and customs status code.
struct Decl
{
    const char *bezug;
    QString waehrung;
    double preis;
    QString status;
};

// CHF, USD, JPY, EUR and none; "D" is completed (status 35) and "G" will be hidden by hand.
const Decl kDecls[] = {
    {"A", u"CHF"_qs, 1000.1, u"10"_qs},  {"B", u"USD"_qs, 250.5, u"10"_qs},
    {"C", u"JPY"_qs, 1000000, u"10"_qs}, {"D", u"EUR"_qs, 99.99, u"35"_qs},
    {"E", u"CHF"_qs, 0.05, u"10"_qs},    {"F", u""_qs, 12.34, u"10"_qs},
    {"G", u"USD"_qs, 1, u"10"_qs},       {"H", u"EUR"_qs, 1234.5, u"12"_qs},
};

// Writes kDecls followed by any extra declarations into one declaration file for the single day 1
// May 2024 under the isolated home, and returns its path for the main window to open. No weight is
// set here, and every step below expects a total weight of 0,00.
QString writeFixture(const IsolatedHome &home, std::vector<Decl> extra = {})
{
    DeclarationDocument doc;
    doc.fromDate = doc.toDate = QDate(2024, 5, 1);
    std::vector<Decl> decls(std::begin(kDecls), std::end(kDecls));
    decls.insert(decls.end(), extra.begin(), extra.end());
    for (const Decl &d : decls) {
        auto node = std::make_unique<KopfNode>();
        node->rec.Bezugsnr = QString::fromLatin1(d.bezug);
        node->rec.Waehrung = d.waehrung;
        node->rec.Rechnungspreis = d.preis;
        node->rec.ZollStatus = d.status;
        doc.append(std::move(node));
    }
    const QString path = home.path(u"waehrungen.vrq"_qs);
    saveDeclarationFile(doc, path);
    return path;
}

using Rows = QList<QStringList>;

// Reads the table row by row, left to right; an empty cell reads as "?" so it fails the comparison
// instead of dereferencing a null item.
Rows tableRows(const QTableWidget &table)
{
    Rows rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << (table.item(r, c) ? table.item(r, c)->text() : u"?"_qs);
        rows << cells;
    }
    return rows;
}

// setCurrentIndex alone does not emit activated, which Qt sends only for a choice made by the
// user, so the signal is emitted by hand to run the same handling as a pick from the list.
void chooseFilter(TMainFrm &w, int entry)
{
    part<QComboBox>(w, "cbb1")->setCurrentIndex(entry);
    emit part<QComboBox>(w, "cbb1")->activated(entry);
}

// Finds the one row whose first column shows exactly the reference number, makes it current,
// prepares the context menu and fires the hide action, as a right click would. The ASSERT ends
// only this helper, not the calling test.
void hideByHand(TMainFrm &w, const QString &bezug)
{
    auto *tree = part<QTreeView>(w, "vst_Daten");
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                       bezug, 1, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    tree->setCurrentIndex(found.first());
    w.PopupActionBar1Popup();
    part<QAction>(w, "acHideNode")->trigger();
}

class CurrencyTotalsTest : public ::testing::Test
{
protected:
    IsolatedHome home;
    ScriptedDialogs dialogs;
};

// The steps run in order on one window, and each builds on the state the one before left. With
// every declaration counted, CHF is 1000.1 + 0.05 = 1.000,15, EUR 99.99 + 1234.5 = 1.334,49 and
// USD 250.5 + 1 = 251,50, and the five sums make 1.002.598,48. Rows are sorted by code, with the
// row without currency last.
TEST_F(CurrencyTotalsTest, TableFollowsWhatTheStatusBarCounts)
{
    TMainFrm w({writeFixture(home)});
    w.show();
    QLabel *pricePanel = statusPanel(w, 1);
    ASSERT_TRUE(pricePanel);

    struct Step
    {
        const char *what;
        std::function<void()> change;
        bool click; // false: the table is open already and follows the change
        Rows expected;
        QString statusBar;
    };
    const QStringList headers = {u"Währung"_qs, u"Anzahl Meldungen"_qs, u"Rechnungspreis"_qs};
    // "nicht erledigt" drops D (99,99 EUR) and hiding G drops 1 USD, so the total falls first by
    // 99,99 and then by 1. Entry 5 leaves only H, and entry 2 leaves nothing, which gives an empty
    // table and 0,00.
    const Step steps[] = {
        {"alle",
         [] {},
         true,
         {{u"CHF"_qs, u"2"_qs, u"1.000,15"_qs},
          {u"EUR"_qs, u"2"_qs, u"1.334,49"_qs},
          {u"JPY"_qs, u"1"_qs, u"1.000.000,00"_qs},
          {u"USD"_qs, u"2"_qs, u"251,50"_qs},
          {u"(ohne Währung)"_qs, u"1"_qs, u"12,34"_qs}},
         u"Gesamtgewicht: 0,00     Gesamter Rechnungspreis: 1.002.598,48"_qs},
        {"nicht erledigt",
         [&] { chooseFilter(w, kFilterNichtErledigt); },
         true,
         {{u"CHF"_qs, u"2"_qs, u"1.000,15"_qs},
          {u"EUR"_qs, u"1"_qs, u"1.234,50"_qs},
          {u"JPY"_qs, u"1"_qs, u"1.000.000,00"_qs},
          {u"USD"_qs, u"2"_qs, u"251,50"_qs},
          {u"(ohne Währung)"_qs, u"1"_qs, u"12,34"_qs}},
         u"Gesamtgewicht: 0,00     Gesamter Rechnungspreis: 1.002.498,49"_qs},
        {"G ausgeblendet",
         [&] { hideByHand(w, u"G"_qs); },
         false,
         {{u"CHF"_qs, u"2"_qs, u"1.000,15"_qs},
          {u"EUR"_qs, u"1"_qs, u"1.234,50"_qs},
          {u"JPY"_qs, u"1"_qs, u"1.000.000,00"_qs},
          {u"USD"_qs, u"1"_qs, u"250,50"_qs},
          {u"(ohne Währung)"_qs, u"1"_qs, u"12,34"_qs}},
         u"Gesamtgewicht: 0,00     Gesamter Rechnungspreis: 1.002.497,49"_qs},
        {"nur 12",
         [&] { chooseFilter(w, 5); },
         false,
         {{u"EUR"_qs, u"1"_qs, u"1.234,50"_qs}},
         u"Gesamtgewicht: 0,00     Gesamter Rechnungspreis: 1.234,50"_qs},
        {"keine",
         [&] { chooseFilter(w, 2); },
         true,
         {},
         u"Gesamtgewicht: 0,00     Gesamter Rechnungspreis: 0,00"_qs},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // A click step first closes any table left open, so the table checked is the one this
        // click opens.
        if (step.click) {
            if (auto *open = w.findChild<QFrame *>(u"dlgCurrencyTotals"_qs))
                open->close();
            QTest::mouseClick(pricePanel, Qt::LeftButton);
        }
        auto *popup = part<QFrame>(w, "dlgCurrencyTotals");
        auto *table = part<QTableWidget>(w, "tblCurrencyTotals");
        ASSERT_TRUE(popup && table);
        EXPECT_TRUE(popup->isVisible());
        QStringList shownHeaders;
        for (int c = 0; c < table->columnCount(); ++c)
            shownHeaders << table->horizontalHeaderItem(c)->text();
        EXPECT_EQ(shownHeaders, headers);
        // Figures use German number format, with a dot between thousands and a comma before the
        // decimals.
        EXPECT_EQ(tableRows(*table), step.expected);
        // The specified status bar text stays as it was.
        EXPECT_EQ(pricePanel->text(), step.statusBar);
    }
    // Esc closes the table.
    QTest::keyClick(part<QTableWidget>(w, "tblCurrencyTotals"), Qt::Key_Escape);
    EXPECT_FALSE(part<QFrame>(w, "dlgCurrencyTotals")->isVisible());
}

// The tooltip on the same price panel carries the same figures as HTML table cells. With the
// "nicht erledigt" filter, D's 99,99 must not appear.
TEST_F(CurrencyTotalsTest, TooltipShowsTheSameFigures)
{
    // A currency code out of a file is shown as text, never as markup.
    TMainFrm w({writeFixture(home, {{"I", u"<b>X</b>"_qs, 3, u"10"_qs}})});
    w.show();
    chooseFilter(w, kFilterNichtErledigt);
    QLabel *over = statusPanel(w, 1);
    ASSERT_TRUE(over);
    {
        // Hides any earlier tooltip so that QToolTip::text() reads only what this help event
        // produced.
        QToolTip::hideText();
        // A ToolTip help event at a point inside the label, with its matching global position,
        // makes the label show its tooltip as hovering would.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), over->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(over, &help);
        const QString tip = QToolTip::text();
        for (const char *expected : {"<td>CHF</td><td align=\"right\">2</td><td "
                                     "align=\"right\">1.000,15</td>",
                                     "<td>EUR</td><td align=\"right\">1</td><td "
                                     "align=\"right\">1.234,50</td>",
                                     "<td>(ohne Währung)</td><td align=\"right\">1</td>"})
            EXPECT_TRUE(tip.contains(QString::fromUtf8(expected))) << tip.toStdString();
        EXPECT_FALSE(tip.contains(u"99,99"_qs)) << "the completed declaration is not shown";
        EXPECT_TRUE(tip.contains(u"<td>&lt;b&gt;X&lt;/b&gt;</td>"_qs)) << tip.toStdString();
    }
}

} // namespace
