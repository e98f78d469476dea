/*
 * Keeps the searched fields of all declarations folded into one string, with a start offset per
 * entry, so a text search is a substring scan over that string rather than a fresh fold of every
 * declaration. build fills the index, optionally in two threads and able to stop early, and append
 * adds single nodes. matches turns a DeclarationFilter into one pass flag per entry: textHits
 * supplies the text hits, then the country, customer and day checks clear flags. textHits
 * remembers the last needle and its hits, so typing on rechecks only those hits and newly appended
 * entries. Creation days are parsed into m_days only when a day range is first asked for.
 */
#include "model/declarationsearch.h"

#include "model/declarationdocument.h"
#include "model/creationdate.h"
#include "util/textranker.h"
#include "util/texthash.h"

#include <algorithm>
#include <future>
#include <limits>
#include <system_error>

namespace {

// Folding drops control characters, so a searched text never contains this separator and a
// hit never spans two fields.
constexpr QChar kFieldEnd = QChar(0x1F);
// Marks an entry whose creation date could not be read; an open lower end starts one above it and
// passesFields rejects it outright, so such an entry never passes a day range.
constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();

// Appends one entry's block: each field is folded and closed by kFieldEnd, header fields first,
// then number and description of every goods item in order. build, append and declarationPasses
// all use it, so the index and the single-node check search the same text.
void appendSearchedFields(const TKopf &kopf, QString &out)
{
    const auto field = [&out](const QString &text) {
        appendCollationFolded(text, out);
        out.append(kFieldEnd);
    };
    field(kopf.Bezugsnr);
    field(kopf.MRN);
    field(kopf.Kunde);
    field(kopf.Bestimmungsland);
    for (const TWare *ware : kopf.Waren) {
        field(ware->Warennummer);
        field(ware->Bezeichnung);
    }
}

// Julian day of the creation day, or kNoDay when creationDate gives an invalid date.
qint64 dayOf(const TKopf &kopf)
{
    const QDate day = creationDate(kopf.erstellt);
    return day.isValid() ? day.toJulianDay() : kNoDay;
}

// The filter's day range as Julian days; an end left invalid stays open.
std::pair<qint64, qint64> dayRange(const DeclarationFilter &filter)
{
    // Example: from set to 10.03. and to left invalid gives lo as the Julian day of 10.03. and hi
    // as the largest qint64, so every later day passes.
    qint64 lo = filter.from.isValid() ? filter.from.toJulianDay() : kNoDay + 1;
    qint64 hi = filter.to.isValid() ? filter.to.toJulianDay() : std::numeric_limits<qint64>::max();
    // Days entered the wrong way round still mean the days between them.
    if (lo > hi)
        std::swap(lo, hi);
    return {lo, hi};
}

// Country and customer must match exactly, case included, and an empty filter field lets every
// value through. The day is passed in so the index can use its cached m_days while
// declarationPasses computes it on the spot.
bool passesFields(const TKopf &kopf, qint64 day, const DeclarationFilter &filter)
{
    if (!filter.country.isEmpty() && kopf.Bestimmungsland != filter.country)
        return false;
    if (!filter.customer.isEmpty() && kopf.Kunde != filter.customer)
        return false;
    if (filter.byDate) {
        const auto [lo, hi] = dayRange(filter);
        if (day == kNoDay || day < lo || day > hi)
            return false;
    }
    return true;
}

// The search text is trimmed and folded like the blocks, so the substring test compares like with
// like; blanks alone give an empty needle, which means no text condition.
QString foldedNeedle(const DeclarationFilter &filter)
{
    return collationFolded(QStringView(filter.text).trimmed());
}

// Collects each non-empty value of `field` once and orders the values by the rank TextRanker gives
// them, with equal ranks ordered by plain QString comparison. The vector holds pointers into the
// document's nodes, which must not change during the call.
QStringList distinct(const DeclarationDocument &doc, const QString &(*field)(const TKopf &))
{
    TextMap<bool> seen;
    std::vector<const QString *> texts;
    for (const auto &node : doc.nodes()) {
        const QString &text = field(node->rec);
        // try_emplace reports second as true only for a text not seen before, so a repeated value
        // keeps the first node's string.
        if (!text.isEmpty() && seen.try_emplace(text, true).second)
            texts.push_back(&text);
    }
    const std::vector<int> ranks = TextRanker().rank(texts);
    std::vector<size_t> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indices rather than strings keeps ranks and texts paired by position.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : *texts[a] < *texts[b];
    });
    QStringList out;
    out.reserve(qsizetype(order.size()));
    for (size_t i : order)
        out.append(*texts[i]);
    return out;
}

} // namespace

// Agrees with matches: a text of blanks only trims to nothing and so does not make the filter
// active.
bool DeclarationFilter::isActive() const
{
    return !QStringView(text).trimmed().isEmpty() || !country.isEmpty() || !customer.isEmpty()
           || byDate;
}

