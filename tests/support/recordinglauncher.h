#pragma once

#include "update/updatecheck.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stands in for starting the downloaded updater: records each start (program and working
// folder) and answers with `succeed`.
class RecordingLauncher : public UpdaterLauncher
{
public:
    bool startDetached(const QString &program, const QString &workingDirectory) override
    {
        starts << QStringList{program, workingDirectory};
        return succeed;
    }
    // The programs started, in order.
    QStringList programs() const
    {
        QStringList out;
        for (const QStringList &start : starts)
            out << start.first();
        return out;
    }

    QList<QStringList> starts;
    bool succeed = true;
};
