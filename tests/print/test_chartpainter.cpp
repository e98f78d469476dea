/*
 * Checks how statistics rows become chart pictures and files. chart() builds customer rows and
 * turns them into ChartData with makeChartData, and picture() lays that data out as bar or pie
 * shapes at the file size. chartSvg, writeChartSvg, writeChartPng and chartImage then turn a
 * picture into output. parseSvg reads the SVG back with QXmlStreamReader and counts shapes by
 * their class attribute, so the tests compare shape counts, texts and well-formedness rather than
 * exact bytes. The suite sets up a GUI application before its first test, and each test gets its
 * own IsolatedHome for the files it writes.
 */
#include "print/chartpainter.h"

#include "support/filebytes.h"
#include "support/guiapplication.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <QImage>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Shared fixture; names passed to home.path() resolve inside this test's own directory, so written
// files never meet those of other tests.
class ChartPainter : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, so every later font measurement and image in
    // these tests has an application behind it.
    static void SetUpTestSuite() { ensureGuiApplication(); }
    IsolatedHome home;
};

// Customer rows with the given values; the last label needs escaping in XML.
ChartData chart(const std::vector<double> &values)
{
    // Rows keep the order of the given values; makeChartData decides the chart order.
    std::vector<StatRow> rows;
    for (size_t i = 0; i < values.size(); ++i) {
        StatRow row;
        // Only the last row gets the label with XML's special characters. For {5, 3, 1} the labels
        // are "Kunde 0", "Kunde 1" and "Müller & Söhne <GmbH>"; a single value gets the special
        // label at once.
        row.item.Kunde =
            i + 1 == values.size() ? u"Müller & Söhne <GmbH>"_qs : u"Kunde %1"_qs.arg(i);
        row.item.Wert = values[i];
        row.item.Waehrung = u"EUR"_qs;
        rows.push_back(row);
    }
    // The heading "Statistischer Wert nach Kunde", which the shape test expects in every SVG,
    // comes from this data.
    return makeChartData(rows, TAnzeigeNach::anStatWert, 0, ChartOrder::LargestFirst);
}

ChartPicture picture(const ChartData &data, ChartKind kind)
{
    // All pictures use the file size and font; the save test expects a PNG of 1200 by 800 from
    // this size.
    return layoutChart(data, kind, kChartFileSize, u"Arial"_qs, kChartFileFontSize);
}

// What parseSvg found: shapes counted by class, the contents of each text element in document
// order, and the last error seen, empty when there was none.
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
        // Only start elements matter; text, end tags and comments are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The error is noted but parsing goes on, so a later XML error overwrites this message.
        if (xml.namespaceUri() != u"http://www.w3.org/2000/svg"_qs)
            content.error = u"element outside the SVG namespace"_qs;
        const QString cls = xml.attributes().value(u"class"_qs).toString();
        if (cls == u"bar"_qs)
            ++content.bars;
        if (cls == u"slice"_qs)
            ++content.slices;
        // readElementText reads up to the matching end tag, so child elements inside a text
        // element turn into an XML error rather than being counted.
        if (xml.name() == u"text"_qs)
            content.texts << xml.readElementText();
    }
    // Checked after the loop because an XML error also makes atEnd() true and ends the loop.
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
    // With twenty groups only sixteen shapes appear: fifteen entries of their own and one more for
    // the rest, as the case names say.
    const Case cases[] = {
        {"bars of three groups", 3, ChartKind::Bar, 3, 0},
        {"bars of twenty groups: fifteen and the rest", 20, ChartKind::Bar, 16, 0},
        {"pie of twenty groups", 20, ChartKind::Pie, 0, 16},
        {"pie of one group is a whole circle", 1, ChartKind::Pie, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Values 1000, 2000, 3000, ... are all distinct and above zero, so every group has a share
        // of a pie.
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
    // Only 300 and 100 count: their sum is 400, so they take 75 % and 25 % of the circle.
    const ChartPicture pie = picture(chart({300, 100, 0, -50}), ChartKind::Pie);
    std::vector<ChartShape> slices;
    for (const ChartShape &s : pie.shapes)
        if (s.kind == ChartShape::Kind::Slice)
            slices.push_back(s);
    ASSERT_EQ(slices.size(), 2u); // 0 and -50 have no share
    // Slices start at the top (90°) and run clockwise, so the angles are negative: 300/400 of 360°
    // gives a span of -270, and the second slice starts at 90 - 270 = -180 and spans -90.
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
    // The note counts both left-out entries, 0 and -50.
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
    // Each case leaves shares without meaning: nothing above zero, two currencies, or no rows at
    // all.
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
            // Only the first row is in EUR; later rows take currency2, so the "two currencies"
            // case mixes EUR with USD while the other cases stay in one currency.
            row.item.Waehrung = i == 0 ? u"EUR"_qs : QString::fromLatin1(c.currency2);
            rows.push_back(row);
        }
        const ChartPicture pie = picture(
            makeChartData(rows, TAnzeigeNach::anRePreis, 1, ChartOrder::AsGiven), ChartKind::Pie);
        int slices = 0;
        bool noted = false;
        // The note may be carried by any shape, so every shape's text is compared.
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
    // Every fourth pixel in both directions is sampled: 300 × 200 = 60000 samples, of which more
    // than 1000 must be strongly saturated.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            coloured += c.saturation() > 100;
        }
    EXPECT_GT(coloured, 1000);

    // The saved file holds exactly the bytes chartSvg returns for the same picture.
    EXPECT_TRUE(sameBytes(fileBytes(svg), chartSvg(bars)));
    EXPECT_EQ(parseSvg(fileBytes(svg)).bars, 3);
}

