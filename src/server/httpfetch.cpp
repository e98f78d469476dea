#include "server/httpfetch.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include "util/velmaroerror.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace {

// Qt's own guard, kept now that we unpack ourselves: beyond 10 MiB of unpacked data, an answer
// that unpacks to more than 40 times its size is taken for a decompression bomb.
constexpr qint64 kBombCheckFrom = qint64(10) * 1024 * 1024;
constexpr qint64 kBombRatio = 40;

// What Qt's network thread may hold of an answer before it waits for us to read it, and what
// we take per read: a streamed answer passes in pieces of this size.
constexpr qint64 kReadPiece = qint64(1) * 1024 * 1024;

// Every German text of the HTTP layer. The customs server's messages name the whole address;
// the update server's name the server in connection failures and the resource otherwise.
struct Wording
{
    HttpPeer peer;
    QString server;   // "Server https://host:port/pfad" or "Update-Server https://host:port"
    QString genitive; // "Servers https://host:port/pfad", "Update-Servers https://host:port"
    QString resource; // the full address, for the update server's messages

    bool update() const { return peer == HttpPeer::UpdateServer; }

    QString invalidAddress(const QString &shown) const
    {
        if (update())
            return u"Die Adresse des Update-Servers „%1“ ist ungültig; sie muss mit https:// oder "
                   "http:// beginnen und einen Servernamen enthalten."_qs.arg(shown);
        return u"Die Adresse des Servers „%1“ ist ungültig; sie muss mit https:// oder http:// "
               "beginnen und einen Servernamen enthalten."_qs.arg(shown);
    }
    QString noTlsSupport() const
    {
        return u"Für die sichere Verbindung zum %1 fehlt die TLS-Unterstützung des Systems."_qs.arg(
            server);
    }
    static QString unreadableCaFile(const QString &file)
    {
        return u"Die CA-Zertifikatsdatei „%1“ konnte nicht gelesen werden oder enthält kein "
               "Zertifikat."_qs.arg(file);
    }
    QString connectTimeout(std::chrono::milliseconds d) const
    {
        return u"Zeitüberschreitung beim Verbindungsaufbau zum %1: keine Verbindung innerhalb "
               "von %2."_qs.arg(server, httpDurationText(d));
    }
    QString silence(std::chrono::milliseconds d) const
    {
        return u"Zeitüberschreitung: Der %1 hat %2 lang keine Daten gesendet."_qs.arg(
            server, httpDurationText(d));
    }
    QString deadline(std::chrono::milliseconds d) const
    {
        return u"Zeitüberschreitung: Die Antwort des %1 ist nicht innerhalb von %2 vollständig "
               "eingetroffen."_qs.arg(genitive, httpDurationText(d));
    }
    QString bodyDeadline(std::chrono::milliseconds d) const
    {
        return u"Zeitüberschreitung: Die Antwort des %1 ist nicht innerhalb von %2 nach ihrem "
               "Beginn vollständig eingetroffen."_qs.arg(genitive, httpDurationText(d));
    }
    QString tooSlow(qint64 bytesPerSecond, std::chrono::milliseconds d) const
    {
        return u"Zeitüberschreitung: Die Antwort des %1 kam zu langsam an (weniger als %2 Bytes "
               "je Sekunde über %3); der Abruf wurde abgebrochen."_qs.arg(
                   genitive, QString::number(bytesPerSecond), httpDurationText(d));
    }
    QString tooLarge(qint64 maxBytes) const
    {
        if (update())
            return u"Die Antwort auf %1 ist größer als erlaubt (höchstens %2 Bytes)."_qs.arg(
                resource, QString::number(maxBytes));
        return u"Die Antwort des %1 ist zu groß (mehr als %2 MB); der Abruf wurde "
               "abgebrochen."_qs.arg(genitive, QString::number(maxBytes / (1024 * 1024)));
    }
    QString noMemory() const
    {
        return u"Für die Antwort des %1 reicht der Arbeitsspeicher nicht aus; der Abruf wurde "
               "abgebrochen."_qs.arg(genitive);
    }
    QString aborted() const { return u"Der Abruf beim %1 wurde abgebrochen."_qs.arg(server); }
    QString badContent() const
    {
        return u"Die Antwort des %1 ließ sich nicht lesen: ihr Inhalt ist beschädigt oder "
               "entpackt zu groß."_qs.arg(genitive);
    }
    QString status(int status, const QString &reason) const
    {
        if (update())
            return u"Der Update-Server hat die Anfrage nach %1 mit dem HTTP-Status %2 "
                   "beantwortet."_qs.arg(resource, QString::number(status));
        if (status == 401)
            return u"Die Anmeldung am %1 wurde abgelehnt (HTTP-Status 401). Bitte überprüfen Sie "
                   "Kundennummer, Benutzername und Passwort."_qs.arg(server);
        if (status == 403)
            return u"Der %1 verweigert den Zugriff (HTTP-Status 403). Bitte klären Sie mit Ihrem "
                   "Administrator, ob Ihr Konto für diesen Dienst freigeschaltet ist."_qs.arg(
                       server);
        if (status == 503)
            return u"Der %1 ist vorübergehend nicht verfügbar (HTTP-Status 503). Bitte versuchen "
                   "Sie es später erneut."_qs.arg(server);
        if (status >= 300 && status < 400)
            return u"Der %1 leitet die Anfrage um (HTTP-Status %2); Umleitungen werden nicht "
                   "verfolgt."_qs.arg(server, QString::number(status));
        const QString detail = reason.isEmpty() ? QString() : u" (%1)"_qs.arg(reason.left(200));
        return u"Der %1 hat die Anfrage mit dem HTTP-Status %2%3 beantwortet."_qs.arg(
            server, QString::number(status), detail);
    }
    QString certificate(const QList<QSslError> &errors) const
    {
        if (update())
            return network(QNetworkReply::SslHandshakeFailedError);
        return u"Die sichere Verbindung zum %1 konnte nicht aufgebaut werden: %2"_qs.arg(
            server, certificateReason(errors));
    }
    QString network(QNetworkReply::NetworkError error) const
    {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return u"Der %1 hat die Verbindung abgelehnt."_qs.arg(server);
        case QNetworkReply::RemoteHostClosedError:
            return u"Der %1 hat die Verbindung vorzeitig geschlossen."_qs.arg(server);
        case QNetworkReply::HostNotFoundError:
            return u"Der %1 wurde nicht gefunden."_qs.arg(server);
        case QNetworkReply::SslHandshakeFailedError:
            if (update())
                return u"Die sichere Verbindung zum %1 konnte nicht aufgebaut werden."_qs.arg(
                    server);
            return u"Die sichere Verbindung zum %1 konnte nicht aufgebaut werden: %2"_qs.arg(
                server, certificateReason({}));
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            if (update())
                return u"Der Proxy hat die Verbindung zum %1 nicht hergestellt."_qs.arg(server);
            return u"Der Proxy des Systems hat die Verbindung zum %1 nicht hergestellt."_qs.arg(
                server);
        case QNetworkReply::ProxyAuthenticationRequiredError:
            if (update())
                return u"Der Proxy hat die Anmeldung abgelehnt (%1)."_qs.arg(server);
            return u"Der Proxy des Systems hat die Verbindung zum %1 nicht hergestellt."_qs.arg(
                server);
        case QNetworkReply::UnknownContentError:
            return badContent();
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
            if (!update())
                return u"Das Netzwerk ist nicht verfügbar (%1)."_qs.arg(server);
            break;
        default:
            break;
        }
        return u"Die Verbindung zum %1 ist fehlgeschlagen (Netzwerkfehler %2)."_qs.arg(
            server, QString::number(int(error)));
    }

    // Why the certificate of the server was refused, for the most telling of its errors.
    static QString certificateReason(const QList<QSslError> &errors)
    {
        for (const QSslError &e : errors) {
            if (e.error() == QSslError::HostNameMismatch)
                return u"Das Zertifikat des Servers ist für einen anderen Servernamen "
                       "ausgestellt."_qs;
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
};

Wording wordingFor(const QUrl &url, HttpPeer peer)
{
    if (peer == HttpPeer::UpdateServer) {
        const QString server =
            url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                .toDisplayString();
        return {peer, u"Update-Server "_qs + server, u"Update-Servers "_qs + server,
                url.toDisplayString()};
    }
    const QString address = url.toDisplayString();
    return {peer, u"Server "_qs + address, u"Servers "_qs + address, address};
}

} // namespace

