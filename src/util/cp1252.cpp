#include "util/cp1252.h"

#include "util/bytesink.h"

#include <array>

namespace {

constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

QString fromCp1252(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    auto *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *src = reinterpret_cast<const unsigned char *>(data);
    // Every byte widened as Latin-1 first, a loop the compiler vectorises; only a text with
    // bytes 80-9F, where the code page differs from Latin-1, takes a second pass.
    unsigned any = 0;
    for (qsizetype i = 0; i < size; ++i) {
        dst[i] = src[i];
        any |= src[i];
    }
    if (any & 0x80)
        for (qsizetype i = 0; i < size; ++i)
            if (src[i] >= 0x80 && src[i] < 0xA0)
                dst[i] = kHigh[src[i] - 0x80];
    return out;
}

void appendCp1252(ByteSink &out, const QString &text)
{
    char *dst = out.grow(text.size());
    const QChar *src = text.constData();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = src[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(src[i + 1].unicode()))
            ++i; // one character outside the code page, one "?"
        dst[n++] = encodeChar(c);
    }
    out.shrinkBy(text.size() - n);
}

QByteArray toCp1252(const QString &text)
{
    ByteSink out(text.size());
    appendCp1252(out, text);
    return out.take();
}
