#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPen>

#include <functional>

class QColor;
class QPainter;
class QString;

// Printout coordinates on any painter: tenths of a millimetre, origin at the top left corner
// of the printable area, y growing upwards (so lines further down the page have more negative
// y). Texts are placed by the top left corner of their character cell; fonts are given by
// their character height (em size) in the same units.
//
// The canvas only scales the painter; the y axis is flipped point by point, because a
// mirrored painter would also mirror the glyphs.
class PrintCanvas
{
public:
    static constexpr double kUnitsPerInch = 254.0;

    // Sets the painter's transform to units; the painter must be active on its device.
    explicit PrintCanvas(QPainter &painter);

    QPainter &painter() const { return m_painter; }

    void setFont(const QString &family, int heightUnits, bool bold = false, bool underline = false);
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }
    // Metrics of the current font on the painter's device, in units.
    const QFontMetricsF &metrics() const { return m_metrics; }
    double textWidth(const QString &text) const;

    // Draws `text` with its top left corner at (x, y); returns the x where the text ends,
    // where a following text continues on the same line.
    double textOut(double x, double y, const QString &text);
    // Draws `text` so that it ends at `rightX`.
    void textRightAt(double rightX, double y, const QString &text);

    // Colour of texts and lines (black at the start).
    void setColor(const QColor &color);
    // Line width in units; 0 is the thinnest line the device draws.
    void setLineWidth(double units);
    void line(double x1, double y1, double x2, double y2);
    // A filled rectangle given by its top left corner (y upwards) and its size.
    void fillRect(double left, double top, double width, double height, const QColor &color);

private:
    QPainter &m_painter;
    QFont m_font;
    QFontMetricsF m_metrics;
    QPen m_pen;
};

class QPageLayout;
class QPagedPaintDevice;

// Renders a printout into a PDF file: drawn in memory first (the PDF engine ignores short
// writes, so a disk filling up on the way would go unnoticed), then written atomically.
// A failure of `draw` or of the write throws VelmaroError naming the file.
void writePdfAtomically(const QString &fileName, const QPageLayout &layout, const QString &title,
                        const std::function<void(QPagedPaintDevice &)> &draw);
