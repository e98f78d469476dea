/*
 * Implements the command-line commands that reach the customs server: checking the connection,
 * fetching declarations or documents of a period, and refreshing statuses in a saved file. Flags
 * are taken out of the argument list by takeValue, so whatever remains is the positional
 * arguments. cliLoginValues merges the options, the flags and the password from the environment;
 * CliServerPrompts then answers every server question from that data or throws a VelmaroError
 * naming the missing flag. cliService combines these steps into the data-access service that each
 * period command and the status refresh use.
 */
#include "cli/cliserver.h"

#include "config/options.h"
#include "files/declarationfile.h"
#include "server/documents.h"
#include "server/retrieval.h"
#include "server/statusrefresh.h"
#include "util/displaytext.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// Only the first occurrence is removed; a repeated flag stays in `args` and fails the later
// argument checks. The value is taken as it stands, even when it begins with "--".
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

// The options are read only when the file exists; a non-empty flag then overrides each value. The
// client is not set here but answered by CliServerPrompts::chooseMandant.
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

// The first form reads the options; the second supplies a plain HTTP transport and the default
// namespaces.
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

// There is no way to ask at the command line, so this never returns normally.
bool CliServerPrompts::askHost(QString &)
{
    throw VelmaroError(u"Die Adresse des Zollservers fehlt: --host URL angeben oder mit "
                       "„velmaro-cli options set KorvanHost URL“ speichern."_qs);
}

// The parts are checked in the order customer, user, password, so only the first missing one is
// reported.
bool CliServerPrompts::askLogin(const KorvanLogin &prefill, KorvanLogin &runWide)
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

// The matching entry is returned as soon as it is found. Otherwise every entry ends up in `known`,
// one per indented line, to be listed in the error.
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
    // Only --host is accepted; any other argument left over, including a second --host, is
    // rejected.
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
        // The error's message passes through readableText before it is printed.
        reason = readableText(e.message(), 4000, 60);
    }
    QTextStream(stderr) << u"Webservice konnte nicht erreicht werden: "_qs << values.KorvanHost
                        << '\n'
                        << reason << '\n';
    return 1;
}

QDate parseCliDay(const QString &text, const QString &flag)
{
    // The ISO form is tried first, then the German form with dots.
    QDate day = QDate::fromString(text, u"yyyy-MM-dd"_qs);
    if (!day.isValid())
        day = QDate::fromString(text, u"dd.MM.yyyy"_qs);
    if (!day.isValid())
        throw VelmaroError(
            u"%1 „%2“ ist kein Datum; erwartet wird JJJJ-MM-TT oder TT.MM.JJJJ."_qs.arg(flag,
                                                                                        text));
    return day;
}

namespace {

struct CliPeriodRun
{
    QDate firstDay;
    QDate lastDay;
    QString target;
    CliLogin login;
};

// The login flags come out first, then --from and --to, so exactly one positional target may
// remain.
CliPeriodRun takePeriodRun(const QStringList &arguments, const QString &targetName)
{
    QStringList args = arguments;
    CliPeriodRun run;
    run.login = takeCliLogin(args);
    const QString from = takeValue(args, u"--from"_qs);
    const QString to = takeValue(args, u"--to"_qs);
    if (from.isEmpty() || to.isEmpty())
        throw VelmaroError(u"--from und --to sind anzugeben."_qs);
    run.firstDay = parseCliDay(from, u"--from"_qs);
    run.lastDay = parseCliDay(to, u"--to"_qs);
    checkPeriod(run.firstDay, run.lastDay);
    if (args.size() != 1)
        throw VelmaroError(u"Es ist genau ein Ziel (%1) anzugeben."_qs.arg(targetName));
    run.target = args.front();
    return run;
}

// Progress on standard error: the count once, then every tenth of the way.
void reportProgress(int done, int count)
{
    // count / 10 is at least 1, so small runs report every record. With count 25 the step is 2,
    // giving reports at 2, 4, …, 24 and the final 25.
    if (count > 0 && (done == count || done % std::max(1, count / 10) == 0))
        QTextStream(stderr) << u"%1 von %2 Vorgängen abgerufen"_qs.arg(done).arg(count) << '\n';
}

void reportOverview(int count)
{
    QTextStream(stderr) << u"Der Server meldet %1 Vorgänge im Zeitraum."_qs.arg(count) << '\n';
}

// The data-access service for the run's login; the service keeps what it needs, so the login
// values and prompts may end with this call.
std::unique_ptr<IDataAccessServicePortType> cliService(const CliLogin &login)
{
    LoginValues values = cliLoginValues(login);
    CliServerPrompts prompts(login);
    ServerAccess access = cliServerAccess(values, prompts);
    std::unique_ptr<IDataAccessServicePortType> service = access.GetIDataAccessServicePortType();
    if (!service)
        throw VelmaroError(connectionFailedText());
    return service;
}

} // namespace

