#pragma once

// A paged paint device that records what a printout draws, page by page, in the printout's
// own units (tenths of a millimetre, y upwards, texts by the top left corner of their cell),
// so that tests can compare positions with the layout's numbers. Header only, because every
// test executable compiles only its own folder.

#include "support/guiapplication.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

struct RecordedText
{
    QPointF topLeft;
    QString text;
    double width = 0; // advance width of the drawn text
    QString family;
    int pixelSize = 0; // character height in units
    bool bold = false;
    bool underline = false;
};

struct RecordedLine
{
    QPointF from;
    QPointF to;
    double penWidth = 0; // as set on the painter: units when drawn through PrintCanvas
};

struct RecordedRect
{
    QPointF topLeft;
    double width = 0;
    double height = 0; // extends downwards from topLeft
    QColor color;
};

struct RecordedPage
{
    std::vector<RecordedText> texts;
    std::vector<RecordedLine> lines;
    std::vector<RecordedRect> rects;
    int otherCalls = 0; // paths, polygons, images and the like
};

inline void PrintTo(const RecordedText &t, std::ostream *os)
{
    *os << '"' << t.text.toStdString() << "\" at (" << t.topLeft.x() << ", " << t.topLeft.y()
        << ") size " << t.pixelSize << (t.bold ? " bold" : "") << (t.underline ? " underline" : "");
}

inline void PrintTo(const RecordedLine &l, std::ostream *os)
{
    *os << "line (" << l.from.x() << ", " << l.from.y() << ") - (" << l.to.x() << ", " << l.to.y()
        << ")";
}

// The first text on a page that reads exactly `text`, or nullptr.
inline const RecordedText *findText(const RecordedPage &page, const QString &text)
{
    for (const RecordedText &t : page.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

// The texts whose top lies below `top` (y upwards), top to bottom and left to right.
inline std::vector<RecordedText> textsBelow(const RecordedPage &page, double top)
{
    std::vector<RecordedText> body;
    for (const RecordedText &t : page.texts)
        if (t.topLeft.y() < top)
            body.push_back(t);
    std::stable_sort(body.begin(), body.end(), [](const RecordedText &a, const RecordedText &b) {
        if (a.topLeft.y() != b.topLeft.y())
            return a.topLeft.y() > b.topLeft.y();
        return a.topLeft.x() < b.topLeft.x();
    });
    return body;
}

class RecordingPaintEngine : public QPaintEngine
{
public:
    explicit RecordingPaintEngine(std::vector<RecordedPage> &pages)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_pages(pages)
    {
    }

    bool begin(QPaintDevice *) override
    {
        if (m_pages.empty())
            m_pages.emplace_back();
        return true;
    }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &baseline, const QTextItem &item) override
    {
        RecordedText t;
        t.topLeft = toUnits(QPointF(baseline.x(), baseline.y() - item.ascent()));
        t.text = item.text();
        t.width =
            toUnits(QPointF(baseline.x() + item.width(), baseline.y())).x() - toUnits(baseline).x();
        const QFont font = item.font();
        t.family = font.family();
        t.pixelSize = font.pixelSize();
        t.bold = font.bold();
        t.underline = font.underline();
        page().texts.push_back(t);
    }

    using QPaintEngine::drawLines;
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            page().lines.push_back(
                {toUnits(lines[i].p1()), toUnits(lines[i].p2()), painter()->pen().widthF()});
    }

    using QPaintEngine::drawRects;
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QPointF a = toUnits(rects[i].topLeft());
            const QPointF b = toUnits(rects[i].bottomRight());
            page().rects.push_back({QPointF(std::min(a.x(), b.x()), std::max(a.y(), b.y())),
                                    std::abs(b.x() - a.x()), std::abs(b.y() - a.y()),
                                    painter()->brush().color()});
        }
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { other(); }
    void drawPath(const QPainterPath &) override { other(); }
    using QPaintEngine::drawPolygon;
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { other(); }
    using QPaintEngine::drawEllipse;
    void drawEllipse(const QRectF &) override { other(); }
    using QPaintEngine::drawPoints;
    void drawPoints(const QPointF *, int) override { other(); }
    void drawImage(const QRectF &, const QImage &, const QRectF &,
                   Qt::ImageConversionFlags) override
    {
        other();
    }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { other(); }

private:
    RecordedPage &page() { return m_pages.back(); }
    void other() { ++page().otherCalls; }

    // Device pixels back to units, y turned upwards.
    QPointF toUnits(const QPointF &logical) const
    {
        const QPointF device = painter()->combinedTransform().map(logical);
        const QPaintDevice *pd = paintDevice();
        return {device.x() * 254.0 / pd->logicalDpiX(), -device.y() * 254.0 / pd->logicalDpiY()};
    }

    std::vector<RecordedPage> &m_pages;
};

// QPagedPaintDevice can only be derived from with Qt's private data, so the recorder borrows
// QPdfWriter's page handling and replaces its engine; nothing is ever written as PDF. One
// device pixel is one unit (254 dpi).
class RecordingDevice : public QPdfWriter
{
public:
    explicit RecordingDevice(const QPageLayout &layout)
        : QPdfWriter(QString())
        , m_engine(m_pages)
    {
        setResolution(254);
        setPageLayout(layout);
    }

    bool newPage() override
    {
        if (refuseNewPage || !m_engine.isActive())
            return false;
        m_pages.emplace_back();
        return true;
    }

    const std::vector<RecordedPage> &pages() const { return m_pages; }

    bool refuseNewPage = false; // to act as a printer that fails in the middle of a job

protected:
    QPaintEngine *paintEngine() const override { return &m_engine; }

private:
    std::vector<RecordedPage> m_pages;
    mutable RecordingPaintEngine m_engine;
};
