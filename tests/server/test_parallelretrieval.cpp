// Several connections at once: the records are still taken in their order, a failure keeps
// exactly those before it, a stop keeps every record fetched in full; against the stand-in
// server, whose answers come back out of order, the tree, the saved file and the document
// files equal those of one connection, with the same requests.

#include "server/orderedrun.h"

#include "demoworker.h"
#include "files/declarationfile.h"
#include "model/declarationdocument.h"
#include "model/declarationmodel.h"
#include "server/documents.h"
#include "server/retrieval.h"
#include "soaptestsupport.h"
#include "support/demoserverprocess.h"
#include "support/testutil.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Unequal, repeatable waits, so that later records often finish before earlier ones.
int waitOf(int i)
{
    return (i * 7919 + 13) % 7;
}

// Begins a record by running the blocking `fetch` on a thread of `pool`, as a call whose
// answer comes later.
template<typename Result>
std::function<void(int, const OrderedCompletion<Result> &)>
fetchedBeside(QThreadPool &pool, std::function<Result(int)> fetch)
{
    return [&pool, fetch](int i, const OrderedCompletion<Result> &complete) {
        pool.start([fetch, complete, i] {
            Result result{};
            std::exception_ptr failure;
            try {
                result = fetch(i);
            } catch (...) {
                failure = std::current_exception();
            }
            complete(std::move(result), failure);
        });
    };
}

struct RunTrace
{
    std::mutex mutex;
    std::vector<int> fetched; // in the order the fetches began
    std::vector<int> taken;
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::atomic<int> farthestLead{0}; // how far a begun record lay beyond the taken ones
    std::atomic<int> takenCount{0};
    bool takenElsewhere = false;
    std::vector<std::pair<int, int>> leads; // (record, records beyond the taken ones)
};

