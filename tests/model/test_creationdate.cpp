// The creation text of a declaration as the sort and the day filter read it.

#include "model/creationdate.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs a text with the day that creationDate must return; an invalid QDate means the
// text must not be read, and then creationKey must give no value. The two readers therefore have
// to agree case by case.
TEST(CreationDate, ReadsTheDayOfWellFormedTextsOnly)
{
    const struct
    {
        const char16_t *text;
        QDate day; // invalid: the text cannot be read
    } cases[] = {
        {u"05.03.2024 10:15", QDate(2024, 3, 5)},
        {u"5.3.2024 9:05:07", QDate(2024, 3, 5)},
        {u"31.12.2023 23:59:59", QDate(2023, 12, 31)},
        {u"29.02.2024 00:00", QDate(2024, 2, 29)},
        {u"05.03.2024  10:15 ", QDate(2024, 3, 5)}, // blanks around the time
        {u"29.02.2023 10:00", {}},                  // no such day
        {u"05.03.2024", {}},                        // no time
        {u"05.03.2024 10", {}},
        {u"05.03.2024 24:00", {}},
        {u"05.03.2024 10:60", {}},
        {u"05.03.2024 10:15:60", {}},
        {u"05.03.2024 10:15:07:01", {}},
        {u"05.03 10:15", {}},
        {u"05..2024 10:15", {}},
        {u"aa.03.2024 10:15", {}},
        {u"", {}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(creationDate(text), c.day);
        // Only whether creationKey has a value is checked here: a readable text must give one, and
        // an unreadable one none.
        EXPECT_EQ(creationKey(text).has_value(), c.day.isValid());
    }
}

// order is the expected sign of compareDate(a, b): -1, 0 or 1.
TEST(CreationDate, ComparesByTimeWithUnreadableTextsFirst)
{
    const struct
    {
        const char16_t *a;
        const char16_t *b;
        int order;
    } cases[] = {
        {u"05.03.2024 10:15", u"05.03.2024 10:15:00", 0},
        {u"05.03.2024 10:15:01", u"05.03.2024 10:15", 1},
        {u"31.12.2023 23:59:59", u"1.1.2024 0:00", -1},
        {u"06.03.2024 00:00", u"05.03.2024 23:59", 1},
        {u"kaputt", u"01.01.1900 00:00", -1},
        {u"kaputt", u"", 0},
    };
    // Each case also runs swapped and expects the negated sign. So "kaputt" against "01.01.1900
    // 00:00" must give -1 one way and 1 the other, and two unreadable texts must compare equal
    // both ways.
    for (const auto &c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        SCOPED_TRACE(QString(a + u" / "_qs + b).toStdString());
        EXPECT_EQ(compareDate(a, b), c.order);
        EXPECT_EQ(compareDate(b, a), -c.order);
    }
}

} // namespace
