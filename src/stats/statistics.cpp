#include "stats/statistics.h"

#include "model/declarations.h"
#include "util/textranker.h"

#include "util/numberformat.h"
#include "util/texthash.h"
#include "util/velmaroerror.h"

#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <span>

// Fast path: the group rows are found in an open-addressed table of our own (KeyIndex) with a
// cheap hash (TextHash), and the loops over declarations, goods items and packages prefetch the
// records and texts they come to `kAhead` steps later.
// - Assumes: KeyIndex keeps at most half of its slots in use, so a probe always ends at an
//   empty slot; a prefetch is a hint that reads no value, and is given only addresses of
//   records in the lists being walked.
// - Kept correct by: KeyIndex::probe is always right; the in-line look-up only answers a key
//   found at its first slot, after comparing the whole text, so the hash decides speed, never
//   grouping (Statistics.KeysAreComparedExactly). Without prefetches the results are the same.
// - Measured by: BM_StatisticsGroups100k, BM_StatisticsGroupsLoaded100k and BM_Statistics100k
//   in bench/bench_stats.cpp, next to BM_StatsWalkOnly, one bare pass over the records.

namespace {

// The thirteen selections, one per (measure, "und:" entry).
enum class Kind {
    RePreisWaehrung,
    RePreisKunde,
    RePreisLand,
    RePreisNiederlassung,
    StatWertKunde,
    StatWertLand,
    StatWertWarenNr,
    StatWertVkz,
    StatWertNiederlassung,
    PackstArt,
    MasseWarenNr,
    MasseVkz,
    MasseNiederlassung,
};

struct GroupingEntry
{
    QStringView text;
    Kind kind;
    QStringView title0;
    QStringView title1;
};

struct MeasureEntry
{
    QStringView text;
    std::vector<GroupingEntry> groupings;
};

const std::vector<MeasureEntry> &measureTable()
{
    static const std::vector<MeasureEntry> table = {
        {u"Rechnungspreis",
         {
             {u"Währung", Kind::RePreisWaehrung, u"Währung / Kunde", u"Wert"},
             {u"Kunde", Kind::RePreisKunde, u"Kunde", u"Wert"},
             {u"Bestimmungsland", Kind::RePreisLand, u"Bestimmungsland / Kunde", u"Wert"},
             {u"Niederlassung", Kind::RePreisNiederlassung, u"Niederlassung / Kunde", u"Wert"},
         }},
        {u"Statistischer Wert",
         {
             {u"Kunde", Kind::StatWertKunde, u"Kunde", u"Wert"},
             {u"Bestimmungsland", Kind::StatWertLand, u"Bestimmungsland / Kunde", u"Wert"},
             {u"Stat. Warennummer", Kind::StatWertWarenNr, u"Stat. Warennummer", u"Wert"},
             {u"Verkehrszweig a. d. Grenze", Kind::StatWertVkz, u"Verkehrszweig an der Grenze",
              u"Wert"},
             {u"Niederlassung", Kind::StatWertNiederlassung, u"Niederlassung", u"Wert"},
         }},
        {u"Packstücke",
         {
             {u"Verpackungsart", Kind::PackstArt, u"Verpackungsart", u"Anzahl"},
         }},
        {u"Rohmasse",
         {
             {u"Stat. Warennummer", Kind::MasseWarenNr, u"Stat. Warennummer", u"Gewicht"},
             {u"Verkehrszweig a. d. Grenze", Kind::MasseVkz, u"Verkehrszweig an der Grenze",
              u"Gewicht"},
             {u"Niederlassung", Kind::MasseNiederlassung, u"Niederlassung", u"Gewicht"},
         }},
    };
    return table;
}

const GroupingEntry &entryOf(TAnzeigeNach measure, int grouping)
{
    const auto &table = measureTable();
    const auto m = size_t(measure);
    if (m >= table.size() || grouping < 0 || size_t(grouping) >= table[m].groupings.size())
        throw VelmaroError(u"Diese Auswertung gibt es nicht."_qs);
    return table[m].groupings[size_t(grouping)];
}

Kind kindOf(TAnzeigeNach measure, int grouping)
{
    return entryOf(measure, grouping).kind;
}

void checkColumn(int column)
{
    if (column != 0 && column != 1)
        throw VelmaroError(u"Die Auswertung hat nur zwei Spalten."_qs);
}

bool isTwoLevel(Kind kind)
{
    return kind == Kind::RePreisWaehrung || kind == Kind::RePreisLand
           || kind == Kind::RePreisNiederlassung || kind == Kind::StatWertLand;
}

const QString kMixedCurrency = u"#"_qs;

// How many records ahead the gathering loops below fetch: enough to hide a wait for memory
// behind the work on the records in between.
constexpr size_t kAhead = 32;

inline void prefetch([[maybe_unused]] const void *p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#endif
}

// Both ends of a small object, which may straddle two cache lines.
template<typename T>
void prefetchObject(const T *p)
{
    prefetch(p);
    prefetch(reinterpret_cast<const char *>(p) + sizeof(T) - 1);
}

// Row numbers by key for the rows of one level, in an open-addressed table that keeps each
// key's hash: a look-up costs one hash of the probe and, almost always, one comparison. It runs
// once per declaration, goods item or package, so it is the hot path of the statistics.
class KeyIndex
{
public:
    // The row of `key`; a key not seen before gets the next row number (the caller appends
    // that row), so rows keep the order in which their keys first came.
    std::pair<size_t, bool> findOrAdd(const QString &key)
    {
        return findOrAdd(key, TextHash()(key));
    }

