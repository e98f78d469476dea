#include "util/displaytext.h"

#include <algorithm>

namespace {

// Line breaks in any of their forms (CR LF from Windows and the server's texts, a lone CR,
// NEL and the Unicode line and paragraph separators) are shown as what they are: a new line.
bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// Characters that would be invisible or would reorder what the user reads.
bool needsEscape(char16_t c)
{
    if (c == u'\t')
        return false;
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

} // namespace

QString readableText(const QString &text, qsizetype maxChars, int maxLines)
{
    QString out;
    out.reserve(std::min(text.size(), maxChars) + 16);
    int lines = 1;
    qsizetype used = 0; // characters of `text` taken over
    for (; used < text.size(); ++used) {
        const char16_t c = text.at(used).unicode();
        if (isLineBreak(c)) {
            // CR LF is one break.
            if (c == u'\r' && used + 1 < text.size() && text.at(used + 1) == u'\n')
                ++used;
            if (++lines > maxLines)
                break;
            out += u'\n';
        } else if (needsEscape(c)) {
            out += u"\\u"_qs + QString::number(c, 16).rightJustified(4, u'0').toUpper();
        } else {
            out += QChar(c);
        }
        if (out.size() >= maxChars) {
            ++used;
            break;
        }
    }
    if (used < text.size()) {
        // Never leave half of a surrogate pair at the end.
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
        out += u" … (gekürzt; der vollständige Text hat %L1 Zeichen)"_qs.arg(text.size());
    }
    return out;
}
