/*
 * Ranks texts in a case-insensitive German collation and folds texts to the letter level that
 * collation weighs most. rank() gives each distinct text an id through a hash map and sorts only
 * those ids. It compares pairs of ASCII letter-and-digit texts by lower-cased code units and all
 * other pairs through the collator. It then gives equal-comparing texts one shared rank and maps
 * ranks back to every input. appendCollationFolded looks up Latin characters in a table built on
 * first use and decomposes other characters one at a time.
 */
#include "util/textranker.h"

#include "util/texthash.h"

#include <algorithm>

namespace {

// An empty text counts as simple, since the loop never runs.
bool isSimple(const QString &s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return false;
    }
    return true;
}

// Upper-case ASCII is lowered by adding 32, and the first differing unit decides. On an equal
// prefix the shorter text sorts first: "ab" against "AB" gives 0, and "ab" against "abc" gives -1.
int simpleCompare(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

TextRanker::TextRanker()
    : m_collator(QLocale(QLocale::German))
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

std::vector<int> TextRanker::rank(const std::vector<const QString *> &texts)
{
    TextMap<int> ids;
    std::vector<int> idOf(texts.size());
    std::vector<const QString *> distinct;
    for (size_t i = 0; i < texts.size(); ++i) {
        // Only the first occurrence is added; later duplicates reuse its id. For "EUR", "USD",
        // "EUR" the ids are 0, 1, 0, with two distinct texts.
        const auto [it, added] = ids.try_emplace(*texts[i], int(distinct.size()));
        if (added)
            distinct.push_back(texts[i]);
        idOf[i] = it->second;
    }
    std::vector<bool> simple(distinct.size());
    for (size_t i = 0; i < distinct.size(); ++i)
        simple[i] = isSimple(*distinct[i]);
    std::vector<int> order(distinct.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const auto compare = [&](int a, int b) {
        if (simple[size_t(a)] && simple[size_t(b)])
            return simpleCompare(*distinct[size_t(a)], *distinct[size_t(b)]);
        return m_collator.compare(*distinct[size_t(a)], *distinct[size_t(b)]);
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<int> rankOfId(distinct.size());
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // Neighbours are compared again so that distinct texts the collation finds equal share one
        // rank, and ranks stay dense: sorted "a", "A", "b" get 0, 0, 1.
        if (i > 0 && compare(order[i - 1], order[i]) != 0)
            ++rank;
        rankOfId[size_t(order[i])] = rank;
    }
    std::vector<int> result(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        result[i] = rankOfId[size_t(idOf[i])];
    return result;
}

namespace {

// The folded form of every character below U+0250 (Latin with its accented letters), built
// once: nearly every text of a declaration stays in this range.
struct LatinFoldTable
{
    QString forms[0x250];

    LatinFoldTable()
    {
        for (char16_t u = 0x20; u < 0x250; ++u) {
            if (u >= 0x7F && u < 0xA0)
                continue; // control characters fold to nothing
            // "ß" has no decomposition, so it is set to "ss" explicitly.
            if (u == 0xDF) {
                forms[u] = u"ss"_qs;
                continue;
            }
            // NFD splits "Ä" into "A" plus a combining diaeresis. The mark is dropped and "A"
            // folds to "a".
            for (QChar c : QString(QChar(u)).normalized(QString::NormalizationForm_D))
                if (!c.isMark())
                    forms[u] += c.toCaseFolded();
        }
    }
};

} // namespace

void appendCollationFolded(QStringView text, QString &out)
{
    // Built once, on the first call.
    static const LatinFoldTable table;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            if (u >= u'A' && u <= u'Z')
                out.append(QChar(char16_t(u + 32)));
            else if (u >= 0x20 && u != 0x7F)
                out.append(QChar(u));
        } else if (u < 0x250) {
            out.append(table.forms[u]);
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size()
                   && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append(text.mid(i, 2)); // beyond the basic plane: kept as it is
            ++i;
        } else if (u == 0x1E9E) {
            out.append(u"ss");
        } else {
            for (QChar c : QString(QChar(u)).normalized(QString::NormalizationForm_D))
                if (!c.isMark() && c.category() != QChar::Other_Control)
                    out.append(c.toCaseFolded());
        }
    }
}

QString collationFolded(QStringView text)
{
    QString out;
    out.reserve(text.size());
    appendCollationFolded(text, out);
    return out;
}
