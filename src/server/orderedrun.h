#pragma once

#include "server/soaptransport.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The per-record requests of a run spread over several worker threads, each with a connection
// of its own, while the records are taken strictly in their order on the calling thread. So the
// user sees the same records in the same order as with one connection; only the waiting for
// the server overlaps.

struct OrderedRunControl
{
    // Worker threads, one connection each; 1 fetches every record on the calling thread.
    int connections = 1;
    // How many records may be fetched ahead of the one taken next; bounds what waits in memory.
    int window = 1;
    // While true, no further record is begun (a cancel waits for the user's answer, or the run
    // is being stopped); the record the calling thread waits for is always let begin.
    std::function<bool()> holdNew;
};

// Runs `fetch(i)` for every i in [0, count), on worker threads or the calling thread, and hands
// each result to `take(i, result)` on the calling thread in index order. After each take but
// the last, `stopAfter(i)` is asked; true ends the run: no further record is begun, and records
// already fetched in full that follow without a gap are taken as well (without asking again).
// The first failure ends the run at once: nothing further is begun, and the calls of the
// records still in flight, before and after it, are aborted (a server that keeps one of them
// waiting must not hold back the report). The records before the first one missing are taken,
// then the failure in that record is rethrown, or the first failure when that record was one
// of those aborted. Returns true when `stopAfter` ended the run.
template<typename Result>
bool runInOrder(int count, const OrderedRunControl &control,
                const std::function<Result(int)> &fetch,
                const std::function<void(int, Result &&)> &take,
                const std::function<bool(int)> &stopAfter)
{
    const int connections = std::min(control.connections, count);
    if (connections <= 1) {
        for (int i = 0; i < count; ++i) {
            take(i, fetch(i));
            if (i + 1 < count && stopAfter(i))
                return true;
        }
        return false;
    }

    enum class State { Open, Done, Failed };
    struct Slot
    {
        State state = State::Open;
        std::optional<Result> result;
        std::exception_ptr failure;
        bool abandoned = false; // failed after another record's failure ended the run
    };
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Slot> records;
        int next = 0;                        // the next record to begin
        int taking = 0;                      // the record the calling thread waits for or takes
        std::exception_ptr firstFailure;     // the failure that ended the run
        std::atomic<bool> abandoning{false}; // the calls in flight are being aborted
        bool ending = false;
    } shared;
    shared.records.resize(size_t(count));
    const int window = std::max(control.window, connections);

    auto mayBegin = [&] {
        if (shared.next > shared.taking + window - 1)
            return false;
        return shared.next == shared.taking || !control.holdNew || !control.holdNew();
    };
    auto work = [&] {
        for (;;) {
            int i = 0;
            {
                std::unique_lock lock(shared.mutex);
                for (;;) {
                    if (shared.ending || shared.next >= count || shared.firstFailure)
                        return;
                    if (mayBegin())
                        break;
                    // The hold is polled: whoever lifts it need not know about this run.
                    shared.changed.wait_for(lock, std::chrono::milliseconds(20));
                }
                i = shared.next++;
            }
            std::optional<Result> result;
            std::exception_ptr failure;
            try {
                result.emplace(fetch(i));
            } catch (...) {
                failure = std::current_exception();
            }
            bool firstFailure = false;
            {
                std::lock_guard lock(shared.mutex);
                Slot &slot = shared.records[size_t(i)];
                if (failure) {
                    slot.state = State::Failed;
                    slot.failure = failure;
                    slot.abandoned = bool(shared.firstFailure);
                    if (!shared.firstFailure) {
                        shared.firstFailure = failure;
                        shared.abandoning = true;
                        firstFailure = true;
                    }
                } else {
                    slot.state = State::Done;
                    slot.result = std::move(result);
                }
            }
            shared.changed.notify_all();
            // The calls of the other workers that wait for their answers are aborted now.
            if (firstFailure)
                wakeWaitingCalls();
        }
    };

    std::vector<std::unique_ptr<QThread>> workers;
    // Ends the workers on every way out, an exception of `take` included: what they have begun
    // is finished, nothing new is begun.
    struct Joiner
    {
        Shared &shared;
        std::vector<std::unique_ptr<QThread>> &workers;
        ~Joiner() { join(); }
        void join()
        {
            {
                std::lock_guard lock(shared.mutex);
                shared.ending = true;
            }
            shared.changed.notify_all();
            for (const std::unique_ptr<QThread> &worker : workers)
                worker->wait();
            workers.clear();
        }
    } joiner{shared, workers};
    for (int t = 0; t < connections; ++t) {
        workers.emplace_back(QThread::create([&work, &shared] {
            const ThreadAbortCheck abortOnFailure([&shared] { return shared.abandoning.load(); });
            work();
        }));
        workers.back()->start();
    }

    for (int i = 0; i < count; ++i) {
        std::optional<Result> result;
        std::exception_ptr failure;
        {
            std::unique_lock lock(shared.mutex);
            Slot &slot = shared.records[size_t(i)];
            shared.changed.wait(lock, [&] { return slot.state != State::Open; });
            failure = slot.abandoned ? shared.firstFailure : slot.failure;
            result = std::move(slot.result);
            slot.result.reset();
        }
        if (failure) {
            joiner.join();
            std::rethrow_exception(failure);
        }
        take(i, std::move(*result));
        {
            std::lock_guard lock(shared.mutex);
            shared.taking = i + 1;
        }
        shared.changed.notify_all();
        if (i + 1 < count && stopAfter(i)) {
            joiner.join();
            for (int j = i + 1; j < count; ++j) {
                Slot &slot = shared.records[size_t(j)];
                if (slot.state != State::Done)
                    break;
                take(j, std::move(*slot.result));
                slot.result.reset();
            }
            return true;
        }
    }
    return false;
}