void DeclarationSearchIndex::clear()
{
    m_text.clear();
    // squeeze gives back the capacity of a large folded text, which clear alone keeps.
    m_text.squeeze();
    m_starts.clear();
    m_nodes.clear();
    m_days.clear();
    m_lastNeedle.clear();
    m_lastHits.clear();
    // With m_lastNeedle empty and m_lastSize 0, the next textHits does a full scan, so hits from
    // an earlier build are never reused.
    m_lastSize = 0;
}

// Takes raw pointers from the owning vector; the index does not own its nodes, so they must
// outlive it or be followed by clear or another build.
void DeclarationSearchIndex::build(const std::vector<std::unique_ptr<KopfNode>> &nodes)
{
    std::vector<KopfNode *> pointers;
    pointers.reserve(nodes.size());
    for (const auto &node : nodes)
        pointers.push_back(node.get());
    build(pointers);
}

void DeclarationSearchIndex::build(const std::vector<KopfNode *> &nodes,
                                   const std::atomic<bool> *stop)
{
    clear();
    constexpr size_t kParallelFrom = 20000;
    // How often a build beside the window looks whether it is still wanted.
    constexpr size_t kStopCheck = 4096;
    const size_t n = nodes.size();
    // Below kParallelFrom nodes, middle equals n and no second thread starts. Example: 30000 nodes
    // fold 0 to 14999 here and 15000 to 29999 on a second thread.
    const size_t middle = n >= kParallelFrom ? n / 2 : n;
    struct Half
    {
        QString text;
        std::vector<qsizetype> starts;
    };
    // A null stop pointer means the build cannot be stopped.
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const auto fold = [&nodes, &stopped](size_t from, size_t to) {
        Half half;
        half.starts.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            // Checked at the first node of the half and then every kStopCheck nodes; a stopped
            // half returns empty.
            if ((i - from) % kStopCheck == 0 && stopped())
                return Half();
            // Each start is relative to this half's own text; the second half's starts are shifted
            // when the halves are joined.
            half.starts.push_back(half.text.size());
            appendSearchedFields(nodes[i]->rec, half.text);
        }
        return half;
    };
    std::future<Half> second;
    if (middle < n)
        second = std::async(std::launch::async, fold, middle, n);
    // The first half is folded on the calling thread while the second runs, and get() waits for
    // the second before anything is stored.
    Half first = fold(0, middle);
    Half rest;
    if (second.valid())
        rest = second.get();
    // Checked once both halves are done: if stop turned true at any point, the index stays as
    // clear left it, empty, even when both halves finished.
    if (stopped())
        return;
    m_text = std::move(first.text);
    m_starts = std::move(first.starts);
    if (middle < n) {
        // Example: a first half of 500 characters moves a second-half start of 0 to 500 and one of
        // 40 to 540.
        const qsizetype offset = m_text.size();
        m_text += rest.text;
        for (qsizetype start : rest.starts)
            m_starts.push_back(start + offset);
    }
    // Stored last, so text, starts and nodes hold the same number of entries whenever a build
    // completes.
    m_nodes = nodes;
}

// Adds a node at the end without touching the last search's hits; textHits rechecks every entry
// from m_lastSize onwards, so the next search finds the new node.
void DeclarationSearchIndex::append(KopfNode *node)
{
    m_starts.push_back(m_text.size());
    appendSearchedFields(node->rec, m_text);
    m_nodes.push_back(node);
    // m_days is kept in step only once it has been filled; while it is empty it stays empty, and
    // matches later fills it for all entries.
    if (!m_days.empty())
        m_days.push_back(dayOf(node->rec));
}

// Tests one block, which runs from its start up to the next entry's start, or to the end of the
// text for the last entry.
bool DeclarationSearchIndex::blockHolds(size_t entry, const QString &needle) const
{
    const qsizetype from = m_starts[entry];
    const qsizetype to = entry + 1 < m_starts.size() ? m_starts[entry + 1] : m_text.size();
    return QStringView(m_text).sliced(from, to - from).contains(needle);
}

void DeclarationSearchIndex::scanRange(const QString &needle, size_t first, size_t last,
                                       std::vector<quint32> &hits) const
{
    // One scan through the blocks; after a hit the rest of its block is skipped. Hits come in
    // entry order, so the entry of the next one is looked for from the last one onwards.
    const qsizetype end = last < m_starts.size() ? m_starts[last] : m_text.size();
    // Cutting the text at the start of `last` keeps the search inside this range, so the two
    // halves of scanAll never report the same entry.
    const QStringView text = QStringView(m_text).first(end);
    const auto starts = m_starts.begin();
    size_t entry = first;
    qsizetype pos = m_starts[first];
    while ((pos = text.indexOf(needle, pos)) >= 0) {
        // Galloping search: the probe jumps 1, 2, 4 and more entries ahead while those blocks
        // still start at or before the hit. Example: with starts 0, 10, 25, 40 and a hit at 30
        // from entry 0, entry moves to 1 and the probe stops at 3, whose start of 40 lies beyond
        // the hit.
        size_t step = 1;
        size_t upper = entry + 1;
        while (upper < last && m_starts[upper] <= pos) {
            entry = upper;
            upper = std::min(last, entry + (step *= 2));
        }
        // upper_bound finds the first start past the hit among entry to upper, and the entry
        // before it owns the hit; in the example that is start 25, entry 2.
        entry = size_t(std::upper_bound(starts + qsizetype(entry), starts + qsizetype(upper), pos)
                       - starts)
                - 1;
        hits.push_back(quint32(entry));
        // Jumping to the next block's start skips any further hits in the same block, so each
        // entry is reported once.
        if (++entry >= last)
            break;
        pos = m_starts[entry];
    }
}

