#include "server/httpfetch.h"
#include "config/options.h"
#include "demoworker.h"
#include "server/retrieval.h"
#include "server/soapservices.h"
#include "server/soaptransport.h"
#include "soaptestsupport.h"
#include "support/demoserverprocess.h"
#include "support/testutil.h"
#include "support/wine.h"

#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtCore/qtestsupport_core.h>
#include <QTimer>

#include <zlib.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A few lines of HTTP/1.1 on 127.0.0.1: records every complete request and answers it with
// `response`, or keeps silent. Raw bytes that never form a request (a TLS handshake) are
// only counted as connections.
class TinyHttpServer
{
public:
    // With a TLS configuration the server speaks HTTPS.
    explicit TinyHttpServer(const QSslConfiguration *tls = nullptr)
    {
        ensureApplication();
        if (tls) {
            auto *sslServer = new QSslServer;
            sslServer->setSslConfiguration(*tls);
            m_server.reset(sslServer);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        EXPECT_TRUE(m_server->listen(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(),
                         [this] { accept(); });
    }
    QString base() const { return u"http://127.0.0.1:%1"_qs.arg(m_server->serverPort()); }
    QString tlsBase() const { return u"https://127.0.0.1:%1"_qs.arg(m_server->serverPort()); }

    QByteArray response; // empty: never answer
    // When set, the body of the response goes out one byte at a time at this interval.
    std::chrono::milliseconds trickle{0};
    QList<QByteArray> requests;
    int connections = 0;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                QByteArray &buffer = m_buffers[socket];
                buffer += socket->readAll();
                const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                qsizetype length = 0;
                for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer.size() < headerEnd + 4 + length)
                    return;
                requests.append(buffer.left(headerEnd + 4 + length));
                buffer.remove(0, headerEnd + 4 + length);
                if (response.isEmpty())
                    return;
                if (trickle.count() == 0) {
                    socket->write(response);
                    return;
                }
                const qsizetype bodyStart = response.indexOf("\r\n\r\n") + 4;
                socket->write(response.left(bodyStart));
                auto *timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket,
                                 [socket, rest = response.mid(bodyStart)]() mutable {
                                     socket->write(rest.left(1));
                                     rest.remove(0, 1);
                                 });
                timer->start(trickle);
            });
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

