/*
 * Lays out the statistics printout on any paged device: a header on every page, group rows with
 * indented detail rows, currency totals in bold, and optionally a chart page. printStatistics
 * checks the selection and the GUI, opens a QPainter and hands it to StatsPrinter. StatsPrinter
 * wraps the painter in a PrintCanvas and tracks the row position m_y, the page number and whether
 * the page is full. Each line goes through printLine, whose check() either moves m_y down or marks
 * the page full, and the next line then calls newPage() first. writeStatisticsPdf runs the same
 * path into a PDF.
 */
#include "print/statsprint.h"

#include "print/printcanvas.h"
#include "util/jobcontrol.h"
#include "util/velmaroerror.h"

#include <QColor>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

const QString kFontFamily = u"Arial"_qs;
constexpr int kTitleFontHeight = 60;
constexpr int kPeriodFontHeight = 25;
constexpr int kBodyFontHeight = 35;

constexpr int kCentreLineWidth = 2100; // titles are centred on this width
constexpr int kTitleY = -100;
constexpr int kPeriodY = -180;
constexpr int kPageNumberY = -50;
constexpr int kRightEdge = 2000;

// The header band spans 140 to 2010 across and -240 to -295 down, 55 units high.
constexpr int kBandLeft = 140;
constexpr int kBandTop = -240;
constexpr int kBandRight = 2010;
constexpr int kBandBottom = -295;
constexpr int kColumnTitleY = -250;

constexpr int kGroupX = 150;
constexpr int kDetailX = 200;
constexpr int kFirstRowY = -330;
constexpr int kRowHeight = 40;
constexpr int kLastRowY = -2800; // a row below this is the last one on its page
// The chart page: the chart fills the width of the rows below the title band.
constexpr double kChartWidth = kRightEdge - kGroupX;
// The chart area is 1850 by 1500 units (185 by 150 mm), starting where the first row would.
constexpr double kChartHeight = 1500;

class StatsPrinter
{
public:
    StatsPrinter(QPagedPaintDevice &device, QPainter &painter, TAnzeigeNach measure, int grouping,
                 QDate dVon, QDate dBis)
        : m_device(device)
        , m_canvas(painter)
        , m_measure(measure)
        , m_grouping(grouping)
        , m_title(u"Statistik - "_qs + statMeasureTexts().value(int(measure)))
        , m_period(u"für den Zeitraum vom: "_qs + dVon.toString(u"dd.MM.yyyy"_qs) + u" bis "_qs
                   + dBis.toString(u"dd.MM.yyyy"_qs))
        , m_column0(statColumnTitle(measure, grouping, 0))
        , m_column1(statColumnTitle(measure, grouping, 1))
    {
    }

    void print(const std::vector<StatRow> &rows, const std::vector<StatPrintLine> &currencySums)
    {
        printKopf();
        bodyFont();
        m_y = kFirstRowY;
        for (const StatRow &group : rows) {
            printRow(group.item, false);
            for (const StatRow &detail : group.children) {
                printRow(detail.item, true);
                // One job step per detail row and one per group, the same count statRowCount
                // returns.
                jobStep();
            }
            jobStep();
        }
        // The totals per currency follow the rows in bold, set off by a rule above the first.
        for (size_t i = 0; i < currencySums.size(); ++i) {
            if (m_pageFull)
                newPage();
            // Set again for each total, because bodyFont() after the previous total and any
            // newPage() both switch back to the regular body font.
            m_canvas.setFont(kFontFamily, kBodyFontHeight, true);
            if (i == 0)
                m_canvas.line(kGroupX, m_y + 3, kRightEdge, m_y + 3);
            printLine(kGroupX, currencySums[i]);
            bodyFont();
        }
    }

    void printChart(const StatsChartPage &chart)
    {
        // The chart always starts on a page of its own, with the usual header drawn by newPage().
        newPage();
        QPainter &painter = m_canvas.painter();
        painter.save();
        // The painter is already in units with y downwards, so the chart's origin lands at the
        // group column just below the band; save and restore keep this translation out of any
        // later drawing.
        painter.translate(kGroupX, -kFirstRowY);
        paintChart(painter, layoutChart(chart.data, chart.kind, QSizeF(kChartWidth, kChartHeight),
                                        kFontFamily, kBodyFontHeight));
        painter.restore();
    }

private:
    void bodyFont() { m_canvas.setFont(kFontFamily, kBodyFontHeight); }

    void centred(double y, const QString &text)
    {
        // Example: a text 601 units wide starts at (2100 - 601) / 2 = 749.
        const int width = qRound(m_canvas.textWidth(text));
        // Whole units on purpose: centred texts sit on integer offsets like all others.
        // NOLINTNEXTLINE(bugprone-integer-division)
        m_canvas.textOut((kCentreLineWidth - width) / 2, y, text);
    }

