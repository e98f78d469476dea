#pragma once

#include "server/serveraccess.h"

#include <QDate>
#include <QStringList>

// The login of a command-line run: host, customer, user and client from the flags, else from
// the options; the password from the options or the environment variable VELMARO_PASSWORD,
// never from a flag (it would show in the process list and the shell history).
struct CliLogin
{
    QString host;
    QString customer;
    QString user;
    QString client;
};

// Takes --host, --kunde, --benutzer and --mandant out of `args`.
CliLogin takeCliLogin(QStringList &args);

// The run-wide values for a command-line run: the options' values (when an options file
// exists), then the flags and VELMARO_PASSWORD over them.
LoginValues cliLoginValues(const CliLogin &login);

// The server access of a command-line run; it works also where no options file exists.
ServerAccess cliServerAccess(LoginValues &values, ServerPrompts &prompts);

// Answers the server access without asking anyone: a missing host or login part is an error
// naming the flag or option that supplies it; several clients need --mandant.
class CliServerPrompts : public ServerPrompts
{
public:
    explicit CliServerPrompts(CliLogin login);

    bool askHost(QString &korvanHost) override;
    bool askLogin(const KorvanLogin &prefill, KorvanLogin &runWide) override;
    std::optional<QString> chooseMandant(const QList<MandantEntry> &serverOrder) override;

private:
    CliLogin m_login;
};

// "check-connection [--host URL]": 0 when the service answers that it is ready, 1 otherwise,
// with a German line on standard output or error.
int cmdCheckConnection(const QStringList &arguments);

// A day given as yyyy-mm-dd or dd.mm.yyyy; throws VelmaroError naming `flag` otherwise.
QDate parseCliDay(const QString &text, const QString &flag);

// "fetch --from DATE --to DATE OUT.vrq": the declarations of the period, saved as
// "Speichern..." would save them. Progress on standard error.
int cmdFetch(const QStringList &arguments);
// "documents --from DATE --to DATE DIR": every document of the period saved into DIR.
int cmdDocuments(const QStringList &arguments);
// "status-aktualisieren [ANMELDUNG] EIN.vrq AUS.vrq": the status of the declarations of EIN
// that still wait for their exit asked for anew, the file saved as AUS (atomically; the same
// name replaces EIN), what changed on standard output.
int cmdStatusAktualisieren(const QStringList &arguments);
