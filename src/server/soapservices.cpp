/*
 * Implements the calls of the logon, connection-check and data-access services on top of a shared
 * SoapTransport. Each operation gets its request from SoapServiceClient::request(), which also
 * flags the operations whose answer carries a document. The request is posted blocking, streamed
 * or without waiting. bodyOf() turns every transport result into a body or a VelmaroError with the
 * password masked, and the typed readers then map nil or missing results to no record, an empty
 * list, empty bytes or false. Streamed documents pass through a DocumentScan: it feeds each
 * arriving piece to a DocumentAnswerScanner and, once the whole answer is in, reads the rest to
 * decide whether a document was there.
 */
#include "server/soapservices.h"

#include "server/documentanswer.h"
#include "server/soapnamespaces.h"
#include "util/velmaroerror.h"

namespace {

// The field is taken by value so that its record can be moved out rather than copied; a field
// without a value, nil or missing alike, becomes std::nullopt.
template<typename T>
std::optional<T> recordOrNone(SoapField<T> field)
{
    if (!field.hasValue())
        return std::nullopt;
    return std::move(field.value());
}

// Writes one process id as argument "in0". The lambda captures the plain value, not a reference to
// `id`, so the writer stays usable after the caller's TXSLongEx is gone.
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
    // The flag ends up in SoapRequest::document, where the transport drops the body deadline and
    // allows maxDocumentBytes for an unstreamed answer. These names must stay the same as the
    // operations in documentPlace().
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
    // For example, user "a", customer "b" and client "c" give "a@b@c"; with an empty customer the
    // result is "a@@c".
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
    // The returned body is dropped, since its content went to `sink`; failures still throw from
    // bodyOf() inside post().
    post(operation, args, &sink);
}

SoapRequest SoapServiceClient::request(QStringView operation,
                                       const SoapCodec::ArgumentWriter &args) const
{
    return {m_endpoint.url, m_endpoint.userName, m_endpoint.password,
            SoapCodec::request(m_ns, operation, args), answersWithDocument(operation)};
}

QByteArray SoapServiceClient::post(QStringView operation, const SoapCodec::ArgumentWriter &args,
                                   const SoapTransport::BodySink *sink)
{
    const SoapRequest request = this->request(operation, args);
    // A non-null sink selects the transport's streamed path; either way, a failed result becomes
    // an exception in bodyOf().
    return bodyOf(sink ? m_transport->postStreamed(request, *sink) : m_transport->post(request));
}

void SoapServiceClient::postAsync(
    QStringView operation, const SoapCodec::ArgumentWriter &args, SoapTransport::BodySink sink,
    SoapCallGroup &calls, std::function<void(QByteArray &&body, std::exception_ptr failure)> done)
{
    // The callback captures `this`, so the client must outlive the call. A throw from bodyOf() is
    // caught and handed on as `failure`, so `done` runs exactly once and nothing is thrown into
    // the transport. When the transport already failed, the body stays empty.
    m_transport->postAsync(
        request(operation, args), std::move(sink), calls,
        [this, done = std::move(done)](SoapResult result, std::exception_ptr failure) {
            QByteArray body;
            try {
                if (!failure)
                    body = bodyOf(std::move(result));
            } catch (...) {
                failure = std::current_exception();
            }
            done(std::move(body), failure);
        });
}

QByteArray SoapServiceClient::bodyOf(SoapResult &&result) const
{
    // Checked before `ok`, so a run stopped by its user raises CallAbortedError rather than a
    // plain VelmaroError, and callers can tell the two apart.
    if (result.aborted)
        throw CallAbortedError(withoutSecret(result.errorText, m_endpoint.password));
    if (!result.ok) {
        // A fault in the body of an error status says more than the status.
        if (const std::optional<QString> fault = SoapCodec::faultString(result.body))
            throw VelmaroError(withoutSecret(SoapCodec::faultMessage(*fault), m_endpoint.password));
        throw VelmaroError(withoutSecret(result.errorText, m_endpoint.password));
    }
    return std::move(result.body);
}

