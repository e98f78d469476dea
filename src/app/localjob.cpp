#include "app/localjob.h"

#include "util/velmaroerror.h"

#include <QThread>

#include <new>

LocalJob::LocalJob(Work work, QObject *parent)
    : QObject(parent)
    , m_work(std::move(work))
{
}

LocalJob::~LocalJob()
{
    if (m_thread) {
        m_control.requestCancel();
        m_thread->wait();
        delete m_thread;
    }
}

void LocalJob::start()
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(u"localJob"_qs);
    // Queued to this object's thread: the window learns of the end between two events.
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        emit finished();
    });
    m_thread->start();
}

void LocalJob::run()
{
    const JobControl::Scope scope(&m_control);
    Outcome outcome = Outcome::Done;
    try {
        m_work(m_control);
        // A cancel that came after the last step finds the result complete: it stands.
    } catch (const JobCancelled &) {
        outcome = Outcome::Cancelled;
    } catch (const VelmaroError &e) {
        m_error = e.message();
        outcome = Outcome::Failed;
    } catch (const std::bad_alloc &) {
        m_error = u"Für diesen Vorgang reicht der Arbeitsspeicher nicht aus."_qs;
        outcome = Outcome::Failed;
    }
    m_outcome = outcome;
}
