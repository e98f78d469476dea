#include "soaptransport.h"

#include "options.h"
#include "velmaroerror.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

namespace {

// Qt reuses an open connection whatever TLS configuration a later request carries, so a
// connection verified against one set of authorities must not serve another: one manager per
// thread and CA file (the program uses one CA setting, hence one manager per thread).
QNetworkAccessManager &threadManager(const QString &caFile)
{
    static thread_local QHash<QString, QPointer<QNetworkAccessManager>> managers;
    QPointer<QNetworkAccessManager> &manager = managers[caFile];
    if (!manager) {
        manager = new QNetworkAccessManager;
        QThread *thread = QThread::currentThread();
        QCoreApplication *app = QCoreApplication::instance();
        if (app && app->thread() == thread)
            manager->setParent(app);
        else
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
    return *manager;
}

QString durationText(std::chrono::milliseconds d)
{
    if (d.count() % 1000 == 0)
        return u"%1 Sekunden"_qs.arg(d.count() / 1000);
    return u"%1 Millisekunden"_qs.arg(d.count());
}

QString networkErrorText(QNetworkReply::NetworkError error, const QString &where)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return u"Der Server %1 hat die Verbindung abgelehnt."_qs.arg(where);
    case QNetworkReply::RemoteHostClosedError:
        return u"Der Server %1 hat die Verbindung vorzeitig geschlossen."_qs.arg(where);
    case QNetworkReply::HostNotFoundError:
        return u"Der Server %1 wurde nicht gefunden."_qs.arg(where);
    case QNetworkReply::SslHandshakeFailedError:
        return u"Die sichere Verbindung zum Server %1 konnte nicht aufgebaut werden: "
               "Das Zertifikat des Servers wurde nicht als vertrauenswürdig bestätigt."_qs.arg(
                   where);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return u"Der Proxy des Systems hat die Verbindung zum Server %1 nicht hergestellt."_qs.arg(
            where);
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return u"Das Netzwerk ist nicht verfügbar (Server %1)."_qs.arg(where);
    default:
        break;
    }
    return u"Die Verbindung zum Server %1 ist fehlgeschlagen (Netzwerkfehler %2)."_qs.arg(where)
        .arg(int(error));
}

QString statusErrorText(int status, const QString &reason, const QString &where)
{
    if (status == 401)
        return u"Die Anmeldung am Server %1 wurde abgelehnt (HTTP-Status 401). Bitte überprüfen "
               "Sie Kundennummer, Benutzername und Passwort."_qs.arg(where);
    if (status >= 300 && status < 400)
        return u"Der Server %1 leitet die Anfrage um (HTTP-Status %2); Umleitungen werden nicht "
               "verfolgt."_qs.arg(where)
                   .arg(status);
    const QString detail = reason.isEmpty() ? QString() : u" (%1)"_qs.arg(reason.left(200));
    return u"Der Server %1 hat die Anfrage mit dem HTTP-Status %2%3 beantwortet."_qs.arg(where)
        .arg(status)
        .arg(detail);
}

} // namespace

QString withoutSecret(QString text, const QString &password)
{
    if (password.size() >= 3)
        text.replace(password, u"***"_qs);
    return text;
}

HttpTransportSettings HttpTransportSettings::fromOptions()
{
    HttpTransportSettings settings;
    settings.caCertificateFile = optionValue(OptionKeys::SoapCaFile);
    return settings;
}

HttpSoapTransport::HttpSoapTransport(HttpTransportSettings settings)
    : m_settings(std::move(settings))
{
}

SoapResult HttpSoapTransport::post(const SoapRequest &request)
{
    SoapResult result;
    // Credentials go in the header only; user info typed into the address stays out of
    // the request line and of every message.
    const QUrl url = request.endpoint.adjusted(QUrl::RemoveUserInfo);
    const QString where = url.toDisplayString();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        result.errorText = u"Die Adresse des Servers „%1“ ist ungültig; sie muss mit https:// "
                           "oder http:// beginnen und einen Servernamen enthalten."_qs.arg(where);
        return result;
    }

    QNetworkRequest nr(url);
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect would carry the Authorization header to wherever it points.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    QNetworkRequest::ManualRedirectPolicy);
    nr.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    nr.setRawHeader(QByteArrayLiteral("SOAPAction"), QByteArrayLiteral("\"\""));
    nr.setRawHeader(QByteArrayLiteral("Authorization"),
                    "Basic " + (request.userName + u':' + request.password).toUtf8().toBase64());
    nr.setTransferTimeout(int(m_settings.transferTimeout.count()));

    if (scheme == u"https") {
        if (!QSslSocket::supportsSsl()) {
            result.errorText = u"Für die sichere Verbindung zum Server %1 fehlt die "
                               "TLS-Unterstützung des Systems."_qs.arg(where);
            return result;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_settings.caCertificateFile.isEmpty()) {
            const QList<QSslCertificate> cas =
                QSslCertificate::fromPath(m_settings.caCertificateFile, QSsl::Pem);
            if (cas.isEmpty()) {
                result.errorText =
                    u"Die CA-Zertifikatsdatei „%1“ konnte nicht gelesen werden "
                    "oder enthält kein Zertifikat."_qs.arg(m_settings.caCertificateFile);
                return result;
            }
            tls.addCaCertificates(cas);
        }
        nr.setSslConfiguration(tls);
    }

    QNetworkReply *reply = threadManager(m_settings.caCertificateFile).post(nr, request.body);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });

    QEventLoop loop;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    bool connectTimedOut = false;
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
        connectTimedOut = true;
        reply->abort();
    });
    const auto sent = [&] { connectTimer.stop(); };
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, sent);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, sent);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(m_settings.connectTimeout);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen())
        result.body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    if (connectTimedOut) {
        result.errorText =
            u"Zeitüberschreitung beim Verbindungsaufbau zum Server %1: keine "
            "Verbindung innerhalb von %2."_qs.arg(where, durationText(m_settings.connectTimeout));
    } else if (error == QNetworkReply::OperationCanceledError) {
        // Only the transfer time-out cancels besides our own timer.
        result.errorText = u"Zeitüberschreitung: Der Server %1 hat %2 lang keine Daten "
                           "gesendet."_qs.arg(where, durationText(m_settings.transferTimeout));
    } else if (result.httpStatus != 0 && (result.httpStatus < 200 || result.httpStatus > 299)) {
        const QString reason =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        result.errorText = statusErrorText(result.httpStatus, reason, where);
    } else if (error != QNetworkReply::NoError) {
        result.errorText = networkErrorText(error, where);
    } else {
        result.ok = true;
    }
    result.errorText = withoutSecret(result.errorText, request.password);
    return result;
}
