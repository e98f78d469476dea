/*
 * Maps the codes a declaration carries to German display names by binary search in fixed tables
 * sorted by code, and joins a code with its name for display. Each lookup trims the code first; a
 * code missing from its table gives an empty name, and the joined form then falls back to the code
 * exactly as passed.
 */
#include "model/codenames.h"

#include <algorithm>
#include <iterator>

namespace {

struct CodeName
{
    const char16_t *code;
    const char16_t *name;
};

// Sorted by code.
constexpr CodeName kCountries[] = {
#include "model/countrynames.inc"
};

// The modes of transport at the border of the customs code list; 6 is not used.
constexpr CodeName kTransportModes[] = {
    {u"1", u"Seeverkehr"},        {u"2", u"Eisenbahnverkehr"}, {u"3", u"Straßenverkehr"},
    {u"4", u"Luftverkehr"},       {u"5", u"Postsendungen"},    {u"7", u"Rohrleitungen"},
    {u"8", u"Binnenschifffahrt"}, {u"9", u"Eigener Antrieb"},
};

template<size_t N>
QString lookUp(const CodeName (&table)[N], QStringView code)
{
    // Trimmed so that " 3" finds "3"; std::lower_bound needs the table sorted in the same
    // QStringView order the comparator uses, which the transport table keeps by listing its
    // one-digit codes in rising order.
    code = code.trimmed();
    const auto *it = std::lower_bound(
        std::begin(table), std::end(table), code,
        [](const CodeName &entry, QStringView wanted) { return QStringView(entry.code) < wanted; });
    // lower_bound only gives the first entry not less than the code, so an exact match is checked:
    // "6" lands on the entry "7" and yields an empty name.
    if (it == std::end(table) || QStringView(it->code) != code)
        return QString();
    return QString::fromUtf16(it->name);
}

QString withName(const QString &code, const QString &name)
{
    // Only the joined form trims the code; when there is no name the code comes back untouched,
    // blanks included.
    return name.isEmpty() ? code : code.trimmed() + u" – " + name;
}

} // namespace

QString countryName(const QString &code)
{
    return lookUp(kCountries, code);
}

QString transportModeName(const QString &code)
{
    return lookUp(kTransportModes, code);
}

QString countryWithName(const QString &code)
{
    return withName(code, countryName(code));
}

QString transportModeWithName(const QString &code)
{
    return withName(code, transportModeName(code));
}
