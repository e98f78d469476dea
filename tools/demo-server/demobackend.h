#pragma once

#include "demo-server/soapxml.h"

#include "model/declarationdocument.h"

#include <QDate>
#include <QDateTime>

#include <memory>
#include <vector>

// The stand-in customs server's data and operations, without any networking: accounts with
// their clients, and per client the declarations of the sample generator.

struct DemoDeclaration
{
    qint64 id = 0;
    QDateTime created; // UTC
    std::unique_ptr<KopfNode> node;
};

struct DemoClient
{
    QString name;
    QString number;
    std::vector<DemoDeclaration> declarations;
};

struct DemoAccount
{
    QString user;
    QString customer;
    QString password;
    std::vector<DemoClient> clients;
};

struct DemoOptions
{
    int declarations = 100;
    uint64_t seed = 1;
    QDate from = QDate(2024, 1, 1);
    QDate to = QDate(2024, 1, 31);
    // Every document is padded to at least this many MiB (0: as small as it comes).
    int documentMiB = 0;
};

// A request the server refuses with a SOAP fault.
struct SoapFault
{
    QString code; // "Client" or "Server"
    QString text;
};

class DemoBackend
{
public:
    explicit DemoBackend(const DemoOptions &options);

    const std::vector<DemoAccount> &accounts() const { return m_accounts; }

    // Authentication by the basic-authentication user name of each service; null when the
    // credentials are rejected.
    const DemoAccount *logonUser(const QString &user, const QString &password) const;
    const DemoClient *dataAccessUser(const QString &user, const QString &password) const;
    static bool isConnectionCheckUser(const QString &user, const QString &password);

    // Runs one operation; throws SoapFault. `account` is set for logon, `client` for the
    // data-access operations.
    DemoSoap::Result call(const DemoSoap::Request &request, const DemoAccount *account,
                          const DemoClient *client) const;

private:
    const DemoDeclaration *find(const DemoClient &client, const DemoSoap::Request &req) const;

    std::vector<DemoAccount> m_accounts;
    int m_documentMiB = 0;
};

// A one-page PDF document that shows `line` in Helvetica; with `paddingMiB`, a comment after
// its end makes it that large, for tests of large answers.
QByteArray makeDemoPdf(const QString &line, int paddingMiB = 0);
