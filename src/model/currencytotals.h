#pragma once

#include <QString>

#include <vector>

class TKopf;

// Invoice totals per currency. The overall price total adds every currency into one number;
// these keep them apart. Each total is summed in double in the order of the declarations
// given, exactly as the overall total is, so a list in one currency gives the same figure.

struct CurrencyTotal
{
    QString currency; // trimmed code; empty for declarations without a currency
    int count = 0;
    double price = 0;
};

// One entry per currency, sorted by code; declarations without a currency come last.
std::vector<CurrencyTotal> currencyTotals(const std::vector<const TKopf *> &declarations);

// "CHF", or "(ohne Währung)" for the declarations without one.
QString currencyLabel(const CurrencyTotal &total);