TEST(OrderedRun, TakesInOrderKeepsThePrefixBeforeAFailureAndEverythingFetchedBeforeAStop)
{
    ensureApplication();
    constexpr int count = 40;
    struct Case
    {
        int connections;
        int failAt;    // -1: no failure
        int stopAfter; // -1: never
        bool hold;     // holdNew true from the sixth record taken on
    };
    const Case cases[] = {
        {1, -1, -1, false}, {4, -1, -1, false}, {8, -1, -1, false}, {1, 17, -1, false},
        {4, 17, -1, false}, {8, 17, -1, false}, {8, 0, -1, false},  {1, -1, 9, false},
        {4, -1, 9, false},  {8, -1, 9, false},  {4, -1, -1, true},  {8, 30, 25, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "connections " << c.connections << ", failure at " << c.failAt
                     << ", stop after " << c.stopAfter << (c.hold ? ", held" : ""));
        RunTrace trace;
        const Qt::HANDLE caller = QThread::currentThreadId();
        OrderedRunControl control;
        control.connections = c.connections;
        control.window = 2 * c.connections;
        if (c.hold)
            control.holdNew = [&trace] { return trace.takenCount >= 6; };
        const std::function<int(int)> fetch = [&](int i) {
            {
                std::lock_guard lock(trace.mutex);
                trace.fetched.push_back(i);
                trace.leads.emplace_back(i, i - trace.takenCount);
                trace.farthestLead = std::max(trace.farthestLead.load(), i - trace.takenCount);
            }
            const int now = ++trace.inFlight;
            trace.mostInFlight = std::max(trace.mostInFlight.load(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(waitOf(i)));
            --trace.inFlight;
            if (i == c.failAt)
                throw VelmaroError(u"Fehler bei %1"_qs.arg(i));
            return i * 10;
        };
        const std::function<void(int, int &&)> take = [&](int i, int &&value) {
            EXPECT_EQ(value, i * 10);
            if (QThread::currentThreadId() != caller)
                trace.takenElsewhere = true;
            trace.taken.push_back(i);
            ++trace.takenCount;
        };
        bool stopped = false;
        QThreadPool pool;
        pool.setMaxThreadCount(16);
        const QString error = errorOf([&] {
            stopped = runInOrder<int>(count, control, fetchedBeside(pool, fetch), take,
                                      [&](int i) { return i == c.stopAfter; });
        });
        pool.waitForDone();

        EXPECT_FALSE(trace.takenElsewhere);
        EXPECT_LE(trace.mostInFlight.load(), c.connections);
        EXPECT_LT(trace.farthestLead.load(), std::max(control.window, c.connections));
        const std::set<int> fetchedOnce(trace.fetched.begin(), trace.fetched.end());
        EXPECT_EQ(fetchedOnce.size(), trace.fetched.size()) << "a record fetched twice";
        for (size_t k = 0; k < trace.taken.size(); ++k)
            ASSERT_EQ(trace.taken[k], int(k)) << "taken out of order";

        if (c.failAt >= 0 && (c.stopAfter < 0 || c.failAt <= c.stopAfter)) {
            EXPECT_EQ(error, u"Fehler bei %1"_qs.arg(c.failAt));
            EXPECT_EQ(int(trace.taken.size()), c.failAt);
            EXPECT_LT(*fetchedOnce.rbegin(), c.failAt + std::max(control.window, c.connections));
        } else if (c.stopAfter >= 0) {
            EXPECT_EQ(error, u"(kein Fehler)"_qs);
            EXPECT_TRUE(stopped);
            // Whatever was fetched before the stop is kept, up to a failure after it.
            const int fetchedInFull = c.failAt >= 0 ? std::min(int(fetchedOnce.size()), c.failAt)
                                                    : int(fetchedOnce.size());
            EXPECT_EQ(int(trace.taken.size()), fetchedInFull);
            EXPECT_GE(int(trace.taken.size()), c.stopAfter + 1);
        } else {
            EXPECT_EQ(error, u"(kein Fehler)"_qs);
            EXPECT_FALSE(stopped);
            EXPECT_EQ(int(trace.taken.size()), count);
            EXPECT_EQ(int(trace.fetched.size()), count);
        }
        // Held, a record begins only when the caller waits for it. Records from 6 + window on
        // cannot have begun before the hold.
        if (c.hold) {
            for (const auto &[i, lead] : trace.leads) {
                if (i >= 6 + control.window) {
                    EXPECT_EQ(lead, 0) << "record " << i << " began while held";
                }
            }
        }
    }
}

TEST(OrderedRun, AFailureAbortsTheCallsStillWaitingBeforeAndAfterIt)
{
    ensureApplication();
    constexpr int count = 20;
    struct Case
    {
        int failAt;
        int silentAt; // waits until its call is aborted
        int kept;
        QString error;
        bool takeFailed = false; // the failing record keeps what it fetched before
    };
    const Case cases[] = {
        {6, 7, 6, u"Fehler bei 6"_qs},
        {6, 9, 6, u"Fehler bei 6"_qs},
        // The waiting record came first: only those before it are kept, and the failure
        // reported is the one that ended the run, not the abort.
        {6, 4, 4, u"Fehler bei 6"_qs},
        // The failing record is taken as the last one, unless an aborted one lies before it.
        {6, 9, 7, u"Fehler bei 6"_qs, true},
        {6, 4, 4, u"Fehler bei 6"_qs, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "failure at " << c.failAt << ", silent " << c.silentAt
                                        << (c.takeFailed ? ", failed taken" : ""));
        SoapCallGroup calls;
        OrderedRunControl control;
        control.connections = 4;
        control.window = 8;
        control.calls = &calls;
        control.takeFailed = c.takeFailed;
        std::atomic<bool> silentAborted{false};
        std::atomic<bool> silentBegan{false};
        const std::function<int(int)> fetch = [&](int i) {
            if (i == c.failAt) {
                // The silent record is on its way before this one fails.
                while (!silentBegan)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                throw VelmaroError(u"Fehler bei %1"_qs.arg(i));
            }
            return i;
        };
        QThreadPool pool;
        pool.setMaxThreadCount(16);
        const auto others = fetchedBeside(pool, fetch);
        const std::function<void(int, const OrderedCompletion<int> &)> begin =
            [&](int i, const OrderedCompletion<int> &complete) {
                if (i != c.silentAt) {
                    others(i, complete);
                    return;
                }
                // As a call whose answer never comes: only an abort of the run's calls ends it.
                auto once = std::make_shared<std::atomic<bool>>(false);
                calls.add([&silentAborted, complete, once] {
                    if (once->exchange(true))
                        return;
                    silentAborted = true;
                    complete(0, std::make_exception_ptr(CallAbortedError(u"abgebrochen"_qs)));
                });
                silentBegan = true;
            };
        std::vector<int> taken;
        const std::function<void(int, int &&)> take = [&](int i, int &&) { taken.push_back(i); };
        const QString error = errorOf(
            [&] { runInOrder<int>(count, control, begin, take, [](int) { return false; }); });
        pool.waitForDone();
        EXPECT_TRUE(silentAborted) << "the calls in flight were not aborted";
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(int(taken.size()), c.kept);
        for (size_t k = 0; k < taken.size(); ++k)
            EXPECT_EQ(taken[k], int(k));
    }
}

// The parts of a declaration the tree shows, row by row, every level.
QStringList treeRows(DeclarationDocument &doc)
{
    DeclarationModel model(doc);
    QStringList rows;
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            QStringList cells;
            for (int col = 0; col < model.columnCount(parent); ++col)
                cells << model.index(r, col, parent).data().toString();
            rows << QString(depth, u'>') + cells.join(u'|');
            walk(model.index(r, 0, parent), depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return rows;
}

QMap<QString, int> serverCounts(DemoServerProcess &server)
{
    QMap<QString, int> counts;
    for (const QByteArray &line : server.stop().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            counts.insert(QString::fromUtf8(parts[0]), parts[1].toInt());
    }
    return counts;
}

QStringList serverArgs(int declarations, const QStringList &more = {})
{
    // Answers wait 1 to 13 ms, differently for each request: parallel answers overtake.
    return QStringList{u"--declarations"_qs,
                       QString::number(declarations),
                       u"--seed"_qs,
                       u"3"_qs,
                       u"--from"_qs,
                       u"2024-01-01"_qs,
                       u"--to"_qs,
                       u"2024-01-02"_qs,
                       u"--delay-ms"_qs,
                       u"1"_qs,
                       u"--delay-spread-ms"_qs,
                       u"12"_qs}
           + more;
}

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
        callbacks.newRequestsHeld = [this] { return holdNewRequests(); };
        return callbacks;
    }
    std::vector<std::unique_ptr<KopfNode>> nodes;
    int stopAfterDeclarations = -1;
    std::atomic<bool> holding{false};

    void overviewReceived(int) {}
    void declarationReady(std::unique_ptr<KopfNode> node)
    {
        nodes.push_back(std::move(node));
        if (int(nodes.size()) == stopAfterDeclarations)
            holding = true; // the user asked to cancel: nothing new goes out
    }
    void advanced(int, int) {}
    bool stopRequested() { return holding; }
    bool holdNewRequests() { return holding; }
};

