/*
 * Prints a TableReport as a ruled table on a paged device or into a PDF file. ReportPrinter
 * computes the column edges once from the weights. print() then walks the rows and starts a new
 * page whenever the next row would cross the bottom limit. Each page gets the title block and
 * header row from pageHead() and the page number from pageFoot(). cells() draws one row at m_y,
 * moves m_y down a line and rules it off; printTableReport owns the QPainter around all this and
 * returns the page count.
 */
#include "print/tablereport.h"

#include "print/listprint.h"
#include "print/printcanvas.h"
#include "util/velmaroerror.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

// Tenths of a millimetre on A4 landscape with 5 mm margins.
constexpr double kLeft = 100;
constexpr double kRight = 2770;
// Rows stay above this y, and the footer rule and page number sit below it.
constexpr double kBottom = -1930;
constexpr double kLine = 45;
constexpr double kPad = 10;
const QString kFont = u"Arial"_qs;

void requireFonts()
{
    // Fonts need the GUI side of Qt; without it QFont would abort the program.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw VelmaroError(u"Der Druck ist ohne grafische Programmumgebung nicht möglich: es "
                           "sind keine Schriften verfügbar."_qs);
}

class ReportPrinter
{
public:
    ReportPrinter(QPagedPaintDevice &device, QPainter &painter, const TableReport &report)
        : m_device(device)
        , m_canvas(painter)
        , m_report(report)
    {
        int total = 0;
        for (int w : report.weights)
            total += w;
        double x = kLeft;
        for (qsizetype c = 0; c < report.headers.size(); ++c) {
            m_x.append(x);
            const int w = c < report.weights.size() ? report.weights[c] : 1;
            // Example: weights {2, 1, 1} split 2670 units into 1335, 667.5 and 667.5, giving edges
            // 100, 1435 and 2102.5. A header without a weight gets weight 1, and std::max keeps an
            // empty weight list from dividing by zero.
            x += (kRight - kLeft) * w / std::max(total, 1);
        }
        // m_x holds one more edge than there are headers: the right edge of the last column.
        m_x.append(kRight);
    }

    int print()
    {
        pageHead();
        for (size_t r = 0; r < m_report.rows.size(); ++r) {
            // A row needs 45 units, and rows start at -205 below the header row, so 38 rows fit
            // before the next one would pass -1930.
            if (m_y - kLine < kBottom) {
                pageFoot();
                if (!m_device.newPage())
                    throw VelmaroError(u"Der Drucker hat keine neue Seite angenommen."_qs);
                ++m_page;
                pageHead();
            }
            const QColor colour =
                r < m_report.rowColours.size() ? m_report.rowColours[r] : QColor();
            // The background is filled before the cells so the text is drawn on top; rows beyond
            // the end of rowColours get none.
            if (colour.isValid())
                m_canvas.fillRect(kLeft, m_y, kRight - kLeft, kLine, colour);
            cells(m_report.rows[r], false);
        }
        // An empty report still makes one page, with the header and this note.
        if (m_report.rows.empty()) {
            m_canvas.setFont(kFont, 30);
            m_canvas.textOut(kLeft, m_y - 5, u"Keine Einträge."_qs);
        }
        pageFoot();
        return m_page;
    }

private:
    void pageHead()
    {
        m_canvas.setColor(Qt::black);
        m_canvas.setFont(kFont, 50, true);
        m_canvas.textOut(kLeft, -20, m_report.title);
        m_canvas.setFont(kFont, 30);
        m_canvas.textOut(kLeft, -90, m_report.subtitle);
        m_canvas.setLineWidth(3);
        m_canvas.line(kLeft, -140, kRight, -140);
        m_y = -160;
        // After the 3-unit title rule, row rules are drawn at width 0, the thinnest line the
        // device draws.
        m_canvas.setLineWidth(0);
        m_canvas.fillRect(kLeft, m_y, kRight - kLeft, kLine, QColor(225, 225, 225));
        cells(m_report.headers, true);
    }

    void pageFoot()
    {
        m_canvas.setColor(Qt::black);
        m_canvas.setLineWidth(0);
        m_canvas.line(kLeft, kBottom - 10, kRight, kBottom - 10);
        m_canvas.setFont(kFont, 25);
        m_canvas.textRightAt(kRight, kBottom - 20,
                             u"Seite "_qs + QLocale(QLocale::German).toString(m_page));
    }

    void cells(const QStringList &row, bool bold)
    {
        m_canvas.setFont(kFont, 30, bold);
        // Cells beyond the last header column are dropped, since they have no right edge in m_x.
        for (qsizetype c = 0; c < row.size() && c + 1 < m_x.size(); ++c) {
            // Padding on both sides leaves the width the text may take before it is cut.
            const double width = m_x[c + 1] - m_x[c] - 2 * kPad;
            const QString text = CutText(row[c], width, m_canvas.metrics());
            const bool right = c < m_report.rightAligned.size() && m_report.rightAligned[c];
            // In both alignments the text sits 6 units below the row's top.
            if (right)
                m_canvas.textRightAt(m_x[c + 1] - kPad, m_y - 6, text);
            else
                m_canvas.textOut(m_x[c] + kPad, m_y - 6, text);
        }
        m_y -= kLine;
        // The rule goes at the row's new bottom, so every row, header included, ends with a line.
        m_canvas.line(kLeft, m_y, kRight, m_y);
    }

    QPagedPaintDevice &m_device;
    PrintCanvas m_canvas;
    const TableReport &m_report;
    QList<double> m_x;
    double m_y = 0;
    int m_page = 1;
};

} // namespace

int printTableReport(QPagedPaintDevice &device, const TableReport &report)
{
    requireFonts();
    QPainter painter;
    if (!painter.begin(&device))
        throw VelmaroError(u"Der Druck konnte nicht begonnen werden: das Ausgabegerät lässt "
                           "sich nicht bemalen."_qs);
    ReportPrinter printer(device, painter, report);
    const int pages = printer.print();
    if (!painter.end())
        throw VelmaroError(u"Der Druck konnte nicht abgeschlossen werden."_qs);
    return pages;
}

void writeTableReportPdf(const TableReport &report, const QString &fileName)
{
    // Checked here as well, so a missing GUI fails with the plain message before
    // writePdfAtomically could add the file name to it.
    requireFonts();
    writePdfAtomically(fileName, declarationListPageLayout(), report.title,
                       [&report](QPagedPaintDevice &device) { printTableReport(device, report); });
}