    // The same with the key's TextHash computed beforehand.
    std::pair<size_t, bool> findOrAdd(const QString &key, size_t hash)
    {
        // The common case, a key met before at its first slot, stays small enough to be
        // inlined, so the look-ups of consecutive records overlap their memory waits.
        if (!m_slots.empty()) {
            const Slot &slot = m_slots[home(hash)];
            if (slot.hash == hash && slot.row != kEmpty && sameText(m_keys[slot.row], key))
                return {slot.row, false};
        }
        return probe(key, hash);
    }

    // The key of a row, as it was first given.
    const QString &key(size_t row) const { return m_keys[row]; }

private:
    static constexpr size_t kEmpty = std::numeric_limits<size_t>::max();
    struct Slot
    {
        size_t hash = 0;
        size_t row = kEmpty;
    };

    static bool sameText(const QString &a, const QString &b)
    {
        if (a.size() != b.size())
            return false;
        const QChar *x = a.constData();
        const QChar *y = b.constData();
        for (qsizetype i = 0; i < a.size(); ++i)
            if (x[i] != y[i])
                return false;
        return true;
    }

    Q_NEVER_INLINE std::pair<size_t, bool> probe(const QString &key, size_t hash)
    {
        if ((m_keys.size() + 1) * 2 > m_slots.size())
            grow();
        for (size_t at = home(hash);; at = (at + 1) & m_mask) {
            Slot &slot = m_slots[at];
            if (slot.row == kEmpty) {
                slot = {hash, m_keys.size()};
                m_keys.push_back(key);
                return {slot.row, true};
            }
            if (slot.hash == hash && sameText(m_keys[slot.row], key))
                return {slot.row, false};
        }
    }

