#include "update/updatecheck.h"

#include "config/datafolders.h"
#include "config/options.h"
#include "config/proxysettings.h"
#include "update/updatesignature.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

constexpr qsizetype kMaxVersionFileBytes = 1024;
constexpr qsizetype kMaxSignatureBytes = 4096;

QString shownServer(const QUrl &url)
{
    return url
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                  | QUrl::RemoveFragment)
        .toDisplayString();
}

QString shownResource(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toDisplayString();
}

// The received text as it can be shown in one status-bar line.
QString shownText(const QByteArray &body)
{
    QString text;
    for (const QChar c : QString::fromUtf8(body.left(40))) {
        if (c == u'\n')
            text += u"\\n"_qs;
        else if (c == u'\r')
            text += u"\\r"_qs;
        else if (c.isPrint())
            text += c;
        else
            text += u'?';
    }
    return body.size() > 40 ? text + u"…"_qs : text;
}

QString secondsText(std::chrono::milliseconds d)
{
    if (d.count() % 1000 == 0)
        return u"%1 Sekunden"_qs.arg(d.count() / 1000);
    return u"%1 Millisekunden"_qs.arg(d.count());
}

QString networkErrorText(QNetworkReply::NetworkError error, const QString &server)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return u"Der Update-Server %1 hat die Verbindung abgelehnt."_qs.arg(server);
    case QNetworkReply::RemoteHostClosedError:
        return u"Der Update-Server %1 hat die Verbindung vorzeitig geschlossen."_qs.arg(server);
    case QNetworkReply::HostNotFoundError:
        return u"Der Update-Server %1 wurde nicht gefunden."_qs.arg(server);
    case QNetworkReply::SslHandshakeFailedError:
        return u"Die sichere Verbindung zum Update-Server %1 konnte nicht aufgebaut werden."_qs.arg(
            server);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return u"Der Proxy hat die Verbindung zum Update-Server %1 nicht hergestellt."_qs.arg(
            server);
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return u"Der Proxy hat die Anmeldung abgelehnt (Update-Server %1)."_qs.arg(server);
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return u"Der Update-Server %1 leitet die Anfrage ungültig oder zu oft um."_qs.arg(server);
    default:
        break;
    }
    return u"Die Verbindung zum Update-Server %1 ist fehlgeschlagen (Netzwerkfehler %2)."_qs
        .arg(server)
        .arg(int(error));
}

SystemUpdaterLauncher &systemLauncher()
{
    static SystemUpdaterLauncher launcher;
    return launcher;
}

} // namespace

UpdateCheckSettings UpdateCheckSettings::fromOptions()
{
    UpdateCheckSettings settings;
    settings.publicKeyPem = builtInUpdateKey();
    quint32 major = 0, minor = 0, release = 0, build = 0;
    if (QCoreApplication::instance()
        && GetBuildInfo(QCoreApplication::applicationFilePath(), major, minor, release, build))
        settings.running = {major, minor, release, build};
    try {
        settings.dataFolder = DatenPath();
        settings.serverAddress = optionValue(OptionKeys::UpdateServer).trimmed();
        if (!settings.serverAddress.isEmpty())
            settings.proxy = networkProxyFromOptions();
    } catch (const VelmaroError &e) {
        settings.problem = e.message();
    }
    return settings;
}

bool SystemUpdaterLauncher::startDetached(const QString &program, const QString &workingDirectory)
{
#ifdef Q_OS_WIN
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(workingDirectory).toStdWString();
    // The shell's "open" lets an updater that asks for administrator rights get them.
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
#else
    return QProcess::startDetached(program, {}, workingDirectory);
#endif
}