std::optional<LogonDto> LogonService::logon()
{
    // `{}` is an empty argument writer, since logon sends no arguments.
    return recordOrNone(call<LogonDto>(u"logon", {}));
}

bool ConnectionVerifyService::verifyConnection()
{
    // A nil or missing answer counts as not ready.
    return call<bool>(u"verifyConnection", {}).valueOr(false);
}

QList<UebersichtVorgangExpDto>
DataAccessService::getUebersichtVorgangExpByCriteria(const QList<CriteriaDto> &in0,
                                                     const QList<CriteriaDto> &in1)
{
    // The lambda captures in0 and in1 by reference; that is sound only because call() blocks until
    // the answer is read.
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
    // No document comes back as empty bytes.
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
    // The scanner diverts the text of the element reached by this path.
    QList<QByteArray> path; // local names from the envelope down
};

// The case break falls through to the return below, which also covers values outside the enum, so
// every path returns.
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
    // No record gives no pdf; a record whose pdf is nil gives that record's own empty field.
    return record.hasValue() ? record.value().pdf : SoapField<QByteArray>();
}

} // namespace

// One streamed document answer: its text goes to the writer as it arrives, and at the end the
// rest of the answer says whether there was a document and whether it stood where it was
// looked for.
class DataAccessService::DocumentScan
{
public:
    // Members are initialised in declaration order, so m_scanner must stay declared after m_place
    // and m_write, whose values it is given.
    DocumentScan(DocumentKind kind, const DocumentWriter &write)
        : m_kind(kind)
        , m_place(documentPlace(kind))
        , m_write(write)
        , m_scanner(m_place.path, m_write)
    {
    }
    QStringView operation() const { return m_place.operation; }
    void feed(QByteArrayView piece) { m_scanner.feed(piece); }

    // Whether the answer had a document; throws when it cannot be read.
    bool finish(const SoapNamespaces &ns, const QString &password)
    {
        // The rest of the answer is read as any answer is; its document element holds the
        // placeholder when its text went to the writer.
        SoapField<QByteArray> pdf;
        try {
            const QByteArray &outline = m_scanner.outline();
            if (m_kind == DocumentKind::Logbuch)
                pdf = SoapCodec::readResult<QByteArray>(outline, ns, m_place.operation);
            else if (m_kind == DocumentKind::ABD)
                pdf = pdfOf(SoapCodec::readResult<ExpRelKopfDto>(outline, ns, m_place.operation));
            else
                pdf = pdfOf(SoapCodec::readResult<ExpNotKopfDto>(outline, ns, m_place.operation));
        } catch (const VelmaroError &e) {
            // Only VelmaroError is rewrapped, to mask the password; any other exception passes
            // unchanged.
            throw VelmaroError(withoutSecret(e.message(), password));
        }
        // Nil or missing means no document, and whatever was already written does not count.
        if (!pdf.hasValue())
            return false;
        // The placeholder in the read element shows that the decoded text already went to the
        // writer.
        if (m_scanner.diverted() && pdf.value() == DocumentAnswerScanner::placeholderDecoded())
            return true;
        // The element read is not the one decoded (a namespace the service does not use): the
        // bytes already written are not the document.
        if (m_scanner.diverted())
            throw VelmaroError(u"Die Antwort des Servers enthält das Dokument nicht an der "
                               "erwarteten Stelle."_qs);
        // The scanner diverted nothing, so the document came whole from the outline and is written
        // in one piece.
        m_write(pdf.value());
        return true;
    }

private:
    DocumentKind m_kind;
    DocumentPlace m_place;
    DocumentWriter m_write;
    DocumentAnswerScanner m_scanner;
};

bool DataAccessService::streamDocument(DocumentKind kind, const TXSLongEx &in0,
                                       const DocumentWriter &write)
{
    // The scan lives on the stack and the sink captures it by reference; that works because
    // postStreamed() blocks until the answer ends.
    DocumentScan scan(kind, write);
    postStreamed(scan.operation(), processId(in0),
                 [&scan](QByteArrayView piece) { scan.feed(piece); });
    // Runs only after the post, because only the whole answer tells whether the document stood at
    // its place.
    return scan.finish(namespaces(), endpoint().password);
}

