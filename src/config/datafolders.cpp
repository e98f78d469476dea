/*
 * Derives the data folder from VELMARO_DATA_DIR or the system folder as an absolute, cleaned path
 * with forward slashes and a trailing slash, and creates it on request.
 */
#include "config/datafolders.h"

#include "util/velmaroerror.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DatenPath()
{
    QString folder = qEnvironmentVariable("VELMARO_DATA_DIR");
    if (folder.isEmpty())
        folder = systemDataFolder() + u"/Velmaro"_qs;
    folder = QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath());
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString UserPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void createDataFolder()
{
    const QString folder = DatenPath();
    // mkpath also succeeds when the folder already exists; isDir confirms that the result is a
    // folder.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw VelmaroError(u"Der Datenordner „%1“ konnte nicht angelegt werden."_qs.arg(
            QDir::toNativeSeparators(folder)));
}
