#pragma once

#include <QString>

class QNetworkAccessManager;
class QObject;

// The one thread every SOAP call of the program goes through. It is started on first use and
// serves only its own event loop: its manager sends as many requests at once as callers hand
// it, and each reply is handled by signal there, so no caller spins an event loop of its own.
namespace NetworkThread {

// An object living on the network thread: a queued call to it runs there.
QObject *context();

// Network thread only: the manager for `caFile`. Qt reuses an open connection whatever TLS
// configuration a later request carries, so a connection verified against one set of
// authorities must not serve another: one manager per CA file (the program uses one).
QNetworkAccessManager &manager(const QString &caFile);

// Closes the connections as soon as the network thread gets to it, so a server can end without
// waiting for them. Only when no call is in flight: Qt ends those with the connections.
void closeIdleConnections();

// Aborts what is in flight, frees the managers and ends the thread; the next use starts it
// again. Runs by itself when the application object goes.
void shutdown();

} // namespace NetworkThread
