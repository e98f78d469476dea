// A server run as the window drives it, against the stand-in customs server: the prompts are
// asked on the run's own thread, declarations are handed over in server order, Esc's question
// is asked between two records, and a run dropped while its worker waits for an answer ends.

#include "server/serverrun.h"

#include "config/options.h"
#include "demoworker.h"
#include "server/retrieval.h"
#include "soaptestsupport.h"
#include "support/demoserverprocess.h"
#include "support/testutil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QtCore/qtestsupport_core.h>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>

namespace {

// The login of the stand-in server's sample account, or a cancelled login dialog; records on
// which thread each question came.
class RecordingPrompts : public ServerPrompts
{
public:
    struct Record
    {
        bool loginGiven = true;
        QList<QThread *> askedOn;
    };
    explicit RecordingPrompts(Record &record)
        : m_record(record)
    {
    }
    bool askHost(QString &) override
    {
        m_record.askedOn << QThread::currentThread();
        return false;
    }
    bool askLogin(const KorvanLogin &, KorvanLogin &runWide) override
    {
        m_record.askedOn << QThread::currentThread();
        if (!m_record.loginGiven)
            return false;
        runWide = {u"10001"_qs, u"demo"_qs, u"demo"_qs};
        return true;
    }
    std::optional<QString> chooseMandant(const QList<MandantEntry> &) override
    {
        m_record.askedOn << QThread::currentThread();
        return std::nullopt;
    }

private:
    Record &m_record;
};

class CollectingObserver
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
        return callbacks;
    }
    void overviewReceived(int) {}
    void declarationReady(std::unique_ptr<KopfNode> node) { ids << node->rec.VorgangsID; }
    void advanced(int, int) {}
    bool stopRequested() { return false; }
    QList<qint64> ids;
};

ServerJob januaryDeclarations()
{
    ServerJob job;
    job.kind = ServerJob::Kind::DeclarationsByPeriod;
    // The stand-in server's sample data lies in January 2024.
    job.firstDay = QDate(2024, 1, 1);
    job.lastDay = QDate(2024, 1, 31);
    return job;
}

// Starts `run` and serves this thread's events until it reports its end; false after 30 s.
bool runToEnd(ServerRun &run)
{
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&run, &ServerRun::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    run.start();
    if (!ended)
        loop.exec();
    return ended;
}

// The run's HTTP transport, counting the header requests sent and the goods answers received,
// so that a test can wait for the moment it means instead of sleeping.
struct RequestCounts
{
    std::atomic<int> headersSent{0};
    std::atomic<int> goodsAnswered{0};
};

class CountingTransport : public SoapTransport
{
public:
    explicit CountingTransport(RequestCounts &counts)
        : m_counts(counts)
    {
    }
    SoapResult post(const SoapRequest &request) override
    {
        // The run aborts its calls through the transport it was given; the connections of a
        // run share it, so each call gets a transport of its own.
        HttpSoapTransport inner(m_settings);
        inner.setAbortCheck(m_abortCheck);
        const bool header = request.body.contains("getExpDatKopfByVorgang");
        const bool goods = request.body.contains("getExpDatWareByVorgang");
        if (header)
            ++m_counts.headersSent;
        SoapResult result = inner.post(request);
        if (goods && result.ok)
            ++m_counts.goodsAnswered;
        return result;
    }

private:
    RequestCounts &m_counts;
    const HttpTransportSettings m_settings = HttpTransportSettings::fromOptions();
};

SoapTransportFactory countingTransports(RequestCounts &counts)
{
    return [&counts] { return std::make_shared<CountingTransport>(counts); };
}

class ServerRunTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override { ASSERT_TRUE(initOptionsFile()); }
    void TearDown() override { clearLoginValues(); }

    // A run of `job` whose slots collect what it hands over.
    std::unique_ptr<ServerRun> makeRun(const DemoServerProcess &server,
                                       const ServerJob &job = januaryDeclarations(),
                                       SoapTransportFactory transports = httpTransportFactory())
    {
        values.KorvanHost = server.baseUrl();
        auto run = std::make_unique<ServerRun>(
            job, values, std::make_unique<RecordingPrompts>(asked), nullptr, std::move(transports));
        ServerRun *r = run.get();
        QObject::connect(r, &ServerRun::overviewArrived, [this](int count) { overview = count; });
        QObject::connect(r, &ServerRun::declarationsArrived, [this, r] {
            for (const std::unique_ptr<KopfNode> &node : r->takeDeclarations())
                ids << node->rec.VorgangsID;
        });
        QObject::connect(r, &ServerRun::progressed, [this](int done) { lastDone = done; });
        return run;
    }

    IsolatedHome home;
    LoginValues values;
    RecordingPrompts::Record asked;
    int overview = -1;
    int lastDone = -1;
    QList<qint64> ids;
};

TEST_F(ServerRunTest, DeclarationsArriveInServerOrderAndThePromptsComeToTheRunsThread)
{
    DemoServerProcess server({u"--declarations"_qs, u"12"_qs});
    ASSERT_GT(server.port(), 0);
    // The order of the plain retrieval on a worker of its own.
    CollectingObserver plain;
    ASSERT_EQ(runOnWorkerThread(server,
                                [&](IDataAccessServicePortType &service) {
                                    fetchDeclarationsByPeriod(service, QDate(2024, 1, 1),
                                                              QDate(2024, 1, 31), plain);
                                }),
              u"(kein Fehler)"_qs);
    ASSERT_EQ(plain.ids.size(), 12);

    std::unique_ptr<ServerRun> run = makeRun(server);
    int connected = 0;
    int finished = 0;
    QObject::connect(run.get(), &ServerRun::connected, [&] { ++connected; });
    QObject::connect(run.get(), &ServerRun::finished, [&] {
        ++finished;
        EXPECT_FALSE(run->isRunning());
    });
    ASSERT_TRUE(runToEnd(*run));

    EXPECT_EQ(finished, 1);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(run->outcome(), ServerRun::Outcome::Done);
    EXPECT_EQ(overview, 12);
    EXPECT_EQ(lastDone, 12);
    EXPECT_EQ(ids, plain.ids);
    // The one login dialog was asked on this thread, not on the worker.
    EXPECT_EQ(asked.askedOn, QList<QThread *>{QThread::currentThread()});
}

TEST_F(ServerRunTest, CancelIsAskedBetweenTwoRecordsAndOnlyYesStops)
{
    DemoServerProcess server({u"--declarations"_qs, u"30"_qs, u"--delay-ms"_qs, u"15"_qs});
    ASSERT_GT(server.port(), 0);
    std::unique_ptr<ServerRun> run = makeRun(server);
    // Esc after the first hand-over; "Nein" the first time, "Ja" the second.
    int questions = 0;
    QObject::connect(run.get(), &ServerRun::declarationsArrived, run.get(), [&] {
        if (questions < 2)
            run->requestCancel();
    });
    QObject::connect(run.get(), &ServerRun::cancelQuestion, run.get(),
                     [&] { run->answerCancel(++questions == 2); });
    ASSERT_TRUE(runToEnd(*run));

    EXPECT_EQ(questions, 2);
    EXPECT_EQ(run->outcome(), ServerRun::Outcome::Done);
    EXPECT_GE(ids.size(), 2);
    EXPECT_LT(ids.size(), 30);
    // Nothing was fetched beyond what was handed over: the stop came between two records.
    EXPECT_EQ(lastDone, int(ids.size()));
    const QByteArray counts = server.stop();
    const QByteArray fetched = "getExpDatKopfByVorgang " + QByteArray::number(ids.size()) + '\n';
    EXPECT_TRUE(counts.contains(fetched)) << counts.toStdString();
}

