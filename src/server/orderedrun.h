#pragma once

#include "server/soaptransport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The per-record requests of a run are sent without waiting, several at once, while the
// records are taken strictly in their order on the calling thread. So the user sees the same
// records in the same order as with one connection; only the waiting for the server overlaps.
// No thread waits for a reply: a record is begun by a call that returns at once, its end
// arrives as a completion (on the network thread), and a small buffer hands the results over
// in order. Only the calling thread waits, for the next record in order.

struct OrderedRunControl
{
    // Records in flight at once; 1 begins a record only once the one before has been taken.
    int connections = 1;
    // How many records may be begun ahead of the one taken next; bounds what waits in memory.
    int window = 1;
    // While true, no further record is begun (a cancel waits for the user's answer, or the run
    // is being stopped); the record the calling thread waits for is always begun. Asked
    // whenever a record ends or is taken, on any thread, so lifting the hold needs no signal.
    std::function<bool()> holdNew;
    // The calls the records send: aborted together on the first failure, and when their abort
    // check says so (asked once the calling thread has waited a second for a record, and
    // again after every wakeWaitingCalls()). May be null.
    SoapCallGroup *calls = nullptr;
    // The result of a failed record is taken when that record is the first one missing and
    // its failure ended the run (not an abort that followed): for records whose result keeps
    // what was fetched before the failure (take then rethrows it).
    bool takeFailed = false;
};

// How a record's fetch reports its end, exactly once, on any thread: its result, or the
// failure that ended it (the result is then ignored, unless `takeFailed`).
template<typename Result>
using OrderedCompletion = std::function<void(Result &&result, std::exception_ptr failure)>;