UpdateCheck::UpdateCheck(UpdateCheckSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_launcher(&systemLauncher())
{
}

UpdateCheck::~UpdateCheck()
{
    // The manager's replies would otherwise report to this half-destroyed object.
    if (m_reply)
        QObject::disconnect(m_reply, nullptr, this, nullptr);
    m_manager.reset();
}

void UpdateCheck::setLauncher(UpdaterLauncher *launcher)
{
    m_launcher = launcher ? launcher : &systemLauncher();
}

QString UpdateCheck::updaterFile() const
{
    if (m_settings.dataFolder.isEmpty())
        return QString();
    return QDir(m_settings.dataFolder).filePath(QString::fromUtf16(kUpdaterFileName));
}

void UpdateCheck::start()
{
    if (m_running)
        return;
    m_running = true;
    m_downloading = false;
    m_updater.clear();

    // Left by the previous update; a failed removal is tried again at the next start.
    const QString leftover = updaterFile();
    if (!leftover.isEmpty() && QFile::exists(leftover))
        QFile::remove(leftover);

    UpdateResult early;
    bool done = true;
    if (!m_settings.problem.isEmpty()) {
        early = {UpdateOutcome::Failed, u"Update-Prüfung fehlgeschlagen: "_qs + m_settings.problem,
                 std::nullopt};
    } else if (m_settings.serverAddress.isEmpty()) {
        early = {UpdateOutcome::NoServer, QString(), std::nullopt};
    } else {
        m_base = QUrl(m_settings.serverAddress, QUrl::StrictMode);
        const QString scheme = m_base.scheme().toLower();
        if (!m_base.isValid() || m_base.host().isEmpty()
            || (scheme != u"http" && scheme != u"https")) {
            early = {UpdateOutcome::Failed,
                     u"Update-Prüfung fehlgeschlagen: Die Adresse des Update-Servers „%1“ ist "
                     "ungültig; sie muss mit https:// oder http:// beginnen und einen "
                     "Servernamen enthalten."_qs.arg(m_settings.serverAddress),
                     std::nullopt};
        } else {
            done = false;
        }
    }
    if (done) {
        QMetaObject::invokeMethod(
            this, [this, early] { finish(early); }, Qt::QueuedConnection);
        return;
    }

    m_manager = std::make_unique<QNetworkAccessManager>();
    m_manager->setProxy(m_settings.proxy);
    fetch(resourceUrl(kVersionFilePath), kMaxVersionFileBytes, false,
          [this](const Fetched &f) { versionArrived(f); });
}

QUrl UpdateCheck::resourceUrl(QStringView path) const
{
    QUrl url = m_base;
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void UpdateCheck::fetch(const QUrl &url, qint64 maxBytes, bool reportProgress, FetchDone done)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html, */*"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString(u"Velmaro/"_qs + versionText(m_settings.running)).toLatin1());
    request.setTransferTimeout(int(m_settings.transferTimeout.count()));

    QNetworkReply *reply = m_manager->get(request);
    m_reply = reply;
    struct State
    {
        bool connectTimedOut = false;
        bool tooLarge = false;
        bool begun = false;
    };
    const auto state = std::make_shared<State>();

    // Qt has no connect time-out of its own; this one runs until the request is out.
    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, reply, [reply, state] {
        state->connectTimedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    connect(reply, &QNetworkReply::metaDataChanged, connectTimer, &QTimer::stop);
    connectTimer->start(m_settings.connectTimeout);

    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply, state, maxBytes, reportProgress](qint64 received, qint64 total) {
                if (state->tooLarge)
                    return;
                if (received > maxBytes || total > maxBytes) {
                    state->tooLarge = true;
                    reply->abort();
                    return;
                }
                if (!reportProgress)
                    return;
                if (!state->begun) {
                    state->begun = true;
                    emit WorkBegin(total > 0 ? total : 0);
                }
                emit Work(received);
            });

    connect(reply, &QNetworkReply::finished, this, [this, reply, state, url, maxBytes, done] {
        reply->deleteLater();
        if (m_reply == reply)
            m_reply = nullptr;
        Fetched f;
        f.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString server = shownServer(url);
        const QNetworkReply::NetworkError error = reply->error();
        if (state->tooLarge) {
            f.errorText = u"Die Antwort auf %1 ist größer als erlaubt (höchstens %2 Bytes)."_qs
                              .arg(shownResource(url))
                              .arg(maxBytes);
        } else if (state->connectTimedOut) {
            f.errorText = u"Zeitüberschreitung beim Verbindungsaufbau zum Update-Server %1: "
                          "keine Verbindung innerhalb von %2."_qs.arg(
                              server, secondsText(m_settings.connectTimeout));
        } else if (error == QNetworkReply::OperationCanceledError) {
            // Besides our own aborts, only the transfer time-out cancels a reply.
            f.errorText = u"Zeitüberschreitung: Der Update-Server %1 hat %2 lang keine Daten "
                          "gesendet."_qs.arg(server, secondsText(m_settings.transferTimeout));
        } else if (f.httpStatus != 0 && (f.httpStatus < 200 || f.httpStatus > 299)) {
            f.errorText = u"Der Update-Server hat die Anfrage nach %1 mit dem HTTP-Status %2 "
                          "beantwortet."_qs.arg(shownResource(url))
                              .arg(f.httpStatus);
        } else if (error != QNetworkReply::NoError) {
            f.errorText = networkErrorText(error, server);
        } else {
            f.ok = true;
            f.body = reply->readAll();
        }
        done(f);
    });
}

void UpdateCheck::versionArrived(const Fetched &fetched)
{
    if (!fetched.ok)
        return fail(fetched.errorText);
    const std::optional<VersionNumbers> published = parseVersionText(fetched.body);
    if (!published)
        return fail(u"Die Versionsdatei des Update-Servers enthält keine gültige Versionsnummer "
                    "(erwartet: vier Zahlen wie 1.4.0.17, erhalten: „%1“)."_qs.arg(
                        shownText(fetched.body)));
    m_published = *published;
    if (!isNewerVersion(m_published, m_settings.running))
        return finish({UpdateOutcome::UpToDate, QString(), m_published});

    m_downloading = true;
    const QPointer<UpdateCheck> self(this);
    emit updateFound(m_published);
    if (!self)
        return; // a receiver deleted the check
    fetch(resourceUrl(kUpdaterPath), m_settings.maxUpdaterBytes, true,
          [this](const Fetched &f) { updaterArrived(f); });
}

void UpdateCheck::updaterArrived(const Fetched &fetched)
{
    if (!fetched.ok)
        return fail(fetched.errorText);
    m_updater = fetched.body;
    fetch(resourceUrl(QString(QString::fromUtf16(kUpdaterPath)
                              + QString::fromUtf16(kUpdaterSignatureSuffix))),
          kMaxSignatureBytes, false, [this](const Fetched &f) { signatureArrived(f); });
}

void UpdateCheck::signatureArrived(const Fetched &fetched)
{
    if (!fetched.ok) {
        if (fetched.httpStatus == 404)
            return fail(u"Die Signatur des Update-Programms fehlt auf dem Server (HTTP-Status "
                        "404)."_qs);
        return fail(u"Die Signatur des Update-Programms konnte nicht geladen werden. "_qs
                    + fetched.errorText);
    }
    if (!verifyEd25519Signature(m_updater, fetched.body, m_settings.publicKeyPem))
        return fail(u"Die Signatur des Update-Programms ist ungültig; das heruntergeladene "
                    "Programm wurde verworfen."_qs);

    const QString file = updaterFile();
    try {
        if (file.isEmpty())
            throw VelmaroError(u"Es ist kein Datenordner für das Update-Programm bekannt."_qs);
        if (!QDir().mkpath(m_settings.dataFolder))
            throw VelmaroError(u"Der Datenordner „%1“ konnte nicht angelegt werden."_qs.arg(
                QDir::toNativeSeparators(m_settings.dataFolder)));
        writeFileAtomically(file, m_updater,
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                | QFileDevice::ExeOwner);
    } catch (const VelmaroError &e) {
        return fail(e.message());
    }
    m_updater.clear();
    if (!m_launcher->startDetached(file, m_settings.dataFolder)) {
        QFile::remove(file);
        return fail(u"Das Update-Programm „%1“ konnte nicht gestartet werden."_qs.arg(
            QDir::toNativeSeparators(file)));
    }
    finish({UpdateOutcome::UpdaterStarted, QString(), m_published});
}

void UpdateCheck::fail(const QString &text)
{
    m_updater.clear();
    // The updater phase never leaves a file behind; an older one was removed at the start.
    const QString prefix =
        m_downloading ? u"Update nicht installiert: "_qs : u"Update-Prüfung fehlgeschlagen: "_qs;
    UpdateResult result{UpdateOutcome::Failed, prefix + text, std::nullopt};
    if (m_downloading)
        result.published = m_published;
    finish(result);
}

void UpdateCheck::finish(UpdateResult result)
{
    m_running = false;
    m_downloading = false;
    emit finished(result);
}