TEST_F(ServerRunTest, EndsAsNoConnectionOrFailureAndKeepsWhatArrived)
{
    // One connection: the fourth goods request is the fourth declaration's.
    setOptionValue(OptionKeys::ParallelRequests, u"1"_qs);
    const struct
    {
        const char *name;
        bool loginGiven;
        QStringList serverArgs;
        ServerRun::Outcome outcome;
        QString error; // contained in errorText()
        int handedOver;
    } cases[] = {
        {"login cancelled", false, {}, ServerRun::Outcome::NoConnection, QString(), 0},
        {"fault after the fourth goods request",
         true,
         {u"--fault"_qs, u"fail-after:getExpDatWareByVorgang:4"_qs},
         ServerRun::Outcome::Failed,
         u"Der Server meldet einen Fehler"_qs,
         4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearLoginValues();
        values = LoginValues();
        ids.clear();
        asked.loginGiven = c.loginGiven;
        DemoServerProcess server(QStringList{u"--declarations"_qs, u"8"_qs} + c.serverArgs);
        ASSERT_GT(server.port(), 0);
        std::unique_ptr<ServerRun> run = makeRun(server);
        ASSERT_TRUE(runToEnd(*run));
        EXPECT_EQ(run->outcome(), c.outcome);
        EXPECT_TRUE(run->errorText().contains(c.error)) << run->errorText().toStdString();
        EXPECT_EQ(c.error.isEmpty(), run->errorText().isEmpty());
        EXPECT_EQ(ids.size(), c.handedOver);
    }
}

TEST_F(ServerRunTest, ARunDroppedWhileItsWorkerWaitsForTheLoginEndsWithoutAsking)
{
    DemoServerProcess server({u"--declarations"_qs, u"3"_qs});
    ASSERT_GT(server.port(), 0);
    {
        std::unique_ptr<ServerRun> run = makeRun(server);
        run->start();
        // The worker asks for the login and waits; this thread never gets to answer it, so it
        // must not serve its events while it waits for that moment.
        QElapsedTimer waited;
        waited.start();
        while (!run->waitsForAnswer() && waited.elapsed() < 30000)
            QThread::msleep(5);
        ASSERT_TRUE(run->waitsForAnswer());
    }
    EXPECT_TRUE(asked.askedOn.isEmpty());
    EXPECT_EQ(server.stop(), QByteArray("COUNTS\nEND\n"));
}

TEST_F(ServerRunTest, AStopOrAConfirmedCancelAbortsTheCallTheServerKeepsWaiting)
{
    // The third header request gets no answer (or one byte every two seconds); the silence time-out
    // is an hour, so only the abort can end the run within the bound below.
    const struct
    {
        const char *fault;
        bool cancel;     // else the window is closed
        int connections; // with several, every connection's waiting call is aborted
    } cases[] = {
        {"silent:getExpDatKopfByVorgang:2", true, 1},
        {"trickle:getExpDatKopfByVorgang:2", true, 1},
        {"silent:getExpDatKopfByVorgang:2", false, 1},
        {"trickle:getExpDatKopfByVorgang:2", false, 1},
        {"silent:getExpDatKopfByVorgang:2", true, 4},
        {"trickle:getExpDatKopfByVorgang:2", false, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.cancel ? " cancel" : " stop") + " "
                     + std::to_string(c.connections));
        // With one connection the third header request is the third declaration's.
        setOptionValue(OptionKeys::ParallelRequests, QString::number(c.connections));
        clearLoginValues();
        values = LoginValues();
        ids.clear();
        DemoServerProcess server(
            {u"--declarations"_qs, u"5"_qs, u"--fault"_qs, QString::fromLatin1(c.fault)});
        ASSERT_GT(server.port(), 0);
        RequestCounts sent;
        std::unique_ptr<ServerRun> run =
            makeRun(server, januaryDeclarations(), countingTransports(sent));
        int questions = 0;
        QObject::connect(run.get(), &ServerRun::cancelQuestion, run.get(), [&] {
            ++questions;
            run->answerCancel(true);
        });
        bool ended = false;
        QObject::connect(run.get(), &ServerRun::finished, run.get(), [&] { ended = true; });
        run->start();
        if (c.connections == 1) {
            // Two declarations are handed over and the third header request waits.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return ids.size() == 2 && sent.headersSent == 3; }, 30000));
        } else {
            // The connections fetch ahead until every header request from the third on is out
            // and waits for its answer, behind the two declarations fetched in full.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return sent.headersSent == 5 && sent.goodsAnswered == 2; }, 30000))
                << sent.headersSent << " headers sent, " << sent.goodsAnswered << " goods answered";
        }
        if (c.cancel)
            run->requestCancel();
        else
            run->requestStop();

        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
        EXPECT_EQ(run->outcome(), ServerRun::Outcome::Done);
        EXPECT_EQ(run->errorText(), QString());
        EXPECT_EQ(questions, c.cancel ? 1 : 0);
        if (c.connections > 1) {
            EXPECT_LE(ids.size(), 2);
            server.stop();
            continue;
        }
        EXPECT_EQ(ids.size(), 2);
        const QByteArray counts = server.stop();
        EXPECT_TRUE(counts.contains("getExpDatKopfByVorgang 3\n")) << counts.toStdString();
        EXPECT_TRUE(counts.contains("getExpDatWareByVorgang 2\n")) << counts.toStdString();
    }
}

