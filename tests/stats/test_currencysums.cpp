/*
 * Checks the per-currency sum lines that statistics add for invoice-price selections whose rows
 * mix currencies: which selections get them, and their labels, German-formatted values and order.
 * It also checks that they agree with the group rows of the currency grouping. Both tests use the
 * same six declarations, one of them hidden and one without a currency.
 */
#include "stats/currencysums.h"

#include "support/statsfixture.h"

#include <gtest/gtest.h>

namespace {

// CHF, USD, JPY and EUR with one declaration without a currency and a hidden one: the
// statistics count every declaration, hidden or not.
DeclarationDocument mixedDocument()
{
    // Expected sums: CHF adds 1000.1 + 0.05 = 1.000,15. The hidden USD declaration still adds
    // 99,99. The declaration without a currency gets a line of its own with 12,50.
    return makeDocument({
        {.Kunde = u"Alpen AG"_qs,
         .Bestimmungsland = u"CH"_qs,
         .Waehrung = u"CHF"_qs,
         .Rechnungspreis = 1000.1},
        {.Kunde = u"Alpen AG"_qs,
         .Bestimmungsland = u"CH"_qs,
         .Waehrung = u"EUR"_qs,
         .Rechnungspreis = 250},
        {.Kunde = u"Tokio KK"_qs,
         .Bestimmungsland = u"JP"_qs,
         .Waehrung = u"JPY"_qs,
         .Rechnungspreis = 1500000},
        {.Kunde = u"Ohio Inc"_qs,
         .Bestimmungsland = u"US"_qs,
         .Waehrung = u"USD"_qs,
         .Rechnungspreis = 99.99,
         .hidden = true},
        {.Kunde = u"Ohne"_qs, .Bestimmungsland = u"CH"_qs, .Rechnungspreis = 12.5},
        {.Kunde = u"Alpen AG"_qs,
         .Bestimmungsland = u"CH"_qs,
         .Waehrung = u"CHF"_qs,
         .Rechnungspreis = 0.05},
    });
}

TEST(StatCurrencySums, OnlyWhereRowsMixCurrencies)
{
    const DeclarationDocument doc = mixedDocument();
    // Currencies come in ascending order with the no-currency line last, and only that line shows
    // no code after its value.
    const std::vector<StatPrintLine> expected = {
        {u"Summe CHF"_qs, u"1.000,15 CHF"_qs},     {u"Summe EUR"_qs, u"250,00 EUR"_qs},
        {u"Summe JPY"_qs, u"1.500.000,00 JPY"_qs}, {u"Summe USD"_qs, u"99,99 USD"_qs},
        {u"Summe (ohne Währung)"_qs, u"12,50"_qs},
    };
    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        bool mixes;
    };
    // By currency the group rows are the sums already; statistical value, packages and
    // masses carry no currency of their own.
    const Case cases[] = {
        {RePreis, 0, false},  {RePreis, 1, true},   {RePreis, 2, true},   {RePreis, 3, true},
        {StatWert, 0, false}, {StatWert, 1, false}, {StatWert, 4, false}, {Packst, 0, false},
        {Masse, 0, false},    {Masse, 2, false},
    };
    // Each selection must report whether its rows mix currencies, and it gets all five sum lines
    // exactly when it does.
    for (const Case &c : cases) {
        SCOPED_TRACE(statGroupingTexts(c.measure).value(c.grouping).toStdString());
        const StatSelection sel{c.measure, c.grouping};
        EXPECT_EQ(statMixesCurrencies(sel), c.mixes);
        const std::vector<StatPrintLine> lines = statCurrencySums(doc.KopfList(), sel);
        ASSERT_EQ(lines.size(), c.mixes ? expected.size() : 0u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].label, expected[i].label);
            EXPECT_EQ(lines[i].value, expected[i].value);
        }
    }
    // An empty list gives no sum lines even for a selection whose rows would mix currencies.
    EXPECT_TRUE(statCurrencySums({}, {RePreis, 1}).empty());
}

TEST(StatCurrencySums, AddUpToTheGroupRowsOfTheSameCurrency)
{
    // Grouped by currency, the group rows hold what the sums of the other groupings show.
    const DeclarationDocument doc = mixedDocument();
    // Group rows by currency in ascending order; column 1 of this grouping shows each total
    // without a code.
    const std::vector<StatRow> byCurrency = computeStatistics(doc.KopfList(), RePreis, 0);
    const std::vector<StatPrintLine> sums = statCurrencySums(doc.KopfList(), {RePreis, 2});
    // The group without a currency is skipped, since its sum line is labelled differently and
    // shows no code.
    QStringList fromRows;
    for (const StatRow &row : byCurrency)
        if (!row.item.Waehrung.isEmpty())
            fromRows << u"Summe "_qs + row.item.Waehrung + u" "_qs
                            + statCellText(RePreis, 0, row.item, false, 1) + u" "_qs
                            + row.item.Waehrung;
    QStringList fromSums;
    for (const StatPrintLine &line : sums)
        if (line.label != u"Summe (ohne Währung)")
            fromSums << line.label + u" "_qs + line.value;
    // Equal lists also need both sides to name the currencies in the same order.
    EXPECT_EQ(fromSums, fromRows);
}

} // namespace
