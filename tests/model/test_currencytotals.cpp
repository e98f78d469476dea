/*
 * Checks that currencyTotals groups declarations by their currency code with surrounding blanks
 * trimmed, one total per code in code order, with the group lacking a code last. It also checks
 * that the count and price sum of a single currency equal DeclarationModel's status-bar totals bit
 * for bit. makeDoc builds a document from plain tuples, and all copies the document's KopfList
 * into the const pointer list that currencyTotals takes.
 */
#include "model/currencytotals.h"
#include "model/declarationmodel.h"
#include "model/statusfilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// status defaults to "10", which the Nicht Erledigt filter keeps; only the 1e16 row below sets
// "35".
struct Decl
{
    QString waehrung;
    double preis;
    QString status = u"10"_qs;
};

DeclarationDocument makeDoc(const std::vector<Decl> &decls)
{
    DeclarationDocument doc;
    for (const Decl &d : decls) {
        auto node = std::make_unique<KopfNode>();
        node->rec.Waehrung = d.waehrung;
        node->rec.Rechnungspreis = d.preis;
        node->rec.ZollStatus = d.status;
        doc.append(std::move(node));
    }
    return doc;
}

std::vector<const TKopf *> all(const DeclarationDocument &doc)
{
    const std::vector<TKopf *> &list = doc.KopfList();
    return {list.begin(), list.end()};
}

TEST(CurrencyTotals, OnePerCurrencyByCodeWithoutCurrencyLast)
{
    // Blanks around a code do not make another currency; a blank code is no currency.
    const DeclarationDocument doc = makeDoc({
        {u"USD"_qs, 100.1},
        {u"CHF"_qs, 0.1},
        {u""_qs, 5},
        {u"JPY"_qs, 1e6},
        {u"CHF"_qs, 0.2},
        {u" EUR "_qs, 10},
        {u"EUR"_qs, 20.5},
        {u"  "_qs, 1},
        {u"CHF"_qs, 0.3},
    });
    // The empty and the all-blank code fall into the no-currency group: 5 + 1 gives its count 2
    // and price 6.
    struct Expected
    {
        QString label;
        int count;
        double price;
    };
    // Each sum in the order of the declarations, as the status bar adds them.
    const Expected expected[] = {
        {u"CHF"_qs, 3, (0.1 + 0.2) + 0.3},
        {u"EUR"_qs, 2, 30.5},
        {u"JPY"_qs, 1, 1e6},
        {u"USD"_qs, 1, 100.1},
        {u"(ohne Währung)"_qs, 2, 6},
    };
    const std::vector<CurrencyTotal> totals = currencyTotals(all(doc));
    ASSERT_EQ(totals.size(), std::size(expected));
    for (size_t i = 0; i < totals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(currencyLabel(totals[i]), expected[i].label);
        EXPECT_EQ(totals[i].count, expected[i].count);
        EXPECT_EQ(totals[i].price, expected[i].price); // bit for bit, no rounding on the way
    }
    EXPECT_TRUE(currencyTotals({}).empty());
}

// In file order 0.1 + 1e16 loses the 0.1, because the spacing of doubles near 1e16 is 2, and the
// 0.2 is lost the same way. So any other order of addition would give a different double.
TEST(CurrencyTotals, FollowTheDeclarationsTheStatusBarCounts)
{
    // Values whose double sum depends on the order: one currency must give the status bar's
    // figure exactly.
    DeclarationDocument doc = makeDoc({
        {u"CHF"_qs, 0.1},
        {u"CHF"_qs, 1e16, u"35"_qs},
        {u"CHF"_qs, 0.2},
        {u"CHF"_qs, -1e16},
        {u"CHF"_qs, 0.3},
        {u"CHF"_qs, 7.77},
    });
    DeclarationModel model(doc);
    // Both sides are read from the same shownRecords state, so a filtered or hidden declaration
    // must drop out of the per-currency total and the status bar alike.
    const auto expectAgree = [&](int shown) {
        const std::vector<CurrencyTotal> totals = currencyTotals(model.shownRecords());
        ASSERT_EQ(totals.size(), 1u);
        EXPECT_EQ(totals[0].count, shown);
        EXPECT_EQ(totals[0].count, model.doCalcStatus().count);
        EXPECT_EQ(totals[0].price, model.doCalcStatus().price);
    };
    expectAgree(6);
    // The filter removes the 1e16 row with status "35" and leaves five.
    model.applyStatusFilter(kFilterNichtErledigt);
    expectAgree(5);
    // Hiding node 5 (7.77) by hand leaves four records, which shownRecords must still return in
    // document order.
    model.hideDeclaration(doc.nodes()[5].get());
    expectAgree(4);
    EXPECT_EQ(model.shownRecords(),
              (std::vector<const TKopf *>{&doc.nodes()[0]->rec, &doc.nodes()[2]->rec,
                                          &doc.nodes()[3]->rec, &doc.nodes()[4]->rec}));
}

} // namespace
