#pragma once

#include "model/declarationdocument.h"

#include <QDate>

#include <cstdint>

// Deterministic, realistic sample declarations: German names with umlauts, several
// currencies, statuses from the filter list, goods items with packages (some without).
struct SampleOptions
{
    int declarations = 100;
    uint64_t seed = 1;
    QDate from = QDate(2024, 1, 1);
    QDate to = QDate(2024, 1, 31);
    int minWaren = 0; // goods items per declaration, inclusive range
    int maxWaren = 4;
    int minPacks = 0; // packages per goods item
    int maxPacks = 3;
};

DeclarationBatch makeSampleBatch(const SampleOptions &options);

// A fixed shape for benchmarks: exactly `waren` goods items with `packs` packages each.
DeclarationBatch makeUniformBatch(int declarations, int waren, int packs, uint64_t seed = 7);