struct Retrieved
{
    QString error;
    QStringList bezugsnr;
    QStringList rows;
    QByteArray file;
    QMap<QString, int> counts;
    qint64 milliseconds = 0; // until the retrieval returned
};

Retrieved retrieve(int connections, const QStringList &args, int stopAfter = -1,
                   const HttpTransportSettings &transport = {})
{
    DemoServerProcess server(args);
    EXPECT_GT(server.port(), 0);
    CollectingObserver observer;
    observer.stopAfterDeclarations = stopAfter;
    RunSettings settings;
    settings.loadNiederlassung = u"0"_qs;
    settings.parallelRequests = connections;
    Retrieved r;
    QElapsedTimer clock;
    clock.start();
    r.error = runOnWorkerThread(
        server,
        [&](IDataAccessServicePortType &service) {
            fetchDeclarationsByPeriod(service, QDate(2024, 1, 1), QDate(2024, 1, 2), observer,
                                      settings);
        },
        transport);
    r.milliseconds = clock.elapsed();
    for (const auto &node : observer.nodes)
        r.bezugsnr << node->rec.Bezugsnr;
    DeclarationDocument doc;
    doc.replaceWith({QDate(2024, 1, 1), QDate(2024, 1, 2), std::move(observer.nodes)});
    r.rows = treeRows(doc);
    QBuffer buffer(&r.file);
    buffer.open(QIODevice::WriteOnly);
    writeDeclarationFile(doc, buffer);
    r.counts = serverCounts(server);
    return r;
}

