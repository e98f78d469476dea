#pragma once

// Starts velmaro-demo-server (path in VELMARO_DEMO_SERVER) on a free loopback port.

#include "config/options.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

class DemoServerProcess
{
public:
    explicit DemoServerProcess(const QStringList &args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The time limit ends the server even if a test dies before stopping it.
        m_process.start(QString::fromUtf8(VELMARO_DEMO_SERVER),
                        QStringList{u"--port"_qs, u"0"_qs, u"--max-seconds"_qs, u"120"_qs} + args);
        if (!m_process.waitForStarted(10000))
            return;
        while (m_port == 0 && m_process.state() == QProcess::Running) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(10000))
                break;
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                m_startOutput += line + '\n';
                if (line.startsWith("PORT "))
                    m_port = line.mid(5).toInt();
            }
        }
    }
    ~DemoServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    int port() const { return m_port; }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_qs.arg(m_port); }
    QByteArray startOutput() const { return m_startOutput; }

    // Sends SIGTERM and returns the call counts the server printed as it ended, from the line
    // "COUNTS" on.
    QByteArray stop()
    {
        m_process.terminate();
        EXPECT_TRUE(m_process.waitForFinished(10000));
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 0);
        const QByteArray out = m_startOutput + m_process.readAllStandardOutput();
        const qsizetype counts = out.indexOf("COUNTS\n");
        return counts < 0 ? QByteArray() : out.mid(counts);
    }
    QProcess &process() { return m_process; }

    // How often `operation` has reached the server so far (its page /counts), or -1 when the
    // page cannot be read. Blocking and without an event loop: for waits on a condition, such
    // as "the third header call has arrived", in place of a fixed sleep.
    int callCount(const QString &operation) const
    {
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_qs, quint16(m_port));
        if (!socket.waitForConnected(5000))
            return -1;
        socket.write("GET /counts HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        const qsizetype body = answer.indexOf("\r\n\r\n");
        if (!answer.startsWith("HTTP/1.") || body < 0)
            return -1;
        for (const QByteArray &line : answer.mid(body + 4).split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() == 2 && parts[0] == operation.toUtf8())
                return parts[1].toInt();
        }
        return 0;
    }

private:
    QProcess m_process;
    int m_port = 0;
    QByteArray m_startOutput;
};

// An options file that logs on to the stand-in server's sample account at `host`.
inline bool storeDemoAccount(const QString &host, const QString &password = u"demo"_qs)
{
    if (!initOptionsFile())
        return false;
    setOptionValue(OptionKeys::KorvanHost, host);
    setOptionValue(OptionKeys::KorvanKdNr, u"10001"_qs);
    setOptionValue(OptionKeys::KorvanUser, u"demo"_qs);
    setOptionValue(OptionKeys::KorvanPass, password);
    return true;
}
