#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The stand-in customs server on a free loopback port for the benchmarks of the server
// access; started on first use with `declarations` sample declarations, ended with the process.
class BenchServer
{
public:
    explicit BenchServer(int declarations)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromUtf8(VELMARO_DEMO_SERVER),
                        {u"--port"_qs, u"0"_qs, u"--declarations"_qs, QString::number(declarations),
                         u"--max-seconds"_qs, u"3600"_qs});
        m_process.waitForStarted(10000);
        while (m_port == 0 && m_process.state() == QProcess::Running
               && (m_process.canReadLine() || m_process.waitForReadyRead(10000))) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
        }
    }
    ~BenchServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_qs.arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};
