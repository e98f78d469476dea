#include "config/datafolders.h"

#include <QDir>

QString systemDataFolder()
{
    // The machine-wide application data folder, shared by every user of the computer.
    const QString programData = qEnvironmentVariable("ProgramData");
    if (programData.isEmpty())
        return u"C:/ProgramData"_qs;
    return QDir::fromNativeSeparators(programData);
}
