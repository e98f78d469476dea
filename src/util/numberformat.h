#pragma once

#include <QString>

// German number texts as the program shows, prints and exports them, independent of the
// machine's locale: thousands separator ".", decimal comma, exactly `decimals` decimals.
// The value is rounded half away from zero to at most eleven significant digits and to
// `decimals` decimals; a value with more than eleven digits before the decimal point is
// written in scientific notation ("1,2345678901E12").
QString formatNumber(double value, int decimals);

// The same German form without the limit of eleven significant digits and never scientific:
// every digit before the decimal point (as far as a double holds them), for the list printout.
QString formatAllDigits(double value, int decimals);

class ByteSink;

// Appends the same text to `out` as Latin-1 bytes (hot paths: CSV export).
void appendNumber(ByteSink &out, double value, int decimals);
