// velmaro-demo-server: a stand-in customs server on 127.0.0.1 for trying the program out and
// for end-to-end tests, with fault scenarios that real servers produce now and then.

#include "demo-server/demobackend.h"
#include "demo-server/updatefiles.h"
#include "server/soapnamespaces.h"
#include "testpaths.h"

#include <httplib.h>

#include <QStringList>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

enum class FaultKind {
    // Each kind is chosen by its command-line name through faultKind; handlePost checks them in a
    // fixed order: connection-level kinds come before the credentials are checked, HTTP error
    // kinds after them, and kinds that alter the body only once the normal answer has been built.
    Unauthorized,
    SoapFault500,
    Html500,
    Truncated,
    Close,
    Malformed,
    NilAndMissing,
    ExtraElements,
    Drip,
    Trickle, // one byte every two seconds: never silent long enough for a time-out
    Forbidden,
    Unavailable,
    ResetMidBody,
    Silent,
    NotXml,
    Huge,
    HugeFaultText, // a SOAP fault whose text is 10 MB long
    HtmlFaultText, // a SOAP fault whose text is HTML with a link
    LogonNil,      // the logon answers with a nil result
    LogonNoNumber, // the logon names its clients without their numbers
    BadBase64      // a document whose base64 text has a stray character in its middle
};

// A fault hits `operation` (every operation when empty) once it has been called more than
// `after` times.
struct Fault
{
    FaultKind kind;
    // Empty for every operation; a "*" on the command line is stored as empty too.
    QString operation;
    // Compared with the per-operation call number from CallLog::record, which starts at 1: after =
    // 2 leaves calls 1 and 2 untouched and hits the third and every later one.
    int after = 0;
};

// Filled by parseOptions; a field keeps its default here when its option is absent.
struct ServerOptions
{
    DemoOptions data;
    int port = 8088;
    QString tlsCert;
    QString tlsKey;
    int delayMs = 0;
    int delaySpreadMs = 0;
    // 0 means no limit; parseOptions accepts only 1 or more for --max-seconds, so 0 remains
    // possible only as the default.
    int maxSeconds = 0;
    bool endWithParent = false;
    bool verbose = false;
    std::vector<Fault> faults;
    // The defaults come from build-time macros; --update-version, --updater, --updater-truncate
    // and --updater-unsigned each overwrite one field.
    UpdateServing update{QString::fromUtf8(VELMARO_VERSION),
                         QString::fromUtf8(VELMARO_TEST_UPDATER), false,
                         QString::fromUtf8(VELMARO_TEST_UPDATE_KEY), false};
};

// Printed to stdout for --help, and to stderr after every usage error.
const char kUsage[] =
    "Aufruf: velmaro-demo-server [Optionen]\n"
    "  --port N              Port auf 127.0.0.1 (0: freier Port; Vorgabe 8088)\n"
    "  --declarations N      Vorgänge je Mandant (Vorgabe 100)\n"
    "  --seed N              Startwert der Beispieldaten (Vorgabe 1)\n"
    "  --from JJJJ-MM-TT     erster Tag der Beispieldaten (Vorgabe 2024-01-01)\n"
    "  --to JJJJ-MM-TT       letzter Tag der Beispieldaten (Vorgabe 2024-01-31)\n"
    "  --tls CERT KEY        HTTPS mit Zertifikat und Schlüssel (PEM)\n"
    "  --delay-ms N          Wartezeit vor jeder SOAP-Antwort\n"
    "  --delay-spread-ms N   zusätzliche, von Anfrage zu Anfrage wechselnde Wartezeit von 0\n"
    "                        bis N ms (gleichzeitige Anfragen werden durcheinander beantwortet)\n"
    "  --document-mb N       jedes Dokument mindestens N MiB groß\n"
    "  --status-fortschritt  jede Übersichtsanfrage nach der ersten eines Mandanten bringt\n"
    "                        wartende Vorgänge weiter: drei Ausgänge bestätigt, einer in\n"
    "                        Wiedervorlage (40i), einer ungültig (38)\n"
    "  --max-seconds N       nach N Sekunden beenden\n"
    "  --end-with-parent     beenden, sobald der startende Prozess endet\n"
    "  --verbose             jede Anfrage auf stderr protokollieren\n"
    "  --fault ART[:OPERATION[:N]]  Fehlerfall, ab dem (N+1)-ten Aufruf der Operation\n"
    "      ART: 401, 500-soap, 500-html, truncated, close, malformed, nil, extra, drip,\n"
    "           403, 503, reset (Verbindungsabbruch mitten im Inhalt), silent (keine\n"
    "           Antwort), not-xml (Status 200 ohne XML), huge (endloser Inhalt),\n"
    "           fail-after (wie 500-soap, OPERATION und N nötig), logon-nil (Anmeldung\n"
    "           ohne Ergebnis), logon-no-number (Mandanten ohne Nummer), 500-soap-huge\n"
    "           (Fehlertext von 10 MB), 500-soap-html (Fehlertext mit HTML und Link),\n"
    "           trickle (ein Byte alle 2 Sekunden), bad-base64 (Dokument mit einem\n"
    "           falschen Zeichen in der Mitte seines Base64-Textes)\n"
    "  --update-version TEXT Inhalt der Versionsdatei (Vorgabe: eigene Version)\n"
    "  --updater DATEI       Update-Programm (Vorgabe: harmloses Test-Update-Programm)\n"
    "  --updater-truncate    Download des Update-Programms bricht nach der Hälfte ab\n"
    "  --updater-unsigned    keine Signatur anbieten (404)\n"
    "      Die Signatur ist DATEI.sig, falls vorhanden, sonst mit dem Testschlüssel für die\n"
    "      angebotene Version und das Update-Programm erzeugt.\n";

