/*
 * Groups declarations by their trimmed currency text, counting them and adding up their invoice
 * prices in the order given, then sorts the groups by code with the empty code last. One hash maps
 * each raw text to its slot in the result and another maps each trimmed code to it, so different
 * spellings of one currency share a single total.
 */
#include "model/currencytotals.h"

#include "model/declarations.h"

#include <QHash>

#include <algorithm>

std::vector<CurrencyTotal> currencyTotals(const std::vector<const TKopf *> &declarations)
{
    // Few currencies and many declarations: each distinct text is trimmed once, and a text
    // equal to the one before skips even the hash look-up.
    std::vector<CurrencyTotal> totals;
    QHash<QString, size_t> byText;
    QHash<QString, size_t> byCode;
    const QString *lastText = nullptr;
    size_t last = 0;
    for (const TKopf *k : declarations) {
        // A reference into the record, so `lastText` can point at the previous declaration's text
        // and compare it by value without copying.
        const QString &text = k->Waehrung;
        if (!lastText || *lastText != text) {
            auto same = byText.constFind(text);
            if (same == byText.constEnd()) {
                // " EUR" and "EUR" are one currency.
                const QString code = text.trimmed();
                auto known = byCode.constFind(code);
                if (known == byCode.constEnd()) {
                    // The slot is the entry's position in `totals`; this stays valid because the
                    // vector is only sorted after the loop.
                    known = byCode.insert(code, totals.size());
                    totals.push_back({code, 0, 0});
                }
                // The raw text now maps straight to its slot, so a later " EUR" skips trimming and
                // the code lookup.
                same = byText.insert(text, *known);
            }
            last = *same;
            lastText = &text;
        }
        // Example: " EUR", "EUR", "CHF" give EUR in slot 0 with count 2 and CHF in slot 1 with
        // count 1; after the sort CHF comes first.
        CurrencyTotal &t = totals[last];
        ++t.count;
        t.price += k->Rechnungspreis;
    }
    std::sort(totals.begin(), totals.end(), [](const CurrencyTotal &a, const CurrencyTotal &b) {
        // When exactly one of the two codes is empty, the non-empty one goes first. Otherwise
        // QString ordering decides.
        if (a.currency.isEmpty() != b.currency.isEmpty())
            return b.currency.isEmpty();
        return a.currency < b.currency;
    });
    return totals;
}

QString currencyLabel(const CurrencyTotal &total)
{
    // The empty code is the group of declarations without a currency.
    return total.currency.isEmpty() ? u"(ohne Währung)"_qs : total.currency;
}