    // The top bits of a multiplicative mix: keys that differ only in a few characters still
    // spread over the whole table.
    size_t home(size_t hash) const { return size_t((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }

    void grow()
    {
        m_slots.assign(std::max<size_t>(16, m_slots.size() * 2), Slot{});
        m_mask = m_slots.size() - 1;
        m_shift = 64 - std::countr_zero(m_slots.size());
        for (size_t row = 0; row < m_keys.size(); ++row) {
            const size_t hash = TextHash()(m_keys[row]);
            size_t at = home(hash);
            while (m_slots[at].row != kEmpty)
                at = (at + 1) & m_mask;
            m_slots[at] = {hash, row};
        }
    }

    std::vector<Slot> m_slots;
    std::vector<QString> m_keys;
    size_t m_mask = 0;
    int m_shift = 64;
};

// Fetches, ahead of the loop at `i`, a text field of the records it comes to: the field
// itself, then its text header, then its characters, each far enough ahead to have arrived
// when the next step needs it.
template<typename Records, typename Field>
void prefetchText(const Records &records, size_t i, Field field)
{
    const size_t n = records.size();
    if (i + 3 * kAhead < n)
        prefetchObject(&field(*records[i + 3 * kAhead]));
    if (i + 2 * kAhead < n)
        prefetch(&static_cast<const QString &>(field(*records[i + 2 * kAhead])));
    if (i + kAhead < n)
        prefetch(static_cast<const QString &>(field(*records[i + kAhead])).constData());
}

// Appends the records that the lists `member` of `owners` refer to, in order. The list
// headers are fetched well ahead and their entries a little ahead, so the loop itself
// rarely waits.
template<typename Owners, typename Owner, typename List, typename Record>
void gatherLevel(const Owners &owners, List Owner::*member, std::vector<const Record *> &records)
{
    records.clear();
    const size_t n = owners.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * kAhead < n)
            prefetchObject(&(owners[i + 2 * kAhead]->*member));
        if (i + kAhead < n)
            prefetch((owners[i + kAhead]->*member).begin());
        const List &list = owners[i]->*member;
        records.insert(records.end(), list.begin(), list.end());
    }
}

// The sums of a field over each declaration's goods items, added in the items' own order, for
// a stretch of declarations whose goods items are gathered a level at a time.
template<typename Stretch, typename Value>
void sumOverGoods(const Stretch &stretch, Value value, std::vector<const TWare *> &wares,
                  std::vector<double> &sums)
{
    gatherLevel(stretch, &TKopf::Waren, wares);
    sums.clear();
    size_t w = 0;
    for (const TKopf *kopf : stretch) {
        double sum = 0;
        for (qsizetype k = 0; k < kopf->Waren.size(); ++k, ++w) {
            if (w + kAhead < wares.size())
                prefetchObject(wares[w + kAhead]);
            sum += value(*wares[w]);
        }
        sums.push_back(sum);
    }
}

// The invoice prices of a stretch of declarations, each record fetched ahead.
template<typename Stretch>
void invoicePrices(const Stretch &stretch, std::vector<double> &values)
{
    values.clear();
    for (size_t i = 0; i < stretch.size(); ++i) {
        if (i + kAhead < stretch.size())
            prefetch(&stretch[i + kAhead]->Rechnungspreis);
        values.push_back(stretch[i]->Rechnungspreis);
    }
}

// Builds the group rows of one selection and, for the two-level groupings, remembers which
// declarations each group holds, so that its detail rows can be built when they are needed.
class Builder
{
public:
    explicit Builder(Kind kind)
        : m_kind(kind)
    {
    }

    // What a declaration adds under the per-declaration groupings: the sum of a field of its
    // goods items or its invoice price.
    enum class Summed { StatWert, Rohmasse, Rechnungspreis };
    Summed summed() const
    {
        switch (m_kind) {
        case Kind::StatWertKunde:
        case Kind::StatWertLand:
        case Kind::StatWertVkz:
        case Kind::StatWertNiederlassung:
            return Summed::StatWert;
        case Kind::MasseVkz:
        case Kind::MasseNiederlassung:
            return Summed::Rohmasse;
        default:
            return Summed::Rechnungspreis;
        }
    }

    // The field a declaration is grouped by, and whether its currency is compared too.
    const decltype(TKopf::Kunde) &groupField(const TKopf &kopf) const
    {
        switch (m_kind) {
        case Kind::RePreisWaehrung:
            return kopf.Waehrung;
        case Kind::RePreisKunde:
        case Kind::StatWertKunde:
            return kopf.Kunde;
        case Kind::RePreisLand:
        case Kind::StatWertLand:
            return kopf.Bestimmungsland;
        case Kind::StatWertVkz:
        case Kind::MasseVkz:
            return kopf.VerkehrszweigGrenze;
        default:
            return kopf.Niederlassung;
        }
    }
    bool comparesCurrency() const
    {
        return m_kind == Kind::RePreisKunde || m_kind == Kind::StatWertKunde
               || m_kind == Kind::RePreisLand || m_kind == Kind::StatWertLand
               || m_kind == Kind::RePreisNiederlassung;
    }

