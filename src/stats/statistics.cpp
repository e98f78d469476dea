#include "stats/statistics.h"

#include "util/texthash.h"
#include "util/textranker.h"

#include "util/numberformat.h"
#include "util/velmaroerror.h"

#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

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

double statWertOf(const TKopf &kopf)
{
    double sum = 0;
    for (const TWare *ware : kopf.Waren)
        sum += double(ware->StatWert);
    return sum;
}

double rohmasseOf(const TKopf &kopf)
{
    double sum = 0;
    for (const TWare *ware : kopf.Waren)
        sum += ware->Rohmasse;
    return sum;
}

// Builds the rows of one selection. Keys are found through hash maps (one for the top level,
// one per group row for the customers below a currency) instead of walking the rows, so a
// large list stays linear; rows are addressed by index because appending moves them.
class Builder
{
public:
    explicit Builder(Kind kind)
        : m_kind(kind)
    {
    }

    void book(const TKopf &kopf)
    {
        switch (m_kind) {
        case Kind::RePreisWaehrung:
            bookCurrency(kopf, kopf.Rechnungspreis);
            break;
        case Kind::RePreisKunde:
            bookCustomer(kopf, kopf.Rechnungspreis);
            break;
        case Kind::StatWertKunde:
            bookCustomer(kopf, statWertOf(kopf));
            break;
        case Kind::RePreisLand:
            bookKeyed(kopf, &TStatItem::Bestimmungsland, kopf.Bestimmungsland, kopf.Rechnungspreis);
            break;
        case Kind::StatWertLand:
            bookKeyed(kopf, &TStatItem::Bestimmungsland, kopf.Bestimmungsland, statWertOf(kopf));
            break;
        case Kind::RePreisNiederlassung:
            bookKeyed(kopf, &TStatItem::Niederlassung, kopf.Niederlassung, kopf.Rechnungspreis);
            break;
        case Kind::StatWertWarenNr:
            for (const TWare *ware : kopf.Waren)
                bookOneLevel(ware->Warennummer, double(ware->StatWert));
            break;
        case Kind::MasseWarenNr:
            for (const TWare *ware : kopf.Waren)
                bookOneLevel(ware->Warennummer, ware->Rohmasse);
            break;
        case Kind::StatWertVkz:
            bookOneLevel(kopf.VerkehrszweigGrenze, statWertOf(kopf));
            break;
        case Kind::StatWertNiederlassung:
            bookOneLevel(kopf.Niederlassung, statWertOf(kopf));
            break;
        case Kind::MasseVkz:
            bookOneLevel(kopf.VerkehrszweigGrenze, rohmasseOf(kopf));
            break;
        case Kind::MasseNiederlassung:
            bookOneLevel(kopf.Niederlassung, rohmasseOf(kopf));
            break;
        case Kind::PackstArt:
            for (const TWare *ware : kopf.Waren)
                for (const TPackSt *pack : ware->Packstuecke)
                    bookPackage(pack->Art, pack->Anzahl);
            break;
        }
    }

    std::vector<StatRow> take()
    {
        // Package counts are summed wide and pinned to the 32-bit range, so a huge total
        // never turns negative.
        for (size_t i = 0; i < m_counts.size(); ++i)
            m_rows[i].item.Anzahl =
                qint32(std::clamp<qint64>(m_counts[i], std::numeric_limits<qint32>::min(),
                                          std::numeric_limits<qint32>::max()));
        return std::move(m_rows);
    }

private:
    // Index of the top-level row with this key, appending an empty one when there is none.
    std::pair<size_t, bool> topRow(const QString &key)
    {
        const auto [it, added] = m_topIndex.try_emplace(key, m_rows.size());
        if (!added)
            return {it->second, false};
        const size_t index = it->second;
        m_rows.emplace_back();
        return {index, true};
    }

