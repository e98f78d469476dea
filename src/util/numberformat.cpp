#include "util/numberformat.h"

#include "util/bytesink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The tree, CSV and statistics round to eleven significant digits; 18 are all the digits
// the old extended-precision formatting ever produced.
constexpr int kPrecision = 11;
constexpr int kAllDigits = 18;
// The longest text: 309 integer digits, 102 separators, sign, comma and the decimals.
constexpr int kFullBufferSize = 440;

// Writes the German text into buf and returns its length (buf needs 64 bytes for
// kPrecision, kFullBufferSize for kAllDigits).
int formatInto(char *buf, double value, int decimals, int precision = kPrecision)
{
    char *p = buf;
    if (std::isnan(value)) {
        std::memcpy(p, "NAN", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value < 0)
            *p++ = '-';
        std::memcpy(p, "INF", 3);
        return int(p - buf) + 3;
    }
    const bool negative = std::signbit(value);
    // 18 significant digits, as the old extended-precision formatting produced them.
    char sci[40];
    auto res =
        std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 17);
    *res.ptr = '\0';
    char digits[24];
    int nd = 0;
    const char *s = sci;
    for (; *s && *s != 'e'; ++s)
        if (*s >= '0' && *s <= '9')
            digits[nd++] = *s;
    int exp10 = std::atoi(s + 1) + 1; // value = 0.d1d2... * 10^exp10
    bool zero = true;
    for (int i = 0; i < nd; ++i)
        if (digits[i] != '0')
            zero = false;
    if (zero) {
        nd = 0;
        exp10 = 0;
    } else {
        int keep = std::min(precision, exp10 + decimals);
        if (keep < 0) {
            nd = 0;
            exp10 = 0;
        } else {
            const bool roundUp = keep < nd && digits[keep] >= '5';
            nd = std::min(nd, keep);
            if (roundUp) {
                int i = nd - 1;
                while (i >= 0 && digits[i] == '9')
                    --i;
                if (i < 0) {
                    digits[0] = '1';
                    nd = 1;
                    ++exp10;
                } else {
                    ++digits[i];
                    nd = i + 1;
                }
            }
            while (nd > 0 && digits[nd - 1] == '0')
                --nd;
            if (nd == 0)
                exp10 = 0;
        }
    }
    if (nd > 0 && negative)
        *p++ = '-';
    if (exp10 > precision && precision == kPrecision) {
        // Scientific notation: d,dddE<exp>
        *p++ = digits[0];
        if (nd > 1) {
            *p++ = ',';
            for (int i = 1; i < nd; ++i)
                *p++ = digits[i];
        }
        *p++ = 'E';
        auto r = std::to_chars(p, p + 8, exp10 - 1);
        p = r.ptr;
        return int(p - buf);
    }
    // Integer part with thousands separators.
    if (exp10 <= 0) {
        *p++ = '0';
    } else {
        for (int i = 0; i < exp10; ++i) {
            if (i > 0 && (exp10 - i) % 3 == 0)
                *p++ = '.';
            *p++ = i < nd ? digits[i] : '0';
        }
    }
    if (decimals > 0) {
        *p++ = ',';
        for (int i = 0; i < decimals; ++i) {
            const int idx = exp10 + i;
            *p++ = (idx >= 0 && idx < nd) ? digits[idx] : '0';
        }
    }
    return int(p - buf);
}

} // namespace

QString formatNumber(double value, int decimals)
{
    char buf[64];
    const int n = formatInto(buf, value, decimals);
    return QString::fromLatin1(buf, n);
}

QString formatAllDigits(double value, int decimals)
{
    char buf[kFullBufferSize];
    const int n = formatInto(buf, value, std::clamp(decimals, 0, 20), kAllDigits);
    return QString::fromLatin1(buf, n);
}

void appendNumber(ByteSink &out, double value, int decimals)
{
    char *dst = out.grow(64);
    out.shrinkBy(64 - formatInto(dst, value, decimals));
}
