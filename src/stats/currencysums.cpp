/*
 * Adds per-currency total lines below an invoice-price statistic with groupings one to three,
 * whose rows add several currencies together; any other selection gets no lines. Each total from
 * currencyTotals becomes a label and a two-decimal amount.
 */
#include "stats/currencysums.h"

#include "model/currencytotals.h"
#include "util/numberformat.h"

bool statMixesCurrencies(const StatSelection &selection)
{
    return selection.measure == TAnzeigeNach::anRePreis && selection.grouping >= 1
           && selection.grouping <= 3;
}

std::vector<StatPrintLine> statCurrencySums(const std::vector<TKopf *> &KopfList,
                                            const StatSelection &selection)
{
    std::vector<StatPrintLine> lines;
    if (!statMixesCurrencies(selection))
        return lines;
    const std::vector<const TKopf *> all(KopfList.begin(), KopfList.end());
    for (const CurrencyTotal &t : currencyTotals(all)) {
        const QString value = formatNumber(t.price, 2);
        // A total without a currency shows the bare amount.
        lines.push_back({u"Summe "_qs + currencyLabel(t),
                         t.currency.isEmpty() ? value : value + u' ' + t.currency});
    }
    return lines;
}