TEST_F(ServerRunTest, ARunDroppedDuringACallTheServerKeepsWaitingEndsWithoutIt)
{
    // One connection: the third header request is the third declaration's.
    setOptionValue(OptionKeys::ParallelRequests, u"1"_qs);
    DemoServerProcess server(
        {u"--declarations"_qs, u"5"_qs, u"--fault"_qs, u"silent:getExpDatKopfByVorgang:2"_qs});
    ASSERT_GT(server.port(), 0);
    {
        RequestCounts sent;
        std::unique_ptr<ServerRun> run =
            makeRun(server, januaryDeclarations(), countingTransports(sent));
        run->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent.headersSent == 3; }, 30000));
        // The worker is in the third header call.
        // Destroying the run waits for its worker, which must not wait for the answer.
        QElapsedTimer dropping;
        dropping.start();
        run.reset();
        EXPECT_LT(dropping.elapsed(), 5000);
    }
    const QByteArray counts = server.stop();
    EXPECT_TRUE(counts.contains("getExpDatKopfByVorgang 3\n")) << counts.toStdString();
}

// Throws `failure` instead of sending the third header request; everything else goes to the
// stand-in server.
class FailingTransport : public SoapTransport
{
public:
    explicit FailingTransport(std::function<void()> failure)
        : m_failure(std::move(failure))
    {
    }
    SoapResult post(const SoapRequest &request) override
    {
        if (request.body.contains("getExpDatKopfByVorgang") && ++m_headers == 3)
            m_failure();
        return m_inner.post(request);
    }

private:
    std::function<void()> m_failure;
    HttpSoapTransport m_inner;
    int m_headers = 0;
};

TEST_F(ServerRunTest, OutOfMemoryOrAnyOtherExceptionEndsTheRunNotTheProgram)
{
    const struct
    {
        const char *name;
        std::function<void()> failure;
        QString error;
    } cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); },
         u"Für diesen Vorgang reicht der Arbeitsspeicher nicht aus."_qs},
        {"runtime_error", [] { throw std::runtime_error("kaputt"); },
         u"Unerwarteter Fehler: kaputt"_qs},
        {"int", [] { throw 42; }, u"Unerwarteter Fehler"_qs},
    };
    // One connection: the failing request is the third declaration's.
    setOptionValue(OptionKeys::ParallelRequests, u"1"_qs);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearLoginValues();
        values = LoginValues();
        ids.clear();
        DemoServerProcess server({u"--declarations"_qs, u"5"_qs});
        ASSERT_GT(server.port(), 0);
        values.KorvanHost = server.baseUrl();
        ServerRun run(
            januaryDeclarations(), values, std::make_unique<RecordingPrompts>(asked), nullptr,
            [failure = c.failure] { return std::make_shared<FailingTransport>(failure); });
        QObject::connect(&run, &ServerRun::declarationsArrived, [this, &run] {
            for (const std::unique_ptr<KopfNode> &node : run.takeDeclarations())
                ids << node->rec.VorgangsID;
        });
        ASSERT_TRUE(runToEnd(run));
        EXPECT_EQ(run.outcome(), ServerRun::Outcome::Failed);
        EXPECT_TRUE(run.errorText().startsWith(c.error)) << run.errorText().toStdString();
        EXPECT_EQ(ids.size(), 2);
    }
}

} // namespace
