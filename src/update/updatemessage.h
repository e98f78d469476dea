#pragma once

#include "update/buildinfo.h"

#include <QByteArray>
#include <QByteArrayView>

// The bytes an updater's signature covers: the published version and the updater together,
// so that an older signed updater cannot be served again as a newer version:
//   "Velmaro-Update\n" + "a.b.c.d" + "\n" + lowercase hex SHA-256 of the updater + "\n"
// The version is written as versionText() gives it (no leading zeros), whatever way the
// version file spelled the same numbers. tools/update-test-key/sign.sh builds the same text.
QByteArray updateSignedMessage(const VersionNumbers &version, QByteArrayView updater);
