/*
 * Reads creation texts of the form "dd.mm.yyyy hh:mm[:ss]" into one count of seconds, so that they
 * sort as numbers instead of as text. The day and the three-way comparison are both derived from
 * that count, and an unreadable text gives nullopt, an invalid date, or the lowest sort place.
 */
#include "model/creationdate.h"

#include <QStringView>

#include <limits>
#include <vector>

std::optional<qint64> creationKey(const QString &text)
{
    // Date and time are split at the first blank, so a text without any blank is unreadable; only
    // the time part is trimmed.
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    const QStringView date = QStringView(text).left(blank);
    const QStringView time = QStringView(text).mid(blank + 1).trimmed();
    // Each part must be a non-empty integer. A text with more than `maxParts` parts returns an
    // empty vector, as does any bad part, so the size checks below reject it.
    const auto parts = [](QStringView s, QChar sep, int maxParts) {
        std::vector<int> values;
        for (QStringView part : s.split(sep)) {
            bool ok = false;
            const int v = part.toInt(&ok);
            if (!ok || part.isEmpty() || int(values.size()) == maxParts)
                return std::vector<int>();
            values.push_back(v);
        }
        return values;
    };
    const std::vector<int> d = parts(date, u'.', 3);
    const std::vector<int> t = parts(time, u':', 3);
    // The date needs exactly day, month and year; the time needs hours and minutes, with seconds
    // optional.
    if (d.size() != 3 || t.size() < 2)
        return std::nullopt;
    // QDate takes year, month, day, so the parts go in reverse; an impossible day such as 31.02
    // makes the date invalid.
    const QDate day(d[2], d[1], d[0]);
    if (!day.isValid() || t[0] < 0 || t[0] > 23 || t[1] < 0 || t[1] > 59
        || (t.size() == 3 && (t[2] < 0 || t[2] > 59)))
        return std::nullopt;
    // The arithmetic runs in qint64 because toJulianDay is 64-bit. For "01.01.2000 12:30": Julian
    // day 2451545 gives (2451545 * 1440 + 750) * 60 = 211813533000.
    return (day.toJulianDay() * 1440 + t[0] * 60 + t[1]) * 60 + (t.size() == 3 ? t[2] : 0);
}

QDate creationDate(const QString &text)
{
    const std::optional<qint64> key = creationKey(text);
    // Dividing by 86400 drops the seconds of the day and leaves the Julian day.
    return key ? QDate::fromJulianDay(*key / 86400) : QDate();
}

int compareDate(const QString &a, const QString &b)
{
    const auto ka = creationKey(a), kb = creationKey(b);
    // An unreadable text takes the smallest qint64, so all of them compare equal to each other and
    // below any key that a readable text yields.
    const qint64 x = ka.value_or(std::numeric_limits<qint64>::min());
    const qint64 y = kb.value_or(std::numeric_limits<qint64>::min());
    return x == y ? 0 : (x < y ? -1 : 1);
}
