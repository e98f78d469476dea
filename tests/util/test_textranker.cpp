// The text order of the tree's sort: German, without regard to case, and one consistent
// order whether a pair takes the fast ASCII path or the collator.

#include "util/textranker.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> ranks(TextRanker &ranker, const QStringList &texts)
{
    std::vector<const QString *> pointers;
    for (const QString &t : texts)
        pointers.push_back(&t);
    return ranker.rank(pointers);
}

int sign(int x)
{
    return (x > 0) - (x < 0);
}

// Sign of a's rank minus b's rank, the two ranked on their own.
int order(TextRanker &ranker, const QString &a, const QString &b)
{
    const std::vector<int> r = ranks(ranker, {a, b});
    return sign(r[0] - r[1]);
}

struct Pair
{
    const char16_t *a;
    const char16_t *b;
    int expected; // -1: a sorts first, 0: same place, 1: b sorts first
};

const Pair kPairs[] = {
    // Case does not count, on both paths.
    {u"abel", u"ABEL", 0},
    {u"Müller", u"müller", 0},
    {u"a", u"B", -1},
    {u"Zeta", u"alpha", 1},
    // Umlauts sort with their base letter, the plain letter first on a tie; not after "z".
    {u"Abelmann", u"Äpfel", -1},
    {u"Äpfel", u"Apfelbaum", -1},
    {u"Öl", u"Zander", -1},
    {u"Mueller", u"Muller", -1},
    {u"Muller", u"Müller", -1},
    {u"Müller", u"Mullerei", -1},
    {u"ab", u"äb", -1},
    {u"äb", u"ac", -1},
    {u"b", u"ä", 1},
    // ß sorts as "ss".
    {u"Strasbourg", u"Straße", -1},
    {u"Straße", u"Strassenbahn", -1},
    {u"Straße", u"Stratum", -1},
    // A prefix first; digits before letters, compared as characters.
    {u"", u"0", -1},
    {u"Abel", u"abelmann", -1},
    {u"Abel GmbH", u"Abelmann", -1},
    {u"10", u"9", -1},
    {u"9", u"A", -1},
    {u"Kunde 10", u"Kunde 9", -1},
    {u"DE004851", u"de0048510", -1},
};

TEST(TextRanker, GermanOrderWithoutCase)
{
    TextRanker ranker;
    for (const Pair &p : kPairs) {
        const QString a = QString::fromUtf16(p.a), b = QString::fromUtf16(p.b);
        SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
        EXPECT_EQ(order(ranker, a, b), p.expected);
        EXPECT_EQ(order(ranker, b, a), -p.expected);
    }
}

// All texts ranked at once must agree with every pair ranked on its own, so that ASCII texts
// (fast path) and texts with umlauts or blanks (collator) fall into one order.
TEST(TextRanker, OneOrderForMixedTexts)
{
    TextRanker ranker;
    QStringList texts;
    for (const Pair &p : kPairs)
        texts << QString::fromUtf16(p.a) << QString::fromUtf16(p.b);
    texts << u"Zander"_qs << u"zander"_qs << u"Ähre"_qs << u"ahre"_qs << u"Über"_qs << u"uber"_qs
          << u"Ubers"_qs << u"Kühne Spedition"_qs << u"Kuhne"_qs << u"KUHNE"_qs;
    const std::vector<int> all = ranks(ranker, texts);
    ASSERT_EQ(all.size(), size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            SCOPED_TRACE(texts[i].toStdString() + " / " + texts[j].toStdString());
            EXPECT_EQ(sign(all[size_t(i)] - all[size_t(j)]), order(ranker, texts[i], texts[j]));
        }
    }
}

TEST(TextRanker, RepeatedTextsShareTheirRank)
{
    TextRanker ranker;
    const std::vector<int> r =
        ranks(ranker, {u"Müller"_qs, u"Abel"_qs, u"Müller"_qs, u"MÜLLER"_qs, u"abel"_qs});
    EXPECT_EQ(r[0], r[2]);
    EXPECT_EQ(r[0], r[3]);
    EXPECT_EQ(r[1], r[4]);
    EXPECT_LT(r[1], r[0]);
    EXPECT_TRUE(ranks(ranker, {}).empty());
}

} // namespace

namespace {

// The folding behind the search field: what the sort treats as the same letters.
TEST(CollationFolded, CaseAccentsUmlautsAndSharpS)
{
    const struct
    {
        const char16_t *text;
        const char16_t *folded;
    } cases[] = {
        {u"REF-4711", u"ref-4711"},
        {u"Müller GmbH", u"muller gmbh"},
        {u"ÄÖÜ äöü", u"aou aou"},
        {u"Straße", u"strasse"},
        {u"STRASSE", u"strasse"},
        {u"ẞ", u"ss"},
        {u"Élan Crème Señor Łódź", u"elan creme senor łodz"},
        {u"Ωmega Δ", u"ωmega δ"},
        {u"a\tb\u0001c\u007f\u0085d", u"abcd"}, // control characters fold to nothing
        {u"\U0001F600x", u"\U0001F600x"},       // beyond the basic plane: kept
        {u"", u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(collationFolded(QString::fromUtf16(c.text)), QString::fromUtf16(c.folded));
    }
}

// Texts the ranker sorts as one (equal rank) never fold differently.
TEST(CollationFolded, AgreesWithTheRankersEqualTexts)
{
    TextRanker ranker;
    const QStringList texts = {u"müller"_qs, u"MÜLLER"_qs, u"Müller"_qs, u"abc"_qs,
                               u"ABC"_qs,    u"Straße"_qs, u"STRASSE"_qs};
    const std::vector<int> r = ranks(ranker, texts);
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = 0; j < texts.size(); ++j)
            if (r[size_t(i)] == r[size_t(j)]) {
                SCOPED_TRACE(QString(texts[i] + u" / "_qs + texts[j]).toStdString());
                EXPECT_EQ(collationFolded(texts[i]), collationFolded(texts[j]));
            }
}

} // namespace
