#include "model/currencytotals.h"

#include <algorithm>
#include <map>

std::vector<CurrencyTotal> currencyTotals(const std::vector<const TKopf *> &declarations)
{
    // Few currencies and many declarations: an ordered map keeps the code order for free.
    std::map<QString, CurrencyTotal> byCode;
    for (const TKopf *k : declarations) {
        const QString code = QString(k->Waehrung).trimmed();
        CurrencyTotal &t = byCode[code];
        t.currency = code;
        ++t.count;
        t.price += k->Rechnungspreis;
    }
    std::vector<CurrencyTotal> out;
    out.reserve(byCode.size());
    for (auto &[code, total] : byCode)
        if (!code.isEmpty())
            out.push_back(std::move(total));
    if (const auto none = byCode.find(QString()); none != byCode.end())
        out.push_back(std::move(none->second));
    return out;
}

QString currencyLabel(const CurrencyTotal &total)
{
    return total.currency.isEmpty() ? u"(ohne Währung)"_qs : total.currency;
}
