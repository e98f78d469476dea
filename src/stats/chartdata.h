#pragma once

#include "stats/statistics.h"

#include <QString>

#include <vector>

// What the statistics charts show: the group rows of the current selection as labelled values,
// the largest ones singly and the remainder summed up as "Sonstige". Only numbers and texts
// live here; drawing is done by the print layer, so screen, image files and printout agree.

// How the kept bars are ordered: by value, largest first, or as the rows are given (the tree's
// order after the user sorted it by a column).
enum class ChartOrder { LargestFirst, AsGiven };

struct ChartEntry
{
    QString label;     // the group's text as in the tree, "(ohne Angabe)" for an empty key
    QString valueText; // the value as the tree shows it (German number format, currency)
    double value = 0;  // 0 for a value that is not a number
    double share = 0;  // part of the sum of the positive values, 0 for values <= 0
    bool isRest = false;
    int groupCount = 1; // how many group rows the entry stands for
};

struct ChartData
{
    QString title;                   // e.g. "Rechnungspreis nach Währung"
    QString valueTitle;              // the tree's value column title ("Wert", "Anzahl", "Gewicht")
    std::vector<ChartEntry> entries; // in display order, "Sonstige" last
    double positiveTotal = 0;        // sum of the positive values, the whole of the pie
    int nonPositiveCount = 0;        // entries left out of the pie (value <= 0)
    // Invoice prices in different currencies: their sums cannot be compared as shares.
    bool mixedCurrencies = false;
    // Bars would add or set side by side sums in different currencies: only the grouping by
    // currency shows one bar per currency, as long as no bar ("Sonstige") sums several.
    bool barsMixCurrencies = false;
};

inline constexpr int kChartMaxEntries = 15;

// The chart of the group rows `rows` (in the tree's display order; detail rows are ignored).
// At most kChartMaxEntries groups keep their own entry: the largest by value, ties in the given
// order; any further groups are summed into one entry "Sonstige" at the end. Throws
// VelmaroError for a selection that does not exist.
ChartData makeChartData(const std::vector<StatRow> &rows, TAnzeigeNach measure, int grouping,
                        ChartOrder order);

// A share as German percent text with one decimal, e.g. "12,5 %".
QString chartShareText(double share);