// Maps a --fault name to its kind, or to nullopt when the name is unknown; the match is exact and
// case-sensitive. "fail-after" and "500-soap" give the same kind, and parseOptions alone enforces
// fail-after's extra requirement.
std::optional<FaultKind> faultKind(const QString &name)
{
    static const std::map<QString, FaultKind> kinds = {
        {u"401"_qs, FaultKind::Unauthorized},
        {u"500-soap"_qs, FaultKind::SoapFault500},
        {u"fail-after"_qs, FaultKind::SoapFault500},
        {u"500-html"_qs, FaultKind::Html500},
        {u"truncated"_qs, FaultKind::Truncated},
        {u"close"_qs, FaultKind::Close},
        {u"malformed"_qs, FaultKind::Malformed},
        {u"nil"_qs, FaultKind::NilAndMissing},
        {u"extra"_qs, FaultKind::ExtraElements},
        {u"drip"_qs, FaultKind::Drip},
        {u"trickle"_qs, FaultKind::Trickle},
        {u"403"_qs, FaultKind::Forbidden},
        {u"503"_qs, FaultKind::Unavailable},
        {u"reset"_qs, FaultKind::ResetMidBody},
        {u"silent"_qs, FaultKind::Silent},
        {u"not-xml"_qs, FaultKind::NotXml},
        {u"huge"_qs, FaultKind::Huge},
        {u"500-soap-huge"_qs, FaultKind::HugeFaultText},
        {u"500-soap-html"_qs, FaultKind::HtmlFaultText},
        {u"logon-nil"_qs, FaultKind::LogonNil},
        {u"logon-no-number"_qs, FaultKind::LogonNoNumber},
        {u"bad-base64"_qs, FaultKind::BadBase64}};
    const auto it = kinds.find(name);
    return it == kinds.end() ? std::nullopt : std::optional(it->second);
}

// Exit code 2 keeps usage errors apart from 1 (port or TLS failure) and 0 (help or normal end).
[[noreturn]] void usageError(const QString &message)
{
    std::fprintf(stderr, "velmaro-demo-server: %s\n\n%s", qPrintable(message), kUsage);
    std::exit(2);
}