    void printKopf()
    {
        m_canvas.setFont(kFontFamily, kTitleFontHeight, true, true);
        centred(kTitleY, m_title);
        m_canvas.setFont(kFontFamily, kPeriodFontHeight);
        centred(kPeriodY, m_period);
        bodyFont();
        m_canvas.textRightAt(kRightEdge, kPageNumberY, u"Seite: "_qs + QString::number(m_page));

        // A black rectangle with a grey one inset by one unit on each side leaves a 0.1 mm black
        // border around the band.
        m_canvas.fillRect(kBandLeft, kBandTop, kBandRight - kBandLeft, kBandTop - kBandBottom,
                          Qt::black);
        m_canvas.fillRect(kBandLeft + 1, kBandTop - 1, kBandRight - kBandLeft - 2,
                          kBandTop - kBandBottom - 2, QColor(192, 192, 192));
        m_canvas.textOut(kGroupX, kColumnTitleY, m_column0);
        m_canvas.textRightAt(kRightEdge, kColumnTitleY, m_column1);
    }

    void printRow(const TStatItem &item, bool isDetail)
    {
        // The page is changed only when another row follows, so a list that fills its last
        // page exactly does not end with a page that holds nothing but the header.
        if (m_pageFull)
            newPage();
        printLine(isDetail ? kDetailX : kGroupX,
                  statPrintLine(m_measure, m_grouping, item, isDetail));
    }

    void printLine(int x, const StatPrintLine &line)
    {
        m_canvas.textOut(x, m_y, line.label);
        m_canvas.textRightAt(kRightEdge, m_y, line.value);
        check();
    }

    void check()
    {
        // Rows start at -330 and are 40 apart, so the row at -2810 is the first below -2800 and a
        // page holds 63 rows; m_y then stays put, since newPage() resets it.
        if (m_y < kLastRowY)
            m_pageFull = true;
        else
            m_y -= kRowHeight;
    }

    void newPage()
    {
        // A refused page ends the printout with an error instead of going on.
        if (!m_device.newPage())
            throw VelmaroError(u"Der Drucker hat keine neue Seite angenommen; der Druck der "
                               "Statistik wurde abgebrochen."_qs);
        // The header printed next already shows the new number.
        ++m_page;
        printKopf();
        bodyFont();
        m_y = kFirstRowY;
        m_pageFull = false;
    }

    QPagedPaintDevice &m_device;
    PrintCanvas m_canvas;
    TAnzeigeNach m_measure;
    int m_grouping;
    QString m_title;
    QString m_period;
    QString m_column0;
    QString m_column1;
    // m_y is the top of the next line in canvas units; m_pageFull means the line just drawn was
    // the last one on its page.
    int m_page = 1;
    int m_y = kFirstRowY;
    bool m_pageFull = false;
};

void requireFonts()
{
    // Fonts need the GUI side of Qt; without it QFont would abort the program.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw VelmaroError(u"Der Druck der Statistik ist ohne grafische Programmumgebung nicht "
                           "möglich: es sind keine Schriften verfügbar."_qs);
}

} // namespace

QPageLayout statisticsPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(4, 4, 4, 4),
                       QPageLayout::Millimeter);
}

qint64 statRowCount(const std::vector<StatRow> &rows)
{
    qint64 count = 0;
    // Each group counts itself plus its detail rows: a group with three details adds 4.
    for (const StatRow &group : rows)
        count += 1 + qint64(group.children.size());
    return count;
}

void printStatistics(QPagedPaintDevice &device, const std::vector<StatRow> &rows,
                     TAnzeigeNach measure, int grouping, QDate dVon, QDate dBis,
                     const std::vector<StatPrintLine> &currencySums, const StatsChartPage *chart)
{
    // An unknown selection is refused before anything reaches the device.
    statColumnTitle(measure, grouping, 0);
    requireFonts();
    // The painter must be active before StatsPrinter is built, because its PrintCanvas reads the
    // device resolution and sets the transform in its constructor.
    QPainter painter;
    if (!painter.begin(&device))
        throw VelmaroError(u"Der Druck der Statistik konnte nicht begonnen werden: das "
                           "Ausgabegerät lässt sich nicht bemalen."_qs);
    StatsPrinter printer(device, painter, measure, grouping, dVon, dBis);
    printer.print(rows, currencySums);
    // A null chart means no extra page.
    if (chart)
        printer.printChart(*chart);
    // end() reports whether the device finished its output; a failure is thrown like the errors
    // above.
    if (!painter.end())
        throw VelmaroError(u"Der Druck der Statistik konnte nicht abgeschlossen werden."_qs);
}

void writeStatisticsPdf(const std::vector<StatRow> &rows, TAnzeigeNach measure, int grouping,
                        QDate dVon, QDate dBis, const QString &fileName,
                        const std::vector<StatPrintLine> &currencySums)
{
    writePdfAtomically(
        fileName, statisticsPageLayout(), u"Statistik"_qs, [&](QPagedPaintDevice &device) {
            printStatistics(device, rows, measure, grouping, dVon, dBis, currencySums);
        });
}
