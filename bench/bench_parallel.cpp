// Retrieval and documents by period against a server that waits 20 ms before every answer, as
// a customs server reached over the internet does: one connection against four and eight,
// each beside the floor the wait sets (requests × 20 ms ÷ connections), measured in the same
// run.

#include "benchserver.h"
#include "server/documents.h"
#include "server/retrieval.h"
#include "server/soapservices.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The server is started with this many declarations, and both runs check their count against it.
constexpr int kDeclarations = 2000;
// The server's wait per answer in milliseconds, passed as its --delay-ms option and used again by
// reportFloor to compute the floor.
constexpr int kDelayMs = 20;
const QDate kFirst(2024, 1, 1);
const QDate kLast(2024, 1, 31);

// Started once on first use and kept for the program's life, so every benchmark, argument and
// repetition talks to the same server.
BenchServer &slowServer()
{
    static BenchServer s(kDeclarations, {u"--delay-ms"_qs, QString::number(kDelayMs)});
    return s;
}

// Each call builds a new service with its own HTTP transport to the slow server, signed in with
// the demo login.
DataAccessService slowService()
{
    return DataAccessService(
        std::make_shared<HttpSoapTransport>(),
        dataAccessEndpoint(slowServer().baseUrl(), u"demo"_qs, u"10001"_qs, u"1"_qs, u"demo"_qs),
        SoapNamespaces::defaults());
}

// Counts finished declarations and ignores the other callbacks. The lambdas capture this, so the
// object must outlive the run it is handed to.
class CountingRetrieval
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
    void declarationReady(std::unique_ptr<KopfNode>) { ++declarations; }
    void advanced(int, int) {}
    bool stopRequested() { return false; }
    int declarations = 0;
};

// Like CountingRetrieval, but it counts nothing; the check uses the run's own result, which
// reports the processes.
class CountingDocuments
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
    void documentSaved(const QString &) {}
    void advanced(int, int) {}
    bool stopRequested() { return false; }
};

// The requests a documents run sends: the overview, a header per process and one request per
// document its overview record announces.
int documentRequests()
{
    // Counted once with a separate overview request and then cached. For example, a record
    // announcing a logbook and one of the two PDFs adds 1 + 1 + 1 + 0 = 3 requests to the starting
    // 1 for the overview.
    static const int requests = [] {
        DataAccessService service = slowService();
        int n = 1;
        for (const UebersichtVorgangExpDto &o :
             service.getUebersichtVorgangExpByCriteria({periodCriteria(kFirst, kLast)}, {}))
            n += 1 + int(o.logbuchExists.valueOr(false)) + int(o.expRelPdf.valueOr(false))
                 + int(o.expNotPdf.valueOr(false));
        return n;
    }();
    return requests;
}

void reportFloor(benchmark::State &state, int requests, int connections, double seconds)
{
    // For example, 4,001 requests × 20 ms ÷ 4 connections gives 20.005 s. A times_floor near 1
    // means the run took little beyond the server's waiting.
    const double floor = double(requests) * kDelayMs / 1000.0 / connections;
    state.counters["connections"] = connections;
    state.counters["requests"] = requests;
    state.counters["floor_s"] = floor;
    state.counters["times_floor"] = seconds / floor;
}

// Serves as the statistic across the three repetitions, so one disturbed repetition does not raise
// the reported time; v must not be empty.
double minimum(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

void BM_Retrieval2000_Delay20ms(benchmark::State &state)
{
    const int connections = int(state.range(0));
    DataAccessService service = slowService();
    RunSettings settings;
    settings.parallelRequests = connections;
    double seconds = 0;
    for (auto _ : state) {
        CountingRetrieval observer;
        QElapsedTimer clock;
        clock.start();
        fetchDeclarationsByPeriod(service, kFirst, kLast, observer, settings);
        // With one iteration per repetition, this holds that iteration's time when reportFloor
        // reads it.
        seconds = double(clock.nsecsElapsed()) / 1e9;
        if (observer.declarations != kDeclarations)
            state.SkipWithError("unerwartete Anzahl");
    }
    // The overview plus one header and one goods request per declaration: 4,001 for 2,000.
    reportFloor(state, 1 + 2 * kDeclarations, connections, seconds);
}
BENCHMARK(BM_Retrieval2000_Delay20ms)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum);

void BM_Documents2000_Delay20ms(benchmark::State &state)
{
    const int connections = int(state.range(0));
    // Computed before the loop, so the extra overview request it may send stays outside the
    // measured time.
    const int requests = documentRequests();
    DataAccessService service = slowService();
    RunSettings settings;
    settings.parallelRequests = connections;
    double seconds = 0;
    // Made and removed while the clock stands: removing thousands of files is no part of a run.
    std::optional<QTemporaryDir> folder;
    for (auto _ : state) {
        state.PauseTiming();
        // Drops any earlier folder before making a fresh, empty one, so each run writes its
        // documents into an empty place.
        folder.reset();
        folder.emplace();
        state.ResumeTiming();
        CountingDocuments observer;
        QElapsedTimer clock;
        clock.start();
        const DocumentsResult result =
            fetchDocumentsByPeriod(service, kFirst, kLast, folder->path(), observer, settings);
        seconds = double(clock.nsecsElapsed()) / 1e9;
        if (result.processes != kDeclarations)
            state.SkipWithError("unerwartete Anzahl");
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    reportFloor(state, requests, connections, seconds);
}
BENCHMARK(BM_Documents2000_Delay20ms)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum);

} // namespace
