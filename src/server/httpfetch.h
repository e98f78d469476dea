#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QNetworkRequest;

// Whom the messages name: the customs server of the SOAP calls or the download server of the
// update check. The two have always spoken of their peers in their own words.
enum class HttpPeer { CustomsServer, UpdateServer };

// One HTTP exchange: GET, or POST when `post` is set. Headers every request carries
// (User-Agent, Accept-Language, Accept-Encoding) are added by the fetch itself.
struct HttpFetchRequest
{
    QUrl url; // user info is dropped: credentials go in `headers` only
    bool post = false;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    HttpPeer peer = HttpPeer::CustomsServer;

    // Until the request has been sent (name lookup, connect, TLS handshake, upload).
    std::chrono::milliseconds connectTimeout{60'000};
    // Longest silence while the answer is awaited or arrives.
    std::chrono::milliseconds transferTimeout{3'600'000};
    // From the start to the last byte of the answer: a server that sends a byte now and then
    // never trips the silence time-out, but cannot hold the call longer than this.
    std::chrono::milliseconds deadline{4'200'000};
    // From the first byte of the answer's body to its last; zero: only `deadline` counts.
    std::chrono::milliseconds bodyDeadline{0};
    // Once the body has begun, an answer that brings fewer than `lowSpeedBytes` bytes a second
    // over `lowSpeedTime` is given up; a byte now and then would otherwise hold the call until
    // the deadline. Zero turns the rule off.
    qint64 lowSpeedBytes = 0;
    std::chrono::milliseconds lowSpeedTime{0};
    // A longer answer, as sent or as unpacked, is abandoned.
    qint64 maxBytes = qint64(512) * 1024 * 1024;
    // When set, the body of an answer with a success status goes to it piece by piece as it
    // arrives (unpacked), instead of into the result's `body`, and may be as long as
    // `maxStreamedBytes`; `maxBytes` still holds for the body of an error status, which is
    // kept. A VelmaroError it throws ends the call with its message as `errorText`.
    std::function<void(QByteArrayView piece)> sink;
    qint64 maxStreamedBytes = qint64(1024) * 1024 * 1024;
    // PEM file of certificate authorities trusted in addition to the system's; may be empty.
    QString caCertificateFile;
};

// `ok` is false for transport errors and HTTP error statuses; `body` (unpacked) holds what the
// server sent with an error status all the same (a SOAP fault comes with status 500), and
// nothing after a transport error. `errorText` is German.
struct HttpFetchResult
{
    bool ok = false;
    int httpStatus = 0; // 0 when no HTTP answer arrived
    QString errorText;
    QByteArray body;
    bool aborted = false; // by the abort check
};

// The German reason why `url` cannot be fetched (not http or https, no host), naming it as
// `shown`; empty when it can be.
QString httpAddressProblem(const QUrl &url, HttpPeer peer, const QString &shown);

// The headers of every request: User-Agent "Velmaro/<version>", Accept-Language German and
// Accept-Encoding gzip and deflate only (which stops Qt from unpacking answers itself).
void addStandardHeaders(QNetworkRequest &request);

// "15 Sekunden", "300 Millisekunden": how the messages state a time-out.
QString httpDurationText(std::chrono::milliseconds duration);

// One request on `manager`, reported by signals from the event loop of the manager's thread.
// Certificates are always verified (extra authorities only added), HTTP/2 is off so every
// server hears the same HTTP/1.1, redirects are not followed (they would carry the
// Authorization header elsewhere), and answers in gzip or deflate are unpacked here, within
// the size limit and with a guard against answers that unpack to far more than was sent.
class HttpFetch : public QObject
{
    Q_OBJECT

public:
    HttpFetch(QNetworkAccessManager &manager, HttpFetchRequest request, QObject *parent = nullptr);
    ~HttpFetch() override;

    // Sends the request. `finished` follows exactly once, also when the request could not
    // be made (then from the event loop).
    void start();
    bool isFinished() const { return m_finished; }
    const HttpFetchResult &result() const { return m_result; }
    // Ends the request now, unless it has finished: `finished` follows with a result that says
    // `aborted`.
    void abort();

signals:
    // Bytes of the answer as sent, and the announced length (-1 when unknown).
    void progress(qint64 received, qint64 total);
    void finished(const HttpFetchResult &result);

private:
    enum class Stop {
        None,
        ConnectTimeout,
        Deadline,
        BodyDeadline,
        TooSlow,
        TooLarge,
        BadContent,
        NoMemory,
        Aborted,
        SinkFailed
    };
    struct Decoder;

    void bodyBegan();
    void takeAvailable();
    void take(QByteArrayView raw);
    void deliver(QByteArrayView piece);
    bool streaming() const;
    qint64 limit() const;
    void stop(Stop reason);
    void replyFinished();
    void finishEarly(const QString &errorText);

    QNetworkAccessManager &m_manager;
    HttpFetchRequest m_request;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<Decoder> m_decoder;
    bool m_decoderChosen = false;
    qint64 m_rawBytes = 0;
    qint64 m_unpackedBytes = 0;
    QTimer *m_bodyDeadline = nullptr;
    QTimer *m_speedCheck = nullptr;
    qint64 m_speedWindowStart = 0; // ms on m_clock
    qint64 m_speedWindowBytes = 0; // m_rawBytes then
    QElapsedTimer m_clock;
    QString m_sinkError;
    Stop m_stop = Stop::None;
    QList<QSslError> m_sslErrors;
    bool m_finished = false;
    HttpFetchResult m_result;
};
