#pragma once

#include <QString>

#include <cstring>
#include <unordered_map>

// A cheap hash for the short texts that statistics and sorting group by (currencies,
// countries, customers). Qt's seeded string hash costs several times more per look-up, and
// these maps are looked up once per declaration, goods item or package.
// - Assumes: a QString of n characters holds 2n readable bytes; the hash loads only those, in
//   words of 8, 4 and 2 bytes, and needs no seed (the keys come from the user's own files).
// - Kept correct by: a hash only decides where a key is looked for; equality decides what is
//   found, so a poor hash may only be slower.
// - Measured by: BM_StatisticsGroups100k in bench/bench_stats.cpp; the sort's ranks
//   (textranker.cpp) by BM_SortByColumn100k in bench/bench_view.cpp.
struct TextHash
{
    size_t operator()(const QString &text) const noexcept
    {
        const auto *p = reinterpret_cast<const unsigned char *>(text.constData());
        const size_t n = size_t(text.size()) * 2;
        uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        }
        // The rest (0 to 6 bytes) in fixed-size pieces: a copy of variable length is a library
        // call and stalls the load that follows it, and short keys are mostly that rest.
        const size_t rest = n - i;
        uint64_t tail = 0;
        if (rest & 4) {
            uint32_t word;
            std::memcpy(&word, p + i, 4);
            tail = word;
        }
        if (rest & 2) {
            uint16_t word;
            std::memcpy(&word, p + i + (rest & 4), 2);
            tail |= uint64_t(word) << ((rest & 4) * 8);
        }
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
        return size_t(h ^ (h >> 32));
    }
};

template<typename Value>
using TextMap = std::unordered_map<QString, Value, TextHash>;
