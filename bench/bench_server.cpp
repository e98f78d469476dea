// One data-access call through the SOAP layer beside a bare QNetworkAccessManager POST of the
// same bytes to the same stand-in server.

#include "benchserver.h"
#include "server/soapservices.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

namespace {

BenchServer &server()
{
    static BenchServer s(200);
    return s;
}

SoapEndpoint demoEndpoint()
{
    // Built anew on each call from the server's base URL, which carries the port the server
    // reported on start.
    return dataAccessEndpoint(server().baseUrl(), u"demo"_qs, u"10001"_qs, u"1"_qs, u"demo"_qs);
}

qint64 someProcessId()
{
    // Runs once. It asks the server for the processes of a period from five years back to one year
    // ahead and keeps the first one's id. The result is 0 when the list is empty or the first
    // entry has no id.
    static const qint64 id = [] {
        DataAccessService service(std::make_shared<HttpSoapTransport>(), demoEndpoint(),
                                  SoapNamespaces::defaults());
        const QDate today = QDate::currentDate();
        const QList<UebersichtVorgangExpDto> overview = service.getUebersichtVorgangExpByCriteria(
            {periodCriteria(today.addYears(-5), today.addYears(1))}, {});
        return overview.isEmpty() ? qint64(0) : overview.front().id.valueOr(0);
    }();
    return id;
}

void BM_SoapHeaderCall(benchmark::State &state)
{
    DataAccessService service(std::make_shared<HttpSoapTransport>(), demoEndpoint(),
                              SoapNamespaces::defaults());
    // Wrapped once outside the loop, so each iteration times only the SOAP call itself.
    const TXSLongEx id(someProcessId());
    for (auto _ : state) {
        std::optional<ExpDatKopfDto> header = service.getExpDatKopfByVorgang(id);
        // A missing header stops the benchmark with an error instead of timing empty answers.
        if (!header)
            state.SkipWithError("kein Kopf");
        benchmark::DoNotOptimize(header);
    }
}
// Runs for at least two seconds, so many round trips average out loopback jitter.
BENCHMARK(BM_SoapHeaderCall)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Reference: the same request bytes and headers posted and read, nothing parsed.
void BM_SoapHeaderCall_BareQnamPost(benchmark::State &state)
{
    const SoapEndpoint endpoint = demoEndpoint();
    const qint64 id = someProcessId();
    // Encoded once before the loop, so the loop times only posting and reading the answer.
    const QByteArray body =
        SoapCodec::request(SoapNamespaces::defaults(), u"getExpDatKopfByVorgang",
                           [id](QXmlStreamWriter &w, const SoapNamespaces &ns) {
                               SoapCodec::writeLongArgument(w, ns, u"in0", id);
                           });
    QNetworkAccessManager manager;
    const QNetworkRequest request = bareSoapRequest(endpoint);
    for (auto _ : state) {
        const qsizetype answer = postBare(manager, request, body);
        // A size of zero means no answer came back.
        if (answer == 0)
            state.SkipWithError("keine Antwort");
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_SoapHeaderCall_BareQnamPost)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
