/*
 * Looks option names up in the OptionKeys table, ignoring only the case of ASCII letters; the
 * first table entry whose name matches is returned.
 */
#include "config/optionkeys.h"

namespace {

char16_t upperAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    // Letters outside a-z, such as "ä", keep their case, so "ä" and "Ä" never match.
    return (u >= u'a' && u <= u'z') ? char16_t(u - u'a' + u'A') : u;
}

} // namespace

bool optionNamesMatch(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (upperAsciiLetter(a[i]) != upperAsciiLetter(b[i]))
            return false;
    }
    return true;
}

const OptionKey *findOptionKey(QStringView name)
{
    for (const OptionKey &key : OptionKeys::all) {
        if (optionNamesMatch(key.name, name))
            return &key;
    }
    return nullptr;
}
