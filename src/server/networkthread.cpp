#include "server/networkthread.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

struct Network
{
    std::mutex mutex;
    QThread *thread = nullptr;
    // Lives on `thread`; the managers are its children. Read without the lock, so the network
    // thread never waits for it while shutdown() waits for the network thread.
    std::atomic<QObject *> context{nullptr};
};

Network &network()
{
    static Network n;
    return n;
}

// Enough managers of six connections each for the largest number of connections of a run.
constexpr int kManagersPerCaFile = 3;

struct Managers
{
    QHash<QString, QList<QNetworkAccessManager *>> byCaFile;
    QHash<QNetworkAccessManager *, int> requests; // in flight
};

// Network thread only.
Managers &managers()
{
    static Managers m;
    return m;
}

void shutdownAtExit()
{
    NetworkThread::shutdown();
}

} // namespace

QObject *NetworkThread::context()
{
    Network &n = network();
    if (QObject *context = n.context.load())
        return context;
    std::lock_guard lock(n.mutex);
    if (!n.thread) {
        n.thread = new QThread;
        n.thread->setObjectName(u"Velmaro network"_qs);
        auto *context = new QObject;
        context->moveToThread(n.thread);
        n.thread->start();
        n.context = context;
        static const bool routineAdded = [] {
            qAddPostRoutine(shutdownAtExit);
            return true;
        }();
        Q_UNUSED(routineAdded);
    }
    return n.context.load();
}

QNetworkAccessManager &NetworkThread::acquire(const QString &caFile)
{
    Managers &m = managers();
    QList<QNetworkAccessManager *> &list = m.byCaFile[caFile];
    if (list.isEmpty()) {
        for (int i = 0; i < kManagersPerCaFile; ++i)
            list.append(new QNetworkAccessManager(context()));
    }
    // The first of the least busy: requests one after the other keep to one connection.
    QNetworkAccessManager *chosen = list.first();
    for (QNetworkAccessManager *manager : std::as_const(list)) {
        if (m.requests.value(manager) < m.requests.value(chosen))
            chosen = manager;
    }
    ++m.requests[chosen];
    return *chosen;
}

void NetworkThread::release(QNetworkAccessManager &manager)
{
    Managers &m = managers();
    if (m.requests.contains(&manager) && --m.requests[&manager] <= 0)
        m.requests.remove(&manager);
}

void NetworkThread::closeIdleConnections()
{
    QObject *on = context();
    QMetaObject::invokeMethod(
        on,
        [] {
            for (const QList<QNetworkAccessManager *> &list : std::as_const(managers().byCaFile)) {
                for (QNetworkAccessManager *manager : list)
                    manager->clearConnectionCache();
            }
        },
        Qt::QueuedConnection);
}

void NetworkThread::shutdown()
{
    Network &n = network();
    std::lock_guard lock(n.mutex);
    if (!n.thread)
        return;
    // The calls in flight and the managers go on their own thread, children first.
    QObject *context = n.context.load();
    QMetaObject::invokeMethod(
        context,
        [context] {
            managers() = Managers();
            delete context;
        },
        Qt::BlockingQueuedConnection);
    n.context = nullptr;
    n.thread->quit();
    n.thread->wait();
    delete n.thread;
    n.thread = nullptr;
}
