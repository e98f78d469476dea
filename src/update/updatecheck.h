#pragma once

#include "server/httpfetch.h"
#include "update/buildinfo.h"

#include <QByteArray>
#include <QMetaType>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Resource paths on the download server, below the address in option "UpdateServer".
inline constexpr char16_t kVersionFilePath[] = u"/downloads/statistik/velmarofileversion.txt";
inline constexpr char16_t kUpdaterPath[] = u"/downloads/statistik/velmaroupdate.exe";
// The detached signature of the updater: the updater's path with ".sig" appended.
inline constexpr char16_t kUpdaterSignatureSuffix[] = u".sig";
// Name of the downloaded updater in the data folder.
inline constexpr char16_t kUpdaterFileName[] = u"velmaroupdate.exe";

struct UpdateCheckSettings
{
    QString serverAddress; // base address, http:// or https://; empty: no check
    QNetworkProxy proxy{QNetworkProxy::DefaultProxy};
    QString dataFolder;      // where the updater is put; DatenPath()
    VersionNumbers running;  // the version of the running program
    QByteArray publicKeyPem; // the updater's signature must verify against this key
    std::chrono::milliseconds connectTimeout{15'000};  // until the request has been sent
    std::chrono::milliseconds transferTimeout{30'000}; // longest silence of the server
    // From the start of one request to the end of its answer, however the server spaces its
    // bytes; the updater download is the longest of them.
    std::chrono::milliseconds answerDeadline{600'000};
    qint64 maxUpdaterBytes = 512LL * 1024 * 1024;
    // German reason when the settings could not be read; the check then fails with it.
    QString problem;

    // Server and proxy from the options, the data folder, the running program's version
    // (GetBuildInfo of its own file) and the built-in key. Never throws: an unreadable options
    // file or a broken proxy port end up in `problem`.
    static UpdateCheckSettings fromOptions();
};

enum class UpdateOutcome {
    NoServer,       // option "UpdateServer" is empty: nothing was asked
    UpToDate,       // the published version is not newer
    Failed,         // see statusText; the program goes on as usual
    UpdaterStarted, // the verified updater runs; the program should end now
};

struct UpdateResult
{
    UpdateOutcome outcome = UpdateOutcome::NoServer;
    QString statusText; // German, for the status bar; set for Failed only
    std::optional<VersionNumbers> published;
};
Q_DECLARE_METATYPE(UpdateResult)

// Starts the downloaded updater without waiting for it. Tests put a recorder in its place.
class UpdaterLauncher
{
public:
    virtual ~UpdaterLauncher() = default;
    virtual bool startDetached(const QString &program, const QString &workingDirectory) = 0;
};

// The system's way: the shell's "open" on Windows, a detached process elsewhere.
class SystemUpdaterLauncher final : public UpdaterLauncher
{
public:
    bool startDetached(const QString &program, const QString &workingDirectory) override;
};

// The update check of every start, without blocking the window: asks the download server for
// the current version and, when it is newer, downloads the updater and its signature, checks
// the signature (made over the published version and the updater, see updatemessage.h), saves the
// updater into the data folder (executable), and starts it. Nothing unverified is ever written to
// disk, so a failed or cut-off download leaves no file behind. Every failure ends in `finished`
// with a German text; none of it throws.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    explicit UpdateCheck(UpdateCheckSettings settings, QObject *parent = nullptr);
    ~UpdateCheck() override;

    // Not owned; the system launcher when never set.
    void setLauncher(UpdaterLauncher *launcher);
    // Asked once the verified updater is saved, right before it starts. The answer may come
    // later (after the user saved the data beside the window), but must come: an empty one lets
    // the updater start; a German reason keeps it from starting, and the check fails with it.
    using BeforeStartAnswer = std::function<void(const QString &reason)>;
    void setBeforeStart(std::function<void(BeforeStartAnswer)> ask)
    {
        m_beforeStart = std::move(ask);
    }

    // Removes an updater left from an earlier update, then starts the check. `finished` always
    // follows, from the event loop, also when there is nothing to ask.
    void start();
    bool isRunning() const { return m_running; }

    // The updater file in the data folder.
    QString updaterFile() const;

signals:
    // A newer version is published; the download begins right after this returns.
    void updateFound(const VersionNumbers &published);
    // Progress of the updater download: the announced size (0 when unknown), then the bytes
    // received so far.
    void WorkBegin(qint64 expectedBytes);
    void Work(qint64 receivedBytes);
    void finished(const UpdateResult &result);

private:
    using FetchDone = std::function<void(const HttpFetchResult &)>;

    void fetch(const QUrl &url, qint64 maxBytes, bool reportProgress, FetchDone done);
    QUrl resourceUrl(QStringView path) const;
    void versionArrived(const HttpFetchResult &fetched);
    void updaterArrived(const HttpFetchResult &fetched);
    void signatureArrived(const HttpFetchResult &fetched);
    void launch(const QString &file, const QString &notReason);
    void fail(const QString &text);
    void finish(UpdateResult result);

    UpdateCheckSettings m_settings;
    UpdaterLauncher *m_launcher = nullptr;
    std::function<void(BeforeStartAnswer)> m_beforeStart;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<HttpFetch> m_fetch;
    QUrl m_base;
    bool m_running = false;
    bool m_downloading = false; // the updater phase: failures say "Update nicht installiert"
    VersionNumbers m_published;
    QByteArray m_updater;
};