// Walks the arguments once, and options that take values move the index past them. A repeated
// option overwrites the earlier value, except --fault, which accumulates; the order of the --fault
// options matters because handlePost uses the first one that matches.
ServerOptions parseOptions(int argc, char **argv)
{
    ServerOptions o;
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Returns the next argument and moves `i` onto it, so the loop's ++i continues after it; when
    // nothing follows, it stops with a usage error that names the option.
    auto value = [&](qsizetype &i) {
        if (i + 1 >= args.size())
            usageError(u"Wert fehlt für "_qs + args[i]);
        return args[++i];
    };
    // Accepts only values from `min` to INT_MAX: "--port -1" fails the lower bound and "--delay-ms
    // 3000000000" the upper one, and so does anything that is not a number.
    auto number = [&](qsizetype &i, qint64 min) {
        const QString opt = args[i];
        bool ok = false;
        const qint64 n = value(i).toLongLong(&ok);
        if (!ok || n < min || n > std::numeric_limits<int>::max())
            usageError(u"Ungültige Zahl für "_qs + opt);
        return n;
    };
    auto date = [&](qsizetype &i) {
        const QString opt = args[i];
        const QDate d = QDate::fromString(value(i), u"yyyy-MM-dd"_qs);
        if (!d.isValid())
            usageError(u"Ungültiges Datum für "_qs + opt);
        return d;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--port") {
            // 0 lets main bind any free port and print the one it got.
            o.port = int(number(i, 0));
            if (o.port > 65535)
                usageError(u"Ungültiger Port"_qs);
        } else if (a == u"--declarations") {
            o.data.declarations = int(number(i, 0));
        } else if (a == u"--document-mb") {
            o.data.documentMiB = int(number(i, 0));
        } else if (a == u"--seed") {
            o.data.seed = uint64_t(number(i, 0));
        } else if (a == u"--from") {
            o.data.from = date(i);
        } else if (a == u"--to") {
            o.data.to = date(i);
        } else if (a == u"--tls") {
            // --tls consumes two values, the certificate first.
            o.tlsCert = value(i);
            o.tlsKey = value(i);
        } else if (a == u"--delay-ms") {
            o.delayMs = int(number(i, 0));
        } else if (a == u"--delay-spread-ms") {
            o.delaySpreadMs = int(number(i, 0));
        } else if (a == u"--max-seconds") {
            o.maxSeconds = int(number(i, 1));
        } else if (a == u"--status-fortschritt") {
            o.data.statusProgress = true;
        } else if (a == u"--end-with-parent") {
            o.endWithParent = true;
        } else if (a == u"--verbose") {
            o.verbose = true;
        } else if (a == u"--fault") {
            // "500-soap:logon:2" gives SoapFault500 on logon from its third call on; "drip" alone
            // hits every operation from the first call. More than three parts, a non-numeric or
            // negative N, or fail-after without all three parts are rejected.
            const QStringList parts = value(i).split(u':');
            const auto kind = faultKind(parts.value(0));
            bool ok = true;
            const int after = parts.size() > 2 ? parts[2].toInt(&ok) : 0;
            if (!kind || parts.size() > 3 || !ok || after < 0
                || (parts[0] == u"fail-after" && parts.size() != 3))
                usageError(u"Ungültiger Fehlerfall: "_qs + args[i]);
            const QString op = parts.value(1);
            o.faults.push_back({*kind, op == u"*" ? QString() : op, after});
        } else if (a == u"--update-version") {
            o.update.versionText = value(i);
        } else if (a == u"--updater") {
            o.update.updaterFile = value(i);
        } else if (a == u"--updater-truncate") {
            o.update.truncate = true;
        } else if (a == u"--updater-unsigned") {
            o.update.noSignature = true;
        } else if (a == u"--help" || a == u"-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else {
            usageError(u"Unbekannte Option: "_qs + a);
        }
    }
    // Checked after all arguments, so --from and --to may come in either order.
    if (o.data.to < o.data.from)
        usageError(u"--to liegt vor --from"_qs);
    return o;
}

// Calls seen per operation, in arrival order as well.
class CallLog
{
public:
    // Counts this call first and returns the new count, so the first call of an operation gets 1;
    // handlePost uses that number for fault thresholds and for the spread delay.
    int record(const QString &op)
    {
        std::lock_guard lock(m_mutex);
        m_sequence << op;
        return ++m_counts[op];
    }
    // One "operation count" line per operation, sorted by name because std::map keeps that order.
    QString countsText() const
    {
        std::lock_guard lock(m_mutex);
        QString text;
        for (const auto &[op, n] : m_counts)
            text += op + u" "_qs + QString::number(n) + u"\n"_qs;
        return text;
    }
    // One operation per line in arrival order with a trailing newline, or an empty string before
    // the first call.
    QString sequenceText() const
    {
        std::lock_guard lock(m_mutex);
        return m_sequence.isEmpty() ? QString() : m_sequence.join(u'\n') + u"\n"_qs;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::map<QString, int> m_counts;
    QStringList m_sequence;
};

struct Credentials
{
    QString user;
    QString password;
};

// Yields empty credentials when the header is missing, is not Basic, or has no colon after
// decoding. The split is made at the first colon, so "user:pa:ss" gives user "user" and password
// "pa:ss".
Credentials basicCredentials(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    const QByteArray value = QByteArray::fromStdString(header).trimmed();
    if (!value.startsWith("Basic "))
        return {};
    const QString decoded = QString::fromUtf8(QByteArray::fromBase64(value.mid(6).trimmed()));
    const qsizetype colon = decoded.indexOf(u':');
    if (colon < 0)
        return {};
    return {decoded.left(colon), decoded.mid(colon + 1)};
}

// The socket of the client's connection, found by its peer port, as the HTTP library does not
// hand it to the handler; -1 when there is none.
int connectionSocket(const httplib::Request &req)
{
    // Tries each descriptor from 3 upward. Failures such as a descriptor that is no socket or not
    // connected are skipped, and the search stops at the first unused descriptor above 1024. Only
    // IPv4 peers are compared, and both the address and the port must equal the request's remote
    // ones.
    for (int fd = 3; fd < 65536; ++fd) {
        sockaddr_storage peer{};
        socklen_t len = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0) {
            if (errno == EBADF && fd > 1024)
                break;
            continue;
        }
        if (peer.ss_family != AF_INET)
            continue;
        const auto *in = reinterpret_cast<const sockaddr_in *>(&peer);
        char addr[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, addr, sizeof(addr));
        if (ntohs(in->sin_port) == req.remote_port && req.remote_addr == addr)
            return fd;
    }
    return -1;
}

