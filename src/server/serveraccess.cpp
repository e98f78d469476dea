/*
 * Hands out the SOAP service proxies of the customs server and does the logon once per run. The
 * run-wide login values are one process-wide object. refreshLoginValues fills them from the
 * options, and ServerAccess asks its prompts for whatever is still missing. logOn writes the
 * chosen client and the done flag into them, so later data-access proxies skip the logon. Every
 * proxy gets a fresh transport from the factory.
 */
#include "server/serveraccess.h"

#include "config/optionkeys.h"
#include "config/options.h"
#include "util/velmaroerror.h"

namespace {

const QString kNoConnection = u"Die Verbindung zum Server konnte nicht hergestellt werden!"_qs;

void takeIfStored(QString &runWide, const OptionKey &key)
{
    const QString stored = optionValue(key);
    if (!stored.isEmpty())
        runWide = stored;
}

} // namespace

NoConnectionError::NoConnectionError()
    : VelmaroError(kNoConnection)
{
}

LoginValues &loginValues()
{
    // A single instance, built on the first call, so every caller shares the same host, login and
    // client.
    static LoginValues values;
    return values;
}

void clearLoginValues()
{
    // This also resets the client and the logon flag, so the next data-access proxy logs on again.
    loginValues() = LoginValues();
}

void refreshLoginValues(LoginValues &values)
{
    takeIfStored(values.KorvanHost, OptionKeys::KorvanHost);
    takeIfStored(values.KorvanKunde, OptionKeys::KorvanKdNr);
    takeIfStored(values.KorvanUser, OptionKeys::KorvanUser);
    takeIfStored(values.KorvanPass, OptionKeys::KorvanPass);
}

SoapTransportFactory httpTransportFactory()
{
    return [] { return std::make_shared<HttpSoapTransport>(HttpTransportSettings::fromOptions()); };
}

QString connectionFailedText()
{
    return kNoConnection + u"\nBitte überprüfen Sie Ihre Einstellungen!"_qs;
}

ServerAccess::ServerAccess(LoginValues &values, ServerPrompts &prompts,
                           SoapTransportFactory transports,
                           std::optional<SoapNamespaces> namespaces)
    : m_values(values)
    , m_prompts(prompts)
    , m_transports(std::move(transports))
    , m_namespaces(std::move(namespaces))
{
}

SoapNamespaces ServerAccess::namespaces() const
{
    // Namespaces given at construction win; otherwise the options are read anew for each proxy.
    return m_namespaces ? *m_namespaces : SoapNamespaces::fromOptions();
}

bool ServerAccess::ensureHost()
{
    // A known host skips the dialog; otherwise the answer is whether the host dialog ended with
    // OK, even when the host stays empty.
    return !m_values.KorvanHost.isEmpty() || m_prompts.askHost(m_values.KorvanHost);
}

std::unique_ptr<IDataAccessServicePortType> ServerAccess::GetIDataAccessServicePortType()
{
    // A host prompt closed with OK but without a successful test goes on with what the
    // host now holds; the logon asks once more when it is still empty.
    if (m_values.KorvanHost.isEmpty() && !m_prompts.askHost(m_values.KorvanHost))
        return nullptr;
    // The copy is taken before the dialog, so the prefill stays fixed while askLogin writes the
    // accepted entries into m_values. Only the login part of the values is copied.
    const KorvanLogin shown = m_values;
    if (!m_prompts.askLogin(shown, m_values))
        return nullptr;
    // logOn throws before it sets the flag, so each request for this proxy repeats the logon until
    // one succeeds.
    if (!m_values.KorvanMandantChoosen)
        logOn();
    return std::make_unique<DataAccessService>(
        m_transports(),
        dataAccessEndpoint(m_values.KorvanHost, m_values.KorvanUser, m_values.KorvanKunde,
                           m_values.KorvanMndant, m_values.KorvanPass),
        namespaces());
}

std::unique_ptr<ILogonServicePortType> ServerAccess::GetILogonServicePortType()
{
    if (!ensureHost())
        throw NoConnectionError();
    // If the user name, password or customer number is empty, the login dialog opens with a blank
    // prefill; cancelling it throws NoConnectionError.
    if (m_values.KorvanUser.isEmpty() || m_values.KorvanPass.isEmpty()
        || m_values.KorvanKunde.isEmpty()) {
        if (!m_prompts.askLogin(KorvanLogin(), m_values))
            throw NoConnectionError();
    }
    return std::make_unique<LogonService>(m_transports(),
                                          logonEndpoint(m_values.KorvanHost, m_values.KorvanUser,
                                                        m_values.KorvanKunde, m_values.KorvanPass),
                                          namespaces());
}

std::unique_ptr<IConnectionVerifyServicePortType>
ServerAccess::GetIConnectionVerifyServicePortType()
{
    if (!ensureHost())
        throw NoConnectionError();
    return std::make_unique<ConnectionVerifyService>(
        m_transports(), connectionVerifyEndpoint(m_values.KorvanHost), namespaces());
}

void ServerAccess::logOn()
{
    // Going on without a client would authenticate every request of the run wrongly (as
    // "user@customer@"): a logon without a record, without clients or with a client that
    // has no number ends the request, and the logon stays due for the next one.
    const auto noClient = [] {
        return VelmaroError(u"Der Server hat für dieses Konto keinen Mandanten gemeldet. "
                            "Bitte wenden Sie sich an Ihren Administrator."_qs);
    };
    const std::optional<LogonDto> logon = GetILogonServicePortType()->logon();
    if (!logon)
        throw noClient();

    QList<MandantEntry> mandanten;
    for (const MandantDto &dto : logon->mandantDtoList.valueOr({}))
        mandanten.append({CheckifStrNil(dto.name_), CheckifStrNil(dto.number)});
    if (mandanten.isEmpty())
        throw noClient();

    std::optional<QString> chosen;
    // With exactly one client no prompt appears; with two or more the user picks one.
    if (mandanten.size() == 1)
        chosen = mandanten.front().number;
    else
        chosen = m_prompts.chooseMandant(mandanten);
    // A chosen client without a number throws before anything is written, so the logon stays due.
    if (chosen && chosen->isEmpty()) {
        throw VelmaroError(u"Der Server hat für den gewählten Mandanten keine Nummer gemeldet. "
                           "Bitte wenden Sie sich an Ihren Administrator."_qs);
    }
    // A cancelled choice leaves the previous client number and name as they were, yet the flag
    // below is still set.
    if (chosen) {
        m_values.KorvanMndant = *chosen;
        for (const MandantEntry &entry : mandanten) {
            // The first entry with that number gives the name; when none matches, the old name
            // stays.
            if (entry.number == *chosen) {
                m_values.KorvanMandantName = entry.name;
                break;
            }
        }
    }
    m_values.KorvanMandantChoosen = true;
}
