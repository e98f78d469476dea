#pragma once

#include <cstdint>

// The 80-bit extended-precision number of declaration files (64-bit significand with an
// explicit integer bit, then sign and 15-bit exponent, little-endian), converted by bit
// arithmetic so that the result never depends on the compiler's `long double`.

// Exact: every double has an extended twin.
void doubleToExtended(double value, unsigned char out[10]);

// Rounds to nearest, ties to even; too large gives infinity, too small a subnormal or zero.
double extendedToDouble(const unsigned char in[10]);
