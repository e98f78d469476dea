#pragma once

#include <QString>
#include <QStringView>

// XML 1.0 holds tab, line feed, carriage return and every character from U+0020 on, apart from
// the surrogate code points and U+FFFE, U+FFFF.
constexpr bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// `text` with every character XML cannot hold (NUL and the other C0 controls apart from tab,
// line feed and carriage return, U+FFFE, U+FFFF, a surrogate without its partner) replaced by
// U+FFFD. Such characters reach us from files and servers; an XML writer given one leaves an
// ill-formed file.
QString xmlSafeText(QStringView text);
