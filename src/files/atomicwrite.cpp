/*
 * Saves bytes so that the target is either replaced whole or left as it was, and turns Qt's file
 * errors into German reasons. writeFileAtomically refuses a folder at the target, writes through
 * QSaveFile, and throws VelmaroError with germanFileError's text at the first step that fails.
 * germanFileError maps the QFileDevice error code to a fixed reason and appends Qt's own
 * errorString.
 */
#include "atomicwrite.h"

#include "velmaroerror.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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
    // Example: a PermissionsError whose errorString is "Access denied" gives "keine Berechtigung
    // (Access denied)"; an empty errorString leaves only the reason.
    return detail.isEmpty() ? reason : reason + u" ("_qs + detail + u")"_qs;
}

void writeFileAtomically(const QString &fileName, const QByteArray &bytes,
                         QFileDevice::Permissions permissions)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    if (QFileInfo(fileName).isDir())
        throw VelmaroError(u"Die Datei „%1“ konnte nicht gespeichert werden: an dieser Stelle "
                           "steht ein Ordner."_qs.arg(shown));
    QSaveFile file(fileName);
    // Without this, QSaveFile may write straight into the target when it cannot make a temporary
    // file, and a failure would then leave the old content lost.
    file.setDirectWriteFallback(false);
    // An empty permission set keeps Qt's defaults. Any other set is applied before a byte is
    // written, and a refusal is reported like a failed open.
    if (!file.open(QIODevice::WriteOnly)
        || (permissions != QFileDevice::Permissions() && !file.setPermissions(permissions)))
        throw VelmaroError(u"Die Datei „%1“ konnte nicht gespeichert werden: %2"_qs.arg(
            shown, germanFileError(file)));
    // Qt keeps small writes in its buffer and commit() does not check the last flush, so a
    // full disk or size limit would otherwise pass silently.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        throw VelmaroError(u"Die Datei „%1“ konnte nicht gespeichert werden: %2"_qs.arg(
            shown, germanFileError(file)));
}
