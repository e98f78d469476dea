#pragma once

// Starts velmaro-demo-server (path in VELMARO_DEMO_SERVER) on a free loopback port.

#include "config/options.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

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
