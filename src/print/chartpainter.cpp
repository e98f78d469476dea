/*
 * Turns chart data into a flat list of rectangles, slices, lines and text boxes once, then renders
 * that same list with any QPainter (chartImage uses it for the PNG) or writes it as SVG, so each
 * output shows the same layout. Layout builds the picture in order: the title first, then either a
 * note, a bar chart, or a pie with its legend. Values are clamped and scaled before layout so that
 * extreme numbers stay finite. The file writers build the whole output in memory, throw
 * VelmaroError on failure and hand the bytes to writeFileAtomically.
 */
#include "print/chartpainter.h"

#include "util/atomicwrite.h"
#include "util/velmaroerror.h"
#include "util/xmltext.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

namespace {

// Distinct colours that stay apart when printed in grey; the rest is always grey.
const QColor kPalette[] = {
    {31, 119, 180}, {255, 127, 14},  {44, 160, 44},  {214, 39, 40},  {148, 103, 189},
    {140, 86, 75},  {227, 119, 194}, {188, 189, 34}, {23, 190, 207}, {57, 59, 121},
    {173, 73, 74},  {99, 121, 57},   {140, 109, 49}, {123, 65, 115}, {82, 84, 163},
};
const QColor kRestColor(160, 160, 160);
const QColor kTextColor(0, 0, 0);
const QColor kAxisColor(90, 90, 90);

// A value fit for the scale: infinities are held at the largest double, not a number is 0.
double finiteValue(double v)
{
    // Example: +infinity becomes the largest double and -infinity its negative, so dividing by the
    // largest magnitude later stays finite.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

// Colours go by position in the entry list and wrap around the palette. Bars, slices and legend
// swatches pass the entry's own index, so an entry keeps its colour even when entries before it
// get no slice.
QColor entryColor(const ChartEntry &entry, int index)
{
    if (entry.isRest)
        return kRestColor;
    return kPalette[size_t(index) % std::size(kPalette)];
}

// Builds one ChartPicture: title is called first and returns the top for note, bars or pie, which
// append shapes, and take hands the picture over at the end. It keeps a reference to the data, so
// the data must outlive the Layout.
class Layout
{
public:
    Layout(const ChartData &data, QSizeF size, const QString &family, double fontSize)
        : m_data(data)
        , m_fontSize(fontSize)
        , m_margin(fontSize)
    {
        // The margin equals the font size, so the spacing grows with the text.
        m_picture.size = size;
        m_picture.fontFamily = family;
        m_font.setFamily(family);
        // The pixel size is rounded and held at 1 or more, as QFont needs a positive size.
        m_font.setPixelSize(std::max(1, qRound(fontSize)));
    }

    ChartPicture take() { return std::move(m_picture); }

    // Title across the top; returns the y where the chart begins.
    double title()
    {
        const double height = m_fontSize * 2;
        const double size = m_fontSize * 1.15;
        QFont bold = m_font;
        bold.setPixelSize(std::max(1, qRound(size)));
        bold.setBold(true);
        const double room = width() - 2 * m_margin;
        // The title is elided in the bold font it is drawn in, so it fits the room between the
        // margins.
        text(QRectF(m_margin, m_margin / 2, room, height),
             QFontMetricsF(bold).elidedText(m_data.title, Qt::ElideRight, room, Qt::TextSingleLine),
             Qt::AlignHCenter, size, true);
        // Example: a font size of 10 gives 5 + 20 + 5 = 30.
        return m_margin / 2 + height + m_fontSize / 2;
    }

    // A centred note instead of a chart.
    void note(double top, const QString &message)
    {
        text(QRectF(m_margin, top, width() - 2 * m_margin, m_fontSize * 2), message,
             Qt::AlignHCenter);
    }

    void bars(double top)
    {
        const auto &entries = m_data.entries;
        const double bottom = height() - m_margin;
        // Rows share the height evenly, at most 2.4 font sizes each. Example: 260 pixels for 10
        // entries would give 26, so the rows are 24 high and the chart ends early.
        const double rowHeight =
            std::min((bottom - top) / double(entries.size()), m_fontSize * 2.4);
        const QFontMetricsF metrics(m_font);

        double labelWidth = 0;
        double valueWidth = 0;
        for (const ChartEntry &e : entries) {
            labelWidth = std::max(labelWidth, metrics.horizontalAdvance(e.label));
            valueWidth = std::max(valueWidth, metrics.horizontalAdvance(e.valueText));
        }
        // The label and value columns are capped at 32 % and 30 % of the width, leaving the rest
        // for the bars; longer texts are elided below.
        labelWidth = std::min(labelWidth, width() * 0.32);
        valueWidth = std::min(valueWidth, width() * 0.3);
        const double gap = m_fontSize * 0.6;
        const double barLeft = m_margin + labelWidth + gap;
        const double barRight = width() - m_margin - valueWidth - gap;
        // Held at 1 so a very narrow picture still gives a positive bar span.
        const double barSpan = std::max(1.0, barRight - barLeft);

        // Values near the ends of the double range (a damaged file may carry 1.7e308) would
        // overflow the differences below; the scale works on values divided by the largest
        // magnitude, which keeps every difference finite.
        double magnitude = 0;
        for (const ChartEntry &e : entries)
            magnitude = std::max(magnitude, std::abs(finiteValue(e.value)));
        // Example: values of 1.7e308 and -1.7e308 would differ by infinity; divided by their
        // magnitude they become 1 and -1, which differ by 2.
        const auto scaled = [magnitude](double v) {
            return magnitude > 0 ? finiteValue(v) / magnitude : 0.0;
        };

        // The scale follows the single groups. "Sonstige" can sum hundreds of them; scaled
        // along, it would squash every other bar to a sliver, so it is drawn cut short instead,
        // with a gap that shows it is longer than it looks, and its true value beside it.
        double low = 0;
        // low and high start at 0, so zero always lies on the scale and every bar grows from an
        // axis inside the bar area.
        double high = 0;
        for (const ChartEntry &e : entries) {
            if (e.isRest)
                continue;
            low = std::min(low, scaled(e.value));
            high = std::max(high, scaled(e.value));
        }
        bool restCut = false;
        for (const ChartEntry &e : entries) {
            if (!e.isRest)
                continue;
            // Example: groups of 10 and 20 with Sonstige at 500 scale to 0.02, 0.04 and 1; 1
            // exceeds 0.04, so the rest is cut. A rest no longer than the largest group joins the
            // range like any other bar.
            restCut = high > 0 && scaled(e.value) > high;
            if (!restCut) {
                low = std::min(low, scaled(e.value));
                high = std::max(high, scaled(e.value));
            }
        }
        // When every value is the same, for example all 0, the range would be zero; 1 avoids
        // dividing by it.
        const double range = high > low ? high - low : 1.0;
        // A cut "Sonstige" still reaches further than the longest single bar.
        const double scaleSpan = restCut ? barSpan * 0.85 : barSpan;
        // Maps a value linearly, so low lands on barLeft and high on barLeft plus scaleSpan.
        const auto xOf = [&](double v) { return barLeft + (scaled(v) - low) / range * scaleSpan; };
        const double zeroX = xOf(0);

        for (size_t i = 0; i < entries.size(); ++i) {
            const ChartEntry &e = entries[i];
            const double y = top + double(i) * rowHeight;
            const QString label =
                metrics.elidedText(e.label, Qt::ElideRight, labelWidth, Qt::TextSingleLine);
            text(QRectF(m_margin, y, labelWidth, rowHeight), label, Qt::AlignLeft);
            const bool cut = e.isRest && restCut;
            // A cut rest always runs to barRight, past the 85 % mark where the longest single bar
            // ends.
            const double end = cut ? barRight : xOf(e.value);
            ChartShape bar;
            bar.kind = ChartShape::Kind::Rect;
            const double thickness = rowHeight * 0.7;
            // Drawn from the zero axis to the value, so negative values extend to the left of the
            // axis.
            bar.rect = QRectF(std::min(zeroX, end), y + (rowHeight - thickness) / 2,
                              std::abs(end - zeroX), thickness);
            bar.color = entryColor(e, int(i));
            // entry ties the bar to its row; the SVG output marks shapes that have an entry with
            // the class bar.
            bar.entry = int(i);
            m_picture.shapes.push_back(bar);
            if (cut) {
                ChartShape gap;
                gap.kind = ChartShape::Kind::Rect;
                // A white strip at 90 % of the cut bar's length breaks the bar to show that it is
                // shortened.
                gap.rect = QRectF(zeroX + (end - zeroX) * 0.9, bar.rect.top(), m_fontSize * 0.35,
                                  bar.rect.height());
                gap.color = Qt::white;
                m_picture.shapes.push_back(gap);
            }
            const QString value =
                metrics.elidedText(e.valueText, Qt::ElideLeft, valueWidth, Qt::TextSingleLine);
            // The value column starts one gap to the right of barRight, so even a cut rest bar
            // leaves its true value readable.
            text(QRectF(barRight + gap, y, valueWidth, rowHeight), value, Qt::AlignRight);
        }
        ChartShape axis;
        axis.kind = ChartShape::Kind::Line;
        // The axis spans only the drawn rows, which end above the bottom when rows reach their
        // height cap.
        axis.line = QLineF(zeroX, top, zeroX, top + rowHeight * double(entries.size()));
        axis.color = kAxisColor;
        m_picture.shapes.push_back(axis);
    }

    void pie(double top)
    {
        const auto &entries = m_data.entries;
        // Room for the note about entries left out of the pie is reserved only when there are such
        // entries.
        double noteHeight = m_data.nonPositiveCount > 0 ? m_fontSize * 2 : 0;
        const double bottom = height() - m_margin - noteHeight;
        // The pie and its legend share the width and are centred in the height below the
        // title, so a wide picture (the saved PNG) is filled, not only its upper part.
        const double diameter =
            std::max(1.0, std::min(bottom - top, (width() - 2 * m_margin) * 0.5));
        // The diameter is the smaller of the free height and half the inner width, and at least 1;
        // the circle sits at the left margin, centred in the free height.
        const QRectF circle(m_margin, top + (bottom - top - diameter) / 2, diameter, diameter);

        double angle = 90; // the first slice starts at twelve o'clock and runs clockwise
        std::vector<size_t> shown;
        for (size_t i = 0; i < entries.size(); ++i) {
            const ChartEntry &e = entries[i];
            // Entries without a positive share get no slice and no legend row, but the shown ones
            // keep their own index for colouring.
            if (e.share <= 0)
                continue;
            shown.push_back(i);
            ChartShape slice;
            slice.kind = ChartShape::Kind::Slice;
            slice.rect = circle;
            slice.startAngle = angle;
            // A negative span runs clockwise in the painter's angle convention. Example: a share
            // of 0.25 spans -90 degrees, from twelve to three o'clock, and the next slice starts
            // at 0.
            slice.spanAngle = -e.share * 360.0;
            slice.color = entryColor(e, int(i));
            slice.entry = int(i);
            m_picture.shapes.push_back(slice);
            angle += slice.spanAngle;
        }

        // Legend: colour, label, share.
        const QFontMetricsF metrics(m_font);
        const double left = circle.right() + m_margin * 2;
        const double right = width() - m_margin;
        const double rowHeight =
            std::min((bottom - top) / double(std::max<size_t>(1, shown.size())), m_fontSize * 1.9);
        const double box = std::min(rowHeight * 0.7, m_fontSize);
        // Measured on the widest share text, so every share fits right-aligned in one column.
        const double shareWidth = metrics.horizontalAdvance(u"100,0 %"_qs) + m_fontSize / 2;
        const double labelLeft = left + box + m_fontSize / 2;
        const double labelWidth = std::max(1.0, right - shareWidth - labelLeft);
        // The legend is centred on the circle's middle but never starts above top.
        const double legendTop =
            std::max(top, circle.center().y() - rowHeight * double(shown.size()) / 2);
        for (size_t row = 0; row < shown.size(); ++row) {
            const ChartEntry &e = entries[shown[row]];
            const double y = legendTop + double(row) * rowHeight;
            ChartShape swatch;
            swatch.kind = ChartShape::Kind::Rect;
            swatch.rect = QRectF(left, y + (rowHeight - box) / 2, box, box);
            swatch.color = entryColor(e, int(shown[row]));
            m_picture.shapes.push_back(swatch);
            const QString label =
                metrics.elidedText(e.label + u" ("_qs + e.valueText + u')', Qt::ElideRight,
                                   labelWidth, Qt::TextSingleLine);
            text(QRectF(labelLeft, y, labelWidth, rowHeight), label, Qt::AlignLeft);
            text(QRectF(right - shareWidth, y, shareWidth, rowHeight), chartShareText(e.share),
                 Qt::AlignRight);
        }
        if (m_data.nonPositiveCount > 0)
            note(height() - m_margin - noteHeight,
                 u"Nicht im Kreis: %1 Einträge mit einem Wert von 0 oder darunter"_qs.arg(
                     m_data.nonPositiveCount));
    }

private:
    double width() const { return m_picture.size.width(); }
    double height() const { return m_picture.size.height(); }

    // Every text becomes a Text shape in the text colour; a size of 0 or less takes the layout's
    // font size.
    void text(const QRectF &box, const QString &content, Qt::Alignment alignment, double size = 0,
              bool bold = false)
    {
        ChartShape shape;
        shape.kind = ChartShape::Kind::Text;
        shape.rect = box;
        shape.text = content;
        shape.alignment = alignment;
        shape.fontSize = size > 0 ? size : m_fontSize;
        shape.bold = bold;
        shape.color = kTextColor;
        m_picture.shapes.push_back(shape);
    }

    const ChartData &m_data;
    double m_fontSize;
    double m_margin;
    QFont m_font;
    ChartPicture m_picture;
};

// Rebuilt from the family, size and weight alone, so painting and the SVG baseline calculation use
// the same font.
QFont shapeFont(const ChartPicture &picture, const ChartShape &shape)
{
    QFont font(picture.fontFamily);
    font.setPixelSize(std::max(1, qRound(shape.fontSize)));
    font.setBold(shape.bold);
    return font;
}

QString number(double value)
{
    // Fixed two decimals; QString::number ignores the locale, so the SVG always gets a dot as its
    // decimal sign.
    return QString::number(value, 'f', 2);
}

QString colorText(const QColor &color)
{
    // The #rrggbb form, without alpha.
    return color.name(QColor::HexRgb);
}

// The point of a circle at `degrees`, counted counter-clockwise from three o'clock, y down.
QPointF onCircle(const QRectF &circle, double degrees)
{
    // y is subtracted because screen y grows downwards. Example: a circle centred at (50, 50) and
    // 40 wide gives (50, 30) at 90 degrees.
    const double radians = degrees * std::numbers::pi / 180.0;
    return {circle.center().x() + circle.width() / 2 * std::cos(radians),
            circle.center().y() - circle.height() / 2 * std::sin(radians)};
}

} // namespace

// Only one outcome is picked: a note when there are no entries, when bars would mix currencies, or
// when a pie would mix currencies or has no positive total; otherwise bars or a pie. The title is
// laid out in every case.
ChartPicture layoutChart(const ChartData &data, ChartKind kind, QSizeF size,
                         const QString &fontFamily, double fontSize)
{
    Layout layout(data, size, fontFamily, fontSize);
    const double top = layout.title();
    if (data.entries.empty())
        layout.note(top, u"Keine Daten für diese Auswahl."_qs);
    else if (kind == ChartKind::Bar && data.barsMixCurrencies)
        layout.note(top, u"Kein Balkendiagramm: die Werte lauten auf verschiedene Währungen."_qs);
    else if (kind == ChartKind::Bar)
        layout.bars(top);
    else if (data.mixedCurrencies)
        layout.note(top, u"Kein Kreisdiagramm: die Werte lauten auf verschiedene Währungen."_qs);
    else if (data.positiveTotal <= 0)
        layout.note(top, u"Kein Kreisdiagramm: keine Werte über 0."_qs);
    else
        layout.pie(top);
    return layout.take();
}

void paintChart(QPainter &painter, const ChartPicture &picture)
{
    // save and restore leave the caller's pen, brush, font and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ChartShape &shape : picture.shapes) {
        switch (shape.kind) {
        case ChartShape::Kind::Rect:
            painter.fillRect(shape.rect, shape.color);
            break;
        case ChartShape::Kind::Slice: {
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(shape.color);
            // A slice covering the whole circle is drawn as an ellipse; others go to drawPie,
            // which takes angles in sixteenths of a degree.
            if (std::abs(shape.spanAngle) >= 360.0)
                painter.drawEllipse(shape.rect);
            else
                painter.drawPie(shape.rect, qRound(shape.startAngle * 16),
                                qRound(shape.spanAngle * 16));
            break;
        }
        case ChartShape::Kind::Line:
            painter.setPen(QPen(shape.color, 1));
            painter.drawLine(shape.line);
            break;
        case ChartShape::Kind::Text:
            painter.setPen(shape.color);
            painter.setFont(shapeFont(picture, shape));
            // Each text is centred vertically in its box and kept on one line, which matches the
            // baseline the SVG output computes.
            painter.drawText(shape.rect,
                             int(shape.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                             shape.text);
            break;
        }
    }
    painter.restore();
}

QImage chartImage(const ChartPicture &picture)
{
    // RGB32 has no alpha and the picture has no background shape, so the image is filled white
    // before painting.
    QImage image(picture.size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintChart(painter, picture);
    // The painter is ended before returning, so all drawing is finished in the image.
    painter.end();
    return image;
}

namespace {

// The SVG document in `bytes`; false when the XML writer reports an error.
bool writeSvg(const ChartPicture &picture, QByteArray &bytes)
{
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(u"svg"_qs);
    xml.writeDefaultNamespace(u"http://www.w3.org/2000/svg"_qs);
    xml.writeAttribute(u"width"_qs, number(picture.size.width()));
    xml.writeAttribute(u"height"_qs, number(picture.size.height()));
    xml.writeAttribute(u"viewBox"_qs, u"0 0 "_qs + number(picture.size.width()) + u' '
                                          + number(picture.size.height()));
    // The family goes through xmlSafeText like the labels, with sans-serif as the fallback when a
    // viewer lacks it.
    xml.writeAttribute(u"font-family"_qs,
                       xmlSafeText(QString(picture.fontFamily + u", sans-serif"_qs)));

    // The SVG gets its own white background to match the white fill of chartImage.
    xml.writeEmptyElement(u"rect"_qs);
    xml.writeAttribute(u"width"_qs, u"100%"_qs);
    xml.writeAttribute(u"height"_qs, u"100%"_qs);
    xml.writeAttribute(u"fill"_qs, u"#ffffff"_qs);

    for (const ChartShape &shape : picture.shapes) {
        switch (shape.kind) {
        case ChartShape::Kind::Rect:
            xml.writeEmptyElement(u"rect"_qs);
            xml.writeAttribute(u"x"_qs, number(shape.rect.x()));
            xml.writeAttribute(u"y"_qs, number(shape.rect.y()));
            xml.writeAttribute(u"width"_qs, number(shape.rect.width()));
            xml.writeAttribute(u"height"_qs, number(shape.rect.height()));
            xml.writeAttribute(u"fill"_qs, colorText(shape.color));
            if (shape.entry >= 0)
                xml.writeAttribute(u"class"_qs, u"bar"_qs);
            break;
        case ChartShape::Kind::Slice:
            // In SVG an arc whose end equals its start draws nothing, so a whole-circle slice is
            // written as an ellipse.
            if (std::abs(shape.spanAngle) >= 360.0) {
                xml.writeEmptyElement(u"ellipse"_qs);
                xml.writeAttribute(u"cx"_qs, number(shape.rect.center().x()));
                xml.writeAttribute(u"cy"_qs, number(shape.rect.center().y()));
                xml.writeAttribute(u"rx"_qs, number(shape.rect.width() / 2));
                xml.writeAttribute(u"ry"_qs, number(shape.rect.height() / 2));
            } else {
                const QPointF from = onCircle(shape.rect, shape.startAngle);
                const QPointF to = onCircle(shape.rect, shape.startAngle + shape.spanAngle);
                // Clockwise on screen is SVG's positive sweep.
                const QString path =
                    u"M %1 %2 L %3 %4 A %5 %6 0 %7 %8 %9 %10 Z"_qs
                        .arg(number(shape.rect.center().x()), number(shape.rect.center().y()),
                             number(from.x()), number(from.y()), number(shape.rect.width() / 2),
                             number(shape.rect.height() / 2))
                        .arg(std::abs(shape.spanAngle) > 180 ? 1 : 0)
                        .arg(shape.spanAngle < 0 ? 1 : 0)
                        .arg(number(to.x()), number(to.y()));
                xml.writeEmptyElement(u"path"_qs);
                xml.writeAttribute(u"d"_qs, path);
            }
            xml.writeAttribute(u"fill"_qs, colorText(shape.color));
            xml.writeAttribute(u"stroke"_qs, u"#ffffff"_qs);
            xml.writeAttribute(u"class"_qs, u"slice"_qs);
            break;
        case ChartShape::Kind::Line:
            xml.writeEmptyElement(u"line"_qs);
            xml.writeAttribute(u"x1"_qs, number(shape.line.x1()));
            xml.writeAttribute(u"y1"_qs, number(shape.line.y1()));
            xml.writeAttribute(u"x2"_qs, number(shape.line.x2()));
            xml.writeAttribute(u"y2"_qs, number(shape.line.y2()));
            xml.writeAttribute(u"stroke"_qs, colorText(shape.color));
            break;
        case ChartShape::Kind::Text: {
            // Anchored at the side the text is aligned to, on the baseline of a vertically
            // centred line, as the painter places it.
            const QFontMetricsF metrics(shapeFont(picture, shape));
            // Example: a box centred at y 50, with ascent 10 and descent 3, puts the baseline at
            // 53.5.
            const double baseline =
                shape.rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
            double x = shape.rect.left();
            QString anchor = u"start"_qs;
            // Right alignment is tested before centring; any other alignment is anchored at the
            // left edge.
            if (shape.alignment & Qt::AlignRight) {
                x = shape.rect.right();
                anchor = u"end"_qs;
            } else if (shape.alignment & Qt::AlignHCenter) {
                x = shape.rect.center().x();
                anchor = u"middle"_qs;
            }
            xml.writeStartElement(u"text"_qs);
            xml.writeAttribute(u"x"_qs, number(x));
            xml.writeAttribute(u"y"_qs, number(baseline));
            xml.writeAttribute(u"font-size"_qs, number(shape.fontSize));
            if (shape.bold)
                xml.writeAttribute(u"font-weight"_qs, u"bold"_qs);
            xml.writeAttribute(u"text-anchor"_qs, anchor);
            xml.writeAttribute(u"fill"_qs, colorText(shape.color));
            // Labels come from files and servers; a character XML cannot hold would leave
            // the writer in an error state and the file ill-formed.
            xml.writeCharacters(xmlSafeText(shape.text));
            xml.writeEndElement();
            break;
        }
        }
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // hasError is checked once at the end, as the writer keeps its error state after a failure.
    return !xml.hasError();
}

} // namespace

QByteArray chartSvg(const ChartPicture &picture)
{
    QByteArray bytes;
    // A failed write throws, so callers never receive an incomplete document.
    if (!writeSvg(picture, bytes))
        throw VelmaroError(u"Das Diagramm konnte nicht als SVG-Grafik aufbereitet werden."_qs);
    return bytes;
}

void writeChartPng(const ChartPicture &picture, const QString &fileName)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The PNG is encoded in memory first, so a failed encoding throws before the file is touched.
    buffer.open(QIODevice::WriteOnly);
    if (!chartImage(picture).save(&buffer, "PNG"))
        throw VelmaroError(u"Das Diagramm konnte nicht als PNG-Bild aufbereitet werden."_qs);
    writeFileAtomically(fileName, bytes);
}

void writeChartSvg(const ChartPicture &picture, const QString &fileName)
{
    QByteArray bytes;
    // The message names the target file with native separators, and nothing is written unless the
    // whole document was produced.
    if (!writeSvg(picture, bytes))
        throw VelmaroError(
            u"Die SVG-Grafik „%1“ konnte nicht gespeichert werden: das Diagramm ließ sich nicht "
            "als XML schreiben."_qs.arg(QDir::toNativeSeparators(fileName)));
    writeFileAtomically(fileName, bytes);
}