void DeclarationSearchIndex::scanAll(const QString &needle, std::vector<quint32> &hits) const
{
    const size_t n = m_nodes.size();
    if (n == 0)
        return;
    // A large index is searched in two halves at once, one per core.
    constexpr size_t kParallelFrom = 100000;
    // Example: 150000 entries scan 0 to 74999 here and 75000 to 149999 on another thread; the hits
    // are joined in that order, which keeps entry order.
    const size_t middle = n >= kParallelFrom ? n / 2 : n;
    std::future<std::vector<quint32>> second;
    if (middle < n) {
        try {
            second = std::async(std::launch::async, [this, &needle, middle, n] {
                std::vector<quint32> found;
                scanRange(needle, middle, n, found);
                return found;
            });
        } catch (const std::system_error &) {
            second = {}; // no thread to spare: this one searches both halves
        }
    }
    // Without a second thread, this call covers all entries.
    scanRange(needle, 0, second.valid() ? middle : n, hits);
    if (second.valid()) {
        const std::vector<quint32> rest = second.get();
        hits.insert(hits.end(), rest.begin(), rest.end());
    }
}

std::vector<quint32> DeclarationSearchIndex::textHits(const QString &needle)
{
    std::vector<quint32> hits;
    // Every block that holds the new text holds the old one inside it: only the old hits and
    // the entries added since can hold it.
    if (!m_lastNeedle.isEmpty() && needle.contains(m_lastNeedle) && m_lastSize <= m_nodes.size()) {
        for (const quint32 entry : m_lastHits)
            if (blockHolds(entry, needle))
                hits.push_back(entry);
        // Entries appended since the last search come after every old hit, so the result stays in
        // entry order.
        for (size_t entry = m_lastSize; entry < m_nodes.size(); ++entry)
            if (blockHolds(entry, needle))
                hits.push_back(quint32(entry));
    } else {
        scanAll(needle, hits);
    }
    // Remembered on both paths, so the next keystroke can narrow down from these hits.
    m_lastNeedle = needle;
    m_lastHits = hits;
    m_lastSize = m_nodes.size();
    return hits;
}

// Text hits set the flags first, and an empty needle passes every entry. The field tests can only
// clear flags, and they run only when country, customer or a day range is set.
std::vector<char> DeclarationSearchIndex::matches(const DeclarationFilter &filter)
{
    // A size mismatch means the days have not been read since the last build, so all of them are
    // parsed once here.
    if (filter.byDate && m_days.size() != m_nodes.size()) {
        m_days.clear();
        m_days.reserve(m_nodes.size());
        for (const KopfNode *node : m_nodes)
            m_days.push_back(dayOf(node->rec));
    }
    const size_t n = m_nodes.size();
    const QString needle = foldedNeedle(filter);
    std::vector<char> pass(n, needle.isEmpty() ? 1 : 0);
    if (!needle.isEmpty()) {
        for (const quint32 entry : textHits(needle))
            pass[entry] = 1;
    }
    // The && skips the field comparisons for entries the text already failed.
    if (!filter.country.isEmpty() || !filter.customer.isEmpty() || filter.byDate) {
        for (size_t i = 0; i < n; ++i)
            pass[i] = pass[i]
                      && passesFields(m_nodes[i]->rec, filter.byDate ? m_days[i] : kNoDay, filter);
    }
    return pass;
}

// Tests the exact fields first and folds this declaration's fields only when a text is searched.
bool declarationPasses(const KopfNode &node, const DeclarationFilter &filter)
{
    if (!passesFields(node.rec, dayOf(node.rec), filter))
        return false;
    const QString needle = foldedNeedle(filter);
    if (needle.isEmpty())
        return true;
    QString text;
    appendSearchedFields(node.rec, text);
    return text.contains(needle);
}

QStringList distinctCountries(const DeclarationDocument &doc)
{
    return distinct(doc, [](const TKopf &k) -> const QString & { return k.Bestimmungsland; });
}

QStringList distinctCustomers(const DeclarationDocument &doc)
{
    return distinct(doc, [](const TKopf &k) -> const QString & { return k.Kunde; });
}
