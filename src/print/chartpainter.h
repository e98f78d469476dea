#pragma once

#include "stats/chartdata.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

// The statistics charts as a list of simple shapes laid out once: the window, the PNG and SVG
// files and the printout all draw the same picture, so what the user saves is what they saw.

enum class ChartKind { Bar, Pie };

struct ChartShape
{
    enum class Kind { Rect, Slice, Line, Text };
    Kind kind = Kind::Rect;
    QRectF rect; // Rect: the area; Slice: the circle's bounding box; Text: the box it sits in
    double startAngle = 0; // Slice: degrees, counter-clockwise from three o'clock
    double spanAngle = 0;  // Slice: degrees, negative runs clockwise
    QLineF line;
    QColor color; // fill of a rect or slice, colour of a line or text
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft; // Text: horizontally, always centred vertically
    double fontSize = 0;                     // Text: pixel size
    bool bold = false;
    int entry = -1; // the ChartData entry a bar or slice stands for
};

struct ChartPicture
{
    QSizeF size;
    QString fontFamily;
    std::vector<ChartShape> shapes;
};

// Lays the chart out in a box of `size` pixels with texts of `fontSize` pixels in `fontFamily`.
// Long labels are shortened with "…" to fit. Needs a GUI application for font metrics.
ChartPicture layoutChart(const ChartData &data, ChartKind kind, QSizeF size,
                         const QString &fontFamily, double fontSize);

// Draws the picture with its top left corner at the painter's origin, in its current units.
void paintChart(QPainter &painter, const ChartPicture &picture);
// The picture on a white image of its size.
QImage chartImage(const ChartPicture &picture);
// The picture as a standalone SVG document, always well-formed: characters XML cannot hold are
// replaced. Throws VelmaroError should the XML writer still report an error.
QByteArray chartSvg(const ChartPicture &picture);

// Size and text size of a saved chart: large enough for a slide, readable when printed.
inline constexpr QSizeF kChartFileSize(1200, 800);
inline constexpr double kChartFileFontSize = 18;

// Both throw VelmaroError with a German text naming the file; an existing file is replaced
// only by a completely written one.
void writeChartPng(const ChartPicture &picture, const QString &fileName);
void writeChartSvg(const ChartPicture &picture, const QString &fileName);
