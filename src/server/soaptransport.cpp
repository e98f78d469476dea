#include "server/soaptransport.h"

#include "config/options.h"
#include "util/velmaroerror.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

namespace {

// Qt reuses an open connection whatever TLS configuration a later request carries, so a
// connection verified against one set of authorities must not serve another: one manager per
// thread and CA file (the program uses one CA setting, hence one manager per thread).
QHash<QString, QPointer<QNetworkAccessManager>> &threadManagers()
{
    static thread_local QHash<QString, QPointer<QNetworkAccessManager>> managers;
    return managers;
}

QNetworkAccessManager &threadManager(const QString &caFile)
{
    QPointer<QNetworkAccessManager> &manager = threadManagers()[caFile];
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
    case QNetworkReply::UnknownContentError:
        // Mostly Qt's guard against an answer that unpacks to far more than was sent.
        return u"Die Antwort des Servers %1 ließ sich nicht lesen: ihr Inhalt ist beschädigt "
               "oder entpackt zu groß."_qs.arg(where);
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
    if (status == 403)
        return u"Der Server %1 verweigert den Zugriff (HTTP-Status 403). Bitte klären Sie mit "
               "Ihrem Administrator, ob Ihr Konto für diesen Dienst freigeschaltet ist."_qs.arg(
                   where);
    if (status == 503)
        return u"Der Server %1 ist vorübergehend nicht verfügbar (HTTP-Status 503). Bitte "
               "versuchen Sie es später erneut."_qs.arg(where);
    if (status >= 300 && status < 400)
        return u"Der Server %1 leitet die Anfrage um (HTTP-Status %2); Umleitungen werden nicht "
               "verfolgt."_qs.arg(where)
                   .arg(status);
    const QString detail = reason.isEmpty() ? QString() : u" (%1)"_qs.arg(reason.left(200));
    return u"Der Server %1 hat die Anfrage mit dem HTTP-Status %2%3 beantwortet."_qs.arg(where)
        .arg(status)
        .arg(detail);
}

// Why the certificate of the server was refused, for the most telling of its errors.
QString certificateReason(const QList<QSslError> &errors)
{
    for (const QSslError &e : errors) {
        if (e.error() == QSslError::HostNameMismatch)
            return u"Das Zertifikat des Servers ist für einen anderen Servernamen ausgestellt."_qs;
    }
    for (const QSslError &e : errors) {
        if (e.error() == QSslError::CertificateExpired)
            return u"Das Zertifikat des Servers ist abgelaufen."_qs;
        if (e.error() == QSslError::CertificateNotYetValid)
            return u"Das Zertifikat des Servers ist noch nicht gültig."_qs;
        if (e.error() == QSslError::CertificateRevoked)
            return u"Das Zertifikat des Servers wurde widerrufen."_qs;
    }
    return u"Das Zertifikat des Servers wurde nicht als vertrauenswürdig bestätigt."_qs;
}

qint64 positiveEnvironmentNumber(const char *name)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

} // namespace

void releaseThreadNetwork()
{
    for (const QPointer<QNetworkAccessManager> &manager : std::as_const(threadManagers()))
        delete manager.data();
    threadManagers().clear();
}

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
    if (const qint64 ms = positiveEnvironmentNumber("VELMARO_TEST_TIMEOUT_MS")) {
        settings.connectTimeout = std::chrono::milliseconds(ms);
        settings.transferTimeout = std::chrono::milliseconds(ms);
    }
    if (const qint64 bytes = positiveEnvironmentNumber("VELMARO_TEST_MAX_ANSWER_BYTES"))
        settings.maxAnswerBytes = bytes;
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
        // Deleted at once: the local loop has ended, and a program without an event loop of
        // its own (the command line) would never get to a deferred deletion.
        reply, [](QNetworkReply *r) { delete r; });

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
    QList<QSslError> sslErrors;
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop,
                     [&](const QList<QSslError> &errors) { sslErrors = errors; });
    // Read as it arrives, so that an endless answer is stopped at the limit; the progress
    // counts what Qt has taken in but not yet handed over.
    bool tooLarge = false;
    const auto stopIfTooLarge = [&](qint64 received) {
        if (tooLarge || received <= m_settings.maxAnswerBytes)
            return;
        tooLarge = true;
        result.body.clear();
        reply->abort();
        loop.quit();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (tooLarge)
            return;
        result.body += reply->readAll();
        stopIfTooLarge(result.body.size());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64) { stopIfTooLarge(received); });
    connectTimer.start(m_settings.connectTimeout);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen() && !tooLarge)
        result.body += reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    if (tooLarge) {
        result.errorText = u"Die Antwort des Servers %1 ist zu groß (mehr als %2 MB); der Abruf "
                           "wurde abgebrochen."_qs.arg(where)
                               .arg(m_settings.maxAnswerBytes / (1024 * 1024));
        result.body.clear();
    } else if (connectTimedOut) {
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
    } else if (error == QNetworkReply::SslHandshakeFailedError && !sslErrors.isEmpty()) {
        result.errorText = u"Die sichere Verbindung zum Server %1 konnte nicht aufgebaut werden: "
                           "%2"_qs.arg(where, certificateReason(sslErrors));
    } else if (error != QNetworkReply::NoError) {
        result.errorText = networkErrorText(error, where);
    } else {
        result.ok = true;
    }
    result.errorText = withoutSecret(result.errorText, request.password);
    return result;
}
