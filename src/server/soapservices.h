#pragma once

#include "server/documents.h"
#include "server/soapcodec.h"
#include "server/soaprecords.h"
#include "server/soaptransport.h"
#include "server/valueconversion.h"
#include "util/velmaroerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The operations the program calls on the customs server's three services. Every call
// blocks and throws VelmaroError (German text, never the password) for transport errors,
// HTTP error statuses, SOAP faults and malformed answers. A nil or missing result is not an
// error: it comes back as no record, an empty list, empty bytes or false.

class ILogonServicePortType
{
public:
    virtual ~ILogonServicePortType() = default;
    virtual std::optional<LogonDto> logon() = 0;
};

class IConnectionVerifyServicePortType
{
public:
    virtual ~IConnectionVerifyServicePortType() = default;
    // True when the server answers that it is ready.
    virtual bool verifyConnection() = 0;
};

class IDataAccessServicePortType
{
public:
    virtual ~IDataAccessServicePortType() = default;
    virtual QList<UebersichtVorgangExpDto>
    getUebersichtVorgangExpByCriteria(const QList<CriteriaDto> &in0,
                                      const QList<CriteriaDto> &in1) = 0;
    virtual std::optional<ExpDatKopfDto> getExpDatKopfByVorgang(const TXSLongEx &in0) = 0;
    virtual QList<ExpDatWareDto> getExpDatWareByVorgang(const TXSLongEx &in0) = 0;
    // The log book as PDF bytes.
    virtual QByteArray getLogbuchReport(const TXSLongEx &in0) = 0;
    virtual std::optional<ExpRelKopfDto> getExpRelKopfByVorgang(const TXSLongEx &in0) = 0;
    virtual std::optional<ExpNotKopfDto> getExpNotKopfByVorgang(const TXSLongEx &in0) = 0;

    // One document of the process (the log book, or the "pdf" of the two records above),
    // handed to `write` piece by piece as it arrives instead of being held whole. False when
    // the server has none (nil or missing): then what `write` was given does not count. A
    // document without content is true with nothing written. Throws as the operations do,
    // also what `write` throws. This default goes through the operations above.
    using DocumentWriter = std::function<void(QByteArrayView bytes)>;
    virtual bool streamDocument(DocumentKind kind, const TXSLongEx &in0,
                                const DocumentWriter &write);

    // The calls a run over a period sends per record, without waiting: `done` follows exactly
    // once on another thread, with the result or with what the blocking form throws (then
    // the result is empty), and `write` is called on that thread as well. The calls belong
    // to `calls`, which can abort them. These defaults run the blocking forms beside
    // (runBesideCalls); DataAccessService sends on the network thread and blocks no thread.
    template<typename T>
    using Done = std::function<void(T &&result, std::exception_ptr failure)>;
    virtual void getExpDatKopfByVorgangAsync(const TXSLongEx &in0, SoapCallGroup &calls,
                                             Done<std::optional<ExpDatKopfDto>> done);
    virtual void getExpDatWareByVorgangAsync(const TXSLongEx &in0, SoapCallGroup &calls,
                                             Done<QList<ExpDatWareDto>> done);
    virtual void streamDocumentAsync(DocumentKind kind, const TXSLongEx &in0, SoapCallGroup &calls,
                                     DocumentWriter write, Done<bool> done);
};

// A call ended by the transport's abort check (a run stopped by its user), not by a fault.
class CallAbortedError : public VelmaroError
{
public:
    using VelmaroError::VelmaroError;
};

// Where a service lives and the account it is called with.
struct SoapEndpoint
{
    QUrl url;
    QString userName;
    QString password;
};

// The host is taken as typed and the service path appended unchanged (a trailing slash of
// the host stays). The composed user names keep their "@" also around empty parts.
SoapEndpoint logonEndpoint(const QString &host, const QString &user, const QString &customer,
                           const QString &password);
SoapEndpoint dataAccessEndpoint(const QString &host, const QString &user, const QString &customer,
                                const QString &client, const QString &password);
// The connection check uses the one fixed account that every installation shares.
SoapEndpoint connectionVerifyEndpoint(const QString &host);

// Shared by the three services: posts one operation and reads its result.
class SoapServiceClient
{
public:
    SoapServiceClient(std::shared_ptr<SoapTransport> transport, SoapEndpoint endpoint,
                      SoapNamespaces ns);

protected:
    template<typename T>
    SoapField<T> call(QStringView operation, const SoapCodec::ArgumentWriter &args)
    {
        const QByteArray body = post(operation, args);
        try {
            return SoapCodec::readResult<T>(body, m_ns, operation);
        } catch (const VelmaroError &e) {
            throw VelmaroError(withoutSecret(e.message(), m_endpoint.password));
        }
    }

