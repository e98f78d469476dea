#include "server/soapservices.h"

#include "server/documentanswer.h"
#include "server/soapnamespaces.h"
#include "util/velmaroerror.h"

namespace {

template<typename T>
std::optional<T> recordOrNone(SoapField<T> field)
{
    if (!field.hasValue())
        return std::nullopt;
    return std::move(field.value());
}

SoapCodec::ArgumentWriter processId(const TXSLongEx &id)
{
    return [value = id.value()](QXmlStreamWriter &w, const SoapNamespaces &ns) {
        SoapCodec::writeLongArgument(w, ns, u"in0", value);
    };
}

} // namespace

namespace {

// The operations whose answer carries a PDF document.
bool answersWithDocument(QStringView operation)
{
    return operation == u"getLogbuchReport" || operation == u"getExpRelKopfByVorgang"
           || operation == u"getExpNotKopfByVorgang";
}

} // namespace

SoapEndpoint logonEndpoint(const QString &host, const QString &user, const QString &customer,
                           const QString &password)
{
    return {QUrl(host + QString::fromUtf16(ServicePath::Logon)), user + u'@' + customer, password};
}

SoapEndpoint dataAccessEndpoint(const QString &host, const QString &user, const QString &customer,
                                const QString &client, const QString &password)
{
    return {QUrl(host + QString::fromUtf16(ServicePath::DataAccess)),
            user + u'@' + customer + u'@' + client, password};
}

SoapEndpoint connectionVerifyEndpoint(const QString &host)
{
    return {QUrl(host + QString::fromUtf16(ServicePath::ConnectionVerify)), u"probeLinkWatcher"_qs,
            u"probeLinkWatcher"_qs};
}

SoapServiceClient::SoapServiceClient(std::shared_ptr<SoapTransport> transport,
                                     SoapEndpoint endpoint, SoapNamespaces ns)
    : m_transport(std::move(transport))
    , m_endpoint(std::move(endpoint))
    , m_ns(std::move(ns))
{
}

void SoapServiceClient::postStreamed(QStringView operation, const SoapCodec::ArgumentWriter &args,
                                     const SoapTransport::BodySink &sink)
{
    post(operation, args, &sink);
}

QByteArray SoapServiceClient::post(QStringView operation, const SoapCodec::ArgumentWriter &args,
                                   const SoapTransport::BodySink *sink)
{
    const SoapRequest request{m_endpoint.url, m_endpoint.userName, m_endpoint.password,
                              SoapCodec::request(m_ns, operation, args),
                              answersWithDocument(operation)};
    SoapResult result =
        sink ? m_transport->postStreamed(request, *sink) : m_transport->post(request);
    if (result.aborted)
        throw CallAbortedError(withoutSecret(result.errorText, m_endpoint.password));
    if (!result.ok) {
        // A fault in the body of an error status says more than the status.
        if (const std::optional<QString> fault = SoapCodec::faultString(result.body))
            throw VelmaroError(withoutSecret(SoapCodec::faultMessage(*fault), m_endpoint.password));
        throw VelmaroError(withoutSecret(result.errorText, m_endpoint.password));
    }
    return result.body;
}

std::optional<LogonDto> LogonService::logon()
{
    return recordOrNone(call<LogonDto>(u"logon", {}));
}

bool ConnectionVerifyService::verifyConnection()
{
    return call<bool>(u"verifyConnection", {}).valueOr(false);
}

QList<UebersichtVorgangExpDto>
DataAccessService::getUebersichtVorgangExpByCriteria(const QList<CriteriaDto> &in0,
                                                     const QList<CriteriaDto> &in1)
{
    return call<QList<UebersichtVorgangExpDto>>(
               u"getUebersichtVorgangExpByCriteria",
               [&](QXmlStreamWriter &w, const SoapNamespaces &ns) {
                   SoapCodec::writeCriteriaArgument(w, ns, u"in0", in0);
                   SoapCodec::writeCriteriaArgument(w, ns, u"in1", in1);
               })
        .valueOr({});
}

