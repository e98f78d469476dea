/*
 * Checks an update server for a newer program version and, when one is published, downloads,
 * verifies and starts its updater. start fetches the version file, and versionArrived,
 * updaterArrived and signatureArrived each handle one reply and start the next fetch, with the
 * fetch in flight held in m_fetch. The updater must carry an Ed25519 signature over the published
 * version and the file. It is then written to the data folder, passed to the optional
 * m_beforeStart hook, and started detached. Every outcome goes through finish, which clears the
 * running flags and emits finished.
 */
#include "update/updatecheck.h"

#include "config/datafolders.h"
#include "config/options.h"
#include "config/proxysettings.h"
#include "server/httpfetch.h"
#include "update/updatemessage.h"
#include "update/updatesignature.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

// Byte caps for the version file and the signature; the updater's cap comes from the settings.
constexpr qsizetype kMaxVersionFileBytes = 1024;
constexpr qsizetype kMaxSignatureBytes = 4096;

// The received text as it can be shown in one status-bar line.
QString shownText(const QByteArray &body)
{
    QString text;
    // Only the first 40 bytes are decoded. Line breaks become visible escapes and other
    // unprintable characters become "?", so "1.4\r\n" is shown as 1.4\r\n, and an ellipsis marks a
    // longer body.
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

SystemUpdaterLauncher &systemLauncher()
{
    // One launcher, created on first use, serves every check that has no launcher of its own.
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
    // A failure reading the data folder or the options is kept in problem rather than thrown;
    // start then reports a failed check without going online. The proxy is read only when a server
    // is configured.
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
    // ShellExecuteW returns a value above 32 on success and an error code up to 32 otherwise.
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
    // The fetch (and its reply) goes before the manager, without reporting to this
    // half-destroyed object.
    delete m_fetch.data();
    m_manager.reset();
}

void UpdateCheck::setLauncher(UpdaterLauncher *launcher)
{
    // A null launcher restores the shared system launcher, so m_launcher is never null.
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
    // A second start while a check runs is ignored.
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
        const QString problem =
            httpAddressProblem(m_base, HttpPeer::UpdateServer, m_settings.serverAddress);
        if (!problem.isEmpty())
            early = {UpdateOutcome::Failed, u"Update-Prüfung fehlgeschlagen: "_qs + problem,
                     std::nullopt};
        else
            done = false;
    }
    if (done) {
        // Early outcomes are reported through the event queue, so finished is never emitted from
        // inside start.
        QMetaObject::invokeMethod(
            this, [this, early] { finish(early); }, Qt::QueuedConnection);
        return;
    }

    m_manager = std::make_unique<QNetworkAccessManager>();
    m_manager->setProxy(m_settings.proxy);
    fetch(resourceUrl(kVersionFilePath), kMaxVersionFileBytes, false,
          [this](const HttpFetchResult &f) { versionArrived(f); });
}

QUrl UpdateCheck::resourceUrl(QStringView path) const
{
    // Trailing slashes of the base path are stripped before the resource path is appended, so a
    // base with or without a final "/" gives the same URL; the base's query and fragment are
    // dropped.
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
    HttpFetchRequest request;
    request.url = url;
    request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("text/html, */*")}};
    request.peer = HttpPeer::UpdateServer;
    request.connectTimeout = m_settings.connectTimeout;
    request.transferTimeout = m_settings.transferTimeout;
    request.deadline = m_settings.answerDeadline;
    request.maxBytes = maxBytes;

    auto *fetch = new HttpFetch(*m_manager, std::move(request), this);
    // m_fetch names the fetch in flight so the destructor can delete it.
    m_fetch = fetch;
    if (reportProgress) {
        connect(fetch, &HttpFetch::progress, this,
                [this, begun = false](qint64 received, qint64 total) mutable {
                    if (!begun) {
                        begun = true;
                        emit WorkBegin(total > 0 ? total : 0);
                    }
                    emit Work(received);
                });
    }
    connect(fetch, &HttpFetch::finished, this,
            [this, fetch, done = std::move(done)](const HttpFetchResult &result) {
                // Not deleted at once: the fetch is still inside its own signal.
                fetch->deleteLater();
                // Cleared before done runs, because done may start the next fetch and set m_fetch
                // anew.
                if (m_fetch == fetch)
                    m_fetch = nullptr;
                done(result);
            });
    fetch->start();
}

