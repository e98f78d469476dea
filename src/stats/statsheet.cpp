/*
 * Flattens a statistics tree into the rows of the Excel export. statisticsForXlsx sets the titles,
 * currency and decimals from the selection. appendRows then walks each group row and recurses into
 * its children, so every group is directly followed by its detail rows.
 */
#include "stats/statsheet.h"

namespace {

void appendRows(XlsxStatistics &out, const std::vector<StatRow> &rows,
                const StatSelection &selection, bool detail)
{
    for (const StatRow &row : rows) {
        const TStatItem &item = row.item;
        // Package counts go into the value column as numbers, and every other measure uses Wert;
        // only rows reached through the recursion are marked as details.
        out.rows.push_back(
            {statCellText(selection.measure, selection.grouping, item, detail, 0),
             selection.measure == TAnzeigeNach::anPackst ? double(item.Anzahl) : item.Wert,
             item.Waehrung, detail});
        appendRows(out, row.children, selection, true);
    }
}

} // namespace

XlsxStatistics statisticsForXlsx(const std::vector<StatRow> &rows, const StatSelection &selection)
{
    XlsxStatistics out;
    out.labelTitle = statColumnTitle(selection.measure, selection.grouping, 0);
    out.valueTitle = statMeasureTexts().value(int(selection.measure));
    // Prices carry two decimals and a currency; the other measures are whole values.
    out.withCurrency = selection.measure == TAnzeigeNach::anRePreis;
    out.decimals = out.withCurrency ? 2 : 0;
    appendRows(out, rows, selection, false);
    return out;
}
