#include "files/extended80.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray toExt(double d)
{
    unsigned char b[10];
    doubleToExtended(d, b);
    return QByteArray(reinterpret_cast<const char *>(b), 10);
}

double fromExt(const QByteArray &bytes)
{
    return extendedToDouble(reinterpret_cast<const unsigned char *>(bytes.constData()));
}

TEST(Extended80, KnownEncodings)
{
    struct Case
    {
        double value;
        const char *hex; // significand little-endian, then sign and exponent
    } cases[] = {
        {1.5, "00000000000000c0 ff3f"},
        {1.0, "0000000000000080 ff3f"},
        {-2.0, "0000000000000080 00c0"},
        {0.0, "0000000000000000 0000"},
        {-0.0, "0000000000000000 0080"},
        {std::numeric_limits<double>::infinity(), "0000000000000080 ff7f"},
        {std::numeric_limits<double>::denorm_min(), "0000000000000080 cd3b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        EXPECT_EQ(toExt(c.value).toHex(), bytes.toHex());
        EXPECT_EQ(std::bit_cast<uint64_t>(fromExt(bytes)), std::bit_cast<uint64_t>(c.value));
    }
}

TEST(Extended80, EveryDoubleRoundTrips)
{
    uint64_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double d = std::bit_cast<double>(state);
        if (std::isnan(d))
            continue;
        ASSERT_EQ(std::bit_cast<uint64_t>(fromExt(toExt(d))), state) << d;
    }
    const double edges[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(), 2.2250738585072009e-308};
    for (double d : edges)
        EXPECT_EQ(fromExt(toExt(d)), d);
}

TEST(Extended80, RoundsToNearestEvenAndSaturates)
{
    // 1 + 2^-53 exactly halfway between 1 and the next double: ties to even gives 1.
    EXPECT_EQ(fromExt(QByteArray::fromHex("0004000000000080ff3f")), 1.0);
    // Slightly above halfway rounds up.
    EXPECT_EQ(fromExt(QByteArray::fromHex("0104000000000080ff3f")), 1.0 + 0x1p-52);
    // 1 + 3*2^-53 is halfway with an odd last bit: rounds up to 1 + 2^-51.
    EXPECT_EQ(fromExt(QByteArray::fromHex("000c000000000080ff3f")), 1.0 + 0x1p-51);
    // Exponent far beyond double: infinity; far below: zero.
    EXPECT_TRUE(std::isinf(fromExt(QByteArray::fromHex("0000000000000080fe7f"))));
    EXPECT_EQ(fromExt(QByteArray::fromHex("00000000000000800100")), 0.0);
    // Negative value below the smallest subnormal by a little more than half rounds to it.
    EXPECT_EQ(fromExt(QByteArray::fromHex("0100000000000080ccbb")),
              -std::numeric_limits<double>::denorm_min());
    // NaN stays NaN.
    EXPECT_TRUE(std::isnan(fromExt(QByteArray::fromHex("00000000000000c0ff7f"))));
    // An extended denormal (exponent 0) is far below double range: zero.
    EXPECT_EQ(fromExt(QByteArray::fromHex("01000000000000000000")), 0.0);
}

} // namespace
