#pragma once

#include "util/bytesink.h"
#include "util/jobcontrol.h"

#include <QByteArray>

#include <future>

// Builds a large output in two halves at once, one per core, and joins them: `appendRange`
// (ByteSink &, size_t from, size_t to) writes the items [from, to) in order. Small outputs
// are built in one go. The second half works for the same job as the caller, so that both
// count progress and stop on a cancel.
template<typename AppendRange>
QByteArray buildInTwoHalves(const QByteArray &prefix, size_t count, qsizetype bytesPerItem,
                            AppendRange appendRange)
{
    constexpr size_t kParallelFrom = 4000;
    const size_t middle = count >= kParallelFrom ? count / 2 : count;
    std::future<QByteArray> second;
    JobControl *const job = JobControl::current();
    if (middle < count)
        second = std::async(std::launch::async, [&] {
            const JobControl::Scope scope(job);
            ByteSink sink(qsizetype(count - middle) * bytesPerItem + 64);
            appendRange(sink, middle, count);
            return sink.take();
        });
    ByteSink first(prefix.size() + qsizetype(count) * bytesPerItem + 64);
    first.put(prefix);
    try {
        appendRange(first, 0, middle);
    } catch (...) {
        if (second.valid())
            second.wait();
        throw;
    }
    if (second.valid())
        first.put(second.get());
    return first.take();
}
