#pragma once

#include "print/chartpainter.h"
#include "stats/statistics.h"

#include <QDate>
#include <QPageLayout>
#include <QString>

#include <vector>

class QPagedPaintDevice;

// The statistics printout: a page header with title, period, page number and a titled band,
// then one line per group row and, indented, one per detail row, in the order of `rows`.
// Drawn with QPainter on any paged device (printer, PDF writer, test recorder); the window
// asks for the printer.

// A4 portrait with 4 mm margins: the printout reaches 201 mm across and 285 mm down, so
// all of it stays inside the printable area.
QPageLayout statisticsPageLayout();

// A chart printed on a page of its own after the rows, below the usual page header.
struct StatsChartPage
{
    ChartData data;
    ChartKind kind = ChartKind::Bar;
};

// Draws all pages on `device`, starting on its current page and calling newPage() between
// pages; `currencySums` (see stats/currencysums.h) follow the rows in bold; with `chart`, one
// more page holds the chart. Throws VelmaroError for a selection that does not exist, when the
// device cannot be painted on or when it refuses a new page. Run as a job, it counts one step
// per row, detail rows included (statRowCount), and stops on cancel.
void printStatistics(QPagedPaintDevice &device, const std::vector<StatRow> &rows,
                     TAnzeigeNach measure, int grouping, QDate dVon, QDate dBis,
                     const std::vector<StatPrintLine> &currencySums = {},
                     const StatsChartPage *chart = nullptr);

// The rows and their detail rows: the steps of the printout.
qint64 statRowCount(const std::vector<StatRow> &rows);

// The printout as a PDF file (A4 portrait). An existing file is replaced only when the whole
// PDF was written; throws VelmaroError with a German text naming the file.
void writeStatisticsPdf(const std::vector<StatRow> &rows, TAnzeigeNach measure, int grouping,
                        QDate dVon, QDate dBis, const QString &fileName,
                        const std::vector<StatPrintLine> &currencySums = {});
