#pragma once

#include "server/soapcodec.h"
#include "server/soaprecords.h"
#include "server/soaptransport.h"
#include "server/valueconversion.h"
#include "util/velmaroerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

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

private:
    QByteArray post(QStringView operation, const SoapCodec::ArgumentWriter &args);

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
};
