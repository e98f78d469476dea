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

// Network thread only: a manager for one request with extra authorities from `caFile`, handed
// back with release() when the request has ended. Qt reuses an open connection whatever TLS
// configuration a later request carries, so a connection verified against one set of
// authorities must not serve another: managers are kept per CA file (the program uses one).
// Qt 6.4 opens at most six connections to a host per manager, fewer than a run may use (16),
// so there are three per CA file, and a request goes to the least busy one.
QNetworkAccessManager &acquire(const QString &caFile);
void release(QNetworkAccessManager &manager);

// Closes the connections as soon as the network thread gets to it, so a server can end without
// waiting for them. Only when no call is in flight: Qt ends those with the connections.
void closeIdleConnections();

// Aborts what is in flight, frees the managers and ends the thread; the next use starts it
// again. Runs by itself when the application object goes.
void shutdown();

} // namespace NetworkThread
