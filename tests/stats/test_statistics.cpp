/*
 * Tests the statistics that sum declarations by one of four measures, grouped by one of several
 * keys, together with the texts the window and the printout show for them. Declarations come from
 * makeDocument. Rows come from computeStatistics, or from the on-demand StatTable that builds
 * detail rows per group, and sortStatistics reorders them. render and renderPrint turn the rows
 * into one bracketed line each, so whole trees compare as one string. A selection is a measure
 * number plus a grouping number, and statMeasureTexts and statGroupingTexts give the names. Values
 * use German formatting, with '.' between thousands and ',' before decimals.
 */
#include "stats/statistics.h"
#include "support/statsfixture.h"

#include "model/declarationdocument.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Six declarations: a customer with two currencies to one country and one branch, a country
// and a branch with mixed currencies, a declaration without any key, one without goods items
// (own gross mass set, must not count), package kinds "CT" and "ct", one hidden declaration.
DeclarationDocument makeFixture()
{
    // Each goods item gives a commodity number, a statistical value, a mass and packages as kind
    // and count. Worked totals the cases rely on: kind CT sums 5 + 7 + 1000 = 1012, because the
    // hidden declaration counts. Müller's invoice price sums 100 EUR + 1234,567 USD = 1334,57
    // across mixed currencies. The gross masses 5000 and 999 set on declarations never show, since
    // mass sums goods items only; for transport mode 1 that is 10,4 + 2,5 = 12,9, shown as 13.
    return makeDocument({
        {.Kunde = u"Müller"_qs,
         .Bestimmungsland = u"US"_qs,
         .Niederlassung = u"Nord"_qs,
         .Waehrung = u"EUR"_qs,
         .Rechnungspreis = 100,
         .VerkehrszweigGrenze = u"1"_qs,
         .Rohmasse = 5000,
         .waren = {{u"8401"_qs, 1000, 10.4, {{u"CT"_qs, 5}, {u"PAL"_qs, 1}}},
                   {u"7308"_qs, 500, 2.5, {{u"ct"_qs, 3}}}}},
        {.Kunde = u"bauer"_qs,
         .Bestimmungsland = u"CH"_qs,
         .Niederlassung = u"Süd"_qs,
         .Waehrung = u"USD"_qs,
         .Rechnungspreis = 50.5,
         .VerkehrszweigGrenze = u"3"_qs,
         .waren = {{u"8401"_qs, 250, 1.1, {{u"CT"_qs, 7}}}}},
        {.Kunde = u"Müller"_qs,
         .Bestimmungsland = u"US"_qs,
         .Niederlassung = u"Nord"_qs,
         .Waehrung = u"USD"_qs,
         .Rechnungspreis = 1234.567,
         .VerkehrszweigGrenze = u"9"_qs,
         .Rohmasse = 999},
        {.Waehrung = u"EUR"_qs,
         .Rechnungspreis = 20,
         .waren = {{QString(), 7, 0.4, {{QString(), 2}}}}},
        {.Kunde = u"Äpfel GmbH"_qs,
         .Bestimmungsland = u"CH"_qs,
         .Niederlassung = u"Nord"_qs,
         .Waehrung = u"CHF"_qs,
         .Rechnungspreis = 10,
         .VerkehrszweigGrenze = u"3"_qs,
         .waren = {{u"7308"_qs, 3, 1000, {{u"CT"_qs, 1000}}}},
         .hidden = true},
        {.Kunde = u"bauer"_qs,
         .Bestimmungsland = u"CH"_qs,
         .Niederlassung = u"Süd"_qs,
         .Waehrung = u"USD"_qs,
         .Rechnungspreis = 0.5,
         .VerkehrszweigGrenze = u"3"_qs,
         .waren = {{u"8401"_qs, 1234567, 0.6}}},
    });
}

// The rows as the window shows them, one line per row: "[column 0] [column 1]", detail rows
// indented by two blanks. Brackets keep trailing blanks visible.
std::string render(const std::vector<StatRow> &rows, TAnzeigeNach m, int g)
{
    std::string out;
    // The last argument of statCellText picks the column: 0 for the group or detail key, 1 for the
    // formatted value.
    const auto line = [&](const TStatItem &item, bool detail) {
        out += (detail ? "  [" : "[") + statCellText(m, g, item, detail, 0).toStdString() + "] ["
               + statCellText(m, g, item, detail, 1).toStdString() + "]\n";
    };
    for (const StatRow &row : rows) {
        line(row.item, false);
        for (const StatRow &child : row.children) {
            line(child.item, true);
            // Statistics have two levels at most, so a detail row with rows of its own fails the
            // test.
            EXPECT_TRUE(child.children.empty());
        }
    }
    return out;
}

// The same for the printout's label and value.
std::string renderPrint(const std::vector<StatRow> &rows, TAnzeigeNach m, int g)
{
    std::string out;
    const auto line = [&](const TStatItem &item, bool detail) {
        // statPrintLine can show currencies differently from the window, for example '1.344,57 #'
        // where the window shows blanks.
        const StatPrintLine p = statPrintLine(m, g, item, detail);
        out +=
            (detail ? "  [" : "[") + p.label.toStdString() + "] [" + p.value.toStdString() + "]\n";
    };
    for (const StatRow &row : rows) {
        line(row.item, false);
        for (const StatRow &child : row.children)
            line(child.item, true);
    }
    return out;
}

