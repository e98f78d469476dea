#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes `bytes` to `fileName` through a temporary file that replaces the target only when
// everything was written; an existing file stays untouched on any failure. Throws
// VelmaroError with a German text that names the file and the reason. Given `permissions`
// are set on the temporary file before it replaces the target, so the file never has others.
void writeFileAtomically(const QString &fileName, const QByteArray &bytes,
                         QFileDevice::Permissions permissions = {});

// German text for the last error of a file device, e.g. "kein Speicherplatz frei (…)".
QString germanFileError(const QFileDevice &file);
