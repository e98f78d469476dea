#include "cliserver.h"

#include "options.h"

#include <QFile>
#include <QTextStream>

namespace {

QString takeValue(QStringList &args, const QString &flag)
{
    const qsizetype at = args.indexOf(flag);
    if (at < 0)
        return QString();
    if (at + 1 >= args.size())
        throw VelmaroError(u"Nach %1 fehlt der Wert."_qs.arg(flag));
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

} // namespace

CliLogin takeCliLogin(QStringList &args)
{
    CliLogin login;
    login.host = takeValue(args, u"--host"_qs);
    login.customer = takeValue(args, u"--kunde"_qs);
    login.user = takeValue(args, u"--benutzer"_qs);
    login.client = takeValue(args, u"--mandant"_qs);
    return login;
}

LoginValues cliLoginValues(const CliLogin &login)
{
    LoginValues values;
    if (QFile::exists(optionsFileName()))
        refreshLoginValues(values);
    if (!login.host.isEmpty())
        values.KorvanHost = login.host;
    if (!login.customer.isEmpty())
        values.KorvanKunde = login.customer;
    if (!login.user.isEmpty())
        values.KorvanUser = login.user;
    const QString password = qEnvironmentVariable("VELMARO_PASSWORD");
    if (!password.isEmpty())
        values.KorvanPass = password;
    return values;
}

ServerAccess cliServerAccess(LoginValues &values, ServerPrompts &prompts)
{
    // Without an options file the built-in namespaces and no extra CA file apply.
    if (QFile::exists(optionsFileName()))
        return ServerAccess(values, prompts);
    return ServerAccess(
        values, prompts, [] { return std::make_shared<HttpSoapTransport>(); },
        SoapNamespaces::defaults());
}

CliServerPrompts::CliServerPrompts(CliLogin login)
    : m_login(std::move(login))
{
}

bool CliServerPrompts::ExecuteInputHost(QString &)
{
    throw VelmaroError(u"Die Adresse des Zollservers fehlt: --host URL angeben oder mit "
                       "„velmaro-cli options set KorvanHost URL“ speichern."_qs);
}

bool CliServerPrompts::ExecuteKorvanLogin(const KorvanLogin &prefill, KorvanLogin &runWide)
{
    if (prefill.KorvanKunde.isEmpty())
        throw VelmaroError(u"Die Kundennummer fehlt: --kunde NUMMER angeben oder in den "
                           "Optionen (KorvanKdNr) speichern."_qs);
    if (prefill.KorvanUser.isEmpty())
        throw VelmaroError(u"Der Benutzername fehlt: --benutzer NAME angeben oder in den "
                           "Optionen (KorvanUser) speichern."_qs);
    if (prefill.KorvanPass.isEmpty())
        throw VelmaroError(u"Das Passwort fehlt: in der Umgebungsvariablen VELMARO_PASSWORD "
                           "angeben oder in den Optionen (KorvanPass) speichern."_qs);
    runWide = prefill;
    return true;
}

std::optional<QString> CliServerPrompts::chooseMandant(const QList<MandantEntry> &serverOrder)
{
    QString known;
    for (const MandantEntry &entry : serverOrder) {
        if (!m_login.client.isEmpty() && entry.number == m_login.client)
            return entry.number;
        known += u"\n  "_qs + entry.number + u"  "_qs + entry.name;
    }
    if (m_login.client.isEmpty())
        throw VelmaroError(u"Das Konto hat mehrere Mandanten; bitte mit --mandant NUMMER "
                           "einen wählen:"_qs
                           + known);
    throw VelmaroError(
        u"Das Konto hat keinen Mandanten mit der Nummer %1. Vorhanden sind:"_qs.arg(m_login.client)
        + known);
}

int cmdCheckConnection(const QStringList &arguments)
{
    QStringList args = arguments;
    CliLogin login;
    login.host = takeValue(args, u"--host"_qs);
    if (!args.isEmpty())
        throw VelmaroError(u"Unerwartetes Argument „%1“."_qs.arg(args.first()));
    LoginValues values = cliLoginValues(login);
    CliServerPrompts prompts(login);
    ServerAccess access = cliServerAccess(values, prompts);
    QString reason;
    try {
        if (access.GetIConnectionVerifyServicePortType()->verifyConnection()) {
            QTextStream(stdout) << u"Der Webservice ist erreichbar: "_qs << values.KorvanHost
                                << '\n';
            return 0;
        }
        reason = u"Der Server hat geantwortet, dass er nicht bereit ist."_qs;
    } catch (const VelmaroError &e) {
        reason = e.message();
    }
    QTextStream(stderr) << u"Webservice konnte nicht erreicht werden: "_qs << values.KorvanHost
                        << '\n'
                        << reason << '\n';
    return 1;
}
