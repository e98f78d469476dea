/*
 * Wraps a QPainter so printouts draw in tenths of a millimetre with y pointing up, and renders
 * PDFs in memory before writing them out. The constructor scales the painter once, and every
 * drawing call negates y itself. Colour and line width live in a kept pen, which textOut and line
 * hand to the painter before each draw. setFont keeps the font and its device metrics in step, and
 * textOut uses those metrics to place text by its top edge and to measure its width.
 */
#include "print/printcanvas.h"

#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPdfWriter>

#include <QColor>
#include <QPainter>
#include <QPaintDevice>
#include <QString>

PrintCanvas::PrintCanvas(QPainter &painter)
    : m_painter(painter)
    , m_metrics(QFont())
    , m_pen(Qt::black, 0)
{
    const QPaintDevice *device = painter.device();
    m_painter.resetTransform();
    // One unit per tenth of a millimetre: at 600 dpi each axis gets 600 / 254 ≈ 2.36 device pixels
    // per unit.
    m_painter.scale(device->logicalDpiX() / kUnitsPerInch, device->logicalDpiY() / kUnitsPerInch);
    // Flat caps keep a line from reaching past its endpoints by half its width.
    m_pen.setCapStyle(Qt::FlatCap);
    m_painter.setPen(m_pen);
    m_painter.setBrush(Qt::NoBrush);
    // Takes over the painter's current font, so m_metrics matches it before any text is measured.
    setFont(m_painter.font());
}

void PrintCanvas::setFont(const QString &family, int heightUnits, bool bold, bool underline)
{
    QFont font(family);
    // The painter is scaled, so a pixel size here comes out in units.
    font.setPixelSize(heightUnits);
    font.setBold(bold);
    font.setUnderline(underline);
    setFont(font);
}

void PrintCanvas::setFont(const QFont &font)
{
    m_font = font;
    m_painter.setFont(m_font);
    m_metrics = QFontMetricsF(m_font, m_painter.device());
}

double PrintCanvas::textWidth(const QString &text) const
{
    return m_metrics.horizontalAdvance(text);
}

double PrintCanvas::textOut(double x, double y, const QString &text)
{
    m_painter.setPen(m_pen);
    // The painter's y grows downwards, so y is negated, and adding the ascent moves from the
    // cell's top to the baseline; for example, y = -100 with ascent 30 draws on baseline 130.
    m_painter.drawText(QPointF(x, -y + m_metrics.ascent()), text);
    return x + textWidth(text);
}

void PrintCanvas::textRightAt(double rightX, double y, const QString &text)
{
    textOut(rightX - textWidth(text), y, text);
}

void PrintCanvas::setColor(const QColor &color)
{
    // Only the kept pen changes; the painter gets it at the next textOut or line.
    m_pen.setColor(color);
}

void PrintCanvas::setLineWidth(double units)
{
    m_pen.setWidthF(units);
}

void PrintCanvas::line(double x1, double y1, double x2, double y2)
{
    m_painter.setPen(m_pen);
    m_painter.drawLine(QPointF(x1, -y1), QPointF(x2, -y2));
}

void PrintCanvas::fillRect(double left, double top, double width, double height,
                           const QColor &color)
{
    // The top edge is negated into painter coordinates, and the height then extends downwards,
    // towards more negative canvas y.
    m_painter.fillRect(QRectF(left, -top, width, height), color);
}

void writePdfAtomically(const QString &fileName, const QPageLayout &layout, const QString &title,
                        const std::function<void(QPagedPaintDevice &)> &draw)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        // The writer lives only inside the try block, so it is destroyed before the buffer's bytes
        // are taken.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(layout);
        writer.setCreator(u"Velmaro"_qs);
        writer.setTitle(title);
        draw(writer);
    } catch (const VelmaroError &e) {
        throw VelmaroError(u"Die Datei „%1“ konnte nicht gespeichert werden: %2"_qs.arg(
            QDir::toNativeSeparators(fileName), e.message()));
    }
    buffer.close();
    writeFileAtomically(fileName, buffer.data());
}
