#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <memory>

class QSaveFile;

// Writes `bytes` to `fileName` through a temporary file that replaces the target only when
// everything was written; an existing file stays untouched on any failure. Throws
// VelmaroError with a German text that names the file and the reason. Given `permissions`
// are set on the temporary file before it replaces the target, so the file never has others.
void writeFileAtomically(const QString &fileName, const QByteArray &bytes,
                         QFileDevice::Permissions permissions = {});

// The same, for content that arrives piece by piece and is never held whole: written to a
// temporary file in the target's folder that replaces the target only on commit(). Until
// then, and when it is destroyed uncommitted, the target stays untouched and the temporary
// file is removed. Every failure throws VelmaroError with the texts above.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &fileName, QFileDevice::Permissions permissions = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    void write(QByteArrayView bytes);
    void commit();
    qint64 size() const { return m_size; }

private:
    QString m_shown;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_size = 0;
};

// The message of a failed write meant for `fileName`, with the reason read from `error` (errno
// right after the failed call) or else from the device.
QString fileSaveFailure(const QString &fileName, const QFileDevice &file, int error);
// The same for a file that could not be created in the folder of `fileName`.
QString fileOpenFailure(const QString &fileName, const QFileDevice &file, int error);

// German text for the last error of a file device, e.g. "kein Speicherplatz frei (…)".
QString germanFileError(const QFileDevice &file);
