#include "config/datafolders.h"

#include <QDir>

QString systemDataFolder()
{
    // A relative XDG_DATA_HOME is invalid under the XDG rules and is ignored.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome))
        return dataHome;
    return QDir::homePath() + u"/.local/share"_qs;
}
