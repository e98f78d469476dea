#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class DeclarationDocument;
class TKopf;

// One row of the sheet "Auswertung": a group row, or a detail row that belongs to the group
// row above it.
struct XlsxStatRow
{
    QString label;
    double value = 0;
    QString currency; // only read when the statistics carry a currency column
    bool detail = false;
};

// The statistics as the caller computed them, prepared for the sheet "Auswertung".
struct XlsxStatistics
{
    QString labelTitle; // e.g. "Währung / Kunde"
    QString valueTitle; // e.g. "Rechnungspreis"
    int decimals = 2;   // 2 for amounts, 0 for whole values
    bool withCurrency = false;
    std::vector<XlsxStatRow> rows;
};

// Every declaration of the document in display order, hidden ones included.
std::vector<const TKopf *> allDeclarations(const DeclarationDocument &doc);

// Writes an Excel workbook with the sheets "Meldungen", "Positionen" and "Packstücke" for the
// given declarations (in this order) and, when `statistics` is given, "Auswertung". Numbers
// are numeric cells, creation times are dates. The target is replaced only when the whole
// workbook was written; every failure throws VelmaroError with a German text and leaves an
// existing file untouched.
void writeXlsxFile(const std::vector<const TKopf *> &declarations, const XlsxStatistics *statistics,
                   const QString &fileName);

// A single-sheet list: a bold header row, a frozen header and an auto filter. Cells of a
// `Whole` column that hold a plain integer become numbers, `Created` cells dates; anything
// else stays text. `headerText` is printed at the top of every page.
struct XlsxTable
{
    enum Kind { Text, Whole, Created };
    QString sheetName;
    QString headerText;
    QStringList titles;
    QList<Kind> kinds;
    std::vector<QStringList> rows;
};

// Writes the table as a workbook, atomically; failures throw VelmaroError with a German text.
void writeXlsxTable(const XlsxTable &table, const QString &fileName);
