#include "server/networkthread.h"

#include <QCoreApplication>
#include <QHash>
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

// Network thread only.
QHash<QString, QNetworkAccessManager *> &managers()
{
    static QHash<QString, QNetworkAccessManager *> byCaFile;
    return byCaFile;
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

QNetworkAccessManager &NetworkThread::manager(const QString &caFile)
{
    QNetworkAccessManager *&manager = managers()[caFile];
    if (!manager)
        manager = new QNetworkAccessManager(context());
    return *manager;
}

void NetworkThread::closeIdleConnections()
{
    QObject *on = context();
    QMetaObject::invokeMethod(
        on,
        [] {
            for (QNetworkAccessManager *manager : std::as_const(managers()))
                manager->clearConnectionCache();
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
            managers().clear();
            delete context;
        },
        Qt::BlockingQueuedConnection);
    n.context = nullptr;
    n.thread->quit();
    n.thread->wait();
    delete n.thread;
    n.thread = nullptr;
}