QByteArray httpResponse(const char *statusLine, const QByteArray &body)
{
    return QByteArray("HTTP/1.1 ") + statusLine
           + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// `data` packed as a server would send it: gzip (windowBits 31), zlib (15) or raw deflate (-15).
QByteArray packed(const QByteArray &data, int windowBits)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray packedResponse(const char *statusLine, const char *encoding, const QByteArray &body)
{
    return QByteArray("HTTP/1.1 ") + statusLine
           + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Encoding: " + encoding
           + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Counts what a retrieval hands over.
class CountingObserver
{
public:
    // Handed to the run as its callbacks.
    operator RetrievalCallbacks()
    {
        RetrievalCallbacks callbacks;
        callbacks.overviewCounted = [this](int count) { overviewReceived(count); };
        callbacks.declarationFinished = [this](std::unique_ptr<KopfNode> node) {
            declarationReady(std::move(node));
        };
        callbacks.recordsDone = [this](int done, int count) { advanced(done, count); };
        callbacks.stopWanted = [this] { return stopRequested(); };
        callbacks.newRequestsHeld = [this] { return holdNewRequests(); };
        return callbacks;
    }
    int ready = 0;
    void overviewReceived(int) {}
    void declarationReady(std::unique_ptr<KopfNode>) { ++ready; }
    void advanced(int, int) {}
    bool stopRequested() { return false; }
    bool holdNewRequests() { return false; }
};

const QString password = u"Geheim!Passwort-42"_qs;

SoapRequest requestTo(const QString &base, const QByteArray &body = "<x/>")
{
    return {QUrl(base + u"/pelto/xfire/dataAccessService"_qs), u"max@4711@0001"_qs, password, body};
}

HttpTransportSettings quick(std::chrono::milliseconds connect = 400ms,
                            std::chrono::milliseconds transfer = 400ms)
{
    HttpTransportSettings s;
    s.connectTimeout = connect;
    s.transferTimeout = transfer;
    return s;
}

// Runs `work` (the calls of a test) on a thread of its own while this thread serves its
// events: the tiny servers live here, and a call waits for its answer without serving them.
template<typename F>
auto served(F work)
{
    std::optional<std::invoke_result_t<F>> result;
    std::unique_ptr<QThread> worker(QThread::create([&] { result.emplace(work()); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec();
    worker->wait();
    return std::move(*result);
}

} // namespace

TEST(SoapTransport, FirstRequestCarriesCredentialsAndSoapHeadersOverHttp11)
{
    TinyHttpServer server;
    const QByteArray answer = responseEnvelope("verifyConnection", "true");
    server.response = httpResponse("200 OK", answer);
    HttpSoapTransport transport(quick());
    const SoapResult result =
        served([&] { return transport.post(requestTo(server.base(), "<Anfrage>ä</Anfrage>")); });

    EXPECT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_TRUE(sameBytes(result.body, answer));
    ASSERT_EQ(server.requests.size(), 1); // no 401 round trip first
    const QByteArray request = server.requests[0];
    const QList<QByteArray> lines = request.left(request.indexOf("\r\n\r\n")).split('\n');
    EXPECT_EQ(lines[0].trimmed(), "POST /pelto/xfire/dataAccessService HTTP/1.1");
    const auto header = [&](const char *name) {
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith(QByteArray(QByteArray(name).toLower() + ':')))
                return line.mid(qstrlen(name) + 1).trimmed();
        }
        return QByteArray("(fehlt)");
    };
    EXPECT_EQ(header("Authorization"),
              "Basic " + QByteArray("max@4711@0001:Geheim!Passwort-42").toBase64());
    EXPECT_EQ(header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(header("SOAPAction"), "\"\"");
    EXPECT_EQ(header("User-Agent"), "Velmaro/" VELMARO_VERSION);
    EXPECT_EQ(header("Accept-Language"), "de-DE, de;q=0.9");
    EXPECT_EQ(header("Accept-Encoding"), "gzip, deflate");
    EXPECT_TRUE(request.endsWith("\r\n\r\n<Anfrage>\xc3\xa4</Anfrage>"));
}

TEST(SoapTransport, FaultOfAnInternalServerErrorReachesTheCaller)
{
    TinyHttpServer server;
    server.response =
        httpResponse("500 Internal Server Error", faultEnvelope("Vorgang 42 ist gesperrt"));
    DataAccessService service(
        std::make_shared<HttpSoapTransport>(quick()),
        dataAccessEndpoint(server.base(), u"max"_qs, u"4711"_qs, u"0001"_qs, password),
        SoapNamespaces::defaults());
    const QString error =
        served([&] { return errorOf([&] { service.getExpDatKopfByVorgang(TXSLongEx(42)); }); });
    EXPECT_EQ(error, u"Der Server meldet einen Fehler: Vorgang 42 ist gesperrt"_qs);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(SoapTransport, FailuresAreGermanTimedAndFreeOfTheCredentials)
{
    TinyHttpServer answering;
    answering.response = httpResponse("401 Unauthorized", "");
    TinyHttpServer redirecting; // points elsewhere, where the credentials must not follow
    redirecting.response = "HTTP/1.1 302 Found\r\nLocation: " + answering.base().toUtf8()
                           + "/anderswo\r\nContent-Length: 0\r\n\r\n";
    TinyHttpServer silent;    // takes the request and never answers
    TinyHttpServer tlsSilent; // takes the connection and never completes a TLS handshake
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const QString closedBase = u"http://127.0.0.1:%1"_qs.arg(closed.serverPort());
    closed.close();

    HttpTransportSettings missingCa = quick();
    missingCa.caCertificateFile = u"/nicht/vorhanden.pem"_qs;
    TinyHttpServer huge; // answers with more than the transport takes
    huge.response = httpResponse("200 OK", QByteArray(3 * 1024 * 1024, ' '));
    HttpTransportSettings limited = quick(2s, 2s);
    limited.maxAnswerBytes = 1024 * 1024;
    TinyHttpServer bomb; // a few KiB that unpack to 64 MiB
    {
        const QByteArray packed = qCompress(QByteArray(64 * 1024 * 1024, ' '), 9).mid(4);
        bomb.response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Encoding: "
                        "deflate\r\nContent-Length: "
                        + QByteArray::number(packed.size()) + "\r\n\r\n" + packed;
    }

    // A byte every 100 ms: never silent for the transfer time-out, never done in time.
    TinyHttpServer trickling;
    trickling.response = httpResponse("200 OK", QByteArray(200, ' '));
    trickling.trickle = 100ms;
    HttpTransportSettings deadline = quick(400ms, 400ms);
    deadline.answerDeadline = 1200ms;

    const struct
    {
        const char *what;
        QString base;
        HttpTransportSettings settings;
        QString expected;
    } cases[] = {
        {"rejected login", answering.base(), quick(), u"HTTP-Status 401"_qs},
        {"redirect", redirecting.base(), quick(),
         u"leitet die Anfrage um (HTTP-Status 302); Umleitungen werden nicht verfolgt."_qs},
        // Once the request is out, only the transfer time-out counts, however long it is.
        {"no answer", silent.base(), quick(300ms, 700ms), u"Zeitüberschreitung: Der Server"_qs},
        {"no TLS handshake", tlsSilent.tlsBase(), quick(300ms, 5000ms),
         u"Zeitüberschreitung beim Verbindungsaufbau"_qs},
        {"no TLS handshake, default transfer time-out", tlsSilent.tlsBase(), quick(300ms, 3600s),
         u"Zeitüberschreitung beim Verbindungsaufbau"_qs},
        {"nobody listening", closedBase, quick(), u"hat die Verbindung abgelehnt"_qs},
        {"user info in the address",
         u"http://max:Geheim!Passwort-42@127.0.0.1:%1"_qs.arg(closed.serverPort()), quick(),
         u"hat die Verbindung abgelehnt"_qs},
        {"no host", QString(), quick(), u"ist ungültig"_qs},
        {"unreadable CA file", tlsSilent.tlsBase(), missingCa, u"CA-Zertifikatsdatei"_qs},
        {"answer beyond the limit", huge.base(), limited, u"ist zu groß (mehr als 1 MB)"_qs},
        {"compression bomb", bomb.base(), quick(2s, 2s), u"entpackt zu groß"_qs},
        {"trickling answer", trickling.base(), deadline,
         u"Zeitüberschreitung: Die Antwort des Servers %1/pelto/xfire/dataAccessService ist nicht "
         "innerhalb von 1200 Millisekunden vollständig eingetroffen."_qs.arg(trickling.base())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HttpSoapTransport transport(c.settings);
        const SoapResult result = served([&] { return transport.post(requestTo(c.base)); });
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.errorText.contains(c.expected)) << result.errorText.toStdString();
        EXPECT_FALSE(result.errorText.contains(password)) << result.errorText.toStdString();
        EXPECT_FALSE(result.errorText.contains(u"Passwort-42"_qs));
    }
    EXPECT_EQ(answering.requests.size(), 1); // the redirect was not followed
    EXPECT_EQ(redirecting.requests.size(), 1);
    EXPECT_EQ(huge.requests.size(), 1);
    EXPECT_EQ(silent.requests.size(), 1); // sent once, not repeated after the time-out
    EXPECT_EQ(trickling.requests.size(), 1);
    EXPECT_TRUE(tlsSilent.requests.isEmpty());
    EXPECT_GE(tlsSilent.connections, 1);
}

TEST(SoapTransport, DataAnswersAndDocumentsHaveLimitsOfTheirOwn)
{
    TinyHttpServer server; // 3 MiB, as a large document or a broken data answer
    server.response = httpResponse("200 OK", QByteArray(3 * 1024 * 1024, ' '));
    HttpTransportSettings settings = quick(2s, 2s);
    settings.maxAnswerBytes = 1024 * 1024;
    settings.maxDocumentBytes = 4 * 1024 * 1024;
    HttpTransportSettings smallDocuments = settings;
    smallDocuments.maxDocumentBytes = 2 * 1024 * 1024;

    const struct
    {
        const char *what;
        bool document;
        HttpTransportSettings settings;
        QString expected; // empty: the answer arrives whole
    } cases[] = {
        {"data answer", false, settings, u"ist zu groß (mehr als 1 MB)"_qs},
        {"document within its limit", true, settings, QString()},
        {"document beyond its limit", true, smallDocuments, u"ist zu groß (mehr als 2 MB)"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SoapRequest request = requestTo(server.base());
        request.document = c.document;
        const SoapResult result =
            served([&] { return HttpSoapTransport(c.settings).post(request); });
        EXPECT_EQ(result.ok, c.expected.isEmpty()) << result.errorText.toStdString();
        EXPECT_TRUE(result.errorText.contains(c.expected)) << result.errorText.toStdString();
        EXPECT_EQ(result.body.size(), c.expected.isEmpty() ? 3 * 1024 * 1024 : 0);
    }
}

TEST(SoapTransport, ATricklingAnswerIsGivenUpByTheLowSpeedRuleOrTheDataDeadline)
{
    // A byte every 100 ms: never silent for the transfer time-out.
    TinyHttpServer trickling;
    trickling.response = httpResponse("200 OK", QByteArray(200, ' '));
    trickling.trickle = 100ms;
    TinyHttpServer shortTrickle; // 10 bytes a second, done in about a second and a half
    shortTrickle.response = httpResponse("200 OK", QByteArray(15, ' '));
    shortTrickle.trickle = 100ms;
    const auto limits = [](qint64 lowSpeedBytes, std::chrono::milliseconds lowSpeedTime,
                           std::chrono::milliseconds dataDeadline,
                           std::chrono::milliseconds deadline) {
        HttpTransportSettings s = quick(2s, 2s);
        s.lowSpeedBytes = lowSpeedBytes;
        s.lowSpeedTime = lowSpeedTime;
        s.dataAnswerDeadline = dataDeadline;
        s.answerDeadline = deadline;
        return s;
    };
    const struct
    {
        const char *what;
        QString base;
        bool document;
        HttpTransportSettings settings;
        QString expected; // empty: the answer arrives whole
    } cases[] = {
        {"below the minimum rate", trickling.base(), false, limits(100, 1s, 30s, 30s),
         u"kam zu langsam an (weniger als 100 Bytes je Sekunde über 1 Sekunden)"_qs},
        {"a document below the minimum rate", trickling.base(), true, limits(100, 1s, 30s, 30s),
         u"kam zu langsam an"_qs},
        {"slow but above the minimum rate", shortTrickle.base(), false, limits(5, 500ms, 30s, 30s),
         QString()},
        {"a data answer beyond its deadline", trickling.base(), false, limits(0, 0ms, 1s, 30s),
         u"ist nicht innerhalb von 1 Sekunden nach ihrem Beginn vollständig eingetroffen"_qs},
        // A document may take its time: only the deadline of every answer holds it.
        {"a document beyond the data deadline", trickling.base(), true,
         limits(0, 0ms, 500ms, 2500ms),
         u"ist nicht innerhalb von 2500 Millisekunden vollständig eingetroffen"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SoapRequest request = requestTo(c.base);
        request.document = c.document;
        const SoapResult result =
            served([&] { return HttpSoapTransport(c.settings).post(request); });
        EXPECT_EQ(result.ok, c.expected.isEmpty()) << result.errorText.toStdString();
        EXPECT_TRUE(result.errorText.contains(c.expected)) << result.errorText.toStdString();
        EXPECT_FALSE(result.aborted);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(result.body, QByteArray(15, ' '));
        }
    }
}

TEST(SoapTransport, TheStandInServersTrickleEndsARetrievalWithTheLowSpeedMessage)
{
    ensureApplication();
    IsolatedHome home;
    // One byte every two seconds on the third header request.
    DemoServerProcess server(
        {u"--declarations"_qs, u"5"_qs, u"--fault"_qs, u"trickle:getExpDatKopfByVorgang:2"_qs});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(initOptionsFile());
    HttpTestLimits limits;
    limits.lowSpeedTime = 3s;
    setHttpTestLimits(limits);
    HttpTransportSettings settings = HttpTransportSettings::fromOptions();
    setHttpTestLimits({});
    EXPECT_EQ(settings.lowSpeedTime, 3s);
    // Only so that the test ends should the rule fail; the real deadline is over an hour.
    settings.answerDeadline = 20s;
    CountingObserver observer;
    RunSettings run;
    run.parallelRequests = 1;
    const QString error = runOnWorkerThread(
        server,
        [&](IDataAccessServicePortType &service) {
            fetchDeclarationsByPeriod(service, QDate(2000, 1, 1), QDate(2100, 1, 1), observer, run);
        },
        settings);
    EXPECT_TRUE(error.contains(u"kam zu langsam an (weniger als 1024 Bytes je Sekunde über 3 "
                               "Sekunden); der Abruf wurde abgebrochen."_qs))
        << error.toStdString();
    EXPECT_EQ(observer.ready, 2);
}

TEST(SoapTransport, TheAbortCheckEndsACallThatKeepsWaitingButNotAQuickOne)
{
    TinyHttpServer answering;
    answering.response = httpResponse("200 OK", "<ok/>");
    TinyHttpServer silent;
    int asked = 0;
    const auto abortAlways = [&] {
        ++asked;
        return true;
    };

    // A quick answer is never interrupted: the check waits a second before it is asked.
    HttpSoapTransport quickOne(quick(2s, 2s));
    quickOne.setAbortCheck(abortAlways);
    const SoapResult answered = served([&] { return quickOne.post(requestTo(answering.base())); });
    EXPECT_TRUE(answered.ok) << answered.errorText.toStdString();
    EXPECT_FALSE(answered.aborted);
    EXPECT_EQ(asked, 0);

    // Silence far shorter than the time-out: only the check can end the call.
    HttpSoapTransport waiting(quick(2s, 3600s));
    waiting.setAbortCheck(abortAlways);
    const SoapResult aborted = served([&] { return waiting.post(requestTo(silent.base())); });
    EXPECT_FALSE(aborted.ok);
    EXPECT_TRUE(aborted.aborted);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(aborted.errorText.contains(u"wurde abgebrochen"_qs))
        << aborted.errorText.toStdString();
    EXPECT_EQ(silent.requests.size(), 1);
}

TEST(SoapTransport, CallsFromAWorkerThreadReuseTheNetworkThreadsConnection)
{
    TinyHttpServer server;
    server.response = httpResponse("200 OK", responseEnvelope("verifyConnection", "true"));
    const QString base = server.base();
    bool ready[2] = {false, false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // Two calls in a row, each through a transport of its own: the one manager of the
        // network thread keeps the connection for the second.
        for (bool &r : ready) {
            ConnectionVerifyService service(std::make_shared<HttpSoapTransport>(quick(5s, 5s)),
                                            connectionVerifyEndpoint(base),
                                            SoapNamespaces::defaults());
            r = service.verifyConnection();
        }
    }));
    worker->start();
    // The test server lives on this thread, so this thread must keep serving it.
    while (!worker->wait(5))
        QCoreApplication::processEvents();
    EXPECT_TRUE(ready[0]);
    EXPECT_TRUE(ready[1]);
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.connections, 1);
}

TEST(SoapTransport, EightCallsAtOnceAllReachTheServer)
{
    // A run uses up to 16 connections; one manager of Qt 6.4 opens at most six to a host and
    // keeps the other requests back until one of those ends, which a silent server never lets.
    TinyHttpServer silent;
    std::atomic<bool> allArrived{false};
    std::vector<SoapResult> results(8);
    std::vector<std::unique_ptr<QThread>> callers;
    for (size_t i = 0; i < results.size(); ++i) {
        callers.emplace_back(QThread::create([&, i] {
            HttpSoapTransport transport(quick(20s, 3600s));
            transport.setAbortCheck([&] { return allArrived.load(); });
            results[i] = transport.post(requestTo(silent.base()));
        }));
        callers.back()->start();
    }
    const bool arrived = QTest::qWaitFor([&] { return silent.requests.size() == 8; }, 15000);
    // Only the abort ends the calls now.
    allArrived = true;
    wakeWaitingCalls();
    for (const std::unique_ptr<QThread> &caller : callers) {
        while (!caller->wait(5))
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(arrived) << silent.requests.size() << " of 8 requests reached the server";
    for (const SoapResult &result : results)
        EXPECT_TRUE(result.aborted) << result.errorText.toStdString();
}

TEST(SoapTransport, AsynchronousCallsReturnAtOnceAndEndTogetherWhenTheirGroupIsAborted)
{
    // Eight calls from this one thread, none waiting for its answer; the silent server only
    // lets the group's abort end them, and a call begun after it never reaches the server.
    TinyHttpServer silent;
    HttpSoapTransport transport(quick(20s, 3600s));
    SoapCallGroup calls;
    std::mutex mutex;
    std::vector<SoapResult> results;
    const auto collect = [&](SoapResult result, std::exception_ptr failure) {
        EXPECT_FALSE(failure);
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
    };
    const auto ended = [&](size_t n) {
        std::lock_guard lock(mutex);
        return results.size() == n;
    };
    for (int i = 0; i < 8; ++i)
        transport.postAsync(requestTo(silent.base()), {}, calls, collect);
    const bool arrived = QTest::qWaitFor([&] { return silent.requests.size() == 8; }, 15000);
    EXPECT_TRUE(arrived) << silent.requests.size() << " of 8 requests reached the server";
    EXPECT_TRUE(ended(0));
    calls.abortAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended(8); }, 15000));
    transport.postAsync(requestTo(silent.base()), {}, calls, collect);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended(9); }, 15000));
    std::lock_guard lock(mutex);
    for (const SoapResult &result : results) {
        EXPECT_TRUE(result.aborted) << result.errorText.toStdString();
        EXPECT_FALSE(result.ok);
    }
    EXPECT_EQ(silent.requests.size(), 8);
}

