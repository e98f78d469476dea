#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

// Questions of a worker thread asked on the thread of a context object (the user-interface
// thread): a queued call there, while the worker waits on a condition of its own. The context's
// thread never waits, so it spins no loop of its own either.
class ThreadQuestions
{
public:
    explicit ThreadQuestions(QObject *context)
        : m_context(context)
    {
    }
    ~ThreadQuestions() { abandon(); }
    ThreadQuestions(const ThreadQuestions &) = delete;
    ThreadQuestions &operator=(const ThreadQuestions &) = delete;

    // Asks `question` on the context's thread and returns its answer or rethrows its exception;
    // on that thread itself it is asked directly. `unanswered` comes back when the questions
    // were abandoned or the call was dropped with its context before it ran.
    template<typename F>
    std::invoke_result_t<F> ask(F question, std::invoke_result_t<F> unanswered);

    // True while a worker waits for the answer to a question.
    bool hasWaiting() const
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->waiting > 0;
    }

    // Wakes every waiting worker with its `unanswered` value; later questions get it at once.
    // Called by the owner before it waits for its worker.
    void abandon()
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->abandoned = true;
        m_shared->condition.notify_all();
    }

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable condition;
        bool abandoned = false;
        int waiting = 0; // workers in ask()
    };

    QObject *m_context;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

template<typename F>
std::invoke_result_t<F> ThreadQuestions::ask(F question, std::invoke_result_t<F> unanswered)
{
    using Result = std::invoke_result_t<F>;
    if (!m_context || QThread::currentThread() == m_context->thread())
        return question();

    struct Pending
    {
        bool done = false;
        std::optional<Result> answer;
        std::exception_ptr failure;
    };
    // Held only by the queued call: when the call runs or is dropped unrun, the worker wakes.
    struct Ticket
    {
        // A constructor of its own: clang does not build aggregates from parentheses.
        Ticket(std::shared_ptr<Shared> s, std::shared_ptr<Pending> p)
            : shared(std::move(s))
            , pending(std::move(p))
        {
        }
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        std::shared_ptr<Shared> shared;
        std::shared_ptr<Pending> pending;
        ~Ticket()
        {
            std::lock_guard lock(shared->mutex);
            pending->done = true;
            shared->condition.notify_all();
        }
    };

    const std::shared_ptr<Shared> shared = m_shared;
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(shared->mutex);
        if (shared->abandoned)
            return unanswered;
    }
    auto ticket = std::make_shared<Ticket>(shared, pending);
    QMetaObject::invokeMethod(
        m_context,
        [ticket = std::move(ticket), question = std::move(question)]() mutable {
            {
                std::lock_guard lock(ticket->shared->mutex);
                if (ticket->shared->abandoned)
                    return;
            }
            std::optional<Result> answer;
            std::exception_ptr failure;
            try {
                answer.emplace(question());
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(ticket->shared->mutex);
            ticket->pending->answer = std::move(answer);
            ticket->pending->failure = failure;
        },
        Qt::QueuedConnection);

    std::unique_lock lock(shared->mutex);
    ++shared->waiting;
    shared->condition.wait(lock, [&] { return pending->done || shared->abandoned; });
    --shared->waiting;
    if (!pending->done || (!pending->answer && !pending->failure))
        return unanswered;
    if (pending->failure)
        std::rethrow_exception(pending->failure);
    return std::move(*pending->answer);
}