TEST_F(ChartPainter, FailedWriteIsReportedWithTheFileName)
{
    // The folder "fehlt" is never created, so the write must fail.
    const QString missingFolder = home.path(u"fehlt/chart.png"_qs);
    try {
        writeChartPng(picture(chart({1}), ChartKind::Bar), missingFolder);
        FAIL() << "no error";
    } catch (const VelmaroError &e) {
        EXPECT_TRUE(e.message().contains(u"chart.png"_qs)) << e.message().toStdString();
    }
}

// Labels come from files and servers and may hold characters XML cannot carry; the SVG file
// stays well-formed, shows them as U+FFFD and keeps everything else of the label.
TEST_F(ChartPainter, SvgStaysWellFormedWhateverTheLabelHolds)
{
    // A high and a low surrogate half built from single code units; alone or reversed they form no
    // character.
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    const QString bad(QChar::ReplacementCharacter);
    // Each case pairs a label with the text expected back from the SVG: every code unit XML can't
    // carry becomes one U+FFFD, while a proper surrogate pair and markup characters come back
    // unchanged.
    const struct
    {
        const char *what;
        QString label;
        QString shown;
    } cases[] = {
        {"lone high surrogate", u"Kunde "_qs + high + u"Ende"_qs, u"Kunde "_qs + bad + u"Ende"_qs},
        {"lone low surrogate", u"Kunde "_qs + low, u"Kunde "_qs + bad},
        {"surrogates reversed", low + high, bad + bad},
        {"U+FFFE", u"a\uFFFEb"_qs, u"a"_qs + bad + u"b"_qs},
        {"U+FFFF", u"a\uFFFFb"_qs, u"a"_qs + bad + u"b"_qs},
        {"NUL", QString::fromUtf16(u"vor\0nach", 8), u"vor"_qs + bad + u"nach"_qs},
        {"other controls", u"a\u0001b\u001Bc"_qs, u"a"_qs + bad + u"b"_qs + bad + u"c"_qs},
        {"a whole pair stays", u"Kunde "_qs + high + low, u"Kunde "_qs + high + low},
        {"markup stays text", u"]]> & <x/> \"'"_qs, u"]]> & <x/> \"'"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StatRow row;
        row.item.Kunde = c.label;
        row.item.Wert = 100;
        row.item.Waehrung = u"EUR"_qs;
        const ChartData data =
            makeChartData({row}, TAnzeigeNach::anStatWert, 0, ChartOrder::LargestFirst);
        for (const ChartKind kind : {ChartKind::Bar, ChartKind::Pie}) {
            // Both chart kinds write to the same path, so each write replaces the file of the
            // previous run.
            const QString file = home.path(u"chart.svg"_qs);
            writeChartSvg(picture(data, kind), file);
            const SvgContent svg = parseSvg(fileBytes(file));
            EXPECT_EQ(svg.error, QString());
            const bool labelShown =
                std::any_of(svg.texts.begin(), svg.texts.end(), [&](const QString &t) {
                    // Either the label alone or the label followed by " (" and more text is
                    // accepted.
                    return t == c.shown || t.startsWith(c.shown + u" ("_qs);
                });
            EXPECT_TRUE(labelShown) << svg.texts.join(u" | "_qs).toStdString();
        }
    }
}

// Values at the ends of the double range (from a damaged file) keep the scale finite: every
// shape lies inside the picture, each bar and slice is drawn, and both files show them.
TEST_F(ChartPainter, ExtremeValuesKeepTheScaleFinite)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    const struct
    {
        const char *what;
        std::vector<double> values;
    } cases[] = {
        {"plus and minus 1.7e308", {1.7e308, -1.7e308}},
        {"three times the largest double", {kMax, kMax, kMax}},
        {"largest negative alone", {-kMax}},
        {"huge beside small", {1.7e308, 1}},
        {"rest summing past the range", std::vector<double>(20, 1.7e308)},
        {"denormal values", {4.9e-324, 1e-320}},
    };
    // Each case goes through chart(), so the last value carries the label with special characters.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ChartData data = chart(c.values);
        for (const ChartKind kind : {ChartKind::Bar, ChartKind::Pie}) {
            SCOPED_TRACE(kind == ChartKind::Bar ? "bars" : "pie");
            const ChartPicture pic = picture(data, kind);
            const QRectF frame(QPointF(0, 0), pic.size);
            for (const ChartShape &s : pic.shapes) {
                // A line's two ends may lie in any direction, so its box is normalised before the
                // bounds check.
                const QRectF box = s.kind == ChartShape::Kind::Line
                                       ? QRectF(s.line.p1(), s.line.p2()).normalized()
                                       : s.rect;
                ASSERT_TRUE(std::isfinite(box.x()) && std::isfinite(box.y())
                            && std::isfinite(box.width()) && std::isfinite(box.height()));
                // One unit of slack on each side allows for rounding at the picture's edge.
                EXPECT_TRUE(box.left() >= -1 && box.top() >= -1 && box.right() <= frame.right() + 1
                            && box.bottom() <= frame.bottom() + 1);
                if (s.kind == ChartShape::Kind::Slice) {
                    // Every slice must have a finite clockwise span, even when the values sum past
                    // the double range.
                    EXPECT_TRUE(std::isfinite(s.spanAngle) && s.spanAngle < 0);
                }
            }
            // Every entry within a hundredth of the largest gets a visible bar or slice.
            double magnitude = 0;
            for (const ChartEntry &e : data.entries)
                magnitude = std::max(magnitude, std::abs(e.value));
            int visible = 0;
            for (size_t i = 0; i < data.entries.size(); ++i) {
                const double v = data.entries[i].value;
                // Entries below a hundredth of the largest magnitude may shrink to nothing and are
                // skipped, as are values not above zero in a pie. For {1.7e308, 1} the limit is
                // 1.7e306, so only the first entry is checked.
                if (std::abs(v) < magnitude / 100 || (kind == ChartKind::Pie && v <= 0))
                    continue;
                ++visible;
                const bool drawn =
                    std::any_of(pic.shapes.begin(), pic.shapes.end(), [&](const ChartShape &s) {
                        // A bar counts as drawn when its rectangle is at least one unit wide.
                        return s.entry == int(i)
                               && (kind == ChartKind::Pie ? s.kind == ChartShape::Kind::Slice
                                                          : s.rect.width() >= 1);
                    });
                EXPECT_TRUE(drawn) << "entry " << i << " of value " << v;
            }
            // Every case has at least one entry at the largest magnitude, so at least one bar must
            // show; a pie of only negative values draws no slice and is left out of this check.
            if (kind == ChartKind::Bar) {
                EXPECT_GT(visible, 0);
            }
            const int slices =
                int(std::count_if(pic.shapes.begin(), pic.shapes.end(), [](const ChartShape &s) {
                    return s.kind == ChartShape::Kind::Slice;
                }));

            const QByteArray svg = chartSvg(pic);
            // No coordinate may be written as nan or inf; the labels in these cases contain
            // neither string.
            EXPECT_FALSE(svg.contains("nan") || svg.contains("inf")) << svg.toStdString();
            const SvgContent content = parseSvg(svg);
            EXPECT_EQ(content.error, QString());
            // Bars: one per entry. Slices: as many as the picture holds.
            EXPECT_EQ(kind == ChartKind::Bar ? content.bars : content.slices,
                      kind == ChartKind::Bar ? int(data.entries.size()) : slices);

            const QImage image = chartImage(pic);
            int coloured = 0;
            // Every second pixel is sampled; a blank image would count almost no saturated pixels.
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    coloured += image.pixelColor(x, y).saturation() > 100;
            // A pie without values above zero shows a note instead.
            if (kind == ChartKind::Bar || slices > 0) {
                EXPECT_GT(coloured, 500);
            }
        }
    }
}