    void bookOneLevel(const QString &key, double value)
    {
        const auto [index, created] = topRow(key);
        TStatItem &item = m_rows[index].item;
        if (created) {
            item.Kunde = key;
            item.Wert = value;
        } else {
            item.Wert += value;
        }
    }

    void bookPackage(const QString &art, qint32 anzahl)
    {
        const auto [index, created] = topRow(art);
        if (created) {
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

    void bookCurrency(const TKopf &kopf, double value)
    {
        TStatItem detail;
        detail.Wert = value;
        detail.Waehrung = kopf.Waehrung;
        detail.Kunde = kopf.Kunde;

        const auto [index, created] = topRow(kopf.Waehrung);
        if (created) {
            m_childIndex.resize(m_rows.size());
            m_childIndex[index].try_emplace(kopf.Kunde, 0);
            m_rows[index].item = detail;
            m_rows[index].children.push_back({std::move(detail), {}});
            return;
        }
        StatRow &group = m_rows[index];
        group.item.Wert += value;
        TextMap<size_t> &customers = m_childIndex[index];
        const auto it = customers.find(kopf.Kunde);
        if (it != customers.end()) {
            group.children[it->second].item.Wert += value;
        } else {
            customers.try_emplace(kopf.Kunde, group.children.size());
            group.children.push_back({std::move(detail), {}});
        }
    }

    // By country or branch: every declaration gets its own detail row.
    void bookKeyed(const TKopf &kopf, QString TStatItem::*keyField, const QString &key,
                   double value)
    {
        TStatItem detail;
        detail.Wert = value;
        detail.Waehrung = kopf.Waehrung;
        detail.*keyField = key;
        detail.Kunde = kopf.Kunde;

        const auto [index, created] = topRow(key);
        StatRow &group = m_rows[index];
        if (created) {
            group.item = detail;
        } else {
            group.item.Wert += value;
            if (group.item.Waehrung != kopf.Waehrung)
                group.item.Waehrung = kMixedCurrency;
        }
        group.children.push_back({std::move(detail), {}});
    }

    Kind m_kind;
    std::vector<StatRow> m_rows;
    TextMap<size_t> m_topIndex;
    std::vector<TextMap<size_t>> m_childIndex; // per group row of the currency grouping
    std::vector<qint64> m_counts;              // per row of the package grouping
};

QString columnZeroText(Kind kind, const TStatItem &item, bool isDetail)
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

// Sorts one level through an index permutation so that each row's key is computed once
// (collation keys are costly) and rows with equal keys keep their order in both directions.
template<typename Compare>
void sortLevel(std::vector<StatRow> &rows, bool descending, Compare compare)
{
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return descending ? compare(b, a) < 0 : compare(a, b) < 0;
    });
    std::vector<StatRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void sortLevel(std::vector<StatRow> &rows, Kind kind, bool isDetail, int column, bool descending,
               TextRanker &ranker)
{
    if (rows.size() < 2)
        return;
    if (column == 1) {
        std::vector<double> values;
        values.reserve(rows.size());
        for (const StatRow &row : rows)
            values.push_back(kind == Kind::PackstArt ? double(row.item.Anzahl) : row.item.Wert);
        sortLevel(rows, descending,
                  [&](size_t a, size_t b) { return compareNumber(values[a], values[b]); });
    } else {
        std::vector<QString> texts;
        texts.reserve(rows.size());
        for (const StatRow &row : rows)
            texts.push_back(columnZeroText(kind, row.item, isDetail));
        std::vector<const QString *> pointers(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            pointers[i] = &texts[i];
        const std::vector<int> ranks = ranker.rank(pointers);
        sortLevel(rows, descending, [&](size_t a, size_t b) { return ranks[a] - ranks[b]; });
    }
}

} // namespace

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
    Builder builder(kindOf(measure, grouping));
    for (const TKopf *kopf : KopfList)
        builder.book(*kopf);
    std::vector<StatRow> rows = builder.take();
    sortStatistics(rows, measure, grouping, 0, false);
    return rows;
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