// Calls `begin(i, complete)` for every i in [0, count): it starts the fetch of record i and
// returns at once; `complete` follows when the fetch has ended. Each result is handed to
// `take(i, result)` on the calling thread in index order. After each take but the last,
// `stopAfter(i)` is asked; true ends the run: no further record is begun, and records already
// fetched in full that follow without a gap are taken as well (without asking again). The
// first failure ends the run at once: nothing further is begun, and the calls of the records
// still in flight, before and after it, are aborted (a server that keeps one of them waiting
// must not hold back the report). The records before the first one missing are taken, then
// the failure in that record is rethrown, or the first failure when that record was one of
// those aborted. Returns true when `stopAfter` ended the run. Returns only when no record is
// in flight any more: a fetch may use what the caller keeps until then.
template<typename Result>
bool runInOrder(int count, const OrderedRunControl &control,
                const std::function<void(int, const OrderedCompletion<Result> &)> &begin,
                const std::function<void(int, Result &&)> &take,
                const std::function<bool(int)> &stopAfter)
{
    if (count <= 0)
        return false;
    enum class State { Open, Done, Failed };
    struct Slot
    {
        State state = State::Open;
        std::optional<Result> result; // also of a failed record when takeFailed
        std::exception_ptr failure;
        bool abandoned = false; // failed after another record's failure ended the run
    };
    // Shared with the completions, which may still be on their way out when the run returns.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Slot> records;
        int count = 0;
        int connections = 1;
        int window = 1;
        int next = 0;                    // the next record to begin
        int taking = 0;                  // the record the calling thread waits for or takes
        int inFlight = 0;                // begun and not completed
        std::exception_ptr firstFailure; // the failure that ended the run
        bool ending = false;             // nothing further is begun; the caller's things may go
        quint64 wakeUps = 0;             // wakeWaitingCalls() seen
        // Valid while !ending, read under the mutex.
        const std::function<void(int, const OrderedCompletion<Result> &)> *begin = nullptr;
        const std::function<bool()> *holdNew = nullptr;
        SoapCallGroup *calls = nullptr;
        bool takeFailed = false;

        bool mayBegin() const
        {
            if (ending || firstFailure || next >= count || inFlight >= connections
                || next > taking + window - 1)
                return false;
            return next == taking || !*holdNew || !(*holdNew)();
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->records.resize(size_t(count));
    shared->count = count;
    shared->connections = std::max(1, std::min(control.connections, count));
    // One connection fetches strictly one record after the other, as the user asked.
    shared->window = shared->connections <= 1 ? 1 : std::max(control.window, shared->connections);
    shared->begin = &begin;
    shared->holdNew = &control.holdNew;
    shared->calls = control.calls;
    shared->takeFailed = control.takeFailed;

    // Begins what may be begun now; called by the caller and by every completion. A fetch that
    // completes within `begin` calls it again: the lock is never held across `begin`.
    struct Pump
    {
        static void run(const std::shared_ptr<Shared> &shared)
        {
            for (;;) {
                int i = 0;
                const std::function<void(int, const OrderedCompletion<Result> &)> *begin = nullptr;
                {
                    std::lock_guard lock(shared->mutex);
                    if (!shared->mayBegin())
                        return;
                    i = shared->next++;
                    ++shared->inFlight;
                    begin = shared->begin;
                }
                OrderedCompletion<Result> complete = [shared, i](Result &&result,
                                                                 std::exception_ptr failure) {
                    Pump::completed(shared, i, std::move(result), failure);
                };
                try {
                    (*begin)(i, complete);
                } catch (...) {
                    completed(shared, i, Result(), std::current_exception());
                }
            }
        }

        static void completed(const std::shared_ptr<Shared> &shared, int i, Result &&result,
                              std::exception_ptr failure)
        {
            bool firstFailure = false;
            SoapCallGroup *calls = nullptr;
            if (failure) {
                std::lock_guard lock(shared->mutex);
                if (!shared->firstFailure) {
                    shared->firstFailure = failure;
                    firstFailure = true;
                    calls = shared->calls;
                }
            }
            // The calls of the other records end now; before this record counts as ended,
            // so the caller cannot have gone (and its group with it).
            if (firstFailure && calls)
                calls->abortAll();
            {
                std::lock_guard lock(shared->mutex);
                Slot &slot = shared->records[size_t(i)];
                if (failure) {
                    slot.state = State::Failed;
                    slot.failure = failure;
                    slot.abandoned = !firstFailure;
                    if (shared->takeFailed && firstFailure)
                        slot.result.emplace(std::move(result));
                } else {
                    slot.state = State::Done;
                    slot.result.emplace(std::move(result));
                }
                --shared->inFlight;
                shared->changed.notify_all();
            }
            run(shared);
        }
    };

    if (control.calls) {
        control.calls->setWake([weak = std::weak_ptr<Shared>(shared)] {
            if (const std::shared_ptr<Shared> shared = weak.lock()) {
                std::lock_guard lock(shared->mutex);
                ++shared->wakeUps;
                shared->changed.notify_all();
            }
        });
    }

    // Waits until `ready()` (asked under the lock). Once it has waited a second, and after every
    // wake-up, the calls' abort check is asked; when it says so, the calls are aborted.
    bool abortSent = false;
    const auto waitUntil = [&](std::unique_lock<std::mutex> &lock, const auto &ready) {
        const auto askFrom = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!ready()) {
            if (!control.calls || abortSent) {
                shared->changed.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() < askFrom) {
                shared->changed.wait_until(lock, askFrom);
                continue;
            }
            const quint64 seen = shared->wakeUps;
            lock.unlock();
            const bool abort = control.calls->abortWanted();
            if (abort)
                control.calls->abortAll();
            lock.lock();
            abortSent = abort;
            if (!abort)
                shared->changed.wait(lock, [&] { return ready() || shared->wakeUps != seen; });
        }
    };
    // Ends the run on every way out: nothing new is begun, and what is in flight has ended
    // (aborted when `abort`) before the caller's things may go.
    bool ended = false;
    const auto endRun = [&](bool abort) {
        if (ended)
            return;
        ended = true;
        {
            std::lock_guard lock(shared->mutex);
            shared->ending = true;
        }
        if (abort && control.calls)
            control.calls->abortAll();
        std::unique_lock lock(shared->mutex);
        waitUntil(lock, [&] { return shared->inFlight == 0; });
        lock.unlock();
        if (control.calls)
            control.calls->setWake({});
    };
    // Results fetched but never taken (after a stop or a failure) go when the run returns, on
    // the caller's thread: the completions may hold the buffer for a while longer inside the
    // transport, and a result may hold an open file. Ended after the run below.
    struct DropUntaken
    {
        Shared &shared;
        ~DropUntaken()
        {
            std::lock_guard lock(shared.mutex);
            for (Slot &slot : shared.records)
                slot.result.reset();
        }
    } dropUntaken{*shared};
    struct EndOnThrow
    {
        const decltype(endRun) &ending;
        bool armed = true;
        ~EndOnThrow()
        {
            if (armed)
                ending(true);
        }
    } endOnThrow{endRun};

    Pump::run(shared);
    for (int i = 0; i < count; ++i) {
        std::optional<Result> result;
        std::exception_ptr failure;
        {
            std::unique_lock lock(shared->mutex);
            Slot &slot = shared->records[size_t(i)];
            waitUntil(lock, [&] { return slot.state != State::Open; });
            failure = slot.abandoned ? shared->firstFailure : slot.failure;
            result = std::move(slot.result);
            slot.result.reset();
        }
        if (failure) {
            endRun(true);
            if (result)
                take(i, std::move(*result));
            std::rethrow_exception(failure);
        }
        take(i, std::move(*result));
        {
            std::lock_guard lock(shared->mutex);
            shared->taking = i + 1;
        }
        if (i + 1 < count && stopAfter(i)) {
            endRun(false);
            for (int j = i + 1; j < count; ++j) {
                Slot &slot = shared->records[size_t(j)];
                if (slot.state != State::Done)
                    break;
                take(j, std::move(*slot.result));
                slot.result.reset();
            }
            endOnThrow.armed = false;
            return true;
        }
        Pump::run(shared);
    }
    endRun(false);
    endOnThrow.armed = false;
    return false;
}
