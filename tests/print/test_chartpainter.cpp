#include "print/chartpainter.h"

#include "support/filebytes.h"
#include "support/guiapplication.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <QImage>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class ChartPainter : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
    IsolatedHome home;
};

// Customer rows with the given values; the last label needs escaping in XML.
ChartData chart(const std::vector<double> &values)
{
    std::vector<StatRow> rows;
    for (size_t i = 0; i < values.size(); ++i) {
        StatRow row;
        row.item.Kunde =
            i + 1 == values.size() ? u"Müller & Söhne <GmbH>"_qs : u"Kunde %1"_qs.arg(i);
        row.item.Wert = values[i];
        row.item.Waehrung = u"EUR"_qs;
        rows.push_back(row);
    }
    return makeChartData(rows, TAnzeigeNach::anStatWert, 0, ChartOrder::LargestFirst);
}

ChartPicture picture(const ChartData &data, ChartKind kind)
{
    return layoutChart(data, kind, kChartFileSize, u"Arial"_qs, kChartFileFontSize);
}

struct SvgContent
{
    int bars = 0;
    int slices = 0;
    QStringList texts;
    QString error;
};

// Parses the whole document; any XML error ends up in `error`.
SvgContent parseSvg(const QByteArray &svg)
{
    SvgContent content;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.namespaceUri() != u"http://www.w3.org/2000/svg"_qs)
            content.error = u"element outside the SVG namespace"_qs;
        const QString cls = xml.attributes().value(u"class"_qs).toString();
        if (cls == u"bar"_qs)
            ++content.bars;
        if (cls == u"slice"_qs)
            ++content.slices;
        if (xml.name() == u"text"_qs)
            content.texts << xml.readElementText();
    }
    if (xml.hasError())
        content.error = xml.errorString();
    return content;
}

} // namespace

TEST_F(ChartPainter, SvgIsWellFormedWithOneShapePerEntry)
{
    struct Case
    {
        const char *name;
        int groups;
        ChartKind kind;
        int bars;
        int slices;
    };
    const Case cases[] = {
        {"bars of three groups", 3, ChartKind::Bar, 3, 0},
        {"bars of twenty groups: fifteen and the rest", 20, ChartKind::Bar, 16, 0},
        {"pie of twenty groups", 20, ChartKind::Pie, 0, 16},
        {"pie of one group is a whole circle", 1, ChartKind::Pie, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values;
        for (int i = 0; i < c.groups; ++i)
            values.push_back(1000.0 * (i + 1));
        const ChartData data = chart(values);
        const SvgContent svg = parseSvg(chartSvg(picture(data, c.kind)));
        EXPECT_EQ(svg.error, QString());
        EXPECT_EQ(svg.bars, c.bars);
        EXPECT_EQ(svg.slices, c.slices);
        EXPECT_TRUE(svg.texts.contains(u"Statistischer Wert nach Kunde"_qs));
        // The label with XML's special characters arrives intact.
        const bool labelShown =
            std::any_of(svg.texts.begin(), svg.texts.end(),
                        [](const QString &t) { return t.startsWith(u"Müller & Söhne <GmbH>"_qs); });
        EXPECT_TRUE(labelShown) << svg.texts.join(u" | "_qs).toStdString();
    }
}

TEST_F(ChartPainter, PieSlicesCoverTheCircleByShare)
{
    const ChartPicture pie = picture(chart({300, 100, 0, -50}), ChartKind::Pie);
    std::vector<ChartShape> slices;
    for (const ChartShape &s : pie.shapes)
        if (s.kind == ChartShape::Kind::Slice)
            slices.push_back(s);
    ASSERT_EQ(slices.size(), 2u); // 0 and -50 have no share
    EXPECT_NEAR(slices[0].startAngle, 90, 1e-9);
    EXPECT_NEAR(slices[0].spanAngle, -270, 1e-9);
    EXPECT_NEAR(slices[1].startAngle, -180, 1e-9);
    EXPECT_NEAR(slices[1].spanAngle, -90, 1e-9);
    const auto hasText = [&](const QString &text) {
        return std::any_of(pie.shapes.begin(), pie.shapes.end(),
                           [&](const ChartShape &s) { return s.text == text; });
    };
    EXPECT_TRUE(hasText(u"75,0 %"_qs));
    EXPECT_TRUE(hasText(u"25,0 %"_qs));
    EXPECT_TRUE(hasText(u"Nicht im Kreis: 2 Einträge mit einem Wert von 0 oder darunter"_qs));
}

TEST_F(ChartPainter, NoPieWhereSharesMeanNothing)
{
    struct Case
    {
        const char *name;
        std::vector<double> values;
        const char *currency2;
        QString note;
    };
    const Case cases[] = {
        {"nothing above zero", {0, -5}, "EUR", u"Kein Kreisdiagramm: keine Werte über 0."_qs},
        {"two currencies",
         {10, 20},
         "USD",
         u"Kein Kreisdiagramm: die Werte lauten auf verschiedene Währungen."_qs},
        {"no groups", {}, "EUR", u"Keine Daten für diese Auswahl."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StatRow> rows;
        for (size_t i = 0; i < c.values.size(); ++i) {
            StatRow row;
            row.item.Kunde = u"K%1"_qs.arg(i);
            row.item.Wert = c.values[i];
            row.item.Waehrung = i == 0 ? u"EUR"_qs : QString::fromLatin1(c.currency2);
            rows.push_back(row);
        }
        const ChartPicture pie = picture(
            makeChartData(rows, TAnzeigeNach::anRePreis, 1, ChartOrder::AsGiven), ChartKind::Pie);
        int slices = 0;
        bool noted = false;
        for (const ChartShape &s : pie.shapes) {
            slices += s.kind == ChartShape::Kind::Slice;
            noted = noted || s.text == c.note;
        }
        EXPECT_EQ(slices, 0);
        EXPECT_TRUE(noted);
    }
}

TEST_F(ChartPainter, SavedFilesHaveTheirFormatSizeAndContent)
{
    const ChartPicture bars = picture(chart({5, 3, 1}), ChartKind::Bar);
    const QString png = home.path(u"chart.png"_qs);
    const QString svg = home.path(u"chart.svg"_qs);
    writeChartPng(bars, png);
    writeChartSvg(bars, svg);

    QImage image;
    ASSERT_TRUE(image.load(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(1200, 800));
    // Not blank: the bars bring colour onto the white ground.
    int coloured = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            coloured += c.saturation() > 100;
        }
    EXPECT_GT(coloured, 1000);

    EXPECT_TRUE(sameBytes(fileBytes(svg), chartSvg(bars)));
    EXPECT_EQ(parseSvg(fileBytes(svg)).bars, 3);
}

TEST_F(ChartPainter, FailedWriteIsReportedWithTheFileName)
{
    const QString missingFolder = home.path(u"fehlt/chart.png"_qs);
    try {
        writeChartPng(picture(chart({1}), ChartKind::Bar), missingFolder);
        FAIL() << "no error";
    } catch (const VelmaroError &e) {
        EXPECT_TRUE(e.message().contains(u"chart.png"_qs)) << e.message().toStdString();
    }
}