TEST(SoapTransport, HttpsTrustsOnlyKnownAuthoritiesAndTheConfiguredCaFile)
{
    if (runningUnderWine())
        GTEST_SKIP() << "the test's own TLS server needs Schannel's server side, which ends every "
                        "handshake under Wine; TlsAgainstDemoServer checks the client against an "
                        "OpenSSL server there";
    // A self-signed certificate for 127.0.0.1, made for this test.
    QTemporaryDir dir;
    const QString cert = dir.filePath(u"cert.pem"_qs);
    const QString key = dir.filePath(u"key.pem"_qs);
    QProcess openssl;
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(u"openssl"_qs,
                  {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-days"_qs,
                   u"2"_qs, u"-subj"_qs, u"/CN=127.0.0.1"_qs, u"-addext"_qs,
                   u"subjectAltName=IP:127.0.0.1"_qs, u"-keyout"_qs, key, u"-out"_qs, cert});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl is not available";
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate::fromPath(cert).value(0));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));

    TinyHttpServer server(&tls);
    const QByteArray answer = responseEnvelope("verifyConnection", "true");
    server.response = httpResponse("200 OK", answer);

    const SoapResult untrusted = served([&] {
        return served(
            [&] { return HttpSoapTransport(quick(5s, 5s)).post(requestTo(server.tlsBase())); });
    });
    EXPECT_FALSE(untrusted.ok);
    EXPECT_TRUE(untrusted.errorText.contains(u"nicht als vertrauenswürdig bestätigt"_qs))
        << untrusted.errorText.toStdString();
    EXPECT_TRUE(server.requests.isEmpty());

    HttpTransportSettings withCa = quick(5s, 5s);
    withCa.caCertificateFile = cert;
    const SoapResult trusted =
        served([&] { return HttpSoapTransport(withCa).post(requestTo(server.tlsBase())); });
    EXPECT_TRUE(trusted.ok) << trusted.errorText.toStdString();
    EXPECT_TRUE(sameBytes(trusted.body, answer));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].startsWith("POST /pelto/xfire/dataAccessService HTTP/1.1\r\n"));

    const SoapResult stillUntrusted =
        served([&] { return HttpSoapTransport(quick(5s, 5s)).post(requestTo(server.tlsBase())); });
    EXPECT_FALSE(stillUntrusted.ok);
    EXPECT_TRUE(stillUntrusted.errorText.contains(u"nicht als vertrauenswürdig bestätigt"_qs))
        << stillUntrusted.errorText.toStdString();
    EXPECT_EQ(server.requests.size(), 1); // the verified connection is not lent to it
}

