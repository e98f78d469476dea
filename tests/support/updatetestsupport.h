#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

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
// `answer`, or keeps silent when `answer` is empty. Serves as a proxy or a stalled server.
class ScriptedHttpPeer
{
public:
    explicit ScriptedHttpPeer(QByteArray answer)
        : m_answer(std::move(answer))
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
                    if (!m_answer.isEmpty())
                        socket->write(m_answer);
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
};