std::string joined(const std::vector<const char *> &lines)
{
    // Each line ends in a newline, so an empty list gives an empty string, which is what render
    // returns for no rows.
    std::string out;
    for (const char *l : lines)
        out += std::string(l) + '\n';
    return out;
}

// The fields of a TStatItem, for expected values written with designated initializers.
struct ItemFields
{
    // Defaults are empty texts and zero, so a case names only the fields a row should fill, and
    // every other field is checked to be empty or zero.
    QString Waehrung = {};
    double Wert = 0;
    QString Kunde = {};
    QString Bestimmungsland = {};
    qint32 Anzahl = 0;
    QString VerpArt = {};
    QString Niederlassung = {};
};

std::vector<StatSelection> allSelections()
{
    std::vector<StatSelection> all;
    // Casting the index to TAnzeigeNach takes the measures to be numbered in the order
    // statMeasureTexts lists them. The groupings count 4 + 5 + 1 + 3 = 13 selections in all.
    for (int m = 0; m < statMeasureTexts().size(); ++m)
        for (int g = 0; g < statGroupingTexts(TAnzeigeNach(m)).size(); ++g)
            all.push_back({TAnzeigeNach(m), g});
    return all;
}

TEST(Statistics, MeasureEntries)
{
    // allSelections relies on this order, since it turns each position into a measure number.
    EXPECT_EQ(statMeasureTexts(), QStringList({u"Rechnungspreis"_qs, u"Statistischer Wert"_qs,
                                               u"Packstücke"_qs, u"Rohmasse"_qs}));
}

// Every selection on the fixture, after the default sort by column 0 ascending.
TEST(Statistics, AllSelectionsOnTheFixture)
{
    // Worked rows: by currency, the USD group is 50,5 + 1234,567 + 0,5 = 1.285,57, and bauer's two
    // USD declarations merge into one detail of 51,00. By country or branch, each declaration is a
    // detail row of its own, for example bauer 50,50 and 0,50. Groups whose declarations mix
    // currencies show blanks instead of a code, as CH does with CHF and USD.
    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        const char *measureText;
        const char *groupingText;
        const char *title0;
        const char *title1;
        std::vector<const char *> tree;
    };
    // clang-format off
    const Case cases[] = {
        {RePreis, 0, "Rechnungspreis", "Währung", "Währung / Kunde", "Wert",
         {"[CHF] [10,00]",
          "  [Äpfel GmbH] [10,00]",
          "[EUR] [120,00]",
          "  [] [20,00]",
          "  [Müller] [100,00]",
          "[USD] [1.285,57]",
          "  [bauer] [51,00]",
          "  [Müller] [1.234,57]"}},
        {RePreis, 1, "Rechnungspreis", "Kunde", "Kunde", "Wert",
         {"[] [20,00 EUR]",
          "[Äpfel GmbH] [10,00 CHF]",
          "[bauer] [51,00 USD]",
          "[Müller] [1.334,57        ]"}},
        {RePreis, 2, "Rechnungspreis", "Bestimmungsland", "Bestimmungsland / Kunde", "Wert",
         {"[] [20,00 EUR]",
          "  [] [20,00 EUR]",
          "[CH] [61,00        ]",
          "  [Äpfel GmbH] [10,00 CHF]",
          "  [bauer] [50,50 USD]",
          "  [bauer] [0,50 USD]",
          "[US] [1.334,57        ]",
          "  [Müller] [100,00 EUR]",
          "  [Müller] [1.234,57 USD]"}},
        {RePreis, 3, "Rechnungspreis", "Niederlassung", "Niederlassung / Kunde", "Wert",
         {"[] [20,00 EUR]",
          "  [] [20,00 EUR]",
          "[Nord] [1.344,57        ]",
          "  [Äpfel GmbH] [10,00 CHF]",
          "  [Müller] [100,00 EUR]",
          "  [Müller] [1.234,57 USD]",
          "[Süd] [51,00 USD]",
          "  [bauer] [50,50 USD]",
          "  [bauer] [0,50 USD]"}},
        {StatWert, 0, "Statistischer Wert", "Kunde", "Kunde", "Wert",
         {"[] [7]", "[Äpfel GmbH] [3]", "[bauer] [1.234.817]", "[Müller] [1.500]"}},
        {StatWert, 1, "Statistischer Wert", "Bestimmungsland", "Bestimmungsland / Kunde", "Wert",
         {"[] [7]",
          "  [] [7]",
          "[CH] [1.234.820]",
          "  [Äpfel GmbH] [3]",
          "  [bauer] [250]",
          "  [bauer] [1.234.567]",
          "[US] [1.500]",
          "  [Müller] [1.500]",
          "  [Müller] [0]"}},
        {StatWert, 2, "Statistischer Wert", "Stat. Warennummer", "Stat. Warennummer", "Wert",
         {"[] [7]", "[7308] [503]", "[8401] [1.235.817]"}},
        {StatWert, 3, "Statistischer Wert", "Verkehrszweig a. d. Grenze",
         "Verkehrszweig an der Grenze", "Wert",
         {"[] [7]", "[1] [1.500]", "[3] [1.234.820]", "[9] [0]"}},
        {StatWert, 4, "Statistischer Wert", "Niederlassung", "Niederlassung", "Wert",
         {"[] [7]", "[Nord] [1.503]", "[Süd] [1.234.817]"}},
        {Packst, 0, "Packstücke", "Verpackungsart", "Verpackungsart", "Anzahl",
         {"[] [2]", "[CT] [1.012]", "[ct] [3]", "[PAL] [1]"}},
        {Masse, 0, "Rohmasse", "Stat. Warennummer", "Stat. Warennummer", "Gewicht",
         {"[] [0]", "[7308] [1.003]", "[8401] [12]"}},
        {Masse, 1, "Rohmasse", "Verkehrszweig a. d. Grenze", "Verkehrszweig an der Grenze",
         "Gewicht",
         {"[] [0]", "[1] [13]", "[3] [1.002]", "[9] [0]"}},
        {Masse, 2, "Rohmasse", "Niederlassung", "Niederlassung", "Gewicht",
         {"[] [0]", "[Nord] [1.013]", "[Süd] [2]"}},
    };
    // clang-format on
    ASSERT_EQ(std::size(cases), allSelections().size());

    // The declaration without any key, and its goods item without a commodity number or package
    // kind, form the '[]' rows that sort first in each grouping.
    const DeclarationDocument doc = makeFixture();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.measureText) + " / " + c.groupingText);
        const auto measureText = QString::fromUtf8(c.measureText);
        const auto groupingText = QString::fromUtf8(c.groupingText);
        EXPECT_EQ(statGroupingTexts(c.measure).value(c.grouping), groupingText);
        // Looking a selection up by its two texts must give back the same numbers, so texts and
        // indexes match both ways.
        EXPECT_EQ(findStatSelection(measureText, groupingText),
                  (StatSelection{c.measure, c.grouping}));
        // One-level groupings title column 0 with the key alone; two-level ones use 'key / Kunde'.
        // Column 1 reads Wert, Anzahl or Gewicht, depending on the measure.
        EXPECT_EQ(statColumnTitle(c.measure, c.grouping, 0), QString::fromUtf8(c.title0));
        EXPECT_EQ(statColumnTitle(c.measure, c.grouping, 1), QString::fromUtf8(c.title1));
        const auto rows = computeStatistics(doc.KopfList(), c.measure, c.grouping);
        // The rows are compared after the default ascending sort by column 0 that
        // computeStatistics returns.
        EXPECT_EQ(render(rows, c.measure, c.grouping), joined(c.tree));
    }
}

