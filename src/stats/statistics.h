#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

class TKopf;

// Totals over the declarations of the view, grouped by a measure ("Anzeigen nach:") and a
// grouping ("und:"). Only data and texts live here; the window and the command line show,
// sort and print the rows. Functions that take a selection or a column throw VelmaroError
// for one that does not exist.

enum class TAnzeigeNach { anRePreis, anStatWert, anPackst, anStatWarenNr };

// One result row. Which fields a row fills depends on the selection; in the one-level
// groupings by goods number, mode of transport or branch `Kunde` holds the key.
struct TStatItem
{
    QString Waehrung; // "#" on a row whose declarations had different currencies
    double Wert = 0;
    QString Kunde;
    QString Bestimmungsland;
    qint32 Anzahl = 0;
    QString VerpArt;
    QString Niederlassung;
};

// A group row with its detail rows (one per customer or per declaration); the one-level
// groupings have no detail rows.
struct StatRow
{
    TStatItem item;
    std::vector<StatRow> children;
};

// A measure with the index of its "und:" entry.
struct StatSelection
{
    TAnzeigeNach measure = TAnzeigeNach::anRePreis;
    int grouping = 0;
    friend bool operator==(const StatSelection &, const StatSelection &) = default;
};

// Label and value of one printed row.
struct StatPrintLine
{
    QString label;
    QString value;
};

// The entries of "Anzeigen nach:" in the order of TAnzeigeNach.
QStringList statMeasureTexts();
// The entries of "und:" for a measure (none for an unknown one); an entry's position is its
// grouping index.
QStringList statGroupingTexts(TAnzeigeNach measure);
// The selection whose entry texts are exactly these; nothing for an unknown pair.
std::optional<StatSelection> findStatSelection(const QString &measureText,
                                               const QString &groupingText);

// The rows of one selection for a window: the group rows are built at once, the detail rows
// of a group only when they are first asked for, in the order they would have had if they had
// been built with the group rows and sorted along. The table refers to the declarations of the
// list it was built from, which must stay unchanged while it lives.
class StatTable
{
public:
    StatTable() = default;
    // Books every declaration of the list (hidden ones too) and sorts the group rows by
    // column 0 ascending.
    StatTable(const std::vector<TKopf *> &KopfList, TAnzeigeNach measure, int grouping);

    const StatSelection &selection() const { return m_selection; }
    // Group rows in display order; a group's `children` are filled once its details are built.
    const std::vector<StatRow> &rows() const { return m_rows; }
    // Whether the group has detail rows, built or not.
    bool hasDetails(size_t group) const;
    bool detailsBuilt(size_t group) const;
    // The detail rows of a group, built on the first call.
    const std::vector<StatRow> &details(size_t group);
    void buildAllDetails();
    // Stable sort of the group rows and of the detail rows within each group (see
    // sortStatistics).
    void sort(int column, bool descending);
    // All rows with all their detail rows; the table is empty afterwards.
    std::vector<StatRow> takeRows();

private:
    struct SortStep
    {
        int column;
        bool descending;
    };

    StatSelection m_selection;
    std::vector<StatRow> m_rows;
    std::vector<std::vector<const TKopf *>> m_members; // per group, until its details exist
    std::vector<bool> m_built;                         // per group of a two-level grouping
    std::vector<SortStep> m_sorts;                     // the sorts the details must replay
};

// Books every declaration of the list (hidden ones too) and sorts the rows by column 0
// ascending; all detail rows included.
std::vector<StatRow> computeStatistics(const std::vector<TKopf *> &KopfList, TAnzeigeNach measure,
                                       int grouping);

// Stable sort of the group rows among themselves and of the detail rows within each group,
// by column 0 (text, German collation, case-insensitive) or column 1 (value).
void sortStatistics(std::vector<StatRow> &rows, TAnzeigeNach measure, int grouping, int column,
                    bool descending);

// What the group rows of a selection are keyed by, where the window shows a name beside the
// code.
enum class StatGroupCode { None, Country, TransportMode };
StatGroupCode statGroupCode(TAnzeigeNach measure, int grouping);

// Title of column 0 or 1 in the window and on the printout.
QString statColumnTitle(TAnzeigeNach measure, int grouping, int column);
// Window text of column 0 or 1 of a group row or a detail row.
QString statCellText(TAnzeigeNach measure, int grouping, const TStatItem &item, bool isDetail,
                     int column);
// Printout texts of a group row or a detail row.
StatPrintLine statPrintLine(TAnzeigeNach measure, int grouping, const TStatItem &item,
                            bool isDetail);