// Asking for gzip and deflate ourselves stops Qt from unpacking: the transport does it, within
// the answer limit.
TEST(SoapTransport, PackedAnswersAreUnpackedWithinTheLimit)
{
    const QByteArray answer = responseEnvelope("verifyConnection", "true");
    const QByteArray gzip = packed(answer, 31);
    const QByteArray twoMiB(2 * 1024 * 1024, 'x');
    const struct
    {
        const char *what;
        QByteArray response;
        QString expectedError; // empty: the answer arrives unpacked
    } cases[] = {
        {"gzip", packedResponse("200 OK", "gzip", gzip), QString()},
        {"deflate as zlib", packedResponse("200 OK", "deflate", packed(answer, 15)), QString()},
        {"deflate raw", packedResponse("200 OK", "deflate", packed(answer, -15)), QString()},
        {"two gzip members",
         packedResponse("200 OK", "gzip", packed(answer.left(40), 31) + packed(answer.mid(40), 31)),
         QString()},
        {"gzip cut off", packedResponse("200 OK", "gzip", gzip.left(gzip.size() - 12)),
         u"ist beschädigt"_qs},
        {"not packed at all", packedResponse("200 OK", "gzip", answer), u"ist beschädigt"_qs},
        {"an encoding never offered", packedResponse("200 OK", "br", gzip), u"ist beschädigt"_qs},
        {"unpacks beyond the limit", packedResponse("200 OK", "gzip", packed(twoMiB, 31)),
         u"ist zu groß (mehr als 1 MB)"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TinyHttpServer server;
        server.response = c.response;
        HttpTransportSettings limited = quick(2s, 2s);
        limited.maxAnswerBytes = 1024 * 1024;
        const SoapResult result =
            served([&] { return HttpSoapTransport(limited).post(requestTo(server.base())); });
        if (c.expectedError.isEmpty()) {
            EXPECT_TRUE(result.ok) << result.errorText.toStdString();
            EXPECT_TRUE(sameBytes(result.body, answer));
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.errorText.contains(c.expectedError))
                << result.errorText.toStdString();
            EXPECT_TRUE(result.body.isEmpty());
        }
        EXPECT_EQ(server.requests.size(), 1);
    }

    // The packed bytes one at a time: which kind of deflate stream it is shows from two of them.
    for (const int windowBits : {-15, 15, 31}) {
        SCOPED_TRACE(windowBits);
        TinyHttpServer server;
        server.response = packedResponse("200 OK", windowBits == 31 ? "gzip" : "deflate",
                                         packed(answer, windowBits));
        server.trickle = 1ms;
        const SoapResult result =
            served([&] { return HttpSoapTransport(quick(2s, 2s)).post(requestTo(server.base())); });
        EXPECT_TRUE(result.ok) << result.errorText.toStdString();
        EXPECT_TRUE(sameBytes(result.body, answer));
    }

    // A packed fault keeps its status and reaches the caller unpacked.
    TinyHttpServer faulty;
    faulty.response = packedResponse("500 Internal Server Error", "gzip",
                                     packed(faultEnvelope("Vorgang 42 ist gesperrt"), 31));
    DataAccessService service(
        std::make_shared<HttpSoapTransport>(quick()),
        dataAccessEndpoint(faulty.base(), u"max"_qs, u"4711"_qs, u"0001"_qs, password),
        SoapNamespaces::defaults());
    EXPECT_EQ(
        served([&] { return errorOf([&] { service.getExpDatKopfByVorgang(TXSLongEx(42)); }); }),
        u"Der Server meldet einen Fehler: Vorgang 42 ist gesperrt"_qs);
}

