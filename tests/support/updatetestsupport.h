#pragma once

#include "testpaths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

// The update tests spin event loops; one application object serves the whole process and is
// never destroyed, so nothing of Qt's network stack is torn down after its plugins.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "update_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

inline QString testKeyFile(const char *name)
{
    return QString::fromUtf8(VELMARO_TEST_KEY_DIR) + u"/"_qs + QString::fromUtf8(name);
}

// An HTTP peer on 127.0.0.1 in this thread: records each request head and answers it with
// `answer`, or keeps silent when `answer` is empty. Serves as a proxy or a stalled server; with
// `trickle`, the answer's body goes out one byte per interval after its head.
class ScriptedHttpPeer
{
public:
    explicit ScriptedHttpPeer(QByteArray answer, std::chrono::milliseconds trickle = {})
        : m_answer(std::move(answer))
        , m_trickle(trickle)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    requests << buffer->left(end);
                    buffer->remove(0, end + 4);
                    if (m_answer.isEmpty())
                        return;
                    if (m_trickle.count() == 0) {
                        socket->write(m_answer);
                        return;
                    }
                    const qsizetype bodyStart = m_answer.indexOf("\r\n\r\n") + 4;
                    socket->write(m_answer.left(bodyStart));
                    auto *timer = new QTimer(socket);
                    QObject::connect(timer, &QTimer::timeout, socket,
                                     [socket, rest = m_answer.mid(bodyStart)]() mutable {
                                         socket->write(rest.left(1));
                                         rest.remove(0, 1);
                                     });
                    timer->start(m_trickle);
                });
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    QByteArray m_answer;
    std::chrono::milliseconds m_trickle;
};
