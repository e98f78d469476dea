#pragma once

#include "util/bytesink.h"

#include <QByteArrayView>

#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

// Builds a large output piece by piece and hands the pieces, in order, to `write` on the
// calling thread, so that the whole output is never held at once. Two helper threads build
// the pieces ahead of the writer, never more than a few pieces ahead, which bounds the memory
// to those pieces while the cores build and the writer hands bytes to the system side by side.
//
// `build(ByteSink &, size_t piece)` appends piece `piece` (it runs on a helper thread, for
// different pieces at once); `write(QByteArrayView)` takes a finished piece; `keepGoing(size_t
// piecesWritten)` is asked on the calling thread after each piece: false stops the work, and
// buildPiecesInOrder then returns false. An exception from any of the three stops the helpers
// and is thrown on to the caller.
template<typename Build, typename Write, typename KeepGoing>
bool buildPiecesInOrder(size_t pieces, Build build, Write write, KeepGoing keepGoing)
{
    // Pieces held at once: enough that a helper rarely waits for the writer or the other helper.
    constexpr size_t kAhead = 6;
    constexpr size_t kHelpers = 2;
    if (pieces == 0)
        return true;
    if (pieces == 1) {
        ByteSink sink;
        build(sink, 0);
        write(QByteArrayView(sink.data(), sink.size()));
        return keepGoing(1);
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<ByteSink> buffers(kAhead);
    std::vector<char> ready(kAhead, 0); // slot i % kAhead holds piece i, built
    size_t nextToBuild = 0;
    size_t written = 0;
    bool stop = false;
    std::exception_ptr failure;

    const auto helper = [&] {
        std::unique_lock guard(lock);
        while (true) {
            // Slot i is free again once piece i - kAhead is written.
            changed.wait(guard, [&] {
                return stop || nextToBuild >= pieces || nextToBuild < written + kAhead;
            });
            if (stop || nextToBuild >= pieces)
                return;
            const size_t piece = nextToBuild++;
            ByteSink &sink = buffers[piece % kAhead];
            guard.unlock();
            try {
                sink.clear();
                build(sink, piece);
            } catch (...) {
                guard.lock();
                if (!failure)
                    failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            guard.lock();
            ready[piece % kAhead] = 1;
            changed.notify_all();
        }
    };

    std::vector<std::future<void>> helpers;
    const auto finish = [&] {
        {
            const std::lock_guard guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (auto &h : helpers)
            h.wait();
    };
    for (size_t i = 0; i < kHelpers; ++i) {
        try {
            helpers.push_back(std::async(std::launch::async, helper));
        } catch (const std::system_error &) {
            break; // fewer threads to spare: the ones there are do the work
        }
    }
    if (helpers.empty()) {
        // No thread at all: build and write one piece after the other here.
        ByteSink sink;
        for (size_t piece = 0; piece < pieces; ++piece) {
            sink.clear();
            build(sink, piece);
            write(QByteArrayView(sink.data(), sink.size()));
            if (!keepGoing(piece + 1))
                return false;
        }
        return true;
    }

    try {
        for (size_t piece = 0; piece < pieces; ++piece) {
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return ready[piece % kAhead] || failure; });
                if (failure)
                    std::rethrow_exception(failure);
            }
            // The slot is the writer's until it is marked free below.
            const ByteSink &sink = buffers[piece % kAhead];
            write(QByteArrayView(sink.data(), sink.size()));
            {
                const std::lock_guard guard(lock);
                ready[piece % kAhead] = 0;
                written = piece + 1;
            }
            changed.notify_all();
            if (!keepGoing(piece + 1)) {
                finish();
                return false;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return true;
}