// Unpacks gzip or deflate as it arrives; anything else that claims an encoding is refused.
struct HttpFetch::Decoder
{
    enum class Kind { Gzip, Deflate };

    explicit Decoder(Kind kind)
        : kind(kind)
    {
    }
    ~Decoder()
    {
        if (initialised)
            inflateEnd(&stream);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Hands what `input` unpacks to to `out` in pieces; false when the data are broken or
    // `out` refused a piece.
    template<typename Out>
    bool feed(QByteArrayView input, Out &&out)
    {
        if (!initialised) {
            // The first two bytes decide how to read a deflate stream; they may come apart.
            head += input;
            if (kind == Kind::Deflate && head.size() < 2)
                return true;
            if (!initialise(head))
                return false;
            const QByteArray first = std::exchange(head, QByteArray());
            return feed(first, out);
        }
        while (!input.isEmpty()) {
            if (ended) {
                // Several gzip members follow each other; after a deflate stream, nothing may.
                if (kind != Kind::Gzip)
                    return false;
                inflateReset(&stream);
                ended = false;
            }
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
            stream.avail_in = uInt(std::min<qsizetype>(input.size(), 1 << 20));
            const qsizetype offered = stream.avail_in;
            do {
                char buffer[32 * 1024];
                stream.next_out = reinterpret_cast<Bytef *>(buffer);
                stream.avail_out = sizeof buffer;
                const int rc = inflate(&stream, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                    return false;
                const qsizetype produced = qsizetype(sizeof buffer - stream.avail_out);
                if (produced > 0 && !out(QByteArrayView(buffer, produced)))
                    return false;
                if (rc == Z_STREAM_END) {
                    ended = true;
                    break;
                }
                if (rc == Z_BUF_ERROR && produced == 0)
                    break;
            } while (stream.avail_in > 0 || stream.avail_out == 0);
            if (stream.avail_in == uInt(offered) && !ended)
                return false; // zlib took nothing: it never will
            input = input.sliced(offered - stream.avail_in);
        }
        return true;
    }

    // True when every stream begun has ended (or none has begun).
    bool complete() const { return ended || (!initialised && head.isEmpty()); }

    Kind kind;
    z_stream stream{};
    bool initialised = false;
    bool ended = false;
    QByteArray head; // bytes held back until the kind of deflate stream is known

private:
    bool initialise(QByteArrayView first)
    {
        int windowBits = 15 + 16; // gzip
        if (kind == Kind::Deflate) {
            // "deflate" is meant to be a zlib stream, but some servers send it raw; the zlib
            // header's check sum tells the two apart.
            const auto b0 = uchar(first[0]), b1 = uchar(first[1]);
            const bool zlibHeader = (b0 & 0x0f) == 8 && (b0 * 256 + b1) % 31 == 0;
            windowBits = zlibHeader ? 15 : -15;
        }
        if (inflateInit2(&stream, windowBits) != Z_OK)
            return false;
        initialised = true;
        return true;
    }
};

QString httpAddressProblem(const QUrl &url, HttpPeer peer, const QString &shown)
{
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https"))
        return QString();
    return Wording{peer, {}, {}, {}}.invalidAddress(shown);
}

void addStandardHeaders(QNetworkRequest &request)
{
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("Velmaro/" VELMARO_VERSION));
    request.setRawHeader(QByteArrayLiteral("Accept-Language"),
                         QByteArrayLiteral("de-DE, de;q=0.9"));
    // Qt would offer zstd and br too; brotli at a server's usual setting costs it more time
    // than the transfer saves. Naming the encodings ourselves means unpacking them ourselves.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip, deflate"));
}

QString httpDurationText(std::chrono::milliseconds d)
{
    if (d.count() % 1000 == 0)
        return u"%1 Sekunden"_qs.arg(d.count() / 1000);
    return u"%1 Millisekunden"_qs.arg(d.count());
}

HttpFetch::HttpFetch(QNetworkAccessManager &manager, HttpFetchRequest request, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_request(std::move(request))
{
    m_request.url = m_request.url.adjusted(QUrl::RemoveUserInfo);
}

HttpFetch::~HttpFetch()
{
    if (m_reply) {
        // Deleting an unfinished reply aborts it; its end must not reach this object any more.
        QObject::disconnect(m_reply, nullptr, this, nullptr);
        delete m_reply.data();
    }
}

void HttpFetch::finishEarly(const QString &errorText)
{
    m_result.errorText = errorText;
    m_finished = true;
    QMetaObject::invokeMethod(
        this, [this] { emit finished(m_result); }, Qt::QueuedConnection);
}

void HttpFetch::start()
{
    const QUrl &url = m_request.url;
    const Wording words = wordingFor(url, m_request.peer);
    if (const QString problem = httpAddressProblem(url, m_request.peer, url.toDisplayString());
        !problem.isEmpty())
        return finishEarly(problem);

    QNetworkRequest nr(url);
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect would carry the Authorization header to wherever it points.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    QNetworkRequest::ManualRedirectPolicy);
    addStandardHeaders(nr);
    for (const auto &[name, value] : std::as_const(m_request.headers))
        nr.setRawHeader(name, value);
    nr.setTransferTimeout(int(std::min<qint64>(m_request.transferTimeout.count(), INT_MAX)));

    if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
        if (!QSslSocket::supportsSsl())
            return finishEarly(words.noTlsSupport());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_request.caCertificateFile.isEmpty()) {
            const QList<QSslCertificate> cas =
                QSslCertificate::fromPath(m_request.caCertificateFile, QSsl::Pem);
            if (cas.isEmpty())
                return finishEarly(Wording::unreadableCaFile(m_request.caCertificateFile));
            tls.addCaCertificates(cas);
        }
        nr.setSslConfiguration(tls);
    }

    QNetworkReply *reply = m_request.post ? m_manager.post(nr, m_request.body) : m_manager.get(nr);
    m_reply = reply;
    // Without a bound Qt's network thread reads all the server sends into memory as fast as it
    // comes, however slowly we take it. The bound reaches that thread only once Qt has started
    // the request, which a POST does from the event loop: set now, it would be lost.
    QTimer::singleShot(0, reply, [reply] { reply->setReadBufferSize(kReadPiece); });

    // Qt has no connect time-out of its own; this one runs until the request is out.
    auto *connectTimer = new QTimer(this);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, this, [this] { stop(Stop::ConnectTimeout); });
    connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    connect(reply, &QNetworkReply::metaDataChanged, connectTimer, &QTimer::stop);
    connectTimer->start(m_request.connectTimeout);

    auto *deadlineTimer = new QTimer(this);
    deadlineTimer->setSingleShot(true);
    connect(deadlineTimer, &QTimer::timeout, this, [this] { stop(Stop::Deadline); });
    deadlineTimer->start(m_request.deadline);

    connect(reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_sslErrors = errors; });

    // Read as it arrives, so that an endless answer is stopped at the limit; the progress
    // counts what Qt has taken in but not yet handed over.
    connect(reply, &QNetworkReply::readyRead, this, &HttpFetch::takeAvailable);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (m_stop != Stop::None)
            return;
        if (received > limit() || total > limit())
            return stop(Stop::TooLarge);
        emit progress(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, connectTimer, deadlineTimer] {
        connectTimer->stop();
        deadlineTimer->stop();
        if (m_bodyDeadline)
            m_bodyDeadline->stop();
        if (m_speedCheck)
            m_speedCheck->stop();
        replyFinished();
    });
}