void DataAccessService::getExpDatKopfByVorgangAsync(const TXSLongEx &in0, SoapCallGroup &calls,
                                                    Done<std::optional<ExpDatKopfDto>> done)
{
    callAsync<ExpDatKopfDto>(
        u"getExpDatKopfByVorgang", processId(in0), calls,
        [done = std::move(done)](SoapField<ExpDatKopfDto> &&field, std::exception_ptr failure) {
            done(recordOrNone(std::move(field)), failure);
        });
}

void DataAccessService::getExpDatWareByVorgangAsync(const TXSLongEx &in0, SoapCallGroup &calls,
                                                    Done<QList<ExpDatWareDto>> done)
{
    callAsync<QList<ExpDatWareDto>>(
        u"getExpDatWareByVorgang", processId(in0), calls,
        [done = std::move(done)](SoapField<QList<ExpDatWareDto>> &&field,
                                 std::exception_ptr failure) { done(field.valueOr({}), failure); });
}

void DataAccessService::streamDocumentAsync(DocumentKind kind, const TXSLongEx &in0,
                                            SoapCallGroup &calls, DocumentWriter write,
                                            Done<bool> done)
{
    // The sink and `done` each hold the scan, keeping it alive past this function's return until
    // both callbacks are released.
    auto scan = std::make_shared<DocumentScan>(kind, std::move(write));
    postAsync(
        scan->operation(), processId(in0), [scan](QByteArrayView piece) { scan->feed(piece); },
        calls,
        [this, scan, done = std::move(done)](QByteArray &&, std::exception_ptr failure) {
            bool present = false;
            if (!failure) {
                try {
                    present = scan->finish(namespaces(), endpoint().password);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            // bool(present) makes a temporary, which Done<bool>'s bool&& parameter needs.
            done(bool(present), failure);
        });
}

namespace {

// `call` run beside, its result or failure handed to `done`.
template<typename T, typename Call>
void besideCalls(SoapCallGroup &calls, Call call, IDataAccessServicePortType::Done<T> done)
{
    runBesideCalls(calls, [call = std::move(call), done = std::move(done)] {
        // Value-initialised, so `done` gets an empty result whenever `call` throws.
        T result{};
        std::exception_ptr failure;
        try {
            result = call();
        } catch (...) {
            failure = std::current_exception();
        }
        // Called outside the try block, so a throw from `done` itself is not mistaken for a
        // failure of the call.
        done(std::move(result), failure);
    });
}

} // namespace

void IDataAccessServicePortType::getExpDatKopfByVorgangAsync(
    const TXSLongEx &in0, SoapCallGroup &calls, Done<std::optional<ExpDatKopfDto>> done)
{
    // The id is captured by value because the task runs later on a pool thread; `this` is
    // captured, so the object must outlive the task.
    besideCalls<std::optional<ExpDatKopfDto>>(
        calls, [this, in0] { return getExpDatKopfByVorgang(in0); }, std::move(done));
}

void IDataAccessServicePortType::getExpDatWareByVorgangAsync(const TXSLongEx &in0,
                                                             SoapCallGroup &calls,
                                                             Done<QList<ExpDatWareDto>> done)
{
    besideCalls<QList<ExpDatWareDto>>(
        calls, [this, in0] { return getExpDatWareByVorgang(in0); }, std::move(done));
}

void IDataAccessServicePortType::streamDocumentAsync(DocumentKind kind, const TXSLongEx &in0,
                                                     SoapCallGroup &calls, DocumentWriter write,
                                                     Done<bool> done)
{
    // `write` is moved into the task. The call to streamDocument is virtual, so an override in a
    // derived class is used.
    besideCalls<bool>(
        calls,
        [this, kind, in0, write = std::move(write)] { return streamDocument(kind, in0, write); },
        std::move(done));
}
