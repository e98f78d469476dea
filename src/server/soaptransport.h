#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// One SOAP POST: the endpoint, the basic-authentication account and the envelope.
struct SoapRequest
{
    QUrl endpoint;
    QString userName;
    QString password;
    QByteArray body;
    // The answer carries a PDF document: it has a limit of its own.
    bool document = false;
};

// What came back. `ok` is false for transport errors and HTTP error statuses; `body` holds
// whatever the server sent all the same (a SOAP fault comes with status 500). `errorText`
// is German and never contains the credentials.
struct SoapResult
{
    bool ok = false;
    int httpStatus = 0; // 0 when no HTTP answer arrived
    QString errorText;
    QByteArray body;
    bool aborted = false; // by the abort check; errorText says so
};

// `text` with every occurrence of the password masked, for messages that may echo what the
// server received. Passwords shorter than three characters are left alone, as masking them
// would garble the message without protecting anything.
QString withoutSecret(QString text, const QString &password);

// Makes every call that waits for its answer ask its abort checks again now (once it has
// waited long enough to be asked at all). Whoever changes what an abort check answers (a stop,
// a cancel, a failure that ends a run) calls it, so no waiting call needs to poll its check.
void wakeWaitingCalls();

// The calls of one run sent without waiting (SoapTransport::postAsync), so that they can be
// aborted together: on the run's first failure, and when the transports' abort check says so
// (a stop, a confirmed cancel). Thread-safe; it must outlive every call begun for it.
class SoapCallGroup
{
public:
    SoapCallGroup();
    ~SoapCallGroup();
    SoapCallGroup(const SoapCallGroup &) = delete;
    SoapCallGroup &operator=(const SoapCallGroup &) = delete;

    // Aborts every call of the group in flight, and every call begun later at once: each
    // still ends with an `aborted` result.
    void abortAll();
    bool isAborted() const { return m_aborted; }
    // The abort check of the transports the calls went through; false when none has one. A
    // check that throws says to abort. Asked by the thread that waits for the calls (it may
    // ask the user), never on the network thread.
    bool abortWanted() const;
    // `wake` is called by every wakeWaitingCalls() while it is set, on the caller's thread:
    // whoever waits for the calls asks abortWanted() again then.
    void setWake(std::function<void()> wake);

    // For transports: a call in flight and how it is aborted (any thread, at most once).
    quint64 add(std::function<void()> abort);
    void remove(quint64 id);
    // For transports: keeps the first non-empty check it is given.
    void offerAbortCheck(const std::function<bool()> &check);

private:
    friend void wakeWaitingCalls();

    mutable std::mutex m_mutex;
    std::atomic<bool> m_aborted{false};
    std::map<quint64, std::function<void()>> m_calls;
    quint64 m_lastId = 0;
    std::function<bool()> m_abortCheck;
    std::function<void()> m_wake;
};

// Runs `task` on a thread of a pool kept for blocking calls, where every call through
// HttpSoapTransport is aborted once `calls` is (as under a ThreadAbortCheck). For the
// asynchronous defaults of services and transports that only know how to block.
void runBesideCalls(SoapCallGroup &calls, std::function<void()> task);

class SoapTransport
{
public:
    virtual ~SoapTransport() = default;
    // Blocks until the answer is complete or a time-out fired.
    virtual SoapResult post(const SoapRequest &request) = 0;

    // As post, but the body of an answer with a success status is handed to `sink` piece by
    // piece as it arrives instead of being held (the result's `body` stays empty then); the
    // body of an error status is kept as by post. A VelmaroError the sink throws ends the
    // call: the result is not `ok` and carries its message. This default posts and hands
    // over the whole body.
    using BodySink = std::function<void(QByteArrayView piece)>;
    virtual SoapResult postStreamed(const SoapRequest &request, const BodySink &sink);

    // Sends without waiting: `done` follows exactly once with what postStreamed (with a
    // `sink`) or post would return or throw, on another thread, and `sink` is called there
    // too. The
    // call belongs to `calls`, which can abort it. This default runs the blocking call with
    // runBesideCalls; HttpSoapTransport sends on the network thread and blocks no thread.
    using Done = std::function<void(SoapResult result, std::exception_ptr failure)>;
    virtual void postAsync(const SoapRequest &request, BodySink sink, SoapCallGroup &calls,
                           Done done);