// The stored fields of single rows: what each kind of row fills and leaves empty.
TEST(Statistics, FieldsOfRows)
{
    // The groupings by commodity number, transport mode and branch store their key in Kunde: 8401,
    // 9 and Nord come back there. The USD group carries bauer because bauer's declaration is the
    // first one in USD.
    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        size_t row;
        int child; // -1: the group row itself
        ItemFields expected;
    };
    // clang-format off
    const Case cases[] = {
        // Group rows carry the customer of their first declaration.
        {RePreis, 0, 2, -1, {.Waehrung = u"USD"_qs, .Wert = 50.5 + 1234.567 + 0.5,
                             .Kunde = u"bauer"_qs}},
        {RePreis, 0, 2, 0, {.Waehrung = u"USD"_qs, .Wert = 51, .Kunde = u"bauer"_qs}},
        {RePreis, 1, 3, -1, {.Waehrung = u"#"_qs, .Wert = 100 + 1234.567, .Kunde = u"Müller"_qs}},
        {RePreis, 2, 1, -1, {.Waehrung = u"#"_qs, .Wert = 50.5 + 10 + 0.5, .Kunde = u"bauer"_qs,
                             .Bestimmungsland = u"CH"_qs}},
        {RePreis, 2, 2, 1, {.Waehrung = u"USD"_qs, .Wert = 1234.567, .Kunde = u"Müller"_qs,
                            .Bestimmungsland = u"US"_qs}},
        {RePreis, 3, 2, -1, {.Waehrung = u"USD"_qs, .Wert = 51, .Kunde = u"bauer"_qs,
                             .Niederlassung = u"Süd"_qs}},
        {RePreis, 3, 1, 0, {.Waehrung = u"CHF"_qs, .Wert = 10, .Kunde = u"Äpfel GmbH"_qs,
                            .Niederlassung = u"Nord"_qs}},
        {StatWert, 0, 2, -1, {.Waehrung = u"USD"_qs, .Wert = 1234817, .Kunde = u"bauer"_qs}},
        // The mixed-currency marker is kept even where it is not shown.
        {StatWert, 1, 2, -1, {.Waehrung = u"#"_qs, .Wert = 1500, .Kunde = u"Müller"_qs,
                              .Bestimmungsland = u"US"_qs}},
        {StatWert, 2, 2, -1, {.Wert = 1235817, .Kunde = u"8401"_qs}},
        {StatWert, 3, 3, -1, {.Wert = 0, .Kunde = u"9"_qs}},
        {Packst, 0, 1, -1, {.Anzahl = 1012, .VerpArt = u"CT"_qs}},
        {Masse, 2, 1, -1, {.Wert = 10.4 + 2.5 + 1000, .Kunde = u"Nord"_qs}},
    };
    // clang-format on
    const DeclarationDocument doc = makeFixture();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.measure) << "/" << c.grouping << " row " << c.row
                                        << " child " << c.child);
        const auto rows = computeStatistics(doc.KopfList(), c.measure, c.grouping);
        ASSERT_LT(c.row, rows.size());
        const StatRow &group = rows[c.row];
        // A child of -1 passes this check and selects the group row itself.
        ASSERT_LT(c.child, int(group.children.size()));
        const TStatItem &item = c.child < 0 ? group.item : group.children[size_t(c.child)].item;
        EXPECT_EQ(item.Waehrung, c.expected.Waehrung);
        // The expected sums are written as additions, such as 10.4 + 2.5 + 1000, so the doubles
        // are compared to within a few units in the last place.
        EXPECT_DOUBLE_EQ(item.Wert, c.expected.Wert);
        EXPECT_EQ(item.Kunde, c.expected.Kunde);
        EXPECT_EQ(item.Bestimmungsland, c.expected.Bestimmungsland);
        EXPECT_EQ(item.Anzahl, c.expected.Anzahl);
        EXPECT_EQ(item.VerpArt, c.expected.VerpArt);
        EXPECT_EQ(item.Niederlassung, c.expected.Niederlassung);
    }
}