void UpdateCheck::versionArrived(const HttpFetchResult &fetched)
{
    if (!fetched.ok)
        return fail(fetched.errorText);
    const std::optional<VersionNumbers> published = parseVersionText(fetched.body);
    if (!published)
        return fail(u"Die Versionsdatei des Update-Servers enthält keine gültige Versionsnummer "
                    "(erwartet: vier Zahlen wie 1.4.0.17, erhalten: „%1“)."_qs.arg(
                        shownText(fetched.body)));
    m_published = *published;
    // An equal or older published version ends the check as up to date without any download.
    if (!isNewerVersion(m_published, m_settings.running))
        return finish({UpdateOutcome::UpToDate, QString(), m_published});

    // From here on, failures are reported as a failed installation and carry the published
    // version.
    m_downloading = true;
    // If a receiver of updateFound deletes this check, no further fetch is made and finished is
    // never emitted.
    const QPointer<UpdateCheck> self(this);
    emit updateFound(m_published);
    if (!self)
        return; // a receiver deleted the check
    fetch(resourceUrl(kUpdaterPath), m_settings.maxUpdaterBytes, true,
          [this](const HttpFetchResult &f) { updaterArrived(f); });
}

void UpdateCheck::updaterArrived(const HttpFetchResult &fetched)
{
    if (!fetched.ok)
        return fail(fetched.errorText);
    // The updater bytes stay in memory until the signature has been checked and the file is
    // written; fail clears them, and so does the successful write.
    m_updater = fetched.body;
    fetch(resourceUrl(QString(QString::fromUtf16(kUpdaterPath)
                              + QString::fromUtf16(kUpdaterSignatureSuffix))),
          kMaxSignatureBytes, false, [this](const HttpFetchResult &f) { signatureArrived(f); });
}

void UpdateCheck::signatureArrived(const HttpFetchResult &fetched)
{
    if (!fetched.ok) {
        // A missing signature (HTTP 404) gets its own message; other errors keep the fetch's error
        // text.
        if (fetched.httpStatus == 404)
            return fail(u"Die Signatur des Update-Programms fehlt auf dem Server (HTTP-Status "
                        "404)."_qs);
        return fail(u"Die Signatur des Update-Programms konnte nicht geladen werden. "_qs
                    + fetched.errorText);
    }
    // The signature covers the published version too: a genuine older updater offered as this
    // version fails here exactly like a changed file, and the two cannot be told apart.
    if (!verifyEd25519Signature(updateSignedMessage(m_published, m_updater), fetched.body,
                                m_settings.publicKeyPem))
        return fail(u"Die Signatur des Update-Programms ist ungültig oder nicht für die Version "
                    "%1 ausgestellt; das heruntergeladene Programm wurde verworfen."_qs.arg(
                        versionText(m_published)));

    const QString file = updaterFile();
    try {
        if (file.isEmpty())
            throw VelmaroError(u"Es ist kein Datenordner für das Update-Programm bekannt."_qs);
        if (!QDir().mkpath(m_settings.dataFolder))
            throw VelmaroError(u"Der Datenordner „%1“ konnte nicht angelegt werden."_qs.arg(
                QDir::toNativeSeparators(m_settings.dataFolder)));
        // Read, write and execute rights are given to the owner only, so the written file can be
        // started.
        writeFileAtomically(file, m_updater,
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                | QFileDevice::ExeOwner);
    } catch (const VelmaroError &e) {
        return fail(e.message());
    }
    m_updater.clear();
    // Without a beforeStart hook the updater starts at once. Otherwise the hook calls back with an
    // empty reason to start it or a non-empty reason to cancel.
    if (!m_beforeStart)
        return launch(file, QString());
    const QPointer<UpdateCheck> self(this);
    m_beforeStart([self, file](const QString &reason) {
        if (self)
            self->launch(file, reason);
        else
            QFile::remove(file); // the check is gone: nothing will start it
    });
}

void UpdateCheck::launch(const QString &file, const QString &notReason)
{
    // On both failure paths the written file is removed, so a refused or failed start leaves no
    // updater behind.
    if (!notReason.isEmpty()) {
        QFile::remove(file);
        return fail(notReason);
    }
    // The updater runs detached from this process, with the data folder as its working directory.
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
    // Only a failure after an update was found reports the published version; a failed check
    // carries none.
    if (m_downloading)
        result.published = m_published;
    finish(result);
}

void UpdateCheck::finish(UpdateResult result)
{
    // The flags are reset before emitting, so a receiver of finished can call start again at once.
    m_running = false;
    m_downloading = false;
    emit finished(result);
}
