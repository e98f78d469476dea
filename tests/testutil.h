#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <csignal>
#endif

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

#ifdef Q_OS_UNIX
// Lowers the process's file-size limit for its lifetime, so writes beyond it fail as on a
// full disk (the limit's signal is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
#endif
