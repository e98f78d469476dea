#pragma once

#include <QStringView>

#include <algorithm>

// Lexical checks of numbers and dates written by hand rather than with QRegularExpression:
// its JIT keeps a thread_local stack whose destructor MinGW runs after the thread's
// emulated storage is freed, which crashes every worker thread that matched a pattern at its
// end and leaves the process hanging at exit.

// True when `text` is not empty and holds only the digits 0 to 9.
inline bool isAsciiDigits(QStringView text)
{
    return !text.isEmpty()
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// `text` without one leading "+" or "-".
inline QStringView withoutSign(QStringView text)
{
    return !text.isEmpty() && (text.front() == u'+' || text.front() == u'-') ? text.mid(1) : text;
}
