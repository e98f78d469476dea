#include "server/serverrun.h"

#include "server/networkthread.h"
#include "server/retrieval.h"
#include "server/runsettings.h"
#include "util/velmaroerror.h"

#include <new>

namespace {

// The window shows arrivals at most this often: a repaint of the tree costs the same for one
// new row as for fifty.
constexpr qint64 kFlushIntervalMs = 100;

} // namespace

// The prompts of the service access, asked on the run's thread while the worker waits.
class ServerRun::ForwardingPrompts : public ServerPrompts
{
public:
    explicit ForwardingPrompts(ServerRun &run)
        : m_run(run)
    {
    }
    bool askHost(QString &korvanHost) override
    {
        return m_run.m_questions.ask([&] { return m_run.m_prompts->askHost(korvanHost); }, false);
    }
    bool askLogin(const KorvanLogin &prefill, KorvanLogin &runWide) override
    {
        return m_run.m_questions.ask([&] { return m_run.m_prompts->askLogin(prefill, runWide); },
                                     false);
    }
    std::optional<QString> chooseMandant(const QList<MandantEntry> &serverOrder) override
    {
        return m_run.m_questions.ask([&] { return m_run.m_prompts->chooseMandant(serverOrder); },
                                     std::optional<QString>());
    }

private:
    ServerRun &m_run;
};

ServerRun::ServerRun(ServerJob job, LoginValues &values, std::unique_ptr<ServerPrompts> prompts,
                     QObject *parent, SoapTransportFactory transports)
    : QObject(parent)
    , m_job(std::move(job))
    , m_values(values)
    , m_prompts(std::move(prompts))
    , m_transports(std::move(transports))
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ServerRun::flush);
}

ServerRun::~ServerRun()
{
    if (!m_thread)
        return;
    requestStop();
    // A worker waiting for an answer would never see the stop request.
    m_questions.abandon();
    m_thread->wait();
    delete m_thread;
}

void ServerRun::requestCancel()
{
    m_cancelRequested = true;
    // A call that keeps the worker waiting asks the question now.
    wakeWaitingCalls();
}

void ServerRun::requestStop()
{
    m_stopRequested = true;
    wakeWaitingCalls();
}

void ServerRun::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] { work(); });
    connect(m_thread, &QThread::finished, this, &ServerRun::workerEnded, Qt::QueuedConnection);
    m_thread->start();
}

void ServerRun::work()
{
    try {
        ForwardingPrompts prompts(*this);
        // Every call of the run can be aborted by a stop or a confirmed cancel.
        const SoapTransportFactory transports = [this] {
            std::shared_ptr<SoapTransport> transport = m_transports();
            if (transport)
                transport->setAbortCheck([this] { return stopRequested(); });
            return transport;
        };
        ServerAccess access(m_values, prompts, transports);
        std::unique_ptr<IDataAccessServicePortType> service =
            access.GetIDataAccessServicePortType();
        if (!service) {
            m_outcome = Outcome::NoConnection;
            return;
        }
        post([this] { emit connected(); });
        switch (m_job.kind) {
        case ServerJob::Kind::DeclarationsByPeriod:
            fetchDeclarationsByPeriod(*service, m_job.firstDay, m_job.lastDay, retrievalCallbacks(),
                                      RunSettings::fromOptions());
            break;
        case ServerJob::Kind::DocumentsByPeriod:
            fetchDocumentsByPeriod(*service, m_job.firstDay, m_job.lastDay, m_job.folder,
                                   documentsCallbacks(), RunSettings::fromOptions());
            break;
        case ServerJob::Kind::MissingProofs:
            fetchMissingProofs(*service, m_job.proofs, m_job.folder, documentsCallbacks(),
                               RunSettings::fromOptions(), m_proofResult);
            break;
        case ServerJob::Kind::Logon:
            // Obtaining the service did the logon.
            break;
        case ServerJob::Kind::StatusRefresh:
            m_statusRefresh = refreshStatuses(*service, m_job.statusQueries);
            // A cancel confirmed while the answer was awaited drops what it brought.
            if (stopRequested()) {
                m_statusRefresh = {};
                m_endedEarly = true;
            }
            break;
        case ServerJob::Kind::DocumentToPreview:
            m_previewPath =
                fetchDocumentToPreview(*service, m_job.document, m_job.processId, m_job.folder);
            break;
        }
        m_outcome = Outcome::Done;
    } catch (const CallAbortedError &) {
        // The user's stop, ended like one between two records.
        m_outcome = Outcome::Done;
        m_endedEarly = true;
    } catch (const VelmaroError &e) {
        m_outcome = Outcome::Failed;
        m_errorText = e.message();
    } catch (const std::bad_alloc &) {
        // What the run had built is freed by now; the program goes on.
        m_outcome = Outcome::Failed;
        m_errorText = u"Für diesen Vorgang reicht der Arbeitsspeicher nicht aus. Der Abruf wurde "
                      "beendet; bitte schließen Sie andere Programme oder wählen Sie einen "
                      "kürzeren Zeitraum."_qs;
    } catch (const std::exception &e) {
        m_outcome = Outcome::Failed;
        m_errorText = u"Unerwarteter Fehler: "_qs + QString::fromLocal8Bit(e.what());
    } catch (...) {
        m_outcome = Outcome::Failed;
        m_errorText = u"Unerwarteter Fehler beim Abruf vom Server."_qs;
    }
}