// The stand-in server packs its answers with gzip as asked; what arrives unpacked is the same
// as its unpacked answer, byte for byte.
TEST(SoapTransport, TheStandInServersGzipAnswerArrivesUnpacked)
{
    ensureApplication();
    DemoServerProcess server({u"--declarations"_qs, u"40"_qs});
    ASSERT_GT(server.port(), 0);
    const SoapEndpoint endpoint =
        dataAccessEndpoint(server.baseUrl(), u"demo"_qs, u"10001"_qs, u"1"_qs, u"demo"_qs);
    const QByteArray body = SoapCodec::request(
        SoapNamespaces::defaults(), u"getUebersichtVorgangExpByCriteria",
        [](QXmlStreamWriter &w, const SoapNamespaces &ns) {
            SoapCodec::writeCriteriaArgument(
                w, ns, u"in0", {periodCriteria(QDate(2000, 1, 1), QDate(2100, 1, 1))});
            SoapCodec::writeCriteriaArgument(w, ns, u"in1", {});
        });
    const auto fetch = [&](bool plain, qint64 *sent) {
        HttpFetchRequest request;
        request.url = endpoint.url;
        request.post = true;
        request.body = body;
        request.headers = {
            {"Content-Type", "text/xml; charset=utf-8"},
            {"Authorization",
             "Basic " + (endpoint.userName + u':' + endpoint.password).toUtf8().toBase64()}};
        if (plain)
            request.headers.append(
                std::pair<QByteArray, QByteArray>("Accept-Encoding", "identity"));
        QNetworkAccessManager manager;
        HttpFetch fetch(manager, request);
        QObject::connect(&fetch, &HttpFetch::progress,
                         [sent](qint64 received, qint64) { *sent = received; });
        QEventLoop loop;
        QObject::connect(&fetch, &HttpFetch::finished, &loop, &QEventLoop::quit);
        fetch.start();
        loop.exec();
        return fetch.result();
    };
    qint64 packedBytes = 0, plainBytes = 0;
    const HttpFetchResult gzipped = fetch(false, &packedBytes);
    const HttpFetchResult plain = fetch(true, &plainBytes);
    ASSERT_TRUE(gzipped.ok) << gzipped.errorText.toStdString();
    ASSERT_TRUE(plain.ok) << plain.errorText.toStdString();
    EXPECT_TRUE(plain.body.contains("UebersichtVorgangExpDto"));
    EXPECT_EQ(plainBytes, plain.body.size());
    EXPECT_TRUE(sameBytes(gzipped.body, plain.body));
    EXPECT_LT(packedBytes * 3, plain.body.size()) << "the server did not pack its answer";
}