std::optional<ExpDatKopfDto> DataAccessService::getExpDatKopfByVorgang(const TXSLongEx &in0)
{
    return recordOrNone(call<ExpDatKopfDto>(u"getExpDatKopfByVorgang", processId(in0)));
}

QList<ExpDatWareDto> DataAccessService::getExpDatWareByVorgang(const TXSLongEx &in0)
{
    return call<QList<ExpDatWareDto>>(u"getExpDatWareByVorgang", processId(in0)).valueOr({});
}

QByteArray DataAccessService::getLogbuchReport(const TXSLongEx &in0)
{
    return call<QByteArray>(u"getLogbuchReport", processId(in0)).valueOr({});
}

std::optional<ExpRelKopfDto> DataAccessService::getExpRelKopfByVorgang(const TXSLongEx &in0)
{
    return recordOrNone(call<ExpRelKopfDto>(u"getExpRelKopfByVorgang", processId(in0)));
}

std::optional<ExpNotKopfDto> DataAccessService::getExpNotKopfByVorgang(const TXSLongEx &in0)
{
    return recordOrNone(call<ExpNotKopfDto>(u"getExpNotKopfByVorgang", processId(in0)));
}

namespace {

// Where a document stands in the answer of its operation.
struct DocumentPlace
{
    QStringView operation;
    QList<QByteArray> path; // local names from the envelope down
};

DocumentPlace documentPlace(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Logbuch:
        return {u"getLogbuchReport", {"Envelope", "Body", "getLogbuchReportResponse", "out"}};
    case DocumentKind::ABD:
        return {u"getExpRelKopfByVorgang",
                {"Envelope", "Body", "getExpRelKopfByVorgangResponse", "out", "pdf"}};
    case DocumentKind::Ausfuhrnachweis:
        break;
    }
    return {u"getExpNotKopfByVorgang",
            {"Envelope", "Body", "getExpNotKopfByVorgangResponse", "out", "pdf"}};
}

template<typename R>
SoapField<QByteArray> pdfOf(const SoapField<R> &record)
{
    return record.hasValue() ? record.value().pdf : SoapField<QByteArray>();
}

} // namespace

bool DataAccessService::streamDocument(DocumentKind kind, const TXSLongEx &in0,
                                       const DocumentWriter &write)
{
    const DocumentPlace place = documentPlace(kind);
    DocumentAnswerScanner scanner(place.path, write);
    postStreamed(place.operation, processId(in0),
                 [&scanner](QByteArrayView piece) { scanner.feed(piece); });

    // The rest of the answer is read as any answer is; its document element holds the
    // placeholder when its text went to `write`.
    SoapField<QByteArray> pdf;
    try {
        const QByteArray &outline = scanner.outline();
        if (kind == DocumentKind::Logbuch)
            pdf = SoapCodec::readResult<QByteArray>(outline, namespaces(), place.operation);
        else if (kind == DocumentKind::ABD)
            pdf =
                pdfOf(SoapCodec::readResult<ExpRelKopfDto>(outline, namespaces(), place.operation));
        else
            pdf =
                pdfOf(SoapCodec::readResult<ExpNotKopfDto>(outline, namespaces(), place.operation));
    } catch (const VelmaroError &e) {
        throw VelmaroError(withoutSecret(e.message(), endpoint().password));
    }
    if (!pdf.hasValue())
        return false;
    if (scanner.diverted() && pdf.value() == DocumentAnswerScanner::placeholderDecoded())
        return true;
    // The element read is not the one decoded (a namespace the service does not use): the
    // bytes already written are not the document.
    if (scanner.diverted())
        throw VelmaroError(u"Die Antwort des Servers enthält das Dokument nicht an der "
                           "erwarteten Stelle."_qs);
    write(pdf.value());
    return true;
}
