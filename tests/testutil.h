#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Byte strings compared whole; on a mismatch the first differing offset is reported.
inline ::testing::AssertionResult sameBytes(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure()
        << "sizes " << actual.size() << " vs " << expected.size() << ", first difference at "
        << i << ": actual " << actual.mid(i, 16).toHex(' ').toStdString() << " expected "
        << expected.mid(i, 16).toHex(' ').toStdString();
}

// Hex text with blanks ("54 50 46 30") to bytes.
inline QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// A length byte with the name, as property and class names are stored.
inline QByteArray shortStr(const char *text)
{
    QByteArray b(text);
    return char(b.size()) + b;
}

// Points the program's data and home folders at a fresh temporary folder.
class IsolatedHome
{
public:
    IsolatedHome()
    {
        qputenv("HOME", dir.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir.path() + u"/data"_qs).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir.path() + u"/config"_qs).toLocal8Bit());
        qputenv("VELMARO_DATA_DIR", (dir.path() + u"/velmaro"_qs).toLocal8Bit());
    }
    QString path(const QString &name) const { return dir.path() + u"/"_qs + name; }
    QTemporaryDir dir;
};
