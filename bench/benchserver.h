#pragma once

#include "server/httpfetch.h"
#include "server/soapservices.h"
#include "testpaths.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The stand-in customs server on a free loopback port for the benchmarks of the server
// access; started on first use with `declarations` sample declarations and any further options
// (`--delay-ms 20`), ended with the process.
class BenchServer
{
public:
    explicit BenchServer(int declarations, const QStringList &more = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QString::fromUtf8(VELMARO_DEMO_SERVER),
                        QStringList{u"--port"_qs, u"0"_qs, u"--declarations"_qs,
                                    QString::number(declarations), u"--max-seconds"_qs, u"7200"_qs}
                            + more);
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

// A POST of SOAP bytes as the transport sends it (HTTP/1.1, basic authentication, text/xml,
// the standard headers), for the bare references beside the SOAP layer. The answer comes
// packed as the transport's does, but stays packed.
inline QNetworkRequest bareSoapRequest(const SoapEndpoint &endpoint)
{
    QNetworkRequest request(endpoint.url);
    addStandardHeaders(request);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", "\"\"");
    request.setRawHeader("Authorization",
                         "Basic "
                             + (endpoint.userName + u':' + endpoint.password).toUtf8().toBase64());
    return request;
}

// Posts `body` and waits for the whole answer; its size, nothing parsed.
inline qsizetype postBare(QNetworkAccessManager &manager, const QNetworkRequest &request,
                          const QByteArray &body)
{
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const qsizetype size = reply->readAll().size();
    reply->deleteLater();
    return size;
}
