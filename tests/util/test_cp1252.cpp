// Windows-1252 both ways: the 32 bytes 0x80 to 0x9F, Latin-1, characters the code page
// lacks and broken UTF-16.

#include "util/cp1252.h"

#include "util/bytesink.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

namespace {

// The code page's assignments from 0x80 to 0x9F; 0 where it leaves the byte undefined.
constexpr char16_t kHighRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 98-9F
};

TEST(Cp1252, TheRange0x80To0x9FBothWays)
{
    for (int i = 0; i < 32; ++i) {
        const char byte = char(0x80 + i);
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << 0x80 + i);
        // An undefined byte reads as the C1 control of the same value and writes back.
        const char16_t ch = kHighRange[i] ? kHighRange[i] : char16_t(0x80 + i);
        EXPECT_EQ(fromCp1252(QByteArray(1, byte)), QString(QChar(ch)));
        EXPECT_TRUE(sameBytes(toCp1252(QString(QChar(ch))), QByteArray(1, byte)));
        // The C1 control of a defined byte is not in the code page.
        if (kHighRange[i]) {
            EXPECT_TRUE(sameBytes(toCp1252(QString(QChar(char16_t(0x80 + i)))), "?"));
        }
    }
}

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = fromCp1252(all);
    ASSERT_EQ(text.size(), 256); // NUL included
    EXPECT_EQ(text[0xC4], QChar(u'Ä'));
    EXPECT_EQ(text[0xDF], QChar(u'ß'));
    EXPECT_EQ(text[0xA0], QChar(char16_t(0xA0)));
    EXPECT_TRUE(sameBytes(toCp1252(text), all));
}

TEST(Cp1252, WritingTexts)
{
    struct Case
    {
        const char *what;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"empty", QString(), QByteArray()},
        {"German letters", u"Größe Äpfel"_qs,
         "Gr\xF6\xDF"
         "e \xC4pfel"},
        {"quotes and euro", u"„Preis“ 5 €"_qs, "\x84Preis\x93 5 \x80"},
        {"outside the code page", u"Łódź"_qs,
         "?\xF3"
         "d?"},
        {"CJK", u"a中b"_qs, "a?b"},
        {"just past Latin-1", QString(QChar(char16_t(0x100))), "?"},
        {"surrogate pair is one character", u"a😀b"_qs, "a?b"},
        {"two pairs", u"😀😀"_qs, "??"},
        {"lone high surrogate at the end", u"a"_qs + QChar(char16_t(0xD83D)), "a?"},
        {"lone low surrogate", QChar(char16_t(0xDE00)) + u"b"_qs, "?b"},
        {"high surrogate before a letter", QChar(char16_t(0xD83D)) + u"x"_qs, "?x"},
        {"low before high", QString(QChar(char16_t(0xDE00))) + QChar(char16_t(0xD83D)), "??"},
        {"high, then a pair",
         QString(QChar(char16_t(0xD83D))) + QChar(char16_t(0xD83D)) + QChar(char16_t(0xDE00)),
         "??"},
        {"NUL inside", QString::fromUtf16(u"a\0b", 3), QByteArray("a\0b", 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(sameBytes(toCp1252(c.text), c.bytes));
    }
}

// The writers append into one buffer; a character that shrinks (a pair to one "?") must
// not leave stale bytes behind or disturb what is already there.
TEST(Cp1252, AppendingKeepsWhatIsThere)
{
    ByteSink out(4);
    out.put("ab", 2);
    appendCp1252(out, u"😀€😀"_qs);
    appendCp1252(out, u"ä"_qs);
    EXPECT_TRUE(sameBytes(out.take(), "ab?\x80?\xE4"));
}

} // namespace