TEST(ParallelRetrievalEndToEnd, TreeFileAndRequestsEqualThoseOfOneConnection)
{
    ensureApplication();
    IsolatedHome home;
    const Retrieved one = retrieve(1, serverArgs(60));
    EXPECT_EQ(one.error, u"(kein Fehler)"_qs);
    ASSERT_EQ(one.bezugsnr.size(), 60);
    EXPECT_EQ(one.counts.value(u"getExpDatKopfByVorgang"_qs), 60);
    for (int connections : {4, 8}) {
        SCOPED_TRACE(connections);
        const Retrieved many = retrieve(connections, serverArgs(60));
        EXPECT_EQ(many.error, u"(kein Fehler)"_qs);
        EXPECT_EQ(many.bezugsnr, one.bezugsnr);
        EXPECT_EQ(many.rows, one.rows);
        EXPECT_TRUE(sameBytes(many.file, one.file));
        EXPECT_EQ(many.counts, one.counts);
    }
}

TEST(ParallelRetrievalEndToEnd, AFailureKeepsThePrefixAndAStopEveryDeclarationFetchedInFull)
{
    ensureApplication();
    IsolatedHome home;
    const Retrieved full = retrieve(1, serverArgs(80));
    ASSERT_EQ(full.bezugsnr.size(), 80);
    for (int connections : {1, 4, 8}) {
        SCOPED_TRACE(connections);
        // Every goods request from the 21st on fails; which declaration meets it first depends
        // on the order the requests arrive in, but only declarations before it are kept.
        const Retrieved failed =
            retrieve(connections,
                     serverArgs(80, {u"--fault"_qs, u"fail-after:getExpDatWareByVorgang:20"_qs}));
        EXPECT_TRUE(failed.error.contains(u"getExpDatWareByVorgang"_qs))
            << failed.error.toStdString();
        EXPECT_LE(failed.bezugsnr.size(), 20);
        EXPECT_EQ(failed.bezugsnr, full.bezugsnr.mid(0, failed.bezugsnr.size()));
        if (connections == 1) {
            EXPECT_EQ(failed.bezugsnr.size(), 20);
        }

        const Retrieved stopped = retrieve(connections, serverArgs(80), 10);
        EXPECT_EQ(stopped.error, u"(kein Fehler)"_qs);
        EXPECT_GE(stopped.bezugsnr.size(), 10);
        // No more than the connections may fetch ahead of the declarations handed over.
        EXPECT_LE(stopped.bezugsnr.size(), 10 + 4 * connections);
        EXPECT_EQ(stopped.bezugsnr, full.bezugsnr.mid(0, stopped.bezugsnr.size()));
        EXPECT_EQ(stopped.rows, full.rows.mid(0, stopped.rows.size()));
        // Each declaration whose requests went out was completed and kept.
        EXPECT_EQ(stopped.counts.value(u"getExpDatKopfByVorgang"_qs), stopped.bezugsnr.size());
        EXPECT_EQ(stopped.counts.value(u"getExpDatWareByVorgang"_qs), stopped.bezugsnr.size());
        if (connections == 1) {
            EXPECT_EQ(stopped.bezugsnr.size(), 10);
        }
    }
}

