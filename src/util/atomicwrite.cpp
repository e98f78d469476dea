#include "util/atomicwrite.h"

#include "util/velmaroerror.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#ifdef Q_OS_WIN
#include <QDeadlineTimer>
#include <QThread>
#endif

#include <cerrno>

namespace {

// The reason behind a failed call, read from errno right after it: Qt keeps only the system's
// (English) text, and it files a size limit and a full disk under different errors.
QString systemReason(int error)
{
    switch (error) {
    case ENOSPC:
        return u"nicht genügend Speicherplatz auf dem Datenträger"_qs;
    case EFBIG:
        return u"die Dateigrößen-Grenze ist erreicht"_qs;
#ifdef EDQUOT
    case EDQUOT:
        return u"das Speicherkontingent ist erschöpft"_qs;
#endif
    case EROFS:
        return u"das Dateisystem ist schreibgeschützt"_qs;
    case EIO:
        return u"Ein-/Ausgabefehler des Datenträgers"_qs;
    default:
        return QString();
    }
}

QString failureText(const QString &shown, const QFileDevice &file, int error)
{
    QString reason = systemReason(error);
    if (reason.isEmpty())
        reason = germanFileError(file);
    else if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty())
        reason += u" ("_qs + file.errorString() + u")"_qs;
    return u"Die Datei „%1“ konnte nicht gespeichert werden: %2"_qs.arg(shown, reason);
}

// A folder in the target's place, or a write-protected target: neither is replaced.
void refuseUnfitTarget(const QString &fileName, const QString &shown)
{
    const QFileInfo existing(fileName);
    if (existing.isDir())
        throw VelmaroError(u"Die Datei „%1“ konnte nicht gespeichert werden: an dieser Stelle "
                           "steht ein Ordner."_qs.arg(shown));
    // A rename would replace it all the same; a write-protected file is the user's choice.
    if (existing.exists() && !existing.isWritable())
        throw VelmaroError(u"Die Datei „%1“ konnte nicht gespeichert werden: die Datei ist "
                           "schreibgeschützt."_qs.arg(shown));
}

#ifdef Q_OS_WIN
// One attempt: the failure text when everything was written but the temporary file could not
// replace the target (the target is then untouched, the temporary file gone), else empty;
// other failures throw.
QString saveOnce(const QString &fileName, const QByteArray &bytes,
                 QFileDevice::Permissions permissions, const QString &shown)
{
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throw VelmaroError(fileOpenFailure(fileName, file, errno));
    if (permissions != QFileDevice::Permissions() && !file.setPermissions(permissions))
        throw VelmaroError(failureText(shown, file, errno));
    // Qt keeps small writes in its buffer and commit() does not check the last flush, so a
    // full disk or size limit would otherwise pass silently.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw VelmaroError(failureText(shown, file, errno));
    errno = 0;
    if (file.commit())
        return QString();
    const QString failure = failureText(shown, file, errno);
    if (file.error() == QFileDevice::RenameError)
        return failure;
    throw VelmaroError(failure);
}
#endif

} // namespace

QString fileOpenFailure(const QString &fileName, const QFileDevice &file, int error)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    // A folder that is not there is no question of rights: say so, the user may have
    // removed or renamed it since choosing it.
    if (!QFileInfo(folder).isDir())
        return u"Die Datei „%1“ konnte nicht gespeichert werden: der Ordner „%2“ existiert "
               "nicht."_qs.arg(QDir::toNativeSeparators(fileName),
                               QDir::toNativeSeparators(folder));
    if (!QFileInfo(folder).isWritable())
        return u"Die Datei „%1“ konnte nicht gespeichert werden: keine Berechtigung, im Ordner "
               "„%2“ zu schreiben."_qs.arg(QDir::toNativeSeparators(fileName),
                                           QDir::toNativeSeparators(folder));
    return fileSaveFailure(fileName, file, error);
}

QString fileSaveFailure(const QString &fileName, const QFileDevice &file, int error)
{
    return failureText(QDir::toNativeSeparators(fileName), file, error);
}

QString germanFileError(const QFileDevice &file)
{
    QString reason;
    switch (file.error()) {
    case QFileDevice::ResourceError:
        reason = u"nicht genügend Speicherplatz oder Dateigrößen-Grenze erreicht"_qs;
        break;
    case QFileDevice::PermissionsError:
        reason = u"keine Berechtigung"_qs;
        break;
    case QFileDevice::OpenError:
        reason = u"die Datei lässt sich nicht öffnen"_qs;
        break;
    case QFileDevice::ReadError:
        reason = u"Lesefehler"_qs;
        break;
    case QFileDevice::WriteError:
        reason = u"Schreibfehler"_qs;
        break;
    case QFileDevice::RenameError:
        reason = u"die Datei lässt sich nicht ersetzen"_qs;
        break;
    default:
        reason = u"unbekannter Fehler"_qs;
        break;
    }
    const QString detail = file.errorString();
    return detail.isEmpty() ? reason : reason + u" ("_qs + detail + u")"_qs;
}

AtomicFile::AtomicFile(const QString &fileName, QFileDevice::Permissions permissions)
    : m_shown(QDir::toNativeSeparators(fileName))
{
    refuseUnfitTarget(fileName, m_shown);
    m_file = std::make_unique<QSaveFile>(fileName);
    m_file->setDirectWriteFallback(false);
    errno = 0;
    if (!m_file->open(QIODevice::WriteOnly))
        throw VelmaroError(fileOpenFailure(fileName, *m_file, errno));
    if (permissions != QFileDevice::Permissions() && !m_file->setPermissions(permissions))
        throw VelmaroError(failureText(m_shown, *m_file, errno));
}

// An uncommitted QSaveFile removes its temporary file as it is destroyed.
AtomicFile::~AtomicFile() = default;

void AtomicFile::write(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    errno = 0;
    if (m_file->write(bytes.data(), bytes.size()) != bytes.size())
        throw VelmaroError(failureText(m_shown, *m_file, errno));
    m_size += bytes.size();
}

void AtomicFile::commit()
{
    // Qt keeps small writes in its buffer and commit() does not check the last flush, so a
    // full disk or size limit would otherwise pass silently.
    errno = 0;
    if (!m_file->flush() || !m_file->commit())
        throw VelmaroError(failureText(m_shown, *m_file, errno));
}

void writeFileAtomically(const QString &fileName, const QByteArray &bytes,
                         QFileDevice::Permissions permissions)
{
#ifdef Q_OS_WIN
    const QString shown = QDir::toNativeSeparators(fileName);
    refuseUnfitTarget(fileName, shown);
    // Windows refuses to replace a file that another program has open, even just for reading
    // (a second Velmaro reading its options, a virus scanner): short retries bridge that moment.
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    for (;;) {
        const QString failure = saveOnce(fileName, bytes, permissions, shown);
        if (failure.isEmpty())
            return;
        if (deadline.hasExpired())
            throw VelmaroError(failure);
        QThread::msleep(5);
    }
#else
    AtomicFile file(fileName, permissions);
    file.write(bytes);
    file.commit();
#endif
}
