/*
 * These tests cover how grouped statistic rows become chart bars. They check the cap of
 * kChartMaxEntries own bars with the smallest groups summed into "Sonstige", both orders with
 * stable ties, shares of the positive total, German-formatted value texts, the mixed-currency
 * flag, and refusal of an unknown measure and level. `groups` builds one-level customer rows, and
 * `labels` and `valueTexts` flatten the result for comparison.
 */
#include "stats/chartdata.h"

#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <limits>
#include <string>
#include <vector>

namespace {

constexpr auto RePreis = TAnzeigeNach::anRePreis;
constexpr auto StatWert = TAnzeigeNach::anStatWert;
constexpr auto Packst = TAnzeigeNach::anPackst;
// This level is passed as the third argument of makeChartData together with RePreis. The StatWert
// and Packst calls below use level 0.
constexpr int kKunde = 1; // "Kunde" under both price measures

// One-level customer rows "G01", "G02", ... with the given values, in this order.
std::vector<StatRow> groups(const std::vector<double> &values, const QString &currency = u"EUR"_qs)
{
    std::vector<StatRow> rows;
    for (size_t i = 0; i < values.size(); ++i) {
        StatRow row;
        // The number is zero-padded to two digits, so i = 0 gives "G01" and i = 15 gives "G16",
        // and the labels sort like the row order.
        row.item.Kunde = u"G%1"_qs.arg(i + 1, 2, 10, QLatin1Char('0'));
        row.item.Wert = values[i];
        row.item.Waehrung = currency;
        rows.push_back(row);
    }
    return rows;
}

// The values run from 1 to count, so G01 is always the smallest group.
std::vector<double> ascending(int count)
{
    std::vector<double> values;
    for (int i = 1; i <= count; ++i)
        values.push_back(i);
    return values;
}

QString labels(const ChartData &data)
{
    QStringList out;
    for (const ChartEntry &e : data.entries)
        out << e.label;
    return out.join(u' ');
}

// The texts are joined with '|' because a value text such as "1.234,50 EUR" contains a space.
QString valueTexts(const ChartData &data)
{
    QStringList out;
    for (const ChartEntry &e : data.entries)
        out << e.valueText;
    return out.join(u'|');
}

} // namespace

