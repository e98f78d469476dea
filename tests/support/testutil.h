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
#ifdef Q_OS_LINUX
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// A console program's output with Unix line ends. On Windows the C runtime ends each line with
// CR LF, as Windows programs do; a line ended otherwise there is a fault of its own.
inline QByteArray unixLineEnds(const QByteArray &out)
{
#ifdef Q_OS_WIN
    EXPECT_EQ(out.count('\n'), out.count("\r\n")) << "bare line feeds in: " << out.toStdString();
    QByteArray lines = out;
    return lines.replace("\r\n", "\n");
#else
    return out;
#endif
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

#ifdef Q_OS_LINUX
// Makes a file or folder unwritable for its lifetime. Root ignores permission bits, so it
// gets the immutable attribute instead, which binds root as well.
class ReadOnly
{
public:
    explicit ReadOnly(const QString &path)
        : m_path(path)
    {
        if (geteuid() == 0) {
            m_immutable = setImmutable(true);
            return;
        }
        m_permissions = QFile::permissions(path);
        m_changed = QFile::setPermissions(path, m_permissions
                                                    & ~(QFile::WriteOwner | QFile::WriteUser
                                                        | QFile::WriteGroup | QFile::WriteOther));
    }
    ~ReadOnly()
    {
        if (m_immutable)
            setImmutable(false);
        if (m_changed)
            QFile::setPermissions(m_path, m_permissions);
    }
    ReadOnly(const ReadOnly &) = delete;
    ReadOnly &operator=(const ReadOnly &) = delete;
    bool active() const { return m_immutable || m_changed; }

private:
    bool setImmutable(bool on)
    {
        const int fd =
            ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    bool m_changed = false;
    bool m_immutable = false;
};
#endif