    void bookDeclaration(const TKopf &kopf, double value)
    {
        switch (m_kind) {
        case Kind::RePreisWaehrung:
            bookCurrency(kopf, value);
            break;
        case Kind::RePreisKunde:
        case Kind::StatWertKunde:
            bookCustomer(kopf, value);
            break;
        case Kind::RePreisLand:
        case Kind::StatWertLand:
            bookKeyed(kopf, &TStatItem::Bestimmungsland, kopf.Bestimmungsland, value);
            break;
        case Kind::RePreisNiederlassung:
            bookKeyed(kopf, &TStatItem::Niederlassung, kopf.Niederlassung, value);
            break;
        case Kind::StatWertVkz:
        case Kind::MasseVkz:
            bookOneLevel(kopf.VerkehrszweigGrenze, value);
            break;
        case Kind::StatWertNiederlassung:
        case Kind::MasseNiederlassung:
            bookOneLevel(kopf.Niederlassung, value);
            break;
        default:
            break;
        }
    }

    void bookAll(const std::vector<TKopf *> &list)
    {
        switch (m_kind) {
        case Kind::PackstArt:
        case Kind::StatWertWarenNr:
        case Kind::MasseWarenNr:
            bookGoodsLevels(list);
            return;
        default:
            bookDeclarations(list);
        }
    }

    std::vector<StatRow> takeRows()
    {
        // Package counts are summed wide and pinned to the 32-bit range, so a huge total
        // never turns negative.
        for (size_t i = 0; i < m_counts.size(); ++i)
            m_rows[i].item.Anzahl =
                qint32(std::clamp<qint64>(m_counts[i], std::numeric_limits<qint32>::min(),
                                          std::numeric_limits<qint32>::max()));
        return std::move(m_rows);
    }

    // Before takeRows(): one list per group row of a two-level grouping.
    std::vector<std::vector<const TKopf *>> takeMembers()
    {
        m_members.resize(isTwoLevel(m_kind) ? m_rows.size() : 0);
        return std::move(m_members);
    }

private:
    // The declarations are booked a stretch at a time: their values first (summed over their
    // goods items, gathered a level at a time), then their keys, each loop fetching ahead what it
    // reads, so that the memory waits of a stretch overlap as in a plain walk. The booking order
    // stays the list order, and each declaration's goods items are summed in their own order.
    void bookDeclarations(const std::vector<TKopf *> &list)
    {
        constexpr size_t kStretch = 256;
        const Summed what = summed();
        const bool currency = comparesCurrency();
        std::vector<const TWare *> wares;
        std::vector<double> values;
        for (size_t first = 0; first < list.size(); first += kStretch) {
            const auto stretch = std::span<TKopf *const>(list).subspan(
                first, std::min(kStretch, list.size() - first));
            if (what == Summed::Rechnungspreis) {
                invoicePrices(stretch, values);
            } else {
                sumOverGoods(
                    stretch,
                    [what](const TWare &ware) {
                        return what == Summed::StatWert ? double(ware.StatWert) : ware.Rohmasse;
                    },
                    wares, values);
            }
            for (size_t i = 0; i < stretch.size(); ++i) {
                prefetchText(
                    stretch, i, [this](const TKopf &k) -> const auto & { return groupField(k); });
                if (currency)
                    prefetchText(
                        stretch, i, [](const TKopf &k) -> const auto & { return k.Waehrung; });
                bookDeclaration(*stretch[i], values[i]);
            }
        }
    }

