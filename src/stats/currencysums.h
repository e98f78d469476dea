#pragma once

#include "stats/statistics.h"

#include <vector>

// Totals per currency below the rows of a selection whose values add several currencies into
// one number: the invoice price by customer, by country or by branch. Grouped by currency the
// group rows are these totals already; the statistical value is in euros throughout; masses
// and package counts have no currency.

bool statMixesCurrencies(const StatSelection &selection);

// One line per currency ("Summe CHF", "1.234,50 CHF"), sorted by code, the declarations
// without a currency last ("Summe (ohne Währung)"). Over every declaration of the list,
// hidden ones too, as the rows are; none for a selection that does not mix currencies.
std::vector<StatPrintLine> statCurrencySums(const std::vector<TKopf *> &KopfList,
                                            const StatSelection &selection);
