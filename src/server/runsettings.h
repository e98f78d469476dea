#pragma once

#include <QDate>
#include <QString>

// What a server run takes from the options, read once as it starts. Shared by the retrieval
// of declarations and the documents run, so it lives apart from both.
struct RunSettings
{
    // The option "loadNiederlassung" (see kopfFromService).
    QString loadNiederlassung;
    // Connections that fetch the records of a period at once; 1 fetches one after the other.
    int parallelRequests = 1;

    // The options' values; without an options file (the command line) their defaults, four
    // connections included. Throws VelmaroError when the options file cannot be read.
    static RunSettings fromOptions();
};

// The option "ParallelRequests" as a number of connections: 1 to 16, a missing, empty or
// unreadable value gives the default 4, larger values are cut to 16.
int parallelRequestsFromOption(const QString &value);

// Throws VelmaroError unless both days are valid and `firstDay` is not after `lastDay`. Every
// run over a period checks it before it asks the server anything.
void checkPeriod(QDate firstDay, QDate lastDay);