TEST(Statistics, EmptyListGivesNoRows)
{
    // Every selection, one-level or two-level, gives no rows for an empty declaration list.
    for (const StatSelection &s : allSelections()) {
        SCOPED_TRACE(testing::Message() << int(s.measure) << "/" << s.grouping);
        EXPECT_TRUE(computeStatistics({}, s.measure, s.grouping).empty());
    }
}

// Keys are exact texts: a missing and an empty customer share a row; letter case and a
// trailing blank make rows of their own.
TEST(Statistics, KeysAreComparedExactly)
{
    // Worked: the null and the empty customer add 1 + 2 = 3 in one row, and 'Nord' adds 4 + 32 =
    // 36. 'nord' with 8 and 'Nord ' with 16 stay apart.
    const DeclarationDocument doc = makeDocument({
        {.Kunde = QString(), .Waehrung = u"EUR"_qs, .Rechnungspreis = 1},
        {.Kunde = u"Nord"_qs, .Waehrung = u"EUR"_qs, .Rechnungspreis = 4},
        {.Kunde = u""_qs, .Waehrung = u"EUR"_qs, .Rechnungspreis = 2},
        {.Kunde = u"nord"_qs, .Waehrung = u"EUR"_qs, .Rechnungspreis = 8},
        {.Kunde = u"Nord "_qs, .Waehrung = u"EUR"_qs, .Rechnungspreis = 16},
        {.Kunde = u"Nord"_qs, .Waehrung = u"EUR"_qs, .Rechnungspreis = 32},
    });
    EXPECT_EQ(render(computeStatistics(doc.KopfList(), RePreis, 1), RePreis, 1),
              joined({"[] [3,00 EUR]", "[Nord] [36,00 EUR]", "[nord] [8,00 EUR]",
                      "[Nord ] [16,00 EUR]"}));
}

// A customer's total in several currencies is marked "#" and shown without a currency, in
// the window and on the printout alike.
TEST(Statistics, CustomerWithSeveralCurrencies)
{
    // 'back to the first' shows that a customer marked '#' stays marked after returning to the
    // first currency. 'empty currency first' shows that a missing currency counts as different
    // from EUR.
    struct Case
    {
        const char *name;
        std::vector<std::pair<QString, double>> declarations; // Waehrung, Rechnungspreis
        QString waehrung;
        QString text;
    };
    // clang-format off
    const Case cases[] = {
        {"second currency", {{u"EUR"_qs, 100}, {u"USD"_qs, 50}}, u"#"_qs, u"150,00        "_qs},
        {"one currency", {{u"EUR"_qs, 100}, {u"EUR"_qs, 50}}, u"EUR"_qs, u"150,00 EUR"_qs},
        {"back to the first",
         {{u"EUR"_qs, 1}, {u"USD"_qs, 2}, {u"EUR"_qs, 4}},
         u"#"_qs,
         u"7,00        "_qs},
        {"empty currency first", {{QString(), 1}, {u"EUR"_qs, 2}}, u"#"_qs, u"3,00        "_qs},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeclarationDocument doc;
        for (const auto &[waehrung, preis] : c.declarations)
            addKopf(doc, {.Kunde = u"Kunde A"_qs, .Waehrung = waehrung, .Rechnungspreis = preis});
        const auto rows = computeStatistics(doc.KopfList(), RePreis, 1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].item.Waehrung, c.waehrung);
        // For the customer grouping, window and printout both put blanks in place of '#', unlike
        // the branch grouping in PrintTexts.
        EXPECT_EQ(statCellText(RePreis, 1, rows[0].item, false, 1), c.text);
        EXPECT_EQ(statPrintLine(RePreis, 1, rows[0].item, false).value, c.text);
    }
}