    // Goods items and packages outnumber the declarations, and each is a record of its own whose
    // key text is allocated apart. They are booked a stretch of declarations at a time, gathered
    // one level per pass (goods items, packages, keys), each pass fetching ahead what it follows
    // next, so that the memory waits of a whole stretch overlap instead of queuing along each
    // declaration's chain of records. The booking order stays the list order.
    void bookGoodsLevels(std::span<TKopf *const> list)
    {
        constexpr size_t kStretch = 256;
        const bool packages = m_kind == Kind::PackstArt;
        const bool statWert = m_kind == Kind::StatWertWarenNr;
        std::vector<const TWare *> wares;
        std::vector<const TPackSt *> packs;
        std::vector<const QString *> keys;
        std::vector<qint32> counts;
        std::vector<double> values;
        std::vector<size_t> hashes;
        for (size_t first = 0; first < list.size(); first += kStretch) {
            const size_t end = std::min(list.size(), first + kStretch);
            gatherLevel(list.subspan(first, end - first), &TKopf::Waren, wares);
            keys.clear();
            if (packages) {
                gatherLevel(wares, &TWare::Packstuecke, packs);
                counts.clear();
                for (size_t i = 0; i < packs.size(); ++i) {
                    if (i + kAhead < packs.size())
                        prefetchObject(packs[i + kAhead]);
                    counts.push_back(packs[i]->Anzahl);
                    keys.push_back(&static_cast<const QString &>(packs[i]->Art));
                }
            } else {
                values.clear();
                for (size_t i = 0; i < wares.size(); ++i) {
                    if (i + kAhead < wares.size())
                        prefetchObject(wares[i + kAhead]);
                    const TWare &ware = *wares[i];
                    values.push_back(statWert ? double(ware.StatWert) : ware.Rohmasse);
                    keys.push_back(&static_cast<const QString &>(ware.Warennummer));
                }
            }
            // A key's text header is fetched well ahead, its characters a little ahead.
            hashes.resize(keys.size());
            for (size_t i = 0; i < keys.size(); ++i) {
                if (i + 2 * kAhead < keys.size())
                    prefetch(keys[i + 2 * kAhead]);
                if (i + kAhead < keys.size())
                    prefetch(keys[i + kAhead]->constData());
                hashes[i] = TextHash()(*keys[i]);
            }
            for (size_t i = 0; i < keys.size(); ++i) {
                if (packages)
                    bookPackage(*keys[i], counts[i], hashes[i]);
                else
                    bookOneLevel(*keys[i], values[i], hashes[i]);
            }
        }
    }

    // Index of the top-level row with this key, appending an empty one when there is none.
    std::pair<size_t, bool> topRow(const QString &key)
    {
        const auto found = m_topIndex.findOrAdd(key);
        if (found.second)
            m_rows.emplace_back();
        return found;
    }

    void bookOneLevel(const QString &key, double value)
    {
        bookOneLevel(key, value, TextHash()(key));
    }

    void bookOneLevel(const QString &key, double value, size_t hash)
    {
        const auto [index, created] = m_topIndex.findOrAdd(key, hash);
        if (created)
            m_rows.emplace_back();
        TStatItem &item = m_rows[index].item;
        if (created) {
            item.Kunde = key;
            item.Wert = value;
        } else {
            item.Wert += value;
        }
    }

    void bookPackage(const QString &art, qint32 anzahl, size_t hash)
    {
        const auto [index, created] = m_topIndex.findOrAdd(art, hash);
        if (created) {
            m_rows.emplace_back();
            m_rows[index].item.VerpArt = art;
            m_counts.push_back(anzahl);
        } else {
            m_counts[index] += anzahl;
        }
    }

    // A customer whose declarations have different currencies is marked "#" like a mixed
    // country, so the sum is never labelled with the first declaration's currency.
    void bookCustomer(const TKopf &kopf, double value)
    {
        const auto [index, created] = topRow(kopf.Kunde);
        TStatItem &item = m_rows[index].item;
        if (created) {
            item.Wert = value;
            item.Waehrung = kopf.Waehrung;
            item.Kunde = kopf.Kunde;
        } else {
            item.Wert += value;
            if (item.Waehrung != kopf.Waehrung)
                item.Waehrung = kMixedCurrency;
        }
    }

    // Group rows only: the customers below a currency are summed when the group is opened.
    void bookCurrency(const TKopf &kopf, double value)
    {
        const auto [index, created] = topRow(kopf.Waehrung);
        TStatItem &item = m_rows[index].item;
        if (created) {
            item.Wert = value;
            item.Waehrung = kopf.Waehrung;
            item.Kunde = kopf.Kunde;
            m_members.emplace_back();
        } else {
            item.Wert += value;
        }
        m_members[index].push_back(&kopf);
    }

    // By country or branch: the group row sums; every declaration later gets its own detail row.
    void bookKeyed(const TKopf &kopf, QString TStatItem::*keyField, const QString &key,
                   double value)
    {
        const auto [index, created] = topRow(key);
        TStatItem &item = m_rows[index].item;
        if (created) {
            item.Wert = value;
            item.Waehrung = kopf.Waehrung;
            item.*keyField = key;
            item.Kunde = kopf.Kunde;
            m_members.emplace_back();
        } else {
            item.Wert += value;
            if (item.Waehrung != kMixedCurrency && item.Waehrung != kopf.Waehrung)
                item.Waehrung = kMixedCurrency;
        }
        m_members[index].push_back(&kopf);
    }

