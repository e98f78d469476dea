#pragma once

#include <QtGlobal>

#include <atomic>
#include <exception>
#include <functional>

// Raised inside a job's work when the user asked it to stop; the job ends without a result
// and without a message.
class JobCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "job cancelled"; }
};

// Progress and cancel of a long job that runs beside the window. The job's thread counts its
// steps and polls the cancel request; the window reads both whenever it repaints its progress.
// Readers and writers reach the job of their thread through jobStep(), so they need no
// parameter for it and cost nothing when no job watches them.
class JobControl
{
public:
    void setTotal(qint64 total) { m_total.store(total, std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }
    void advance(qint64 steps) { m_done.fetch_add(steps, std::memory_order_relaxed); }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }

    void requestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }
    void throwIfCancelled() const
    {
        if (cancelRequested()) {
            if (m_beforeCancel)
                m_beforeCancel();
            throw JobCancelled();
        }
    }
    // Run on the job's thread right before the cancel is raised there, while what the job
    // draws is still open: a printer's job is abandoned at that point instead of finished.
    // Set before the job starts or on the job's thread.
    void setBeforeCancel(std::function<void()> hook) { m_beforeCancel = std::move(hook); }

    // The job the current thread works for, or nullptr.
    static JobControl *current();

    // Makes `job` the current thread's job while it lives; a helper thread of a job takes the
    // job of the thread that started it this way.
    class Scope
    {
    public:
        explicit Scope(JobControl *job);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        JobControl *m_previous;
    };

private:
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_cancel{false};
    std::function<void()> m_beforeCancel;
};

// Counts `steps` done for the current thread's job and throws JobCancelled when it was asked to
// stop; nothing without a job.
inline void jobStep(qint64 steps = 1)
{
    if (JobControl *job = JobControl::current()) {
        job->advance(steps);
        job->throwIfCancelled();
    }
}
