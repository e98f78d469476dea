#pragma once

#include "server/soapservices.h"
#include "util/velmaroerror.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The login to the customs server: customer number, user name and password, all plain.
struct KorvanLogin
{
    QString KorvanKunde;
    QString KorvanUser;
    QString KorvanPass;
};

// The run-wide login values. The number of the active client and the flag that this run's
// logon is done are written by the logon alone and never stored.
struct LoginValues : KorvanLogin
{
    QString KorvanHost;
    QString KorvanMndant;
    // The name the server gives the active client, as listed (shown in the window).
    QString KorvanMandantName;
    bool KorvanMandantChoosen = false;
};

// The process-wide login values of the program (empty at start, cleared at exit).
LoginValues &loginValues();
void clearLoginValues();

// Refreshes `values` from the options before a server action: host, customer number and the
// unscrambled user name and password, each only when the stored value is not empty, so a login
// typed without saving survives from one action to the next. The client and its flag stay.
// Throws VelmaroError when the options file cannot be read.
void refreshLoginValues(LoginValues &values);

// One client (Mandant) of the account, as the logon lists it.
struct MandantEntry
{
    QString name;
    QString number;
};

// What the server access needs from the user. The program answers with its dialogs, the
// command line with its options, the tests with scripted answers. Called on the thread that
// asks for a service; an implementation that shows windows hands the question to its own
// thread and waits.
class ServerPrompts
{
public:
    virtual ~ServerPrompts() = default;
    // The host dialog; it may set `korvanHost` (its test does, successful or not). True on OK.
    virtual bool askHost(QString &korvanHost) = 0;
    // The login dialog showing `prefill`; on OK the accepted entries go into `runWide`. True
    // on OK, whether or not the entries were accepted.
    virtual bool askLogin(const KorvanLogin &prefill, KorvanLogin &runWide) = 0;
    // The choice among several clients, given in server order. The chosen client's number,
    // or nothing when the choice was cancelled.
    virtual std::optional<QString> chooseMandant(const QList<MandantEntry> &serverOrder) = 0;
};

// No host or no login could be obtained for a service: the user cancelled its dialog.
class NoConnectionError : public VelmaroError
{
public:
    NoConnectionError();
};

// Makes the transport a new service proxy talks through (one per proxy).
using SoapTransportFactory = std::function<std::shared_ptr<SoapTransport>()>;

// Transports over HTTP with the time-outs of the services and the CA file of the options.
SoapTransportFactory httpTransportFactory();

// Hands out the service proxies of one customs server for the login values it works on:
// asks for a missing host and the login, logs on once per run and chooses the client.
class ServerAccess
{
public:
    // `namespaces` empty: the options' values (read when a proxy is made).
    ServerAccess(LoginValues &values, ServerPrompts &prompts,
                 SoapTransportFactory transports = httpTransportFactory(),
                 std::optional<SoapNamespaces> namespaces = std::nullopt);

    // The data-access proxy after the host prompt (when no host is known), the prefilled
    // login dialog (every time) and, once per run, the logon with the client choice. Nothing
    // when the host prompt or the login dialog was cancelled. A failing logon throws
    // VelmaroError and leaves the run's logon due.
    std::unique_ptr<IDataAccessServicePortType> GetIDataAccessServicePortType();
    // The logon proxy. Throws NoConnectionError ("Die Verbindung zum Server konnte nicht
    // hergestellt werden!") when no host is given or the login dialog is cancelled.
    std::unique_ptr<ILogonServicePortType> GetILogonServicePortType();
    // The connection-check proxy, with the fixed account of that service. Throws like
    // GetILogonServicePortType when no host is given.
    std::unique_ptr<IConnectionVerifyServicePortType> GetIConnectionVerifyServicePortType();

private:
    void logOn();
    SoapNamespaces namespaces() const;
    bool ensureHost();

    LoginValues &m_values;
    ServerPrompts &m_prompts;
    SoapTransportFactory m_transports;
    std::optional<SoapNamespaces> m_namespaces;
};

// The message of a server action that could not obtain its connection.
QString connectionFailedText();