// A declaration without goods items still counts with 0 where it is booked as a whole, and
// adds nothing where goods items or packages are booked.
TEST(Statistics, DeclarationWithoutGoodsItems)
{
    // The customer, country, transport-mode and branch groupings book the declaration as a whole
    // and show it with 0. The groupings by commodity number, by package and mass by commodity book
    // goods items and give no row. The gross mass of 12 appears nowhere.
    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        std::vector<const char *> tree;
    };
    // clang-format off
    const Case cases[] = {
        {StatWert, 0, {"[Kunde K] [0]"}},
        {StatWert, 1, {"[DE] [0]", "  [Kunde K] [0]"}},
        {StatWert, 2, {}},
        {StatWert, 3, {"[4] [0]"}},
        {StatWert, 4, {"[West] [0]"}},
        {Packst, 0, {}},
        {Masse, 0, {}},
        {Masse, 1, {"[4] [0]"}},
        {Masse, 2, {"[West] [0]"}},
    };
    // clang-format on
    const DeclarationDocument doc = makeDocument({{.Kunde = u"Kunde K"_qs,
                                                   .Bestimmungsland = u"DE"_qs,
                                                   .Niederlassung = u"West"_qs,
                                                   .Waehrung = u"EUR"_qs,
                                                   .Rechnungspreis = 9,
                                                   .VerkehrszweigGrenze = u"4"_qs,
                                                   .Rohmasse = 12}});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.measure) << "/" << c.grouping);
        EXPECT_EQ(
            render(computeStatistics(doc.KopfList(), c.measure, c.grouping), c.measure, c.grouping),
            joined(c.tree));
    }
}