TEST(ParallelRetrievalEndToEnd, AFailureIsReportedAtOnceWhileARequestAfterItGetsNoAnswer)
{
    ensureApplication();
    IsolatedHome home;
    const Retrieved full = retrieve(1, serverArgs(20));
    ASSERT_EQ(full.bezugsnr.size(), 20);
    // A silence long enough that waiting for it cannot pass for reporting at once.
    HttpTransportSettings transport;
    transport.transferTimeout = std::chrono::seconds(30);
    transport.answerDeadline = std::chrono::seconds(40);
    for (int connections : {4, 8}) {
        SCOPED_TRACE(connections);
        // The seventh header request fails; every one after it is taken and never answered.
        const Retrieved failed =
            retrieve(connections,
                     serverArgs(20, {u"--fault"_qs, u"silent:getExpDatKopfByVorgang:7"_qs,
                                     u"--fault"_qs, u"fail-after:getExpDatKopfByVorgang:6"_qs}),
                     -1, transport);
        EXPECT_TRUE(failed.error.contains(u"getExpDatKopfByVorgang"_qs))
            << failed.error.toStdString();
        EXPECT_LT(failed.milliseconds, 15'000) << "the failure waited for a silent request";
        EXPECT_LE(failed.bezugsnr.size(), 6);
        EXPECT_EQ(failed.bezugsnr, full.bezugsnr.mid(0, failed.bezugsnr.size()));
        EXPECT_EQ(failed.rows, full.rows.mid(0, failed.rows.size()));
    }
}

class SilentDocuments
{
public:
    // Handed to the run as its callbacks.
    operator DocumentsCallbacks()
    {
        DocumentsCallbacks callbacks;
        callbacks.overviewCounted = [this](int count) { overviewReceived(count); };
        callbacks.documentWritten = [this](const QString &path) { documentSaved(path); };
        callbacks.recordsDone = [this](int done, int count) { advanced(done, count); };
        callbacks.stopWanted = [this] { return stopRequested(); };
        return callbacks;
    }
    void overviewReceived(int) {}
    void documentSaved(const QString &path) { saved << QFileInfo(path).fileName(); }
    void advanced(int, int) {}
    bool stopRequested() { return false; }
    QStringList saved;
};

TEST(ParallelDocumentsEndToEnd, FileNamesAndContentsEqualThoseOfOneConnection)
{
    ensureApplication();
    IsolatedHome home;
    struct Saved
    {
        QStringList order;
        QMap<QString, QByteArray> files;
        QMap<QString, int> counts;
    };
    auto save = [](int connections) {
        DemoServerProcess server(serverArgs(40));
        EXPECT_GT(server.port(), 0);
        QTemporaryDir folder;
        SilentDocuments observer;
        RunSettings settings;
        settings.parallelRequests = connections;
        EXPECT_EQ(runOnWorkerThread(server,
                                    [&](IDataAccessServicePortType &service) {
                                        fetchDocumentsByPeriod(service, QDate(2024, 1, 1),
                                                               QDate(2024, 1, 2), folder.path(),
                                                               observer, settings);
                                    }),
                  u"(kein Fehler)"_qs);
        Saved s;
        s.order = observer.saved;
        for (const QFileInfo &info : QDir(folder.path()).entryInfoList(QDir::Files)) {
            QFile f(info.filePath());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            s.files.insert(info.fileName(), f.readAll());
        }
        s.counts = serverCounts(server);
        return s;
    };
    const Saved one = save(1);
    ASSERT_FALSE(one.files.isEmpty());
    EXPECT_TRUE(std::any_of(one.files.keyBegin(), one.files.keyEnd(), [](const QString &n) {
        return n.contains(u" (2).pdf"_qs);
    })) << "names shared by two processes are numbered in the processes' order";
    for (int connections : {4, 8}) {
        SCOPED_TRACE(connections);
        const Saved many = save(connections);
        EXPECT_EQ(many.order, one.order);
        EXPECT_EQ(many.files.keys(), one.files.keys());
        for (auto it = one.files.begin(); it != one.files.end(); ++it)
            EXPECT_TRUE(sameBytes(many.files.value(it.key()), it.value()))
                << it.key().toStdString();
        EXPECT_EQ(many.counts, one.counts);
    }
}

} // namespace
