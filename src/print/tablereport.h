#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QPagedPaintDevice;

// A plain list for paper or PDF (A4 landscape): a title, a line below it, a header row and
// rows, repeated headers on every page and the page number at the foot. Columns share the
// width by their weights; a cell too long for its column is cut with "...".
struct TableReport
{
    QString title;
    QString subtitle;
    QStringList headers;
    QList<int> weights;
    QList<bool> rightAligned;
    std::vector<QStringList> rows;
    // A light background per row (invalid: none), so that a colour never stands alone, the
    // cell text says the same.
    std::vector<QColor> rowColours;
};

// Draws the report; returns the number of pages. Throws VelmaroError when the device fails.
int printTableReport(QPagedPaintDevice &device, const TableReport &report);

// Writes the report as a PDF file, atomically; throws VelmaroError naming the file.
void writeTableReportPdf(const TableReport &report, const QString &fileName);