// Drops the client's connection without an answer.
void shutdownConnection(const httplib::Request &req)
{
    // Closes both directions so that the client sees the connection end with no answer at all;
    // nothing happens when no socket matched.
    const int fd = connectionSocket(req);
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

// Set once the server is told to end, so that a handler keeping silent lets go.
std::atomic<bool> g_stopping = false;

void setXml(httplib::Response &res, const QByteArray &body)
{
    // Every SOAP answer and service description leaves through here with the same XML content
    // type.
    res.set_content(body.toStdString(), "text/xml; charset=UTF-8");
}

void setUnauthorized(httplib::Response &res)
{
    // The challenge header lets a client answer with basic authentication.
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"Velmaro Demo\"");
    res.set_content("<html><body><h1>401 Unauthorized</h1></body></html>",
                    "text/html; charset=UTF-8");
}

// Registers the routes in its constructor: POST on each service path goes to handlePost and GET to
// handleGet, and /counts and /calls expose the CallLog to tests. It keeps only a reference to the
// options, so they must outlive it, as main's local does.
class DemoServer
{
public:
    DemoServer(const ServerOptions &options, httplib::Server &http)
        : m_options(options)
        , m_backend(options.data)
    {
        using DemoSoap::Service;
        // The three service paths share one handler pair, and the Service value passed along tells
        // them apart.
        const std::pair<const char16_t *, Service> services[] = {
            {ServicePath::Logon, Service::Logon},
            {ServicePath::ConnectionVerify, Service::ConnectionVerify},
            {ServicePath::DataAccess, Service::DataAccess}};
        for (const auto &[path, service] : services) {
            const std::string p = QString::fromUtf16(path).toStdString();
            http.Post(p, [this, service](const httplib::Request &req, httplib::Response &res) {
                handlePost(service, req, res);
            });
            http.Get(p, [this, service](const httplib::Request &req, httplib::Response &res) {
                handleGet(service, req, res);
            });
        }
        // Lets a test read the per-operation counts while the server runs.
        http.Get("/counts", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_log.countsText().toStdString(), "text/plain; charset=UTF-8");
        });
        http.Get("/calls", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_log.sequenceText().toStdString(), "text/plain; charset=UTF-8");
        });
    }

    const DemoBackend &backend() const { return m_backend; }
    const CallLog &log() const { return m_log; }

    // A wait of 0 to --delay-spread-ms that changes from request to request, so that answers
    // to requests sent at once come back in another order.
    int spreadDelay(int call)
    {
        // With the option off, the request counter is left alone.
        if (m_options.delaySpreadMs <= 0)
            return 0;
        // Mixes a counter shared by all requests with the call number through shifts and
        // multiplications. The modulo gives 0 to the spread inclusive: a spread of 100 yields 0 to
        // 100 ms.
        uint64_t x = m_requests.fetch_add(1) * 0x9E3779B97F4A7C15ull + uint64_t(call);
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        return int(x % uint64_t(m_options.delaySpreadMs + 1));
    }