    // As call(), without waiting (see SoapTransport::postAsync): `done` gets the result or
    // what call() would throw.
    template<typename T>
    void callAsync(QStringView operation, const SoapCodec::ArgumentWriter &args,
                   SoapCallGroup &calls,
                   std::function<void(SoapField<T> &&, std::exception_ptr)> done)
    {
        postAsync(operation, args, {}, calls,
                  [this, operation = operation.toString(),
                   done = std::move(done)](QByteArray &&body, std::exception_ptr failure) {
                      SoapField<T> field;
                      if (!failure) {
                          try {
                              field = SoapCodec::readResult<T>(body, m_ns, operation);
                          } catch (const VelmaroError &e) {
                              failure = std::make_exception_ptr(
                                  VelmaroError(withoutSecret(e.message(), m_endpoint.password)));
                          } catch (...) {
                              failure = std::current_exception();
                          }
                      }
                      done(std::move(field), failure);
                  });
    }

    // Posts `operation` with its answer streamed to `sink` (see SoapTransport::postStreamed);
    // throws for what the server or the sink refused, as call() does.
    void postStreamed(QStringView operation, const SoapCodec::ArgumentWriter &args,
                      const SoapTransport::BodySink &sink);
    // As post, without waiting: `done` gets the body or what post would throw; streamed to
    // `sink` when it is set.
    void postAsync(QStringView operation, const SoapCodec::ArgumentWriter &args,
                   SoapTransport::BodySink sink, SoapCallGroup &calls,
                   std::function<void(QByteArray &&body, std::exception_ptr failure)> done);
    const SoapNamespaces &namespaces() const { return m_ns; }
    const SoapEndpoint &endpoint() const { return m_endpoint; }

private:
    QByteArray post(QStringView operation, const SoapCodec::ArgumentWriter &args,
                    const SoapTransport::BodySink *sink = nullptr);
    SoapRequest request(QStringView operation, const SoapCodec::ArgumentWriter &args) const;
    // The body of a result, or the error it stands for.
    QByteArray bodyOf(SoapResult &&result) const;

    std::shared_ptr<SoapTransport> m_transport;
    SoapEndpoint m_endpoint;
    SoapNamespaces m_ns;
};

class LogonService : public ILogonServicePortType, private SoapServiceClient
{
public:
    using SoapServiceClient::SoapServiceClient;
    std::optional<LogonDto> logon() override;
};

class ConnectionVerifyService : public IConnectionVerifyServicePortType, private SoapServiceClient
{
public:
    using SoapServiceClient::SoapServiceClient;
    bool verifyConnection() override;
};

class DataAccessService : public IDataAccessServicePortType, private SoapServiceClient
{
public:
    using SoapServiceClient::SoapServiceClient;
    QList<UebersichtVorgangExpDto>
    getUebersichtVorgangExpByCriteria(const QList<CriteriaDto> &in0,
                                      const QList<CriteriaDto> &in1) override;
    std::optional<ExpDatKopfDto> getExpDatKopfByVorgang(const TXSLongEx &in0) override;
    QList<ExpDatWareDto> getExpDatWareByVorgang(const TXSLongEx &in0) override;
    QByteArray getLogbuchReport(const TXSLongEx &in0) override;
    std::optional<ExpRelKopfDto> getExpRelKopfByVorgang(const TXSLongEx &in0) override;
    std::optional<ExpNotKopfDto> getExpNotKopfByVorgang(const TXSLongEx &in0) override;
    // Streamed: the answer's base64 text is decoded to `write` as it arrives.
    bool streamDocument(DocumentKind kind, const TXSLongEx &in0,
                        const DocumentWriter &write) override;
    void getExpDatKopfByVorgangAsync(const TXSLongEx &in0, SoapCallGroup &calls,
                                     Done<std::optional<ExpDatKopfDto>> done) override;
    void getExpDatWareByVorgangAsync(const TXSLongEx &in0, SoapCallGroup &calls,
                                     Done<QList<ExpDatWareDto>> done) override;
    void streamDocumentAsync(DocumentKind kind, const TXSLongEx &in0, SoapCallGroup &calls,
                             DocumentWriter write, Done<bool> done) override;

private:
    class DocumentScan;
};
