#pragma once

#include "app/mainwindow.h"
#include "app/statswindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

// Lets the window's export or save run to its end, as a user waits for it, and then the steps
// the window queues after it (an action the save was asked for). False when it did not end.
inline bool finishLocalJob(TMainFrm &window, int ms = 120000)
{
    const QDeadlineTimer deadline(ms);
    while (window.localJobActive()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::processEvents();
    return true;
}

// The same for the statistics window's printout.
inline bool finishStatsPrint(TStatsFrm &window, int ms = 120000)
{
    const QDeadlineTimer deadline(ms);
    while (window.printing()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::processEvents();
    return true;
}
