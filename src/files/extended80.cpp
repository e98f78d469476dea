#include "files/extended80.h"

#include <bit>
#include <cstring>

namespace {

constexpr int kExtBias = 16383;
constexpr int kDblBias = 1023;

void store(unsigned char out[10], uint64_t significand, unsigned signAndExponent)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(significand >> (8 * i));
    out[8] = static_cast<unsigned char>(signAndExponent);
    out[9] = static_cast<unsigned char>(signAndExponent >> 8);
}

} // namespace

void doubleToExtended(double value, unsigned char out[10])
{
    const auto bits = std::bit_cast<uint64_t>(value);
    const unsigned sign = (bits >> 63) ? 0x8000u : 0u;
    const int exponent = int((bits >> 52) & 0x7FF);
    const uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);

    if (exponent == 0x7FF) {
        // Infinity keeps only the integer bit; a NaN stays quiet and keeps its payload.
        const uint64_t sig =
            mantissa == 0 ? (uint64_t(1) << 63) : (uint64_t(3) << 62) | (mantissa << 11);
        store(out, sig, sign | 0x7FFFu);
        return;
    }
    if (exponent == 0) {
        if (mantissa == 0) {
            store(out, 0, sign);
            return;
        }
        const int lz = std::countl_zero(mantissa);
        // value = mantissa * 2^-1074 = (mantissa << lz) * 2^(-1074 - lz)
        const int e = -1074 - lz + 63 + kExtBias;
        store(out, mantissa << lz, sign | unsigned(e));
        return;
    }
    const uint64_t sig = (uint64_t(1) << 63) | (mantissa << 11);
    store(out, sig, sign | unsigned(exponent - kDblBias + kExtBias));
}

double extendedToDouble(const unsigned char in[10])
{
    uint64_t sig = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&sig, in, 8);
    } else {
        for (int i = 7; i >= 0; --i)
            sig = (sig << 8) | in[i];
    }
    const unsigned se = unsigned(in[8]) | (unsigned(in[9]) << 8);
    const uint64_t sign = (se & 0x8000u) ? (uint64_t(1) << 63) : 0;
    const int e = int(se & 0x7FFFu);

    // Any value written from a normal double: the exponent in range, the leading bit set and
    // nothing in the 11 bits a double has no room for. No rounding, no special case.
    constexpr int kLowest = kExtBias - kDblBias + 1; // the exponent of DBL_MIN
    constexpr int kHighest = kExtBias + kDblBias;    // the exponent of DBL_MAX
    if (e >= kLowest && e <= kHighest && (sig >> 63) && (sig & 0x7FF) == 0)
        return std::bit_cast<double>(sign | (uint64_t(e - kExtBias + kDblBias) << 52)
                                     | ((sig >> 11) & ((uint64_t(1) << 52) - 1)));

    if (e == 0x7FFF) {
        if ((sig & ~(uint64_t(1) << 63)) == 0)
            return std::bit_cast<double>(sign | (uint64_t(0x7FF) << 52));
        return std::bit_cast<double>(sign | (uint64_t(0x7FF) << 52) | (uint64_t(1) << 51)
                                     | ((sig >> 11) & ((uint64_t(1) << 52) - 1)));
    }
    if (sig == 0)
        return std::bit_cast<double>(sign);

    // value = sig * 2^(e' - bias - 63) with e' = 1 for denormals; normalise sig to bit 63.
    const int lz = std::countl_zero(sig);
    sig <<= lz;
    const int unbiased = (e == 0 ? 1 : e) - kExtBias - lz; // exponent of the leading bit

    if (unbiased > kDblBias)
        return std::bit_cast<double>(sign | (uint64_t(0x7FF) << 52));

    int shift = 11; // bits dropped from the 64-bit significand
    uint64_t biased = 0;
    if (unbiased >= -1022) {
        const int exponent = unbiased + kDblBias; // 1 to 2046 here
        biased = uint64_t(exponent);
    } else {
        shift += -1022 - unbiased; // subnormal: fewer significand bits remain
        if (shift > 64)
            return std::bit_cast<double>(sign);
    }
    uint64_t mant = shift == 64 ? 0 : sig >> shift;
    const uint64_t rest = shift == 64 ? sig : sig & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (mant & 1)))
        ++mant;

    uint64_t bits;
    if (biased == 0) {
        bits = mant; // a carry into bit 52 yields the smallest normal number by itself
    } else {
        if (mant >> 53) { // rounding carried out of the significand
            mant >>= 1;
            ++biased;
            if (biased >= 0x7FF)
                return std::bit_cast<double>(sign | (uint64_t(0x7FF) << 52));
        }
        bits = (biased << 52) | (mant & ((uint64_t(1) << 52) - 1));
    }
    return std::bit_cast<double>(sign | bits);
}
