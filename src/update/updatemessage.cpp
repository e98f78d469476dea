/*
 * Builds the exact bytes an updater signature must cover, binding the published version to the
 * updater's SHA-256 hash.
 */
#include "update/updatemessage.h"

#include <QCryptographicHash>

QByteArray updateSignedMessage(const VersionNumbers &version, QByteArrayView updater)
{
    return QByteArrayLiteral("Velmaro-Update\n") + versionText(version).toLatin1() + '\n'
           + QCryptographicHash::hash(updater, QCryptographicHash::Sha256).toHex() + '\n';
}
