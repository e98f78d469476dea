/*
 * Turns the options into the settings of a server run, and checks a run's period. fromOptions
 * starts from the defaults and reads the two options only when the options file exists, and
 * parallelRequestsFromOption keeps the connection count between 1 and 16.
 */
#include "server/runsettings.h"

#include "config/options.h"
#include "util/velmaroerror.h"

#include <QFile>

#include <algorithm>

int parallelRequestsFromOption(const QString &value)
{
    bool ok = false;
    // For example, " 20 " reads as 20 and is cut to 16, while "0", "-3", "abc" or an empty text
    // fall back to 4.
    const int n = value.trimmed().toInt(&ok);
    if (!ok || n < 1)
        return 4;
    return std::min(n, 16);
}

RunSettings RunSettings::fromOptions()
{
    RunSettings settings;
    // An empty text gives 4, so a run without an options file also fetches over four connections.
    settings.parallelRequests = parallelRequestsFromOption(QString());
    // A run without options file (the command line) has the options unset.
    if (!QFile::exists(optionsFileName()))
        return settings;
    settings.loadNiederlassung = optionValue(OptionKeys::loadNiederlassung);
    settings.parallelRequests =
        parallelRequestsFromOption(optionValue(OptionKeys::ParallelRequests));
    return settings;
}

void checkPeriod(QDate firstDay, QDate lastDay)
{
    if (!firstDay.isValid() || !lastDay.isValid())
        throw VelmaroError(u"Der Zeitraum ist ungültig: Anfangs- und Enddatum müssen gültige "
                           "Tage sein."_qs);
    if (firstDay > lastDay)
        throw VelmaroError(u"Der Zeitraum ist ungültig: der erste Tag (%1) liegt nach dem "
                           "letzten (%2)."_qs.arg(firstDay.toString(u"dd.MM.yyyy"_qs),
                                                  lastDay.toString(u"dd.MM.yyyy"_qs)));
}