TEST(ChartData, TopFifteenAndTheRest)
{
    struct Case
    {
        const char *name;
        std::vector<double> values;
        ChartOrder order;
        QString labels;
        double restValue; // < 0: no "Sonstige"
        int restGroups;
    };
    // For ascending(16), G01 (value 1) alone goes to the rest. For ascending(20) largest first,
    // G01 to G05 go, summing 15. In the negative case, the two smallest values, -5 (G01) and -1
    // (G17), go to the rest, which holds -6. G16 (0) keeps its bar.
    const std::vector<Case> cases = {
        {"fewer than fifteen, largest first",
         {10, 30, 20},
         ChartOrder::LargestFirst,
         u"G02 G03 G01"_qs,
         -1,
         0},
        {"fewer than fifteen, in the tree's order",
         {10, 30, 20},
         ChartOrder::AsGiven,
         u"G01 G02 G03"_qs,
         -1,
         0},
        {"exactly fifteen keep their own bars", ascending(15), ChartOrder::AsGiven,
         u"G01 G02 G03 G04 G05 G06 G07 G08 G09 G10 G11 G12 G13 G14 G15"_qs, -1, 0},
        {"the sixteenth smallest becomes Sonstige", ascending(16), ChartOrder::AsGiven,
         u"G02 G03 G04 G05 G06 G07 G08 G09 G10 G11 G12 G13 G14 G15 G16 Sonstige"_qs, 1, 1},
        {"the rest is summed, largest first", ascending(20), ChartOrder::LargestFirst,
         u"G20 G19 G18 G17 G16 G15 G14 G13 G12 G11 G10 G09 G08 G07 G06 Sonstige"_qs,
         1 + 2 + 3 + 4 + 5, 5},
        {"ties keep the tree's order, the last tie goes to the rest", std::vector<double>(16, 7.0),
         ChartOrder::LargestFirst,
         u"G01 G02 G03 G04 G05 G06 G07 G08 G09 G10 G11 G12 G13 G14 G15 Sonstige"_qs, 7, 1},
        {"negative values are the smallest",
         {-5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, -1},
         ChartOrder::AsGiven,
         u"G02 G03 G04 G05 G06 G07 G08 G09 G10 G11 G12 G13 G14 G15 G16 Sonstige"_qs,
         -6,
         2},
        {"no groups, no bars", {}, ChartOrder::LargestFirst, QString(), -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChartData data = makeChartData(groups(c.values), StatWert, 0, c.order);
        EXPECT_EQ(labels(data), c.labels);
        const bool hasRest = !data.entries.empty() && data.entries.back().isRest;
        // A rest is expected when restValue is above -1 or restGroups is positive. This is why the
        // negative case, with a restValue of -6, still expects one through its 2 groups.
        EXPECT_EQ(hasRest, c.restValue > -1 || c.restGroups > 0);
        if (hasRest) {
            EXPECT_DOUBLE_EQ(data.entries.back().value, c.restValue);
            EXPECT_EQ(data.entries.back().groupCount, c.restGroups);
        }
        // The extra entry beyond kChartMaxEntries is the rest bar.
        ASSERT_LE(data.entries.size(), size_t(kChartMaxEntries + 1));
    }
}

TEST(ChartData, SharesCoverThePositiveValuesOnly)
{
    const ChartData data =
        makeChartData(groups({30, 0, -10, 10}), StatWert, 0, ChartOrder::AsGiven);
    // The whole is 30 + 10 = 40, so the shares are 30/40 = 0.75 and 10/40 = 0.25. The 0 and -10
    // get share 0 and make up the nonPositiveCount of 2.
    EXPECT_DOUBLE_EQ(data.positiveTotal, 40);
    EXPECT_EQ(data.nonPositiveCount, 2);
    ASSERT_EQ(data.entries.size(), 4u);
    EXPECT_DOUBLE_EQ(data.entries[0].share, 0.75);
    EXPECT_DOUBLE_EQ(data.entries[1].share, 0);
    EXPECT_DOUBLE_EQ(data.entries[2].share, 0);
    EXPECT_DOUBLE_EQ(data.entries[3].share, 0.25);
    EXPECT_EQ(chartShareText(data.entries[0].share), u"75,0 %"_qs);

    // Nothing positive: no whole to take shares of.
    const ChartData none = makeChartData(groups({0, -1}), StatWert, 0, ChartOrder::AsGiven);
    // With no positive value the whole stays 0 and every share is 0, with no division taken.
    EXPECT_DOUBLE_EQ(none.positiveTotal, 0);
    EXPECT_DOUBLE_EQ(none.entries[0].share, 0);
}

TEST(ChartData, TextsAreTheTreesInGermanFormat)
{
    std::vector<StatRow> rows = groups({1234.5, std::numeric_limits<double>::quiet_NaN()});
    rows[1].item.Kunde.clear();
    for (int i = 0; i < 15; ++i)
        rows.push_back(groups({1000.25}, i % 2 ? u"USD"_qs : u"EUR"_qs)[0]);
    // The 17 rows give 15 bars plus a rest of 2. The not-a-number row goes to the rest, and so
    // does the last of the fifteen 1000.25 ties, i = 14, which is even and therefore EUR. The rest
    // text thus sums to 1000.25 in EUR alone.
    const ChartData data = makeChartData(rows, RePreis, kKunde, ChartOrder::AsGiven);
    EXPECT_EQ(data.title, u"Rechnungspreis nach Kunde"_qs);
    EXPECT_EQ(data.valueTitle, u"Wert"_qs);
    ASSERT_EQ(data.entries.size(), 16u);
    EXPECT_EQ(data.entries[0].valueText, u"1.234,50 EUR"_qs);
    // The value that is not a number and the empty customer went into the rest.
    EXPECT_EQ(data.entries.back().label, u"Sonstige"_qs);
    EXPECT_EQ(data.entries.back().groupCount, 2);
    // Sonstige of EUR and not-a-number: the sum of the finite values, in its only currency.
    EXPECT_EQ(data.entries.back().valueText, u"1.000,25 EUR"_qs);
    // The USD rows from odd i make the chart as a whole mixed.
    EXPECT_TRUE(data.mixedCurrencies);

    // Mixed currencies in the rest: no currency named.
    std::vector<StatRow> mixed = groups(ascending(15));
    for (const QString &currency : {u"USD"_qs, u"CHF"_qs})
        mixed.push_back(groups({0.5}, currency)[0]);
    const ChartData mixedRest = makeChartData(mixed, RePreis, kKunde, ChartOrder::AsGiven);
    // The two 0.5 rows are the smallest and sum to 1.0. Because they differ in currency, the text
    // has two decimals and no currency.
    EXPECT_EQ(mixedRest.entries.back().valueText, u"1,00"_qs);

    // An empty key is named, not left blank.
    std::vector<StatRow> unnamed = groups({5});
    unnamed[0].item.Kunde.clear();
    // An empty key gets the label "(ohne Angabe)" rather than an empty label.
    EXPECT_EQ(labels(makeChartData(unnamed, StatWert, 0, ChartOrder::AsGiven)),
              u"(ohne Angabe)"_qs);

    // Package counts come from Anzahl.
    std::vector<StatRow> packs(2);
    packs[0].item.VerpArt = u"CT"_qs;
    packs[0].item.Anzahl = 1234;
    packs[1].item.VerpArt = u"PAL"_qs;
    packs[1].item.Anzahl = 2;
    const ChartData packData = makeChartData(packs, Packst, 0, ChartOrder::LargestFirst);
    EXPECT_EQ(labels(packData), u"CT PAL"_qs);
    // Counts get thousands grouping and no decimals, so 1234 shows as "1.234".
    EXPECT_EQ(valueTexts(packData), u"1.234|2"_qs);
    EXPECT_EQ(packData.valueTitle, u"Anzahl"_qs);
    EXPECT_FALSE(packData.mixedCurrencies);
}

TEST(ChartData, MixedCurrenciesOnlyForInvoicePrices)
{
    std::vector<StatRow> rows = groups({1, 2});
    EXPECT_FALSE(makeChartData(rows, RePreis, kKunde, ChartOrder::AsGiven).mixedCurrencies);
    rows[1].item.Waehrung = u"USD"_qs;
    EXPECT_TRUE(makeChartData(rows, RePreis, kKunde, ChartOrder::AsGiven).mixedCurrencies);
    // The flag is set only under RePreis. With StatWert the same rows with USD give false.
    EXPECT_FALSE(makeChartData(rows, StatWert, 0, ChartOrder::AsGiven).mixedCurrencies);
    // A group that already mixes currencies.
    std::vector<StatRow> one = groups({1}, u"#"_qs);
    // A single row at level 2 whose currency is "#" is flagged mixed on its own.
    EXPECT_TRUE(makeChartData(one, RePreis, 2, ChartOrder::AsGiven).mixedCurrencies);
}

TEST(ChartData, UnknownSelectionIsRefused)
{
    // Packst with level 1 is not a valid selection, so the call throws VelmaroError.
    EXPECT_THROW(makeChartData(groups({1}), Packst, 1, ChartOrder::AsGiven), VelmaroError);
}