// Package totals are exact whenever they fit into 32 bits (even if a partial sum does not)
// and otherwise stop at the limit instead of wrapping to the other sign.
TEST(Statistics, PackageCountsStayInRange)
{
    // 2'000'000'000 twice exceeds the qint32 maximum of 2'147'483'647. In the third case the
    // partial sum of 4'000'000'000 is out of range, yet the total of 2'000'000'000 must come out
    // exact.
    constexpr qint32 big = 2'000'000'000;
    struct Case
    {
        std::vector<qint32> counts;
        const char *text;
    };
    // clang-format off
    const Case cases[] = {
        {{big, big}, "2.147.483.647"},
        {{-big, -big}, "-2.147.483.648"},
        {{big, big, -big}, "2.000.000.000"},
        {{5, -2}, "3"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        WarePlan ware;
        for (qint32 n : c.counts)
            ware.packs.push_back({u"CT"_qs, n});
        // A single goods item holds every count as a separate CT package, so all of them add into
        // one row.
        const DeclarationDocument doc = makeDocument({{.waren = {ware}}});
        EXPECT_EQ(render(computeStatistics(doc.KopfList(), Packst, 0), Packst, 0),
                  joined({(std::string("[CT] [") + c.text + "]").c_str()}));
    }
}

// Packages are gathered from stretches of a few hundred declarations at a time. Each case
// places packages in a list of declarations without goods; the kinds must come out as a plain
// pass over the list gives them: summed across stretches, and kinds that sort alike ("CT",
// "ct") in the order they first appear, also when that is in a later stretch.
TEST(Statistics, PackageKindsOfLongListsAsInOnePass)
{
    constexpr qint32 big = 2'000'000'000;
    struct Pack
    {
        int kopf;
        const char16_t *art;
        qint32 anzahl;
    };
    // Cases put alike kinds such as CT, ct, Ct and cT, and the empty kind, at indexes 255 to 257,
    // 300, 512 and later in lists of 1000 and 1001 declarations. There only list order decides
    // which of them comes first.
    struct Case
    {
        const char *name;
        int size;
        std::vector<Pack> packs;
    };
    // clang-format off
    const Case cases[] = {
        {"a single declaration", 1, {{0, u"ct", 1}, {0, u"CT", 2}, {0, u"ct", 3}}},
        {"kind only in the last declaration", 1000, {{1, u"PK", 1}, {999, u"CT", 4}}},
        {"alike kinds around a stretch's end", 1000,
         {{300, u"CT", 1}, {255, u"ct", 2}, {256, u"Ct", 3}, {10, u"PK", 4}, {257, u"ct", 5},
          {256, u"", 6}, {255, u"", 7}}},
        {"alike kinds first in later stretches", 1001,
         {{900, u"cT", 1}, {700, u"Ct", 2}, {1000, u"CT", 3}, {512, u"", 4}}},
        {"sums across stretches stay in range", 1000,
         {{0, u"CT", big}, {999, u"CT", big}, {3, u"PK", -big}, {600, u"PK", -big}}},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each package becomes a goods item of its own on the given declaration, so one
        // declaration can hold the same kind several times.
        std::vector<KopfPlan> plans(size_t(c.size));
        for (const Pack &p : c.packs)
            plans[size_t(p.kopf)].waren.push_back(
                {.packs = {{QString::fromUtf16(p.art), p.anzahl}}});
        // Goods items without packages on the way.
        for (size_t k = 0; k < plans.size(); k += 7)
            plans[k].waren.push_back({});
        const DeclarationDocument doc = makeDocument(plans);

        // One pass in list order, each kind at its first appearance.
        std::vector<std::pair<QString, qint64>> kinds;
        // Declarations are visited in list order and goods items in their order within each, which
        // fixes the first appearance of each kind.
        for (const KopfPlan &plan : plans)
            for (const WarePlan &ware : plan.waren)
                for (const auto &[art, anzahl] : ware.packs) {
                    // Kinds are compared exactly, so CT and ct become separate entries.
                    auto it = std::find_if(kinds.begin(), kinds.end(),
                                           [&](const auto &kind) { return kind.first == art; });
                    if (it == kinds.end())
                        it = kinds.insert(kinds.end(), {art, 0});
                    // Summing in qint64 keeps two counts of 2'000'000'000 exact; the clamp to 32
                    // bits comes only after all counts are added.
                    it->second += anzahl;
                }
        std::vector<StatRow> expected;
        for (const auto &[art, sum] : kinds) {
            StatRow &row = expected.emplace_back();
            row.item.VerpArt = art;
            row.item.Anzahl = qint32(std::clamp<qint64>(sum, std::numeric_limits<qint32>::min(),
                                                        std::numeric_limits<qint32>::max()));
        }
        // The default sort (column 0 ascending) keeps equal keys in their order, so alike kinds
        // stay in first-appearance order, and the table must match that.
        sortStatistics(expected, Packst, 0, 0, false);

        // Package statistics have only group rows, so comparing the table's rows covers every
        // count.
        EXPECT_EQ(render(StatTable(doc.KopfList(), Packst, 0).rows(), Packst, 0),
                  render(expected, Packst, 0));
    }
}

TEST(Statistics, UnknownSelections)
{
    // Lookups are exact texts: Packstücke has no Kunde grouping, lower-case 'rechnungspreis'
    // matches nothing, and empty texts match nothing.
    const std::pair<QString, QString> unknown[] = {
        {u"Packstücke"_qs, u"Kunde"_qs},
        {u"rechnungspreis"_qs, u"Währung"_qs},
        {u"Rohmasse"_qs, QString()},
        {QString(), QString()},
    };
    for (const auto &[measure, grouping] : unknown) {
        SCOPED_TRACE(measure.toStdString() + " / " + grouping.toStdString());
        EXPECT_FALSE(findStatSelection(measure, grouping).has_value());
    }
    const DeclarationDocument doc = makeFixture();
    // Numbers out of range throw VelmaroError: Packstücke has only grouping 0, groupings start at
    // 0, Rohmasse has groupings 0 to 2, and sortStatistics accepts only columns 0 and 1.
    EXPECT_THROW(computeStatistics(doc.KopfList(), Packst, 1), VelmaroError);
    EXPECT_THROW(computeStatistics(doc.KopfList(), RePreis, -1), VelmaroError);
    EXPECT_THROW(statColumnTitle(Masse, 3, 0), VelmaroError);
    auto rows = computeStatistics(doc.KopfList(), RePreis, 0);
    EXPECT_THROW(sortStatistics(rows, RePreis, 0, 2, false), VelmaroError);
}

// Header clicks: group rows sort among themselves, detail rows within their group; equal
// keys keep their order in both directions.
TEST(Statistics, SortByColumn)
{
    // Worked: by value ascending, the CH details become 0,50, 10,00 and 50,50, and descending
    // reverses both groups and details. By transport, mode 9 with 0 comes before the empty key
    // with 7. For packages by kind descending, PAL comes first and the empty kind last, while CT
    // and ct tie and keep CT first.
    struct Case
    {
        const char *name;
        TAnzeigeNach measure;
        int grouping;
        int column;
        bool descending;
        std::vector<const char *> tree;
    };
    // clang-format off
    const Case cases[] = {
        {"country by value ascending", RePreis, 2, 1, false,
         {"[] [20,00 EUR]",
          "  [] [20,00 EUR]",
          "[CH] [61,00        ]",
          "  [bauer] [0,50 USD]",
          "  [Äpfel GmbH] [10,00 CHF]",
          "  [bauer] [50,50 USD]",
          "[US] [1.334,57        ]",
          "  [Müller] [100,00 EUR]",
          "  [Müller] [1.234,57 USD]"}},
        {"country by value descending", RePreis, 2, 1, true,
         {"[US] [1.334,57        ]",
          "  [Müller] [1.234,57 USD]",
          "  [Müller] [100,00 EUR]",
          "[CH] [61,00        ]",
          "  [bauer] [50,50 USD]",
          "  [Äpfel GmbH] [10,00 CHF]",
          "  [bauer] [0,50 USD]",
          "[] [20,00 EUR]",
          "  [] [20,00 EUR]"}},
        {"currency by label descending", RePreis, 0, 0, true,
         {"[USD] [1.285,57]",
          "  [Müller] [1.234,57]",
          "  [bauer] [51,00]",
          "[EUR] [120,00]",
          "  [Müller] [100,00]",
          "  [] [20,00]",
          "[CHF] [10,00]",
          "  [Äpfel GmbH] [10,00]"}},
        {"statistical value by transport ascending", StatWert, 3, 1, false,
         {"[9] [0]", "[] [7]", "[1] [1.500]", "[3] [1.234.820]"}},
        {"packages by count descending", Packst, 0, 1, true,
         {"[CT] [1.012]", "[ct] [3]", "[] [2]", "[PAL] [1]"}},
        {"packages by kind descending", Packst, 0, 0, true,
         {"[PAL] [1]", "[CT] [1.012]", "[ct] [3]", "[] [2]"}},
    };
    // clang-format on
    const DeclarationDocument doc = makeFixture();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sorts fresh rows, so an earlier case's sort does not carry over.
        auto rows = computeStatistics(doc.KopfList(), c.measure, c.grouping);
        sortStatistics(rows, c.measure, c.grouping, c.column, c.descending);
        EXPECT_EQ(render(rows, c.measure, c.grouping), joined(c.tree));
    }
}