    // Asked once a call has waited a second for its answer, and again after every
    // wakeWaitingCalls(); true aborts the call and its result is `aborted`. A run sets it so
    // that a stop need not wait for the server, while an answer that comes quickly is let
    // finish and the run still stops between two records.
    void setAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }

protected:
    std::function<bool()> m_abortCheck;
};

// While it lives, every call the constructing thread makes through HttpSoapTransport is also
// aborted (its result `aborted`) once `check` says so, as by the transport's own abort check.
// Work spread over several threads uses it to end the calls of the others when one fails.
class ThreadAbortCheck
{
public:
    explicit ThreadAbortCheck(std::function<bool()> check);
    ~ThreadAbortCheck();
    ThreadAbortCheck(const ThreadAbortCheck &) = delete;
    ThreadAbortCheck &operator=(const ThreadAbortCheck &) = delete;

    // The innermost check of the calling thread, or null.
    static const ThreadAbortCheck *current();
    // True when this check or one around it says to abort.
    bool operator()() const;

private:
    std::function<bool()> m_check;
    const ThreadAbortCheck *m_outer;
};

struct HttpFetchRequest;

struct HttpTransportSettings
{
    // Until the request has been sent (name lookup, connect, TLS handshake, upload).
    std::chrono::milliseconds connectTimeout{60'000};
    // Longest silence while the answer is awaited or arrives.
    std::chrono::milliseconds transferTimeout{3'600'000};
    // From the start of the call to the end of its answer: ten minutes beyond the hour of
    // silence above, so a server that trickles its answer cannot hold the call for ever.
    std::chrono::milliseconds answerDeadline{4'200'000};
    // A data answer (at most `maxAnswerBytes`) from its first byte to its last: even the
    // largest takes a few minutes on a slow link. Documents have only the deadline above.
    std::chrono::milliseconds dataAnswerDeadline{900'000};
    // An answer that, once begun, stays below this many bytes a second for the set time is
    // given up, documents included; low enough for a slow mobile link.
    qint64 lowSpeedBytes = 1024;
    std::chrono::milliseconds lowSpeedTime{60'000};
    // PEM file of certificate authorities trusted in addition to the system's; may be empty.
    QString caCertificateFile;
    // A longer answer is abandoned: a broken server or proxy must not exhaust the memory.
    // Data answers are a few kilobytes; documents are PDF files, sent in base64. A document
    // answer held in memory has the larger limit; one streamed to a file is bounded by the
    // disk and only the streamed limit keeps an endless answer from filling it.
    qint64 maxAnswerBytes = qint64(32) * 1024 * 1024;
    qint64 maxDocumentBytes = qint64(128) * 1024 * 1024;
    qint64 maxStreamedDocumentBytes = qint64(1024) * 1024 * 1024;

    // The defaults above with the CA file from the options, shortened by the test limits below
    // when a test has set them. Throws VelmaroError when the options file cannot be read.
    static HttpTransportSettings fromOptions();
};

// Shorter limits for every transport made from the options, so that tests of whole runs (the
// window's, the command line's) need not wait an hour for a silent server. Zero leaves a
// value as it is. Set by tests only; the program never calls it.
struct HttpTestLimits
{
    std::chrono::milliseconds timeouts{0};     // both time-outs: connect and silence
    std::chrono::milliseconds deadline{0};     // the deadline of a whole answer
    std::chrono::milliseconds lowSpeedTime{0}; // the time of the low-speed rule
    qint64 maxAnswerBytes = 0;                 // every answer limit, the streamed one included
};
void setHttpTestLimits(const HttpTestLimits &limits);

// A POST through HttpFetch on the network thread's manager (see networkthread.h), which keeps
// the connections and reuses them; the Authorization header goes with every request. The
// calling thread waits for the reply without spinning an event loop of its own; never call it
// on the network thread. Needs a QCoreApplication.
class HttpSoapTransport : public SoapTransport
{
public:
    explicit HttpSoapTransport(HttpTransportSettings settings = {});
    SoapResult post(const SoapRequest &request) override;
    SoapResult postStreamed(const SoapRequest &request, const BodySink &sink) override;
    // The reply is handled by signal on the network thread, where `done` is called.
    void postAsync(const SoapRequest &request, BodySink sink, SoapCallGroup &calls,
                   Done done) override;

private:
    SoapResult send(const SoapRequest &request, const BodySink &sink);
    HttpFetchRequest fetchRequest(const SoapRequest &request, const BodySink &sink) const;

    HttpTransportSettings m_settings;
};
