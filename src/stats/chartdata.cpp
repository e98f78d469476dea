#include "stats/chartdata.h"

#include "util/numberformat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

const QString kRestLabel = u"Sonstige"_qs;
const QString kEmptyLabel = u"(ohne Angabe)"_qs;
const QString kMixedCurrency = u"#"_qs;

double rowValue(TAnzeigeNach measure, const TStatItem &item)
{
    const double value = measure == TAnzeigeNach::anPackst ? double(item.Anzahl) : item.Wert;
    // A damaged file can carry a value that is not a number; it must not spoil the scale.
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

ChartData makeChartData(const std::vector<StatRow> &rows, TAnzeigeNach measure, int grouping,
                        ChartOrder order)
{
    ChartData data;
    data.valueTitle = statColumnTitle(measure, grouping, 1); // refuses an unknown selection
    data.title = statMeasureTexts().value(int(measure)) + u" nach "_qs
                 + statGroupingTexts(measure).value(grouping);

    // Which groups keep an entry: the largest values; a stable sort keeps ties in row order.
    std::vector<size_t> byValue(rows.size());
    std::iota(byValue.begin(), byValue.end(), size_t(0));
    std::stable_sort(byValue.begin(), byValue.end(), [&](size_t a, size_t b) {
        return rowValue(measure, rows[a].item) > rowValue(measure, rows[b].item);
    });
    const size_t kept = std::min(rows.size(), size_t(kChartMaxEntries));
    std::vector<bool> isKept(rows.size(), false);
    for (size_t i = 0; i < kept; ++i)
        isKept[byValue[i]] = true;

    const auto entryOf = [&](const StatRow &row) {
        ChartEntry entry;
        entry.label = statCellText(measure, grouping, row.item, false, 0);
        if (entry.label.isEmpty())
            entry.label = kEmptyLabel;
        entry.valueText = statCellText(measure, grouping, row.item, false, 1).trimmed();
        entry.value = rowValue(measure, row.item);
        return entry;
    };
    if (order == ChartOrder::LargestFirst) {
        for (size_t i = 0; i < kept; ++i)
            data.entries.push_back(entryOf(rows[byValue[i]]));
    } else {
        for (size_t r = 0; r < rows.size(); ++r)
            if (isKept[r])
                data.entries.push_back(entryOf(rows[r]));
    }

    QString firstCurrency;
    bool currencyDiffers = false;
    for (size_t r = 0; r < rows.size(); ++r) {
        const QString &currency = rows[r].item.Waehrung;
        if (r == 0)
            firstCurrency = currency;
        else if (currency != firstCurrency)
            currencyDiffers = true;
        if (currency == kMixedCurrency)
            currencyDiffers = true;
    }
    data.mixedCurrencies = measure == TAnzeigeNach::anRePreis && currencyDiffers;
    const bool byCurrency = statGroupingTexts(measure).value(grouping) == u"Währung";
    data.barsMixCurrencies = data.mixedCurrencies && !byCurrency;

    if (rows.size() > kept) {
        ChartEntry rest;
        rest.isRest = true;
        rest.label = kRestLabel;
        rest.groupCount = int(rows.size() - kept);
        QString currency;
        for (size_t i = kept; i < byValue.size(); ++i) {
            const TStatItem &item = rows[byValue[i]].item;
            rest.value += rowValue(measure, item);
            if (i == kept)
                currency = item.Waehrung;
            else if (item.Waehrung != currency)
                currency = kMixedCurrency;
        }
        if (data.mixedCurrencies && currency == kMixedCurrency)
            data.barsMixCurrencies = true;
        // A sum beyond the range of a double stays at its largest value, which the chart can
        // still scale.
        rest.value = std::clamp(rest.value, -std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::max());
        // The rest is written like a row of the tree: same decimals, its currency if it has one.
        TStatItem sum;
        sum.Wert = rest.value;
        sum.Waehrung = currency;
        rest.valueText = measure == TAnzeigeNach::anPackst
                             ? formatNumber(rest.value, 0)
                             : statCellText(measure, grouping, sum, false, 1).trimmed();
        data.entries.push_back(rest);
    }

    double largest = 0;
    for (const ChartEntry &entry : data.entries) {
        if (entry.value > 0)
            data.positiveTotal += entry.value;
        else
            ++data.nonPositiveCount;
        largest = std::max(largest, entry.value);
    }
    // The total of values near the largest double overflows; the shares come from the values
    // divided by the largest one, whose sum stays small.
    if (largest > 0) {
        double scaledTotal = 0;
        for (const ChartEntry &entry : data.entries)
            scaledTotal += entry.value > 0 ? entry.value / largest : 0.0;
        for (ChartEntry &entry : data.entries)
            entry.share = entry.value > 0 ? entry.value / largest / scaledTotal : 0.0;
    }
    return data;
}

QString chartShareText(double share)
{
    return formatNumber(share * 100.0, 1) + u" %"_qs;
}
