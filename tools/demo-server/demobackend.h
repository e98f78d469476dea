#pragma once

#include "demo-server/soapxml.h"

#include "model/declarationdocument.h"

#include <QDate>
#include <QDateTime>

#include <map>
#include <memory>
#include <mutex>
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
    // Statuses move on: every overview request after a client's first advances some of its
    // declarations that still wait for their exit (see advanceStatuses).
    bool statusProgress = false;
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
    // data-access operations. With statusProgress, calls from several threads are taken one
    // at a time, as an overview request may change the declarations.
    DemoSoap::Result call(const DemoSoap::Request &request, const DemoAccount *account,
                          const DemoClient *client);

    // One step of the statuses' progress for `client`, in the order of its declarations among
    // those still waiting for their exit (offen or vor Überlassung): the first three get their
    // exit confirmed ("25", proof flag set), the next one not yet in follow-up goes to "40i"
    // Wiedervorlage, and the one after becomes "38" Ungültig/ Storniert.
    static void advanceStatuses(DemoClient &client);

private:
    DemoSoap::Result answer(const DemoSoap::Request &request, const DemoAccount *account,
                            const DemoClient *client) const;
    const DemoDeclaration *find(const DemoClient &client, const DemoSoap::Request &req) const;

    std::vector<DemoAccount> m_accounts;
    int m_documentMiB = 0;
    bool m_statusProgress = false;
    std::mutex m_statusMutex;
    std::map<const DemoClient *, int> m_overviewRequests; // under m_statusMutex
};

// A one-page PDF document that shows `line` in Helvetica; with `paddingMiB`, a comment after
// its end makes it that large, for tests of large answers.
QByteArray makeDemoPdf(const QString &line, int paddingMiB = 0);