private:
    // Only ?wsdl or ?WSDL yields the service description; any other GET gets 405, as the services
    // take SOAP by POST.
    void handleGet(DemoSoap::Service service, const httplib::Request &req, httplib::Response &res)
    {
        if (!req.has_param("wsdl") && !req.has_param("WSDL")) {
            res.status = 405;
            res.set_content("Dienst erwartet SOAP-Anfragen per POST.\n", "text/plain");
            return;
        }
        const QString scheme = m_options.tlsCert.isEmpty() ? u"http"_qs : u"https"_qs;
        // Built from the Host header and path of this request, so the description points back to
        // the address the client actually used.
        const QString address = scheme + u"://"_qs
                                + QString::fromStdString(req.get_header_value("Host"))
                                + QString::fromStdString(req.path);
        setXml(res, DemoSoap::serviceDescription(service, address));
    }

    // Counts the call, picks a fault, waits, applies connection faults, authenticates, applies
    // HTTP error faults, builds the real answer, and finally alters or streams it as the fault
    // demands.
    void handlePost(DemoSoap::Service service, const httplib::Request &req, httplib::Response &res)
    {
        const QByteArray body = QByteArray::fromStdString(req.body);
        const DemoSoap::Request soap = DemoSoap::parseRequest(body);
        // Unparsable requests are counted under their own name, so a fault bound to a real
        // operation never hits them.
        const QString op = soap.error.isEmpty() ? soap.operation : u"(ungültig)"_qs;
        const int call = m_log.record(op);
        if (m_options.verbose)
            std::fprintf(stderr, "%s %s #%d\n", req.path.c_str(), qPrintable(op), call);

        // The first matching fault in command-line order wins; later ones are ignored for this
        // call.
        const Fault *fault = nullptr;
        for (const Fault &f : m_options.faults) {
            if ((f.operation.isEmpty() || f.operation == op) && call > f.after) {
                fault = &f;
                break;
            }
        }
        // The wait comes before every fault, so a delayed Close or Silent fault still waits first.
        const int delay = m_options.delayMs + spreadDelay(call);
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));

        // These three kinds act before the credentials are checked, so they hit requests with
        // wrong credentials as well.
        if (fault && fault->kind == FaultKind::Close) {
            shutdownConnection(req);
            return;
        }
        if (fault && fault->kind == FaultKind::Unauthorized)
            return setUnauthorized(res);
        // Polls every 20 ms, so setting g_stopping releases this worker thread within that time.
        if (fault && fault->kind == FaultKind::Silent) {
            // Takes the request and never answers; the client's time-out has to end it.
            while (!g_stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            shutdownConnection(req);
            return;
        }

        // Each service checks its own kind of user: logon gives an account, data access a client,
        // and the connection check only yes or no.
        const Credentials cred = basicCredentials(req);
        const DemoAccount *account = nullptr;
        const DemoClient *client = nullptr;
        bool allowed = false;
        switch (service) {
        case DemoSoap::Service::Logon:
            account = m_backend.logonUser(cred.user, cred.password);
            allowed = account != nullptr;
            break;
        case DemoSoap::Service::ConnectionVerify:
            allowed = DemoBackend::isConnectionCheckUser(cred.user, cred.password);
            break;
        case DemoSoap::Service::DataAccess:
            client = m_backend.dataAccessUser(cred.user, cred.password);
            allowed = client != nullptr;
            break;
        }
        if (!allowed)
            return setUnauthorized(res);

        // From here on, faults reach only authenticated requests.
        if (fault && fault->kind == FaultKind::SoapFault500) {
            res.status = 500;
            return setXml(res, DemoSoap::faultEnvelope(
                                   u"Server"_qs, u"Interner Fehler des Demo-Servers bei "_qs + op));
        }
        if (fault && fault->kind == FaultKind::HugeFaultText) {
            res.status = 500;
            // The text is 10,000,000 characters plus the prefix.
            return setXml(res, DemoSoap::faultEnvelope(u"Server"_qs,
                                                       u"Fehler "_qs + QString(10'000'000, u'x')));
        }
        if (fault && fault->kind == FaultKind::HtmlFaultText) {
            res.status = 500;
            return setXml(res, DemoSoap::faultEnvelope(
                                   u"Server"_qs,
                                   u"<h1>Wartung</h1><table><tr><td>bis 18 Uhr</td></tr></table>"
                                   "<a href=\"https://angriff.example/\">Hier klicken</a>"_qs));
        }
        // 503 also carries Retry-After: 120.
        if (fault
            && (fault->kind == FaultKind::Forbidden || fault->kind == FaultKind::Unavailable)) {
            const bool forbidden = fault->kind == FaultKind::Forbidden;
            res.status = forbidden ? 403 : 503;
            if (!forbidden)
                res.set_header("Retry-After", "120");
            res.set_content(forbidden
                                ? "<html><body><h1>403 Forbidden</h1></body></html>"
                                : "<html><body><h1>503 Service Unavailable</h1></body></html>",
                            "text/html; charset=UTF-8");
            return;
        }
        // Keeps the default status 200 but answers with plain text, so only the content type and
        // the body reveal the failure.
        if (fault && fault->kind == FaultKind::NotXml) {
            res.set_content("Wartungsarbeiten - bitte versuchen Sie es spaeter erneut.\n",
                            "text/plain; charset=UTF-8");
            return;
        }
        // Streams blocks of 64 KiB through the chunked provider, and the state carries over
        // between calls, so every block differs.
        if (fault && fault->kind == FaultKind::Huge) {
            // Without a length, so only counting tells the client how much is coming. A type
            // the HTTP library does not compress, and fresh letters for every block, so that
            // the bytes flow at once and nothing on the way can shrink them.
            auto endless = [state = uint64_t(0x9E3779B97F4A7C15)](size_t offset,
                                                                  httplib::DataSink &sink) mutable {
                // Ends the stream after 4 GiB, in case the client never gives up.
                if (offset >= size_t(4) * 1024 * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                std::string block(64 * 1024, ' ');
                for (char &c : block) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    c = char('a' + state % 26);
                }
                return sink.write(block.data(), block.size());
            };
            res.set_chunked_content_provider("application/soap+xml; charset=UTF-8",
                                             std::move(endless));
            return;
        }
        if (fault && fault->kind == FaultKind::Html500) {
            res.status = 500;
            res.set_content("<html><head><title>500 Internal Server Error</title></head>"
                            "<body><h1>Internal Server Error</h1></body></html>",
                            "text/html; charset=UTF-8");
            return;
        }

        // The normal answer, or a Client fault when the request cannot be served.
        QByteArray answer;
        if (!soap.error.isEmpty()) {
            res.status = 500;
            answer = DemoSoap::faultEnvelope(u"Client"_qs, u"Ungültige Anfrage: "_qs + soap.error);
        } else if (soap.operationNs != QStringView(SoapNs::Service)
                   || !DemoSoap::operationsOf(service).contains(op)) {
            res.status = 500;
            answer = DemoSoap::faultEnvelope(u"Client"_qs, u"Unbekannte Operation: "_qs + op);
        } else {
            // Only nil and extra change the envelope's shape; every other fault leaves it normal.
            DemoSoap::Shape shape = DemoSoap::Shape::Normal;
            if (fault && fault->kind == FaultKind::NilAndMissing)
                shape = DemoSoap::Shape::NilAndMissing;
            else if (fault && fault->kind == FaultKind::ExtraElements)
                shape = DemoSoap::Shape::ExtraElements;
            try {
                // The backend throws SoapFault for refused requests; they become status 500 with
                // the backend's code and text.
                DemoSoap::Result result = m_backend.call(soap, account, client);
                // Both logon faults alter only the logon result, and on any other operation they
                // leave the answer unchanged.
                if (fault && op == u"logon") {
                    if (fault->kind == FaultKind::LogonNil)
                        result = DemoSoap::Result{};
                    else if (fault->kind == FaultKind::LogonNoNumber)
                        for (auto &m : result.records.front().lists[u"mandantDtoList"_qs])
                            m.set(u"number"_qs, QString());
                }
                answer = DemoSoap::responseEnvelope(op, result, shape);
            } catch (const SoapFault &f) {
                res.status = 500;
                answer = DemoSoap::faultEnvelope(f.code, f.text);
            }
        }

        // Changes one character in the first document's base64 text, which ends at the next '<':
        // with start 1000 and end 1400, index 1200 becomes '!'. An answer without a document stays
        // as it is.
        if (fault && fault->kind == FaultKind::BadBase64) {
            // Every document begins "%PDF-1.", in base64 "JVBERi0x".
            const qsizetype start = answer.indexOf("JVBERi0x");
            const qsizetype end = start < 0 ? -1 : answer.indexOf('<', start);
            if (end > start)
                answer[(start + end) / 2] = '!';
        }
        if (fault && fault->kind == FaultKind::Malformed) {
            // A complete HTTP answer whose XML breaks off with a mismatched end tag.
            const qsizetype cut = answer.lastIndexOf("</soap:Body>");
            answer = answer.left(cut) + "</ns1:out></soap:Envelope>";
        }
        // These four kinds send the finished answer through a content provider, so it is announced
        // with its full length but delivered slowly or only in part.
        if (fault
            && (fault->kind == FaultKind::Truncated || fault->kind == FaultKind::Drip
                || fault->kind == FaultKind::Trickle || fault->kind == FaultKind::ResetMidBody)) {
            // Truncated and reset both stop after half; drip and trickle send everything slowly.
            const bool truncate =
                fault->kind != FaultKind::Drip && fault->kind != FaultKind::Trickle;
            const bool trickle = fault->kind == FaultKind::Trickle;
            // A reset instead of an orderly close: no lingering on close.
            const int resetSocket =
                fault->kind == FaultKind::ResetMidBody ? connectionSocket(req) : -1;
            // Shared so that the answer stays alive while the library calls the provider after
            // this handler has returned.
            auto data = std::make_shared<std::string>(answer.toStdString());
            res.set_content_provider(
                data->size(), "text/xml; charset=UTF-8",
                [data, truncate, trickle, resetSocket](size_t offset, size_t,
                                                       httplib::DataSink &sink) {
                    // A 10,000-byte answer announces 10,000 bytes but sends 5,000; returning false
                    // makes the library end the connection.
                    if (truncate) {
                        // Half the announced length, then the connection is dropped.
                        sink.write(data->data(), data->size() / 2);
                        if (resetSocket >= 0) {
                            // Once the half has left, disconnecting the socket sends a reset
                            // instead of an orderly close.
                            int queued = 0;
                            // Waits up to 100 × 10 ms = 1 s for the kernel's send queue to empty,
                            // so the half reaches the client before the connection breaks.
                            for (int i = 0; i < 100 && ioctl(resetSocket, SIOCOUTQ, &queued) == 0
                                            && queued > 0;
                                 ++i)
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                            // Connecting a TCP socket to AF_UNSPEC dissolves its connection, which
                            // ends it with a reset.
                            sockaddr unspecified{};
                            unspecified.sa_family = AF_UNSPEC;
                            connect(resetSocket, &unspecified, sizeof(unspecified));
                        }
                        return false;
                    }
                    // Waits 2 s in 20 ms slices so that a stop is noticed, then sends one byte;
                    // the library advances the offset by one per call, so a 3,000-byte answer
                    // takes about 6,000 s.
                    if (trickle) {
                        for (int i = 0; i < 100; ++i) {
                            if (g_stopping)
                                return false;
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                        sink.write(data->data() + offset, 1);
                        return true;
                    }
                    // Drip sends 32 bytes every 20 ms and the last piece may be shorter: 100 bytes
                    // go out as 32, 32, 32 and 4.
                    const size_t n = std::min<size_t>(32, data->size() - offset);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    sink.write(data->data() + offset, n);
                    return true;
                });
            return;
        }
        // The normal answer, or one altered by bad-base64 or malformed, sent whole.
        setXml(res, answer);
    }

    // Refers to main's options, which stay alive for the server's whole run.
    const ServerOptions &m_options;
    DemoBackend m_backend;
    CallLog m_log;
    // Advances only when a spread is set, once per POST, across all operations.
    std::atomic<uint64_t> m_requests{0};
};

