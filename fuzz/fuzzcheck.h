#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// A broken property is a finding like a crash: say what differs, then abort so libFuzzer
// stores the input.
[[noreturn]] inline void fuzzFailure(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fuzzFailure(#condition, detail);                                                       \
    } while (false)

// Compares two field listings and names the first line that differs.
inline void checkSameLines(const char *what, const QStringList &expected, const QStringList &actual)
{
    const qsizetype n = std::min(expected.size(), actual.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (expected[i] != actual[i])
            fuzzFailure(what,
                        u"line %1: expected [%2], got [%3]"_qs.arg(i).arg(expected[i], actual[i]));
    }
    if (expected.size() != actual.size())
        fuzzFailure(what,
                    u"%1 lines expected, %2 found"_qs.arg(expected.size()).arg(actual.size()));
}

// Escapes control characters and unpaired surrogates so listings compare and print safely.
inline QString visible(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate() || c == u'\\' || c == u'|')
            out += u"\\u%1"_qs.arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}
