#pragma once

#include "model/declarationdocument.h"
#include "server/documents.h"
#include "server/prooffetch.h"
#include "server/serveraccess.h"
#include "server/statusrefresh.h"
#include "server/threadquestions.h"

#include <QDate>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct RetrievalCallbacks;

// What a server run does: the declarations of a period, the documents of a period saved into a
// folder, one document fetched into the preview file, or the missing proofs into their folder.
struct ServerJob
{
    // Logon: only the logon with the client choice, for choosing another client.
    // StatusRefresh: the current status of the declarations in `statusQueries`.
    // MissingProofs: the proofs of export in `proofs`, saved into `folder`.
    enum class Kind {
        DeclarationsByPeriod,
        DocumentsByPeriod,
        DocumentToPreview,
        Logon,
        StatusRefresh,
        MissingProofs
    };
    Kind kind = Kind::DeclarationsByPeriod;
    QDate firstDay; // by period
    QDate lastDay;  // by period
    // Documents by period: the folder they go to; preview: the folder of the preview file;
    // missing proofs: the proof folder.
    QString folder;
    DocumentKind document = DocumentKind::Logbuch; // preview
    qint64 processId = 0;                          // preview
    std::vector<StatusQuery> statusQueries;        // status refresh
    QList<MissingProof> proofs;                    // missing proofs
};

// One run against the customs server. The object lives on the thread that creates it (the
// window's); start() hands the work to a worker thread of its own, which obtains the
// data-access service and runs the job. All it has to report reaches the object's thread by
// signals; the prompts and the question whether to cancel are asked there by queued calls
// while the worker waits for the answer.
class ServerRun : public QObject
{
    Q_OBJECT

public:
    // `values` are the run-wide login values: the worker reads and writes them until finished.
    // `prompts` are asked on this object's thread only.
    ServerRun(ServerJob job, LoginValues &values, std::unique_ptr<ServerPrompts> prompts,
              QObject *parent = nullptr, SoapTransportFactory transports = httpTransportFactory());
    // A run still going is stopped before its next record, without asking, and waited for.
    ~ServerRun() override;

    const ServerJob &job() const { return m_job; }

    void start();
    // From start() until just before finished.
    bool isRunning() const { return m_thread != nullptr; }

    // Esc or "Abbrechen": before its next record the worker emits cancelQuestion, or at once
    // when a call keeps it waiting (over a second); "Ja" then aborts that call.
    void requestCancel();
    // Closing the window: the worker stops before its next record without asking, or aborts
    // a call that keeps it waiting.
    void requestStop();
    // The worker waits for the answer to a prompt it asked on this object's thread (tests
    // drop a run at that point).
    bool waitsForAnswer() const { return m_questions.hasWaiting(); }
    // The answer to cancelQuestion, given in the slot: true ends the run. No answer goes on.
    void answerCancel(bool stop) { m_cancelAnswer = stop; }

    // The declarations handed over so far and not yet taken, in server order.
    std::vector<std::unique_ptr<KopfNode>> takeDeclarations()
    {
        return std::exchange(m_handed, {});
    }

    enum class Outcome {
        Done,         // the job ran to its end or was cancelled by the user
        NoConnection, // the host prompt or the login was cancelled: nothing was asked
        Failed,       // an error ended it; errorText() says which
    };
    // Valid once finished has been emitted.
    Outcome outcome() const { return m_outcome; }
    QString errorText() const { return m_errorText; }
    // DocumentToPreview: the file written.
    QString previewPath() const { return m_previewPath; }
    // DocumentsByPeriod: the files written completely, also when the run failed later.
    int savedDocuments() const { return m_saved; }
    // StatusRefresh: what changed; only for a run that was Done and not endedEarly().
    const StatusRefreshResult &statusRefresh() const { return m_statusRefresh; }
    // MissingProofs: what was fetched, also when the run failed or was stopped.
    const ProofFetchResult &proofResult() const { return m_proofResult; }
    // The user's cancel or a stop ended the job before its last record.
    bool endedEarly() const { return m_endedEarly; }

signals:
    // The service is obtained; the job begins.
    void connected();
    // The number of records of the overview, before the first one is fetched.
    void overviewArrived(int count);
    // New declarations for takeDeclarations(), at most every 100 ms.
    void declarationsArrived();
    // Records done so far; handed over with the declarations.
    void progressed(int done);
    // Esc or "Abbrechen" was asked for: answer with answerCancel() in the slot.
    void cancelQuestion();
    // The worker has ended and everything it delivered has been handed over.
    void finished();

private:
    class ForwardingPrompts;

    void work();
    void workerEnded();
    bool stopRequested();
    RetrievalCallbacks retrievalCallbacks();
    DocumentsCallbacks documentsCallbacks();
    void reportOverview(int count);
    void reportDone(int done);
    bool stopBetweenRecords();
    bool holdsNewRequests() const;
    void scheduleFlush();
    void flush();

    template<typename F>
    void post(F f)
    {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    }

    const ServerJob m_job;
    LoginValues &m_values;
    std::unique_ptr<ServerPrompts> m_prompts;
    SoapTransportFactory m_transports;
    ThreadQuestions m_questions{this};
    QThread *m_thread = nullptr;

    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_stopRequested{false};
    bool m_cancelAnswer = false; // this object's thread only
    // Set by the worker and by calls that block beside it, under m_askMutex.
    std::mutex m_askMutex;
    std::atomic<bool> m_cancelConfirmed{false};
    std::atomic<bool> m_asking{false}; // the cancel question waits for its answer

    // Handed from the worker, under m_mutex.
    std::mutex m_mutex;
    std::vector<std::unique_ptr<KopfNode>> m_arrived;
    int m_done = -1;
    bool m_flushPosted = false;

    // This object's thread only.
    std::vector<std::unique_ptr<KopfNode>> m_handed;
    QElapsedTimer m_sinceFlush;
    QTimer m_flushTimer;

    // Written by the worker, read after it ended.
    Outcome m_outcome = Outcome::Done;
    QString m_errorText;
    QString m_previewPath;
    int m_saved = 0;
    ProofFetchResult m_proofResult;
    bool m_endedEarly = false;
    StatusRefreshResult m_statusRefresh;
};
