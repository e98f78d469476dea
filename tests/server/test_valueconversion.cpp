/*
 * These tests cover turning SOAP values into display texts. They check the fixed texts for absent
 * and nil fields, decimals with a comma, integers without grouping, flag integers as J or F, and
 * date-times shown in local time. GermanTimeZone pins TZ and the default locale for the life of a
 * test and resets both in its destructor. The date cases rely on Central European time, including
 * summer time.
 */
#include "server/soapcodec.h"
#include "server/valueconversion.h"
#include "support/testutil.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Local time of the tests: Central European Time, summer time included.
class GermanTimeZone
{
public:
    // The current TZ is saved first, together with whether it was set at all, so the destructor
    // can restore it or unset it.
    GermanTimeZone()
        : m_old(qgetenv("TZ"))
        , m_hadOld(qEnvironmentVariableIsSet("TZ"))
    {
#ifdef Q_OS_WIN
        // The Windows C runtime knows no zone names in TZ, and under Wine it applies no summer
        // time to a zone given there: the system's zone serves (see centralEuropean()).
        qunsetenv("TZ");
#else
        qputenv("TZ", "Europe/Berlin");
#endif
        // tzset makes the C runtime read the changed TZ; without it, local-time conversions would
        // keep the old zone.
        tzset();
        // An English default locale would group 1234567 as "1,234,567", so any conversion that
        // used the default locale would fail the expected texts.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // TZ is restored or unset and tzset re-runs, so later tests see the original zone. The default
    // locale goes back to C.
    ~GermanTimeZone()
    {
        if (m_hadOld)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(QLocale::c());
    }

    // Whether local time is Central European, summer time included; on Windows only when the
    // system's zone is (scripts/windows-test.sh starts Wine in it).
    static bool centralEuropean()
    {
        // The offset is in seconds at noon UTC on the first of the month. Central European time
        // gives 3600 in January and 7200 in summer time in July.
        const auto offset = [](int month) {
            return QDateTime(QDate(2024, month, 1), QTime(12, 0), Qt::UTC)
                .toLocalTime()
                .offsetFromUtc();
        };
        return offset(1) == 3600 && offset(7) == 7200;
    }

private:
    QByteArray m_old;
    bool m_hadOld;
};

// The result of parse is dereferenced directly, so the text must be one that parse accepts.
SoapField<SoapDateTime> moment(const char *text)
{
    return *SoapDateTime::parse(QString::fromLatin1(text));
}

} // namespace

TEST(ValueConversion, AbsentAndNilGiveTheFixedTexts)
{
    // Each pair holds an absent field and a nil field of the same type, and both must give the
    // same text.
    const auto nilText = [](auto field) { return std::make_pair(field, decltype(field)::nil()); };
    for (const auto &[absent, nil] : {nilText(SoapField<QString>())}) {
        EXPECT_EQ(CheckifStrNil(absent), u""_qs);
        EXPECT_EQ(CheckifStrNil(nil), u""_qs);
    }
    // Even with the second argument set, an absent or nil value stays "0".
    EXPECT_EQ(CheckifDateNil({}), u"0"_qs);
    EXPECT_EQ(CheckifDateNil(SoapField<SoapDateTime>::nil(), true), u"0"_qs);
    EXPECT_EQ(CheckifLongNil(SoapField<qint64>::nil()), u"0"_qs);
    EXPECT_EQ(CheckifIntNil({}), u"0"_qs);
    EXPECT_EQ(CheckifIntNil(SoapField<qint32>::nil(), true), u"0"_qs);
    EXPECT_EQ(CheckifNumNil({}), u"0"_qs);
    EXPECT_EQ(CheckifNumNil(SoapField<SoapDecimal>::nil()), u"0"_qs);
}

TEST(ValueConversion, ValuesBecomeTextWithoutTheMachinesLocale)
{
    GermanTimeZone zone; // an English default locale would group digits with ","
    EXPECT_EQ(CheckifStrNil(u""_qs), u""_qs);
    EXPECT_EQ(CheckifStrNil(u" 0.5 "_qs), u" 0.5 "_qs);

    const struct
    {
        QString decimal;
        QString text;
    } decimals[] = {{u"1234.50"_qs, u"1234,50"_qs},
                    {u"7"_qs, u"7"_qs},
                    {u"-0.000"_qs, u"-0,000"_qs},
                    {u"1.000.5"_qs, u"1,000,5"_qs}};
    // Each '.' becomes ',' and nothing else changes. "1.000.5" becomes "1,000,5", and the sign and
    // trailing zeros of "-0.000" are kept.
    for (const auto &d : decimals)
        EXPECT_EQ(CheckifNumNil(SoapDecimal{d.decimal}), d.text) << d.decimal.toStdString();

    EXPECT_EQ(CheckifLongNil(qint64(1234567)), u"1234567"_qs);
    EXPECT_EQ(CheckifLongNil(std::numeric_limits<qint64>::min()), u"-9223372036854775808"_qs);
    EXPECT_EQ(CheckifIntNil(qint32(-123456)), u"-123456"_qs);
    // With the second argument set, 0 gives "F" and any other value, -1 included, gives "J".
    EXPECT_EQ(CheckifIntNil(qint32(0), true), u"F"_qs);
    EXPECT_EQ(CheckifIntNil(qint32(5), true), u"J"_qs);
    EXPECT_EQ(CheckifIntNil(qint32(-1), true), u"J"_qs);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this checks that the 64-bit
    // value survives exactly.
    EXPECT_EQ(TXSLongEx(9007199254740993LL).value(), 9007199254740993LL);
}

TEST(ValueConversion, DateTimesShowInLocalTimeByTheirOwnOffset)
{
    GermanTimeZone zone;
#ifdef Q_OS_WIN
    if (!GermanTimeZone::centralEuropean())
        GTEST_SKIP() << "local time is not Central European time here (on Windows the system's "
                        "time zone decides)";
#endif
    const struct
    {
        const char *sent;
        QString shown;
        QString standard;
    } cases[] = {
        {"2024-03-05T14:07:59Z", u"05.03.2024 15:07"_qs, u"05.03.2024 15:07:59"_qs},
        {"2024-03-05T15:07:59+01:00", u"05.03.2024 15:07"_qs, u"05.03.2024 15:07:59"_qs},
        {"2024-03-05T14:07:59", u"05.03.2024 15:07"_qs, u"05.03.2024 15:07:59"_qs},
        {"2024-03-05T14:07:59.9999999Z", u"05.03.2024 15:07"_qs, u"05.03.2024 15:07:59"_qs},
        {"2024-07-01T12:00:00-04:00", u"01.07.2024 18:00"_qs, u"01.07.2024 18:00:00"_qs},
        {"2024-12-31T23:30:00Z", u"01.01.2025 00:30"_qs, u"01.01.2025 00:30:00"_qs},
        {"2024-03-05T23:00:00Z", u"06.03.2024 00:00"_qs, u"06.03.2024"_qs},
    };
    // A text without an offset is read as UTC (14:07:59 shows 15:07). Fractions are cut, not
    // rounded (59.9999999 stays :59). In July, -04:00 at 12:00 is 16:00 UTC, shown as 18:00.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(CheckifDateNil(moment(c.sent)), c.shown);
        // In the longer form, an exact local midnight shows the date alone, as in "06.03.2024".
        EXPECT_EQ(CheckifDateNil(moment(c.sent), true), c.standard);
    }
}
