#include "server/runsettings.h"

#include "config/options.h"

#include <QFile>

#include <algorithm>

int parallelRequestsFromOption(const QString &value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok || n < 1)
        return 4;
    return std::min(n, 16);
}

RunSettings RunSettings::fromOptions()
{
    RunSettings settings;
    settings.parallelRequests = parallelRequestsFromOption(QString());
    // A run without options file (the command line) has the options unset.
    if (!QFile::exists(optionsFileName()))
        return settings;
    settings.loadNiederlassung = optionValue(OptionKeys::loadNiederlassung);
    settings.parallelRequests =
        parallelRequestsFromOption(optionValue(OptionKeys::ParallelRequests));
    return settings;
}