int cmdFetch(const QStringList &arguments)
{
    const CliPeriodRun run = takePeriodRun(arguments, u"AUSGABE.vrq"_qs);
    std::unique_ptr<IDataAccessServicePortType> service = cliService(run.login);

    // Declarations are kept in the order the retrieval reports them finished.
    std::vector<std::unique_ptr<KopfNode>> declarations;
    RetrievalCallbacks callbacks;
    callbacks.overviewCounted = reportOverview;
    callbacks.declarationFinished = [&declarations](std::unique_ptr<KopfNode> node) {
        declarations.push_back(std::move(node));
    };
    callbacks.recordsDone = reportProgress;
    fetchDeclarationsByPeriod(*service, run.firstDay, run.lastDay, callbacks,
                              RunSettings::fromOptions());
    DeclarationBatch batch{run.firstDay, run.lastDay, std::move(declarations)};
    // The count is taken before replaceWith moves the batch into the document.
    const int count = int(batch.declarations.size());
    DeclarationDocument doc;
    doc.replaceWith(std::move(batch));
    saveDeclarationFile(doc, run.target);
    QTextStream(stdout) << u"%1 Meldungen gespeichert: "_qs.arg(count)
                        << QDir::toNativeSeparators(run.target) << '\n';
    return 0;
}

int cmdDocuments(const QStringList &arguments)
{
    const CliPeriodRun run = takePeriodRun(arguments, u"ORDNER"_qs);
    std::unique_ptr<IDataAccessServicePortType> service = cliService(run.login);

    DocumentsCallbacks callbacks;
    callbacks.overviewCounted = reportOverview;
    callbacks.documentWritten = [](const QString &path) {
        QTextStream(stdout) << QDir::toNativeSeparators(path) << '\n';
    };
    callbacks.recordsDone = reportProgress;
    const DocumentsResult result = fetchDocumentsByPeriod(
        *service, run.firstDay, run.lastDay, run.target, callbacks, RunSettings::fromOptions());
    QTextStream(stderr) << u"%1 Dokumente gespeichert."_qs.arg(result.saved) << '\n';
    return 0;
}

int cmdStatusAktualisieren(const QStringList &arguments)
{
    // A leftover "--" argument is an unknown option and is reported as such, before the file count
    // is checked.
    QStringList args = arguments;
    const CliLogin login = takeCliLogin(args);
    for (const QString &arg : args)
        if (arg.startsWith(u"--"_qs))
            throw VelmaroError(u"Unbekannte Option „%1“."_qs.arg(arg));
    if (args.size() != 2)
        throw VelmaroError(u"Es sind genau zwei Dateien anzugeben: EIN.vrq und AUS.vrq."_qs);
    const QString &input = args[0];
    const QString &output = args[1];

    DeclarationDocument doc;
    doc.replaceWith(readNamedDeclarationFile(input));
    std::vector<StatusQuery> queries;
    std::vector<KopfNode *> asked;
    // `asked` runs parallel to `queries`, so a change's query index finds its node.
    for (const std::unique_ptr<KopfNode> &node : doc.nodes()) {
        if (!statusRefreshWanted(node->rec))
            continue;
        queries.push_back(statusQueryOf(node->rec));
        asked.push_back(node.get());
    }
    QString summary;
    if (queries.empty()) {
        // The output is written all the same, so that a script's next step finds it.
        summary = u"Keine der Meldungen wartet noch auf Überlassung oder Ausgang; es gibt "
                  "keinen Status zu aktualisieren."_qs;
    } else {
        // The service and login are needed only when something is to be asked.
        std::unique_ptr<IDataAccessServicePortType> service = cliService(login);
        QTextStream(stderr) << (queries.size() == 1
                                    ? u"Status von 1 Meldung wird abgefragt."_qs
                                    : u"Status von %1 Meldungen wird abgefragt."_qs.arg(
                                        queries.size()))
                            << '\n';
        const StatusRefreshResult result = refreshStatuses(*service, queries);
        // Only status, comment and reference are copied from each change; other fields of the
        // declaration stay as read.
        for (const StatusChange &c : result.changes) {
            TKopf &k = asked[size_t(c.query)]->rec;
            k.ZollStatus = c.now.zollStatus;
            k.Kommentar = c.now.kommentar;
            k.Referenz = c.now.referenz;
        }
        summary = statusRefreshSummary(result);
    }
    saveDeclarationFile(doc, output);
    QTextStream(stdout) << summary << '\n'
                        << u"Gespeichert: "_qs << QDir::toNativeSeparators(output) << '\n';
    return 0;
}
