// Retrieval of 2,000 declarations from the stand-in server beside the same 4,001 requests sent
// bare; in the window, the longest stall of the user-interface thread while they arrive; and
// the memory a loaded declaration takes.

#include "benchserver.h"
#include "samplegen/sampledata.h"
#include "server/retrieval.h"
#include "server/soapservices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <malloc.h>

#ifdef VELMARO_BENCH_GUI
#include "app/mainwindow.h"
#include "app/userdialogs.h"
#include "config/optionkeys.h"
#include "config/options.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QTimer>
#include <QTreeView>
#endif

namespace {

constexpr int kDeclarations = 2000;
// The stand-in server's sample data lies in January 2024.
const QDate kFirst(2024, 1, 1);
const QDate kLast(2024, 1, 31);

BenchServer &server()
{
    static BenchServer s(kDeclarations);
    return s;
}

SoapEndpoint demoEndpoint()
{
    return dataAccessEndpoint(server().baseUrl(), u"demo"_qs, u"10001"_qs, u"1"_qs, u"demo"_qs);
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
        return callbacks;
    }
    void overviewReceived(int) {}
    void declarationReady(std::unique_ptr<KopfNode> node) { nodes.push_back(std::move(node)); }
    void advanced(int, int) {}
    bool stopRequested() { return false; }
    std::vector<std::unique_ptr<KopfNode>> nodes;
};

void BM_Retrieval2000(benchmark::State &state)
{
    DataAccessService service(std::make_shared<HttpSoapTransport>(), demoEndpoint(),
                              SoapNamespaces::defaults());
    for (auto _ : state) {
        CollectingObserver observer;
        fetchDeclarationsByPeriod(service, kFirst, kLast, observer);
        if (observer.nodes.size() != size_t(kDeclarations))
            state.SkipWithError("unerwartete Anzahl");
    }
}
BENCHMARK(BM_Retrieval2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reference: the same overview, header and goods requests posted one after the other with a
// bare QNetworkAccessManager; the answers are read, nothing is parsed.
void BM_Retrieval2000_Bare4001Requests(benchmark::State &state)
{
    const SoapEndpoint endpoint = demoEndpoint();
    const SoapNamespaces ns = SoapNamespaces::defaults();
    std::vector<qint64> ids;
    {
        DataAccessService service(std::make_shared<HttpSoapTransport>(), endpoint, ns);
        for (const UebersichtVorgangExpDto &o :
             service.getUebersichtVorgangExpByCriteria({periodCriteria(kFirst, kLast)}, {}))
            ids.push_back(o.id.valueOr(0));
    }
    const QByteArray overview = SoapCodec::request(
        ns, u"getUebersichtVorgangExpByCriteria", [](QXmlStreamWriter &w, const SoapNamespaces &n) {
            SoapCodec::writeCriteriaArgument(w, n, u"in0", {periodCriteria(kFirst, kLast)});
            SoapCodec::writeCriteriaArgument(w, n, u"in1", {});
        });
    auto byId = [&ns](QStringView op, qint64 id) {
        return SoapCodec::request(ns, op, [id](QXmlStreamWriter &w, const SoapNamespaces &n) {
            SoapCodec::writeLongArgument(w, n, u"in0", id);
        });
    };
    QNetworkAccessManager manager;
    const QNetworkRequest request = bareSoapRequest(endpoint);
    auto post = [&](const QByteArray &body) { return postBare(manager, request, body); };
    for (auto _ : state) {
        qsizetype bytes = post(overview);
        for (qint64 id : ids) {
            bytes += post(byId(u"getExpDatKopfByVorgang", id));
            bytes += post(byId(u"getExpDatWareByVorgang", id));
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["requests"] = double(1 + 2 * ids.size());
}
BENCHMARK(BM_Retrieval2000_Bare4001Requests)->Unit(benchmark::kMillisecond)->Iterations(3);

// Heap bytes a loaded declaration takes (3 goods items of 2 packages each), records, tree
// nodes and lists included.
void BM_MemoryPer100kDeclarations(benchmark::State &state)
{
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        auto doc = std::make_unique<DeclarationDocument>();
        doc->replaceWith(makeUniformBatch(100000, 3, 2));
        const size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_declaration"] = double(after - before) / 100000.0;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MemoryPer100kDeclarations)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef VELMARO_BENCH_GUI

// Answers the period dialog with January 2024 and confirms the prefilled login.
class BenchDialogs final : public UserDialogs
{
public:
    void message(QWidget *, Kind, const QString &, const QString &text) override
    {
        messages << text;
    }
    bool askYesNo(QWidget *, const QString &, const QString &) override { return false; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &,
                         const QString &) override
    {
        return {};
    }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }
    int exec(QDialog &dialog) override
    {
        if (auto *from = dialog.findChild<QDateEdit *>(u"DateTimePicker1"_qs)) {
            from->setDate(kFirst);
            dialog.findChild<QDateEdit *>(u"DateTimePicker2"_qs)->setDate(kLast);
        }
        return QDialog::Accepted;
    }
    bool printDialog(QWidget *, QPrinter &, bool) override { return false; }
    bool openDocument(const QString &) override { return false; }
    QStringList messages;
};

// The window's retrieval from the action to the run's end; the counter is the longest time the
// user-interface thread did not come back to its event loop while the declarations arrived (a
// 1 ms timer measures it).
void BM_Retrieval2000InWindow_UiStall(benchmark::State &state)
{
    initOptionsFile();
    setOptionValue(OptionKeys::KorvanHost, server().baseUrl());
    setOptionValue(OptionKeys::KorvanKdNr, u"10001"_qs);
    setOptionValue(OptionKeys::KorvanUser, u"demo"_qs);
    setOptionValue(OptionKeys::KorvanPass, u"demo"_qs);
    BenchDialogs dialogs;
    setUserDialogs(&dialogs);
    TMainFrm window;
    window.show();
    QApplication::processEvents();
    qint64 worstGapUs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed() / 1000;
            worstGapUs = std::max(worstGapUs, now - last);
            last = now;
        });
        tick.start(1);
        // The action returns at once; the run reports its end to the window.
        QEventLoop untilEnd;
        QObject::connect(&window, &TMainFrm::serverRunFinished, &untilEnd, &QEventLoop::quit);
        window.acGetDatenExecute();
        if (window.serverRunActive())
            untilEnd.exec();
        tick.stop();
        if (window.findChild<QTreeView *>(QStringLiteral("vst_Daten"))->model()->rowCount()
                != kDeclarations
            || !dialogs.messages.isEmpty())
            state.SkipWithError("Abruf im Fenster fehlgeschlagen");
    }
    state.counters["max_ui_stall_ms"] = double(worstGapUs) / 1000.0;
    setUserDialogs(nullptr);
}
BENCHMARK(BM_Retrieval2000InWindow_UiStall)->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

} // namespace
