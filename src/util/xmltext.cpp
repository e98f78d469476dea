#include "util/xmltext.h"

#include <algorithm>

namespace {

// The length of the well-formed piece at `i`: 2 for a surrogate pair, 1 for a character XML
// holds, 0 for one it cannot.
qsizetype xmlPieceAt(QStringView text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u))
        return i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 0;
    return !QChar::isSurrogate(u) && isXmlCharacter(u) ? 1 : 0;
}

} // namespace

QString xmlSafeText(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype n = xmlPieceAt(text, i);
        if (n == 0)
            break;
        i += n;
    }
    if (i == text.size())
        return text.toString();

    QString out = text.left(i).toString();
    out.reserve(text.size());
    while (i < text.size()) {
        const qsizetype n = xmlPieceAt(text, i);
        if (n == 0)
            out += QChar::ReplacementCharacter;
        else
            out += text.mid(i, n);
        i += std::max<qsizetype>(n, 1);
    }
    return out;
}