// Both the main thread and the watcher may print the counts; this flag lets only the first one
// print them.
std::atomic_flag g_countsPrinted = ATOMIC_FLAG_INIT;

// `acceptEncoding` without the codings the library would pick brotli for: it looks for "br"
// anywhere in the header.
std::string withoutBrotli(const std::string &acceptEncoding)
{
    // Splits the header at commas and trims spaces and tabs from each coding. Any coding that
    // contains "br" in any letter case is dropped, and the rest are joined again: "gzip, br;q=1.0,
    // deflate" becomes "gzip, deflate". Empty pieces, such as those from a trailing comma, are
    // skipped.
    std::string kept;
    size_t start = 0;
    while (start <= acceptEncoding.size()) {
        size_t comma = acceptEncoding.find(',', start);
        if (comma == std::string::npos)
            comma = acceptEncoding.size();
        std::string coding = acceptEncoding.substr(start, comma - start);
        coding.erase(0, coding.find_first_not_of(" \t"));
        coding.erase(coding.find_last_not_of(" \t") + 1);
        std::string lower = coding;
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!coding.empty() && lower.find("br") == std::string::npos)
            kept += (kept.empty() ? "" : ", ") + coding;
        start = comma + 1;
    }
    return kept;
}

// The block is framed by COUNTS and END lines on stdout, so that a test harness can find it.
void printCounts(const CallLog &log)
{
    if (g_countsPrinted.test_and_set())
        return;
    std::fprintf(stdout, "COUNTS\n%sEND\n", qPrintable(log.countsText()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Parsing comes first, so bad options end the process before any socket or thread exists.
    const ServerOptions options = parseOptions(argc, argv);

    // Signals are taken by a watcher thread; every other thread inherits the blocked mask.
    sigset_t stopSignals;
    // The mask is set before any thread starts, so the worker pool and the watcher inherit it and
    // only sigtimedwait receives SIGINT and SIGTERM.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A test process that dies (an abort on purpose, say) cannot stop its server; the kernel
    // then sends the stop signal. A parent gone already has left us to init.
    if (options.endWithParent && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() == 1))
        return 0;
    // With SIGPIPE ignored, writing to a connection the client has closed, as the close, reset and
    // truncated faults provoke, fails with an error and does not kill the process.
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<httplib::Server> http;
    if (options.tlsCert.isEmpty()) {
        http = std::make_unique<httplib::Server>();
    } else {
        auto tls = std::make_unique<httplib::SSLServer>(options.tlsCert.toLocal8Bit().constData(),
                                                        options.tlsKey.toLocal8Bit().constData());
        if (!tls->is_valid()) {
            std::fprintf(stderr, "velmaro-demo-server: Zertifikat oder Schlüssel unlesbar\n");
            return 1;
        }
        http = std::move(tls);
    }
    // Without TCP_NODELAY each answer waits for the peer's delayed ACK (about 40 ms).
    http->set_tcp_nodelay(true);
    // Lets a client reuse one connection for very many requests, and closes idle connections after
    // 30 s.
    http->set_keep_alive_max_count(100000);
    http->set_keep_alive_timeout(30);
    // Request bodies up to 64 MiB are accepted.
    http->set_payload_max_length(64 * 1024 * 1024);
    // Every kept-alive connection holds a worker thread: the library's default of eight would
    // let a client with several connections (plus the one of its logon) wait for a free one.
    http->new_task_queue = [] { return new httplib::ThreadPool(48); };
    // The HTTP library prefers brotli whenever a client offers it, at brotli's slowest setting:
    // several times the time of the answer itself. Like a real server, answer such clients with
    // gzip. The library hands the handler its own, non-const request, so the header may change.
    http->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        // Rewrites every Accept-Encoding header; returning Unhandled then lets the normal routing
        // go on.
        auto &headers = const_cast<httplib::Request &>(req).headers;
        const auto [begin, end] = headers.equal_range("Accept-Encoding");
        for (auto it = begin; it != end; ++it)
            it->second = withoutBrotli(it->second);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // All routes, SOAP and update, are registered before the server listens.
    DemoServer server(options, *http);
    addUpdateRoutes(*http, options.update);

    int port = options.port;
    if (port == 0) {
        // With port 0 the library picks a free port and returns it; a failure there or in
        // bind_to_port ends in the error below.
        port = http->bind_to_any_port("127.0.0.1");
    } else if (!http->bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "velmaro-demo-server: Port %d ist nicht verfügbar\n", options.port);
        return 1;
    }

    // Flushed on its own as the first line, so that a starting test can read the real port even
    // with --port 0.
    std::printf("PORT %d\n", port);
    std::fflush(stdout);
    std::printf("Velmaro Demo-Server auf %s://127.0.0.1:%d\n",
                options.tlsCert.isEmpty() ? "http" : "https", port);
    for (const DemoAccount &a : server.backend().accounts()) {
        std::printf("Konto: Kundennummer %s, Benutzer %s, Passwort %s\n", qPrintable(a.customer),
                    qPrintable(a.user), qPrintable(a.password));
        for (const DemoClient &c : a.clients)
            std::printf("  Mandant %s: %s (%zu Vorgänge)\n", qPrintable(c.number),
                        qPrintable(c.name), c.declarations.size());
    }
    std::printf("Verbindungstest: Benutzer und Passwort probeLinkWatcher\n");
    std::fflush(stdout);

    // Set by the main thread once listening has ended, so the watcher knows that the shutdown
    // completed.
    std::atomic<bool> done = false;
    // Waits for a stop signal, checking every 100 ms whether --max-seconds has passed, then stops
    // the server.
    std::thread watcher([&] {
        const auto start = std::chrono::steady_clock::now();
        const timespec tick{0, 100 * 1000 * 1000};
        while (!done) {
            if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
                break;
            if (options.maxSeconds > 0
                && std::chrono::steady_clock::now() - start
                       >= std::chrono::seconds(options.maxSeconds))
                break;
        }
        // Releases handlers held by the silent and trickle faults before the HTTP library is
        // stopped.
        g_stopping = true;
        http->stop();
        // A client that keeps an idle connection open would hold the worker threads until
        // their keep-alive time ends; do not wait that long.
        for (int i = 0; i < 30 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            printCounts(server.log());
            std::_Exit(0);
        }
    });

    // Blocks until stop() is called from the watcher.
    http->listen_after_bind();
    // Prints the counts before `done` is set, so the watcher sees a finished shutdown and does not
    // exit on its own.
    printCounts(server.log());
    done = true;
    watcher.join();
    return 0;
}