// What the retrieval reports, called on the worker (the hold on any thread).
RetrievalCallbacks ServerRun::retrievalCallbacks()
{
    RetrievalCallbacks callbacks;
    callbacks.overviewCounted = [this](int count) { reportOverview(count); };
    callbacks.declarationFinished = [this](std::unique_ptr<KopfNode> node) {
        std::lock_guard lock(m_mutex);
        m_arrived.push_back(std::move(node));
        scheduleFlush();
    };
    callbacks.recordsDone = [this](int done, int) { reportDone(done); };
    callbacks.stopWanted = [this] { return stopBetweenRecords(); };
    callbacks.newRequestsHeld = [this] { return holdsNewRequests(); };
    return callbacks;
}

// What the documents run reports, called on the worker (the hold on any thread).
DocumentsCallbacks ServerRun::documentsCallbacks()
{
    DocumentsCallbacks callbacks;
    callbacks.overviewCounted = [this](int count) { reportOverview(count); };
    callbacks.documentWritten = [this](const QString &) { ++m_saved; };
    callbacks.recordsDone = [this](int done, int) { reportDone(done); };
    callbacks.stopWanted = [this] { return stopBetweenRecords(); };
    callbacks.newRequestsHeld = [this] { return holdsNewRequests(); };
    return callbacks;
}

void ServerRun::reportOverview(int count)
{
    post([this, count] { emit overviewArrived(count); });
}

void ServerRun::reportDone(int done)
{
    std::lock_guard lock(m_mutex);
    m_done = done;
    scheduleFlush();
}

bool ServerRun::stopBetweenRecords()
{
    const bool stop = stopRequested();
    m_endedEarly = m_endedEarly || stop;
    return stop;
}

bool ServerRun::holdsNewRequests() const
{
    return m_stopRequested || m_cancelRequested || m_asking || m_cancelConfirmed;
}

void ServerRun::workerEnded()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Nothing of the run is in flight any more: its connections close with it, not when the
    // program ends.
    NetworkThread::closeIdleConnections();
    // Whatever the worker finished after the last hand-over.
    flush();
    emit finished();
}

bool ServerRun::stopRequested()
{
    if (m_stopRequested || m_cancelConfirmed)
        return true;
    if (!m_cancelRequested)
        return false;
    // The run's record loop and a call that blocks beside it (a transport that cannot send
    // without waiting) may find the request at once: one of them asks, the others take its
    // answer.
    std::lock_guard lock(m_askMutex);
    if (m_stopRequested || m_cancelConfirmed)
        return true;
    m_asking = true;
    if (!m_cancelRequested.exchange(false)) {
        m_asking = false;
        return false;
    }
    m_cancelConfirmed = m_questions.ask(
                            [this] {
                                if (m_stopRequested)
                                    return true;
                                m_cancelAnswer = false;
                                emit cancelQuestion();
                                return m_cancelAnswer;
                            },
                            false)
                        || m_stopRequested;
    m_asking = false;
    // The calls still in flight end as well.
    if (m_cancelConfirmed)
        wakeWaitingCalls();
    return m_cancelConfirmed;
}

// Under m_mutex. One flush serves everything that arrived while this thread was busy, so a
// slow paint never queues up work.
void ServerRun::scheduleFlush()
{
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    post([this] {
        const qint64 wait = kFlushIntervalMs - m_sinceFlush.elapsed();
        if (m_sinceFlush.isValid() && wait > 0)
            m_flushTimer.start(int(wait));
        else
            flush();
    });
}

void ServerRun::flush()
{
    std::vector<std::unique_ptr<KopfNode>> arrived;
    int done = -1;
    m_sinceFlush.start();
    m_flushTimer.stop();
    {
        std::lock_guard lock(m_mutex);
        m_flushPosted = false;
        arrived = std::exchange(m_arrived, {});
        done = std::exchange(m_done, -1);
    }
    if (!arrived.empty()) {
        for (std::unique_ptr<KopfNode> &node : arrived)
            m_handed.push_back(std::move(node));
        emit declarationsArrived();
    }
    if (done >= 0)
        emit progressed(done);
}
