/*
 * Draws the program icon from one set of constants in a 256 x 256 coordinate box, in two forms.
 * drawAppIcon paints the shapes with a QPainter scaled to the requested size, and appIconSvg
 * writes the same shapes as SVG text. Changing a constant changes both outputs. Both follow the
 * same order (tile, page, fold, lines, badge, arrow), and that order decides what covers what.
 */
#include "desktop/appicon.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <iterator>

namespace {

// All shapes in a 256 x 256 box.
constexpr QRectF kTile{16, 16, 224, 224};
constexpr qreal kTileRadius = 40;
// The page outline cuts its top right corner from (148,40) to (188,80), and the fold triangle in
// kFold fills that cut using the same two points.
constexpr QPointF kPage[] = {{64, 40}, {148, 40}, {188, 80}, {188, 216}, {64, 216}};
constexpr QPointF kFold[] = {{148, 40}, {148, 80}, {188, 80}};
// Each text line is x, y, width, height; the last line is 56 wide instead of 84.
constexpr QRectF kLines[] = {{84, 104, 84, 12}, {84, 132, 84, 12}, {84, 160, 56, 12}};
constexpr QPointF kBadgeCentre{184, 184};
constexpr qreal kBadgeRadius = 44;
// A right-pointing arrow: a shaft from x 160 to 184 between y 176 and 192, then a head whose tip
// lies at (212,184), the badge centre's height.
constexpr QPointF kArrow[] = {{160, 176}, {184, 176}, {184, 160}, {212, 184},
                              {184, 208}, {184, 192}, {160, 192}};

// The colours are "#rrggbb" texts, so QColor and the SVG attributes take the very same strings.
const char *const kTileTop = "#2f74c0";
const char *const kTileBottom = "#123f7a";
const char *const kFoldColour = "#c8d8ee";
const char *const kLineColour = "#2f74c0";
const char *const kBadgeColour = "#f08a24";

QPolygonF polygon(const QPointF *points, int count)
{
    QPolygonF p;
    for (int i = 0; i < count; ++i)
        p << points[i];
    return p;
}

// Writes the points as blank-separated "x,y" pairs, the form of an SVG points attribute:
// {64,40},{148,40} gives "64,40 148,40".
QString svgPoints(const QPointF *points, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << u"%1,%2"_qs.arg(points[i].x()).arg(points[i].y());
    return parts.join(u' ');
}

} // namespace

QImage drawAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 256 box onto the image, so at size 64 every shape is drawn at a quarter
    // while keeping its 256-box coordinates.
    p.scale(size / 256.0, size / 256.0);
    p.setPen(Qt::NoPen);

    // The gradient runs from the tile's top edge (y 16) to its bottom edge (y 240), matching the
    // SVG gradient's 0 to 1 vertical run over the tile's bounding box.
    QLinearGradient tile(kTile.topLeft(), kTile.bottomLeft());
    tile.setColorAt(0, QColor(QLatin1StringView(kTileTop)));
    tile.setColorAt(1, QColor(QLatin1StringView(kTileBottom)));
    p.setBrush(tile);
    p.drawRoundedRect(kTile, kTileRadius, kTileRadius);

    p.setBrush(Qt::white);
    p.drawPolygon(polygon(kPage, int(std::size(kPage))));
    p.setBrush(QColor(QLatin1StringView(kFoldColour)));
    p.drawPolygon(polygon(kFold, int(std::size(kFold))));
    p.setBrush(QColor(QLatin1StringView(kLineColour)));
    for (const QRectF &line : kLines)
        p.drawRoundedRect(line, 6, 6);

    p.setBrush(QColor(QLatin1StringView(kBadgeColour)));
    p.drawEllipse(kBadgeCentre, kBadgeRadius, kBadgeRadius);
    p.setBrush(Qt::white);
    p.drawPolygon(polygon(kArrow, int(std::size(kArrow))));
    // Painting ends before the image is returned, so the painter no longer works on it.
    p.end();
    return image;
}

QByteArray appIconSvg()
{
    QString lines;
    for (const QRectF &line : kLines)
        lines += u"  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"6\" "
                 "fill=\"%5\"/>\n"_qs.arg(line.x())
                     .arg(line.y())
                     .arg(line.width())
                     .arg(line.height())
                     .arg(QLatin1StringView(kLineColour));
    // Each arg() call fills the lowest-numbered markers still present, so the calls go in the
    // order %1 to %10. The rect lines and the badge part are joined after the first part is
    // complete.
    const QString svg =
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n"
        "  <defs>\n"
        "    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
        "      <stop offset=\"0\" stop-color=\"%1\"/>\n"
        "      <stop offset=\"1\" stop-color=\"%2\"/>\n"
        "    </linearGradient>\n"
        "  </defs>\n"
        "  <rect x=\"%3\" y=\"%4\" width=\"%5\" height=\"%6\" rx=\"%7\" fill=\"url(#tile)\"/>\n"
        "  <polygon points=\"%8\" fill=\"#ffffff\"/>\n"
        "  <polygon points=\"%9\" fill=\"%10\"/>\n"_qs
            .arg(QLatin1StringView(kTileTop), QLatin1StringView(kTileBottom))
            .arg(kTile.x())
            .arg(kTile.y())
            .arg(kTile.width())
            .arg(kTile.height())
            .arg(kTileRadius)
            .arg(svgPoints(kPage, int(std::size(kPage))), svgPoints(kFold, int(std::size(kFold))),
                 QLatin1StringView(kFoldColour))
        + lines
        + u"  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n"
          "  <polygon points=\"%5\" fill=\"#ffffff\"/>\n"
          "</svg>\n"_qs.arg(kBadgeCentre.x())
              .arg(kBadgeCentre.y())
              .arg(kBadgeRadius)
              .arg(QLatin1StringView(kBadgeColour), svgPoints(kArrow, int(std::size(kArrow))));
    return svg.toUtf8();
}