// A value that is not a number (from a damaged file) sorts after all numbers.
TEST(Statistics, SortByValueWithNaN)
{
    // NaN is formatted as 'NAN' and sorts as if above every number.
    const DeclarationDocument doc = makeDocument({
        {.Kunde = u"A"_qs,
         .Waehrung = u"EUR"_qs,
         .Rechnungspreis = std::numeric_limits<double>::quiet_NaN()},
        {.Kunde = u"B"_qs, .Waehrung = u"EUR"_qs, .Rechnungspreis = 5},
        {.Kunde = u"C"_qs, .Waehrung = u"EUR"_qs, .Rechnungspreis = 1},
    });
    auto rows = computeStatistics(doc.KopfList(), RePreis, 1);
    sortStatistics(rows, RePreis, 1, 1, false);
    EXPECT_EQ(render(rows, RePreis, 1),
              joined({"[C] [1,00 EUR]", "[B] [5,00 EUR]", "[A] [NAN EUR]"}));
    // Sorting the already sorted rows descending puts NaN first and reverses the rest.
    sortStatistics(rows, RePreis, 1, 1, true);
    EXPECT_EQ(render(rows, RePreis, 1),
              joined({"[A] [NAN EUR]", "[B] [5,00 EUR]", "[C] [1,00 EUR]"}));
}

// Printout labels and values, where they differ from the window's: the branch total prints
// "#" as its currency, detail rows print their currency as stored.
TEST(Statistics, PrintTexts)
{
    // The currency grouping prints like the window. The Nord branch total of 10 CHF + 100 EUR +
    // 1234,567 USD = 1.344,57 prints '#' where the window shows blanks. Statistical value and
    // packages print no currency.
    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        std::vector<const char *> lines;
    };
    // clang-format off
    const Case cases[] = {
        {RePreis, 0,
         {"[CHF] [10,00]",
          "  [Äpfel GmbH] [10,00]",
          "[EUR] [120,00]",
          "  [] [20,00]",
          "  [Müller] [100,00]",
          "[USD] [1.285,57]",
          "  [bauer] [51,00]",
          "  [Müller] [1.234,57]"}},
        {RePreis, 3,
         {"[] [20,00 EUR]",
          "  [] [20,00 EUR]",
          "[Nord] [1.344,57 #]",
          "  [Äpfel GmbH] [10,00 CHF]",
          "  [Müller] [100,00 EUR]",
          "  [Müller] [1.234,57 USD]",
          "[Süd] [51,00 USD]",
          "  [bauer] [50,50 USD]",
          "  [bauer] [0,50 USD]"}},
        {StatWert, 1,
         {"[] [7]",
          "  [] [7]",
          "[CH] [1.234.820]",
          "  [Äpfel GmbH] [3]",
          "  [bauer] [250]",
          "  [bauer] [1.234.567]",
          "[US] [1.500]",
          "  [Müller] [1.500]",
          "  [Müller] [0]"}},
        {Packst, 0, {"[] [2]", "[CT] [1.012]", "[ct] [3]", "[PAL] [1]"}},
    };
    // clang-format on
    const DeclarationDocument doc = makeFixture();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.measure) << "/" << c.grouping);
        EXPECT_EQ(renderPrint(computeStatistics(doc.KopfList(), c.measure, c.grouping), c.measure,
                              c.grouping),
                  joined(c.lines));
    }

    // A detail row whose own currency is "#" prints it; the window shows blanks.
    TStatItem detail;
    detail.Waehrung = u"#"_qs;
    detail.Wert = 2;
    detail.Kunde = u"K"_qs;
    detail.Bestimmungsland = u"DE"_qs;
    EXPECT_EQ(statPrintLine(RePreis, 2, detail, true).value, u"2,00 #"_qs);
    EXPECT_EQ(statCellText(RePreis, 2, detail, true, 1), u"2,00        "_qs);
}

} // namespace

namespace {

// Every field of a row, the value to the last bit, so that two row sets compare whole.
std::string dumpItem(const TStatItem &i)
{
    // Each arg call fills the lowest-numbered open marker, and the two-string calls fill two at
    // once, so the seven fields land on %1 to %7 in order. Seventeen significant digits in 'g'
    // format tell any two different doubles apart.
    return QString(u"%1|%2|%3|%4|%5|%6|%7"_qs)
        .arg(i.Waehrung)
        .arg(i.Wert, 0, 'g', 17)
        .arg(i.Kunde, i.Bestimmungsland)
        .arg(i.Anzahl)
        .arg(i.VerpArt, i.Niederlassung)
        .toStdString();
}

// 1,500 declarations over 60 countries, 40 branches, 6 currencies and 25 customers whose
// names tie when case is ignored, with repeated values, so that every grouping has many
// groups and sorting meets ties at both levels.
DeclarationDocument makeManyGroups()
{
    const QString customers[] = {u"Müller"_qs, u"müller"_qs, u"Bauer"_qs, u"Äpfel GmbH"_qs,
                                 u"apfel"_qs};
    // Besides real codes, the currencies include lower-case 'eur', the text '#' that the
    // statistics also use as the mixed marker, and an empty one.
    const QString currencies[] = {u"EUR"_qs, u"USD"_qs, u"CHF"_qs, u"eur"_qs, u"#"_qs, {}};
    const QString arten[] = {u"CT"_qs, u"ct"_qs, u"PAL"_qs, {}};
    DeclarationDocument doc;
    // Worked for i = 7: customer 'Bauer' + (7 / 5) % 5 gives Bauer1, branch N9 comes from 49 % 40,
    // currency CHF from (7 / 3) % 6 = 2, price 7 × 12,5 = 87,5, transport mode 7, and 7 % 4 = 3
    // goods items.
    for (int i = 0; i < 1500; ++i) {
        KopfPlan k;
        // The 'apfel' names, every fifth one, always take suffix 0. The others take 0 to 4, so
        // Müller0 and müller0 differ only in case.
        k.Kunde = customers[i % 5] + QString::number(i % 5 == 4 ? 0 : (i / 5) % 5);
        k.Bestimmungsland = u"L%1"_qs.arg(i % 60);
        // Every 41st declaration has no branch, which adds an empty group beside N0 to N39.
        k.Niederlassung = i % 41 == 40 ? QString() : u"N%1"_qs.arg((i * 7) % 40);
        k.Waehrung = currencies[(i / 3) % 6];
        k.Rechnungspreis = (i % 9) * 12.5;
        k.VerkehrszweigGrenze = QString::number(i % 10);
        // Goods item w = 1 of i = 7: commodity 848, statistical value (7 × 1) % 5 × 100 = 200,
        // mass 0,5, and packages CT × 2 and ct × 2. Either kind can be the empty one.
        for (int w = 0; w < i % 4; ++w)
            k.waren.push_back({u"84%1"_qs.arg((i + w) % 70),
                               (i * w) % 5 * 100,
                               (i % 3) * 0.5,
                               {{arten[(i + w) % 4], w + 1}, {arten[w % 4], 2}}});
        addKopf(doc, k);
    }
    return doc;
}

} // namespace