bool HttpFetch::streaming() const
{
    if (!m_request.sink || !m_reply)
        return false;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

void HttpFetch::bodyBegan()
{
    // Only the body: the wait for a server that works out its answer is the silence
    // time-out's to judge.
    if (m_request.bodyDeadline.count() > 0) {
        m_bodyDeadline = new QTimer(this);
        m_bodyDeadline->setSingleShot(true);
        connect(m_bodyDeadline, &QTimer::timeout, this, [this] { stop(Stop::BodyDeadline); });
        m_bodyDeadline->start(m_request.bodyDeadline);
    }
    if (m_request.lowSpeedBytes > 0 && m_request.lowSpeedTime.count() > 0) {
        m_clock.start();
        m_speedWindowStart = 0;
        m_speedWindowBytes = 0;
        m_speedCheck = new QTimer(this);
        m_speedCheck->setInterval(std::clamp<qint64>(m_request.lowSpeedTime.count() / 4, 50, 1000));
        connect(m_speedCheck, &QTimer::timeout, this, [this] {
            if (m_finished || m_stop != Stop::None)
                return;
            const qint64 now = m_clock.elapsed();
            const qint64 span = now - m_speedWindowStart;
            if (span < m_request.lowSpeedTime.count())
                return;
            // Whole windows of the set time, each of which must reach the rate on average.
            if ((m_rawBytes - m_speedWindowBytes) * 1000 < m_request.lowSpeedBytes * span)
                return stop(Stop::TooSlow);
            m_speedWindowStart = now;
            m_speedWindowBytes = m_rawBytes;
        });
        m_speedCheck->start();
    }
}

qint64 HttpFetch::limit() const
{
    return streaming() ? m_request.maxStreamedBytes : m_request.maxBytes;
}

void HttpFetch::takeAvailable()
{
    if (m_stop != Stop::None || !m_reply || !m_reply->isOpen())
        return;
    // An answer the memory cannot hold ends this call, not the program, and so does a sink
    // that cannot take a piece: no exception may unwind through the event loop.
    try {
        while (m_stop == Stop::None && m_reply->bytesAvailable() > 0)
            take(m_reply->read(kReadPiece));
    } catch (const std::bad_alloc &) {
        stop(Stop::NoMemory);
    } catch (const VelmaroError &e) {
        m_sinkError = e.message();
        stop(Stop::SinkFailed);
    }
}

void HttpFetch::take(QByteArrayView raw)
{
    if (raw.isEmpty())
        return;
    if (m_rawBytes == 0)
        bodyBegan();
    m_rawBytes += raw.size();
    if (m_rawBytes > limit())
        return stop(Stop::TooLarge);
    if (!m_decoderChosen) {
        m_decoderChosen = true;
        const QByteArray encoding =
            m_reply->rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip")
            m_decoder = std::make_unique<Decoder>(Decoder::Kind::Gzip);
        else if (encoding == "deflate")
            m_decoder = std::make_unique<Decoder>(Decoder::Kind::Deflate);
        else if (!encoding.isEmpty() && encoding != "identity")
            return stop(Stop::BadContent); // never asked for
    }
    if (!m_decoder) {
        m_unpackedBytes += raw.size();
        return deliver(raw);
    }
    const auto bomb = [this](qint64 unpacked) {
        return unpacked > kBombCheckFrom && unpacked > kBombRatio * m_rawBytes;
    };
    // A bomb may reach the size limit within one piece of what was sent; it is named a bomb.
    bool overLimit = false;
    bool isBomb = false;
    const bool fed = m_decoder->feed(raw, [&](QByteArrayView piece) {
        const qint64 unpacked = m_unpackedBytes + piece.size();
        isBomb = bomb(unpacked);
        overLimit = unpacked > limit();
        if (isBomb || overLimit)
            return false;
        m_unpackedBytes = unpacked;
        deliver(piece);
        return m_stop == Stop::None;
    });
    if (!fed && m_stop == Stop::None)
        stop(overLimit && !isBomb ? Stop::TooLarge : Stop::BadContent);
}

void HttpFetch::deliver(QByteArrayView piece)
{
    if (streaming())
        m_request.sink(piece);
    else
        m_result.body.append(piece);
}

void HttpFetch::abort()
{
    if (!m_finished)
        stop(Stop::Aborted);
}

void HttpFetch::stop(Stop reason)
{
    if (m_stop != Stop::None)
        return;
    m_stop = reason;
    m_result.body.clear();
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void HttpFetch::replyFinished()
{
    QNetworkReply *reply = m_reply;
    const Wording words = wordingFor(m_request.url, m_request.peer);
    HttpFetchResult &r = m_result;
    r.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    takeAvailable();
    const QNetworkReply::NetworkError error = reply->error();
    if (m_stop == Stop::None && error == QNetworkReply::NoError && m_decoder
        && !m_decoder->complete())
        stop(Stop::BadContent); // the answer ended inside the packed data
    const bool statusFailed = r.httpStatus != 0 && (r.httpStatus < 200 || r.httpStatus > 299);

    if (m_stop == Stop::Aborted) {
        r.errorText = words.aborted();
        r.aborted = true;
    } else if (m_stop == Stop::SinkFailed) {
        r.errorText = m_sinkError;
    } else if (m_stop == Stop::NoMemory) {
        r.errorText = words.noMemory();
    } else if (m_stop == Stop::TooLarge) {
        r.errorText = words.tooLarge(limit());
    } else if (m_stop == Stop::ConnectTimeout) {
        r.errorText = words.connectTimeout(m_request.connectTimeout);
    } else if (m_stop == Stop::Deadline) {
        r.errorText = words.deadline(m_request.deadline);
    } else if (m_stop == Stop::BodyDeadline) {
        r.errorText = words.bodyDeadline(m_request.bodyDeadline);
    } else if (m_stop == Stop::TooSlow) {
        r.errorText = words.tooSlow(m_request.lowSpeedBytes, m_request.lowSpeedTime);
    } else if (m_stop == Stop::BadContent && !statusFailed) {
        r.errorText = words.badContent();
    } else if (error == QNetworkReply::OperationCanceledError && m_stop == Stop::None) {
        // Besides our own aborts, only the transfer time-out cancels a reply.
        r.errorText = words.silence(m_request.transferTimeout);
    } else if (statusFailed) {
        r.errorText = words.status(
            r.httpStatus, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else if (error == QNetworkReply::SslHandshakeFailedError) {
        r.errorText = words.certificate(m_sslErrors);
    } else if (error != QNetworkReply::NoError) {
        r.errorText = words.network(error);
    } else {
        r.ok = true;
    }
    // An error status keeps its (unpacked) body for the caller: a SOAP fault comes with 500.
    const bool keepBody =
        statusFailed && m_stop == Stop::None && error != QNetworkReply::OperationCanceledError;
    if (!r.ok && !keepBody)
        r.body.clear();
    m_finished = true;
    emit finished(r);
}