    Kind m_kind;
    std::vector<StatRow> m_rows;
    KeyIndex m_topIndex;
    std::vector<std::vector<const TKopf *>> m_members; // per group row of a two-level grouping
    std::vector<qint64> m_counts;                      // per row of the package grouping
};

// The detail rows of one group in the order the declarations were booked: one per customer
// below a currency (summed), one per declaration below a country or a branch.
// One shared copy of each distinct text: detail rows that repeat a currency or a customer then
// share one string instead of each touching the record's own, which keeps building, sorting
// and freeing thousands of detail rows within a few hot cache lines.
class TextPool
{
public:
    const QString &shared(const QString &text)
    {
        return m_index.key(m_index.findOrAdd(text).first);
    }

private:
    KeyIndex m_index;
};

// The detail rows of one group in the order the declarations were booked: one per customer
// below a currency (summed), one per declaration below a country or a branch.
std::vector<StatRow> buildDetails(Kind kind, const TStatItem &group,
                                  const std::vector<const TKopf *> &members)
{
    std::vector<StatRow> details;
    const auto kunde = [](const TKopf &kopf) -> const auto &
    {
        return kopf.Kunde;
    };
    const auto waehrung = [](const TKopf &kopf) -> const auto &
    {
        return kopf.Waehrung;
    };
    if (kind == Kind::RePreisWaehrung) {
        KeyIndex customers;
        for (size_t i = 0; i < members.size(); ++i) {
            prefetchText(members, i, kunde);
            const TKopf *kopf = members[i];
            const auto [index, created] = customers.findOrAdd(kopf->Kunde);
            if (!created) {
                details[index].item.Wert += kopf->Rechnungspreis;
                continue;
            }
            TStatItem &item = details.emplace_back().item;
            item.Wert = kopf->Rechnungspreis;
            item.Waehrung = group.Waehrung; // the group's key: every member has this currency
            item.Kunde = customers.key(index);
        }
        return details;
    }
    TextPool texts;
    details.resize(members.size());
    // The values of a stretch of declarations first, then their texts, each loop fetching
    // ahead what it reads.
    constexpr size_t kStretch = 256;
    std::vector<const TWare *> wares;
    std::vector<double> values;
    for (size_t first = 0; first < members.size(); first += kStretch) {
        const auto stretch = std::span<const TKopf *const>(members).subspan(
            first, std::min(kStretch, members.size() - first));
        if (kind == Kind::StatWertLand) {
            sumOverGoods(
                stretch, [](const TWare &ware) { return double(ware.StatWert); }, wares, values);
        } else {
            invoicePrices(stretch, values);
        }
        for (size_t i = 0; i < stretch.size(); ++i) {
            prefetchText(stretch, i, waehrung);
            prefetchText(stretch, i, kunde);
            TStatItem &item = details[first + i].item;
            item.Wert = values[i];
            item.Waehrung = texts.shared(stretch[i]->Waehrung);
            if (kind == Kind::RePreisNiederlassung)
                item.Niederlassung = group.Niederlassung;
            else
                item.Bestimmungsland = group.Bestimmungsland;
            item.Kunde = texts.shared(stretch[i]->Kunde);
        }
    }
    return details;
}

const QString &columnZeroText(Kind kind, const TStatItem &item, bool isDetail)
{
    if (isDetail && isTwoLevel(kind))
        return item.Kunde;
    switch (kind) {
    case Kind::RePreisWaehrung:
        return item.Waehrung;
    case Kind::RePreisLand:
    case Kind::StatWertLand:
        return item.Bestimmungsland;
    case Kind::RePreisNiederlassung:
        return item.Niederlassung;
    case Kind::PackstArt:
        return item.VerpArt;
    default:
        return item.Kunde;
    }
}

QString withCurrency(double wert, const QString &waehrung)
{
    return formatNumber(wert, 2) + u' ' + waehrung;
}

// A mixed sum shows no currency; the blanks keep it aligned with the labelled values.
QString withCurrencyOrBlanks(double wert, const QString &waehrung)
{
    if (waehrung == kMixedCurrency)
        return formatNumber(wert, 2) + u"        "_qs;
    return withCurrency(wert, waehrung);
}

QString columnOneText(Kind kind, const TStatItem &item)
{
    switch (kind) {
    case Kind::RePreisWaehrung:
        return formatNumber(item.Wert, 2);
    case Kind::RePreisKunde:
    case Kind::RePreisLand:
    case Kind::RePreisNiederlassung:
        return withCurrencyOrBlanks(item.Wert, item.Waehrung);
    case Kind::PackstArt:
        return formatNumber(item.Anzahl, 0);
    default:
        return formatNumber(item.Wert, 0);
    }
}

// NaN (possible from a damaged file) sorts after every number, which keeps the comparison a
// strict weak ordering.
int compareNumber(double a, double b)
{
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan)
        return int(aNan) - int(bNan);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The stable order of one level by a column, as positions into `rows`: each row's key is
// computed once (collation keys are costly) and rows with equal keys keep their order in both
// directions.
std::vector<size_t> sortOrder(const std::vector<StatRow> &rows, Kind kind, bool isDetail,
                              int column, bool descending, TextRanker &ranker)
{
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (rows.size() < 2)
        return order;
    const auto sortBy = [&](auto compare) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return descending ? compare(b, a) < 0 : compare(a, b) < 0;
        });
    };
    if (column == 1) {
        std::vector<double> values;
        values.reserve(rows.size());
        for (const StatRow &row : rows)
            values.push_back(kind == Kind::PackstArt ? double(row.item.Anzahl) : row.item.Wert);
        sortBy([&](size_t a, size_t b) { return compareNumber(values[a], values[b]); });
    } else {
        std::vector<const QString *> texts;
        texts.reserve(rows.size());
        for (const StatRow &row : rows)
            texts.push_back(&columnZeroText(kind, row.item, isDetail));
        const std::vector<int> ranks = ranker.rank(texts);
        sortBy([&](size_t a, size_t b) { return ranks[a] - ranks[b]; });
    }
    return order;
}

