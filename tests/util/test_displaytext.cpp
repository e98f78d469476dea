// Text from outside made fit to be shown: visible escapes, cut by characters and lines.

#include "util/displaytext.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayText, ControlCharactersAreShownAndLongTextsCut)
{
    const QString smile = QString::fromUtf16(u"\U0001F600");
    const struct
    {
        QString in;
        qsizetype maxChars;
        int maxLines;
        QString out;
    } cases[] = {
        {u"Alles in Ordnung"_qs, 100, 3, u"Alles in Ordnung"_qs},
        {u"zwei\nZeilen\tmit Tab"_qs, 100, 3, u"zwei\nZeilen\tmit Tab"_qs},
        // invisible and reordering characters become visible
        {u"01.03"_qs + QChar(0) + u".202"_qs, 100, 3, u"01.03\\u0000.202"_qs},
        {QString::fromUtf16(u"abc\u202Efdp.exe"), 100, 3, u"abc\\u202Efdp.exe"_qs},
        {u"\x1b[31m\b"_qs, 100, 3, u"\\u001B[31m\\u0008"_qs},
        // line breaks of every form are new lines, CR LF one of them
        {u"Zeile 1\r\nZeile 2\rZeile 3"_qs + QChar(0x2028) + u"Zeile 4"_qs, 100, 5,
         u"Zeile 1\nZeile 2\nZeile 3\nZeile 4"_qs},
        {u"1\r\n2\r\n3"_qs, 100, 2, u"1\n2 … (gekürzt; der vollständige Text hat 7 Zeichen)"_qs},
        // cut by characters, with the whole length named
        {QString(20, u'x'), 10, 3,
         QString(10, u'x') + u" … (gekürzt; der vollständige Text hat 20 Zeichen)"_qs},
        // cut by lines
        {u"1\n2\n3\n4"_qs, 100, 2, u"1\n2 … (gekürzt; der vollständige Text hat 7 Zeichen)"_qs},
        // a surrogate pair is never split
        {u"ab"_qs + smile + smile, 3, 3, u"ab … (gekürzt; der vollständige Text hat 6 Zeichen)"_qs},
        {u"ab"_qs + smile, 4, 3, u"ab"_qs + smile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(readableText(c.in, c.maxChars, c.maxLines), c.out);
    }
    const QString huge(3'000'000, u'A');
    EXPECT_LT(readableText(huge).size(), 1600);
}

} // namespace