// The window builds a group's detail rows only when it is opened, possibly after the user has
// sorted: they must come out exactly as if they had been built with the groups and sorted
// along, whichever groups are opened when.
TEST(Statistics, DetailRowsBuiltOnDemandEqualThoseBuiltAtOnce)
{
    struct Sort
    {
        int column;
        bool descending;
    };
    // Each sequence lists column and direction of successive header clicks; the empty sequence
    // only opens groups without sorting.
    const std::vector<std::vector<Sort>> sequences = {
        {},
        {{1, false}},
        {{1, true}, {0, true}},
        {{1, false}, {0, true}, {1, true}},
        {{0, true}, {1, false}, {1, true}, {0, false}},
    };
    const DeclarationDocument doc = makeManyGroups();
    for (const StatSelection &s : allSelections()) {
        for (size_t q = 0; q < sequences.size(); ++q) {
            SCOPED_TRACE(testing::Message()
                         << int(s.measure) << "/" << s.grouping << " sorts #" << q);
            std::vector<StatRow> eager = computeStatistics(doc.KopfList(), s.measure, s.grouping);
            // The table starts with group rows only; details(g) builds the detail rows of the
            // group at position g.
            StatTable lazy(doc.KopfList(), s.measure, s.grouping);
            ASSERT_EQ(lazy.rows().size(), eager.size());
            // At least four groups are needed so that the groups opened before sorting (0, 3, ...)
            // and after each sort (1, 3, 5, ...) leave some unopened until the end.
            ASSERT_GE(eager.size(), 4u);
            // One-level groupings have no details, so the first eager group tells whether any
            // group should report details.
            const bool twoLevel = !eager.front().children.empty();
            // Nothing below the groups exists before it is asked for.
            for (size_t g = 0; g < lazy.rows().size(); ++g) {
                EXPECT_FALSE(lazy.detailsBuilt(g));
                EXPECT_TRUE(lazy.rows()[g].children.empty());
                EXPECT_EQ(lazy.hasDetails(g), twoLevel);
            }

            // Group rows must match at every step. Details are compared only where the table has
            // built them, and unbuilt groups keep no children.
            const auto compare = [&](const char *when) {
                SCOPED_TRACE(when);
                ASSERT_EQ(lazy.rows().size(), eager.size());
                for (size_t g = 0; g < eager.size(); ++g) {
                    const StatRow &l = lazy.rows()[g];
                    const StatRow &e = eager[g];
                    ASSERT_EQ(dumpItem(l.item), dumpItem(e.item)) << "group " << g;
                    if (!lazy.detailsBuilt(g))
                        continue;
                    ASSERT_EQ(l.children.size(), e.children.size()) << "group " << g;
                    for (size_t c = 0; c < e.children.size(); ++c)
                        ASSERT_EQ(dumpItem(l.children[c].item), dumpItem(e.children[c].item))
                            << "group " << g << " detail " << c;
                }
            };
            // Some groups are opened before any sort, more between the sorts, the rest at
            // the end.
            for (size_t g = 0; g < lazy.rows().size(); g += 3)
                lazy.details(g);
            compare("opened before sorting");
            size_t next = 1;
            // Both sides get the same sort. Then the group now at position 1, 3, 5, ... is opened,
            // so its details are built after sorts it never saw.
            for (const Sort &sort : sequences[q]) {
                sortStatistics(eager, s.measure, s.grouping, sort.column, sort.descending);
                lazy.sort(sort.column, sort.descending);
                compare("after a sort");
                if (next < lazy.rows().size())
                    lazy.details(next);
                next += 2;
                compare("opened after a sort");
            }
            // After this, one-level groupings still report no built details, and two-level
            // groupings report them for every group.
            lazy.buildAllDetails();
            compare("all opened");
            for (size_t g = 0; g < lazy.rows().size(); ++g)
                EXPECT_EQ(lazy.detailsBuilt(g), twoLevel);
            // takeRows gives the rows with all their details for a final comparison of whole
            // trees.
            EXPECT_EQ(render(lazy.takeRows(), s.measure, s.grouping),
                      render(eager, s.measure, s.grouping));
        }
    }
}