template<typename T>
void applyOrder(std::vector<T> &items, const std::vector<size_t> &order)
{
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

void sortLevel(std::vector<StatRow> &rows, Kind kind, bool isDetail, int column, bool descending,
               TextRanker &ranker)
{
    if (rows.size() >= 2)
        applyOrder(rows, sortOrder(rows, kind, isDetail, column, descending, ranker));
}

} // namespace

StatTable::StatTable(const std::vector<TKopf *> &KopfList, TAnzeigeNach measure, int grouping)
    : m_selection{measure, grouping}
{
    const Kind kind = kindOf(measure, grouping);
    Builder builder(kind);
    builder.bookAll(KopfList);
    m_members = builder.takeMembers();
    m_rows = builder.takeRows();
    m_built.assign(m_members.size(), false);
    sort(0, false);
}

bool StatTable::hasDetails(size_t group) const
{
    return group < m_members.size() && (m_built[group] || !m_members[group].empty());
}

bool StatTable::detailsBuilt(size_t group) const
{
    return group < m_built.size() && m_built[group];
}

const std::vector<StatRow> &StatTable::details(size_t group)
{
    StatRow &row = m_rows.at(group);
    if (group >= m_members.size() || m_built[group])
        return row.children;
    const Kind kind = kindOf(m_selection.measure, m_selection.grouping);
    row.children = buildDetails(kind, row.item, m_members[group]);
    // Replaying the sorts made so far gives the order the rows would have had, had they been
    // there all along: every sort is stable.
    TextRanker ranker;
    for (const SortStep &step : m_sorts)
        sortLevel(row.children, kind, true, step.column, step.descending, ranker);
    m_built[group] = true;
    m_members[group].clear();
    m_members[group].shrink_to_fit();
    return row.children;
}

void StatTable::buildAllDetails()
{
    for (size_t group = 0; group < m_members.size(); ++group)
        details(group);
}

void StatTable::sort(int column, bool descending)
{
    const Kind kind = kindOf(m_selection.measure, m_selection.grouping);
    checkColumn(column);
    TextRanker ranker;
    const std::vector<size_t> order = sortOrder(m_rows, kind, false, column, descending, ranker);
    applyOrder(m_rows, order);
    if (!m_members.empty()) {
        applyOrder(m_members, order);
        std::vector<bool> built(m_built.size());
        for (size_t i = 0; i < order.size(); ++i)
            built[i] = m_built[order[i]];
        m_built = std::move(built);
    }
    for (size_t group = 0; group < m_built.size(); ++group)
        if (m_built[group])
            sortLevel(m_rows[group].children, kind, true, column, descending, ranker);
    // A later sort by a column decides before every earlier one, so an earlier sort by the
    // same column can never matter again: at most one step per column is kept.
    std::erase_if(m_sorts, [column](const SortStep &step) { return step.column == column; });
    m_sorts.push_back({column, descending});
}

std::vector<StatRow> StatTable::takeRows()
{
    buildAllDetails();
    m_members.clear();
    m_built.clear();
    m_sorts.clear();
    return std::move(m_rows);
}

QStringList statMeasureTexts()
{
    QStringList texts;
    for (const MeasureEntry &measure : measureTable())
        texts.append(measure.text.toString());
    return texts;
}

QStringList statGroupingTexts(TAnzeigeNach measure)
{
    QStringList texts;
    const auto &table = measureTable();
    if (size_t(measure) < table.size())
        for (const GroupingEntry &grouping : table[size_t(measure)].groupings)
            texts.append(grouping.text.toString());
    return texts;
}

std::optional<StatSelection> findStatSelection(const QString &measureText,
                                               const QString &groupingText)
{
    const auto &table = measureTable();
    for (size_t m = 0; m < table.size(); ++m) {
        if (table[m].text != measureText)
            continue;
        const auto &groupings = table[m].groupings;
        for (size_t g = 0; g < groupings.size(); ++g)
            if (groupings[g].text == groupingText)
                return StatSelection{TAnzeigeNach(m), int(g)};
    }
    return std::nullopt;
}

std::vector<StatRow> computeStatistics(const std::vector<TKopf *> &KopfList, TAnzeigeNach measure,
                                       int grouping)
{
    return StatTable(KopfList, measure, grouping).takeRows();
}

void sortStatistics(std::vector<StatRow> &rows, TAnzeigeNach measure, int grouping, int column,
                    bool descending)
{
    const Kind kind = kindOf(measure, grouping);
    checkColumn(column);
    TextRanker ranker;
    sortLevel(rows, kind, false, column, descending, ranker);
    for (StatRow &row : rows)
        sortLevel(row.children, kind, true, column, descending, ranker);
}

QString statColumnTitle(TAnzeigeNach measure, int grouping, int column)
{
    const GroupingEntry &entry = entryOf(measure, grouping);
    checkColumn(column);
    return (column == 0 ? entry.title0 : entry.title1).toString();
}

StatGroupCode statGroupCode(TAnzeigeNach measure, int grouping)
{
    switch (kindOf(measure, grouping)) {
    case Kind::RePreisLand:
    case Kind::StatWertLand:
        return StatGroupCode::Country;
    case Kind::StatWertVkz:
    case Kind::MasseVkz:
        return StatGroupCode::TransportMode;
    default:
        return StatGroupCode::None;
    }
}

QString statCellText(TAnzeigeNach measure, int grouping, const TStatItem &item, bool isDetail,
                     int column)
{
    const Kind kind = kindOf(measure, grouping);
    checkColumn(column);
    return column == 0 ? columnZeroText(kind, item, isDetail) : columnOneText(kind, item);
}

StatPrintLine statPrintLine(TAnzeigeNach measure, int grouping, const TStatItem &item,
                            bool isDetail)
{
    const Kind kind = kindOf(measure, grouping);
    if (!isDetail) {
        // The printout writes a mixed branch total with "#" where the window leaves blanks.
        if (kind == Kind::RePreisNiederlassung)
            return {item.Niederlassung, withCurrency(item.Wert, item.Waehrung)};
        return {columnZeroText(kind, item, false), columnOneText(kind, item)};
    }
    switch (kind) {
    case Kind::RePreisWaehrung:
        return {item.Kunde, formatNumber(item.Wert, 2)};
    case Kind::RePreisKunde:
    case Kind::RePreisLand:
    case Kind::RePreisNiederlassung:
        return {item.Kunde, withCurrency(item.Wert, item.Waehrung)};
    case Kind::PackstArt:
        return {item.Kunde, formatNumber(item.Anzahl, 0)};
    default:
        return {item.Kunde, formatNumber(item.Wert, 0)};
    }
}
