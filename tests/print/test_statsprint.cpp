/*
 * Tests the statistics printout by printing into a recording device with the statistics page
 * layout and checking each recorded text, rectangle and line by position, size and style. The
 * helpers turn a recorded page into its body texts and then into label/value lines, and
 * expectHeader checks the title band that every page repeats. The tests cover empty input, page
 * breaks at 63 body lines per page, group and detail rows with their indents and number formats,
 * bold sums under a rule, German error messages, PDF files, and an extra chart page. Body
 * coordinates grow more negative down the page, starting at -330 with a 40-unit pitch.
 */
#include "print/statsprint.h"

#include "support/filebytes.h"
#include "support/pdfpages.h"
#include "support/recordingdevice.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Short names for the four measures the tests pass to printStatistics; the empty-rows test shows
// the title each one prints.
constexpr auto RePreis = TAnzeigeNach::anRePreis;
constexpr auto StatWert = TAnzeigeNach::anStatWert;
constexpr auto Packst = TAnzeigeNach::anPackst;
constexpr auto Masse = TAnzeigeNach::anStatWarenNr;

// Texts are placed by the layout's metrics and recorded with the engine's; they agree to well
// below a hundredth of a millimetre.
constexpr double kTolerance = 0.5;

// expectHeader compares the period line with a fixed text built from these two dates, so both
// places must change together.
const QDate kVon(2008, 10, 1);
const QDate kBis(2009, 1, 5);

class StatsPrint : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite rather than before each test.
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

// Prints into a fresh device, always with the kVon–kBis period and with no sums and no chart, and
// returns the recorded pages.
std::vector<RecordedPage> record(const std::vector<StatRow> &rows, TAnzeigeNach measure,
                                 int grouping)
{
    RecordingDevice device(statisticsPageLayout());
    printStatistics(device, rows, measure, grouping, kVon, kBis);
    return device.pages();
}

// Only customer, value and currency are set; the default currency is why RePreis values below end
// in " EUR".
StatRow row(const QString &kunde, double wert, const QString &waehrung = u"EUR"_qs)
{
    StatRow r;
    r.item.Kunde = kunde;
    r.item.Wert = wert;
    r.item.Waehrung = waehrung;
    return r;
}

// One-level customer rows "K000", "K001", ... with the values 0, 1, ...
std::vector<StatRow> customerRows(int count)
{
    std::vector<StatRow> rows;
    // The labels are zero-padded to three digits, and the assertions rebuild them with the same
    // format, e.g. i = 7 gives "K007".
    for (int i = 0; i < count; ++i)
        rows.push_back(row(u"K%1"_qs.arg(i, 3, 10, QLatin1Char('0')), i));
    return rows;
}

// Texts below the title band, top to bottom and left to right.
std::vector<RecordedText> bodyTexts(const RecordedPage &page)
{
    // -300 lies between the column titles at -250 and the first body line at -330, so no header
    // text is counted as body.
    return textsBelow(page, -300);
}

double rightEdge(const RecordedText &t)
{
    // Right end of a text; values, the page number and the second column title are checked against
    // x 2000 with this.
    return t.topLeft.x() + t.width;
}

// One printed body line: the label's x, the y of the line, label and value texts.
struct Line
{
    double x;
    double y;
    QString label;
    QString value;
};

// Pairs the body texts of a page into lines of label and right-aligned value.
std::vector<Line> bodyLines(const RecordedPage &page)
{
    const std::vector<RecordedText> texts = bodyTexts(page);
    std::vector<Line> lines;
    // Relies on bodyTexts' order putting each label directly before its value; the bound skips an
    // odd trailing text, which the check after the loop reports.
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
        const RecordedText &label = texts[i];
        const RecordedText &value = texts[i + 1];
        // Label and value of one line must share the exact same y.
        EXPECT_DOUBLE_EQ(label.topLeft.y(), value.topLeft.y()) << label.text.toStdString();
        EXPECT_NEAR(rightEdge(value), 2000, kTolerance) << value.text.toStdString();
        // Body lines are plain 35-pixel text; bold sums are checked by index instead, not through
        // this helper.
        EXPECT_EQ(label.pixelSize, 35);
        EXPECT_EQ(value.pixelSize, 35);
        EXPECT_FALSE(label.bold || label.underline || value.bold || value.underline);
        lines.push_back({label.topLeft.x(), label.topLeft.y(), label.text, value.text});
    }
    EXPECT_EQ(texts.size() % 2, 0u) << "a label without its value";
    return lines;
}

void expectHeader(const RecordedPage &page, int pageNumber, const QString &title,
                  const QString &column0, const QString &column1)
{
    // Named per title and page because this helper is called in loops and for several pages.
    SCOPED_TRACE(title.toStdString() + " page " + std::to_string(pageNumber));

    // ASSERT in a helper only leaves the helper, so the remaining checks of the caller still run.
    const RecordedText *t = findText(page, title);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->family, u"Arial"_qs);
    EXPECT_EQ(t->pixelSize, 60);
    EXPECT_TRUE(t->bold && t->underline);
    EXPECT_NEAR(t->topLeft.y(), -100, 1e-6);
    EXPECT_NEAR(t->topLeft.x() + t->width / 2, 1050, 1); // centred on 2100 units

    // The period text is the kVon and kBis dates in day.month.year form, centred like the title.
    const RecordedText *period =
        findText(page, u"für den Zeitraum vom: 01.10.2008 bis 05.01.2009"_qs);
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->pixelSize, 25);
    EXPECT_FALSE(period->bold || period->underline);
    EXPECT_NEAR(period->topLeft.y(), -180, 1e-6);
    EXPECT_NEAR(period->topLeft.x() + period->width / 2, 1050, 1);

    // The page number sits at the top right, above the title, right-aligned at 2000.
    const RecordedText *seite = findText(page, u"Seite: "_qs + QString::number(pageNumber));
    ASSERT_NE(seite, nullptr);
    EXPECT_EQ(seite->pixelSize, 35);
    EXPECT_NEAR(seite->topLeft.y(), -50, 1e-6);
    EXPECT_NEAR(rightEdge(*seite), 2000, kTolerance);

    // First column title starts at the body's left edge 150; the second is right-aligned at 2000
    // like the values.
    const RecordedText *c0 = findText(page, column0);
    ASSERT_NE(c0, nullptr);
    EXPECT_EQ(c0->pixelSize, 35);
    EXPECT_FALSE(c0->bold || c0->underline);
    EXPECT_NEAR(c0->topLeft.x(), 150, 1e-6);
    EXPECT_NEAR(c0->topLeft.y(), -250, 1e-6);
    const RecordedText *c1 = findText(page, column1);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->pixelSize, 35);
    EXPECT_NEAR(c1->topLeft.y(), -250, 1e-6);
    EXPECT_NEAR(rightEdge(*c1), 2000, kTolerance);

    // The band: black, and silver one unit inside it, drawn in that order.
    ASSERT_EQ(page.rects.size(), 2u);
    const RecordedRect &black = page.rects[0];
    const RecordedRect &silver = page.rects[1];
    EXPECT_EQ(black.color, QColor(Qt::black));
    EXPECT_NEAR(black.topLeft.x(), 140, 1e-6);
    EXPECT_NEAR(black.topLeft.y(), -240, 1e-6);
    EXPECT_NEAR(black.width, 1870, 1e-6);
    EXPECT_NEAR(black.height, 55, 1e-6);
    EXPECT_EQ(silver.color, QColor(192, 192, 192));
    // Inset by one unit on each side: 140 + 1 = 141, -240 - 1 = -241, 1870 - 2 = 1868, 55 - 2 =
    // 53.
    EXPECT_NEAR(silver.topLeft.x(), 141, 1e-6);
    EXPECT_NEAR(silver.topLeft.y(), -241, 1e-6);
    EXPECT_NEAR(silver.width, 1868, 1e-6);
    EXPECT_NEAR(silver.height, 53, 1e-6);
    // No drawing calls other than those recorded as texts, rectangles and lines are allowed on a
    // page.
    EXPECT_EQ(page.otherCalls, 0);
}

// Title and column headings depend on measure and grouping together; with no rows only one page is
// printed.
TEST_F(StatsPrint, EmptyRowsGiveTheHeaderOnlyForEachSelection)
{
    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        QString title;
        QString column0;
        QString column1;
    };
    // For RePreis, grouping 0 heads the first column "Währung / Kunde", whereas grouping 1 in the
    // next test heads it "Kunde".
    const Case cases[] = {
        {RePreis, 0, u"Statistik - Rechnungspreis"_qs, u"Währung / Kunde"_qs, u"Wert"_qs},
        {StatWert, 3, u"Statistik - Statistischer Wert"_qs, u"Verkehrszweig an der Grenze"_qs,
         u"Wert"_qs},
        {Packst, 0, u"Statistik - Packstücke"_qs, u"Verpackungsart"_qs, u"Anzahl"_qs},
        {Masse, 2, u"Statistik - Rohmasse"_qs, u"Niederlassung"_qs, u"Gewicht"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const auto pages = record({}, c.measure, c.grouping);
        ASSERT_EQ(pages.size(), 1u);
        expectHeader(pages[0], 1, c.title, c.column0, c.column1);
        // Exactly five texts means nothing at all is printed in the body.
        EXPECT_EQ(pages[0].texts.size(), 5u); // title, period, page, two column titles
        EXPECT_TRUE(bodyTexts(pages[0]).empty());
    }
}

TEST_F(StatsPrint, HundredRowsRunOverTwoPagesWithTheHeaderRepeated)
{
    // Row i lies at -330 - 40·i, so row 62 is at -330 - 2480 = -2810.
    const auto pages = record(customerRows(100), RePreis, 1);
    ASSERT_EQ(pages.size(), 2u);
    for (int p = 0; p < 2; ++p)
        expectHeader(pages[size_t(p)], p + 1, u"Statistik - Rechnungspreis"_qs, u"Kunde"_qs,
                     u"Wert"_qs);

    // -330, -370, ...: the first row below -2800 (row 62 at -2810) ends page 1.
    int next = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::vector<Line> lines = bodyLines(pages[p]);
        // Rows 0 to 62 give 63 lines on page 1, and the other 37 of the 100 rows go to page 2.
        ASSERT_EQ(lines.size(), p == 0 ? 63u : 37u);
        // next counts across pages, so page 2 starts with K063 while y restarts at -330.
        for (size_t i = 0; i < lines.size(); ++i, ++next) {
            SCOPED_TRACE(next);
            EXPECT_NEAR(lines[i].x, 150, 1e-6);
            EXPECT_NEAR(lines[i].y, -330 - 40 * double(i), 1e-6);
            EXPECT_EQ(lines[i].label, u"K%1"_qs.arg(next, 3, 10, QLatin1Char('0')));
            // German format with two decimals and the currency, e.g. value 5 gives "5,00 EUR".
            EXPECT_EQ(lines[i].value, u"%1,00 EUR"_qs.arg(next));
        }
    }
    EXPECT_NEAR(bodyLines(pages[0]).back().y, -2810, 1e-6);
}

TEST_F(StatsPrint, PageBreaksOnlyWhenAnotherRowFollows)
{
    // 63 rows fill page 1 down to -2810; a 64th is the first on page 2.
    struct Case
    {
        int rows;
        size_t pages;
        size_t rowsOnLastPage;
    };
    // Boundary counts: 63 rows fill one page exactly, and 126 = 2 × 63 fill two without opening an
    // empty third, while 64 and 127 each start a new page with one row.
    for (const Case &c : {Case{1, 1, 1}, Case{62, 1, 62}, Case{63, 1, 63}, Case{64, 2, 1},
                          Case{126, 2, 63}, Case{127, 3, 1}}) {
        SCOPED_TRACE(c.rows);
        const auto pages = record(customerRows(c.rows), Masse, 0);
        ASSERT_EQ(pages.size(), c.pages);
        EXPECT_EQ(bodyLines(pages.back()).size(), c.rowsOnLastPage);
        // The last page's number equals the page count.
        EXPECT_NE(findText(pages.back(), u"Seite: "_qs + QString::number(int(c.pages))), nullptr);
    }
}

TEST_F(StatsPrint, GroupAndDetailRowsWithTheirTexts)
{
    // A country with two currencies, a branch with two currencies, a currency group.
    StatRow land = row(u"Alpha"_qs, 1234.5, u"#"_qs);
    // Grouping 2 labels the group line with the country; grouping 3 (the copy below) labels it
    // with the branch.
    land.item.Bestimmungsland = u"DE"_qs;
    land.children = {row(u"Alpha"_qs, 1000), row(u"Beta"_qs, 234.5, u"USD"_qs)};

    StatRow branch = land;
    branch.item.Niederlassung = u"Hamburg"_qs;

    StatRow currency = row(u"Alpha"_qs, 1234.5);
    currency.item.Waehrung = u"EUR"_qs;
    currency.children = {row(u"Alpha"_qs, 1000), row(u"Beta"_qs, 234.5)};

    // A large value shows the thousands separator; StatWert prints no decimals.
    StatRow stat = land;
    stat.item.Wert = 1234567.4;

    struct Case
    {
        TAnzeigeNach measure;
        int grouping;
        StatRow group;
        std::vector<Line> expected;
    };
    const Case cases[] = {
        {RePreis,
         2,
         land,
         {{150, -330, u"DE"_qs, u"1.234,50        "_qs},
          {200, -370, u"Alpha"_qs, u"1.000,00 EUR"_qs},
          {200, -410, u"Beta"_qs, u"234,50 USD"_qs}}},
        {RePreis,
         3,
         branch,
         {{150, -330, u"Hamburg"_qs, u"1.234,50 #"_qs},
          {200, -370, u"Alpha"_qs, u"1.000,00 EUR"_qs},
          {200, -410, u"Beta"_qs, u"234,50 USD"_qs}}},
        {RePreis,
         0,
         currency,
         {{150, -330, u"EUR"_qs, u"1.234,50"_qs},
          {200, -370, u"Alpha"_qs, u"1.000,00"_qs},
          {200, -410, u"Beta"_qs, u"234,50"_qs}}},
        {StatWert,
         1,
         stat,
         {{150, -330, u"DE"_qs, u"1.234.567"_qs},
          {200, -370, u"Alpha"_qs, u"1.000"_qs},
          {200, -410, u"Beta"_qs, u"235"_qs}}},
    };
    for (const Case &c : cases) {
        // QStringList::value returns an empty string for an index it does not hold, so the trace
        // never fails itself.
        SCOPED_TRACE(statGroupingTexts(c.measure).value(c.grouping).toStdString());
        const auto pages = record({c.group}, c.measure, c.grouping);
        ASSERT_EQ(pages.size(), 1u);
        const std::vector<Line> lines = bodyLines(pages[0]);
        ASSERT_EQ(lines.size(), c.expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(lines[i].x, c.expected[i].x, 1e-6);
            EXPECT_NEAR(lines[i].y, c.expected[i].y, 1e-6);
            EXPECT_EQ(lines[i].label, c.expected[i].label);
            EXPECT_EQ(lines[i].value, c.expected[i].value);
        }
    }
}

TEST_F(StatsPrint, DetailRowsContinueOnTheNextPageBelowTheRepeatedHeader)
{
    // 32 groups with one detail each: the 63rd line (group G31) is the last at -2810, and its
    // detail row moves to page 2.
    std::vector<StatRow> rows;
    // 32 groups with one detail each make 64 lines, one more than a page holds; each group's
    // country equals its label "G00" to "G31".
    for (int i = 0; i < 32; ++i) {
        StatRow group = row(u"G%1"_qs.arg(i, 2, 10, QLatin1Char('0')), 1);
        group.item.Bestimmungsland = group.item.Kunde;
        group.children = {row(u"x"_qs, 1)};
        rows.push_back(group);
    }
    const auto pages = record(rows, RePreis, 2);
    ASSERT_EQ(pages.size(), 2u);
    const std::vector<Line> first = bodyLines(pages[0]);
    ASSERT_EQ(first.size(), 63u);
    EXPECT_EQ(first.back().label, u"G31"_qs);
    EXPECT_NEAR(first.back().x, 150, 1e-6);
    const std::vector<Line> second = bodyLines(pages[1]);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].label, u"x"_qs);
    // The detail keeps its 200 indent on the new page and takes the first body position, -330.
    EXPECT_NEAR(second[0].x, 200, 1e-6);
    EXPECT_NEAR(second[0].y, -330, 1e-6);
    // Grouping 2 of RePreis heads the first column with country and customer.
    expectHeader(pages[1], 2, u"Statistik - Rechnungspreis"_qs, u"Bestimmungsland / Kunde"_qs,
                 u"Wert"_qs);
}

TEST_F(StatsPrint, CurrencySumsFollowInBoldUnderARuleAndKeepThePageRule)
{
    // 62 rows end at -2770; the first sum is the last line of page 1 with the rule above it,
    // the other two continue on page 2 below the repeated header.
    const std::vector<StatPrintLine> sums = {{u"Summe CHF"_qs, u"1.000,15 CHF"_qs},
                                             {u"Summe EUR"_qs, u"61,00 EUR"_qs},
                                             {u"Summe (ohne Währung)"_qs, u"12,50"_qs}};
    RecordingDevice device(statisticsPageLayout());
    // The sums are passed as the extra argument; they print after all rows.
    printStatistics(device, customerRows(62), RePreis, 1, kVon, kBis, sums);
    const auto pages = device.pages();
    ASSERT_EQ(pages.size(), 2u);
    expectHeader(pages[1], 2, u"Statistik - Rechnungspreis"_qs, u"Kunde"_qs, u"Wert"_qs);

    struct Expected
    {
        size_t page;
        double y;
    };
    const Expected at[] = {{0, -2810}, {1, -330}, {1, -370}};
    std::vector<RecordedText> body[2] = {bodyTexts(pages[0]), bodyTexts(pages[1])};
    // Page 1 holds 62 row lines plus the first sum, two texts each; page 2 holds the other two
    // sums.
    ASSERT_EQ(body[0].size(), 2u * 63);
    ASSERT_EQ(body[1].size(), 2u * 2);
    // Index 2·61 is the label of the last row, 61, at -330 - 40·61 = -2770, and rows stay plain.
    EXPECT_EQ(body[0][2 * 61].text, u"K061"_qs);
    EXPECT_FALSE(body[0][2 * 61].bold);
    // Read position per page: on page 1 the sums start after the 62 row pairs, on page 2 at the
    // start.
    size_t next[2] = {2 * 62, 0};
    for (size_t i = 0; i < sums.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t p = at[i].page;
        const RecordedText &label = body[p][next[p]++];
        const RecordedText &value = body[p][next[p]++];
        EXPECT_EQ(label.text, sums[i].label);
        EXPECT_EQ(value.text, sums[i].value);
        EXPECT_NEAR(label.topLeft.x(), 150, 1e-6);
        EXPECT_NEAR(label.topLeft.y(), at[i].y, 1e-6);
        EXPECT_NEAR(value.topLeft.y(), at[i].y, 1e-6);
        EXPECT_NEAR(rightEdge(value), 2000, kTolerance);
        EXPECT_TRUE(label.bold && value.bold);
        EXPECT_EQ(label.pixelSize, 35);
    }
    // One rule in the body, just above the first sum (the title's underline is a line too).
    const auto bodyRules = [](const RecordedPage &page) {
        std::vector<RecordedLine> rules;
        std::copy_if(page.lines.begin(), page.lines.end(), std::back_inserter(rules),
                     [](const RecordedLine &l) { return l.from.y() < -300; });
        return rules;
    };
    const std::vector<RecordedLine> rules = bodyRules(pages[0]);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_NEAR(rules[0].from.x(), 150, 1e-6);
    EXPECT_NEAR(rules[0].to.x(), 2000, 1e-6);
    // The rule lies 3 units below the sum's top y of -2810.
    EXPECT_NEAR(rules[0].from.y(), -2807, 1e-6);
    EXPECT_NEAR(rules[0].to.y(), -2807, 1e-6);
    // Page 2 gets no rule, although two sums continue there.
    EXPECT_TRUE(bodyRules(pages[1]).empty());
}

TEST_F(StatsPrint, FailuresAreReportedInGerman)
{
    {
        SCOPED_TRACE("printer refuses the second page");
        RecordingDevice device(statisticsPageLayout());
        // 64 rows need a second page, which this device refuses.
        device.refuseNewPage = true;
        try {
            printStatistics(device, customerRows(64), RePreis, 1, kVon, kBis);
            // Reached only if printStatistics returned without throwing.
            FAIL() << "no error";
        } catch (const VelmaroError &e) {
            EXPECT_EQ(e.message(), u"Der Drucker hat keine neue Seite angenommen; der Druck der "
                                   "Statistik wurde abgebrochen."_qs);
        }
    }
    {
        SCOPED_TRACE("unknown selection");
        RecordingDevice device(statisticsPageLayout());
        // Packst with grouping 1 must be rejected before anything is drawn, so the device stays
        // empty.
        EXPECT_THROW(printStatistics(device, customerRows(3), Packst, 1, kVon, kBis), VelmaroError);
        EXPECT_TRUE(device.pages().empty()) << "drawn before the selection was checked";
    }
}

TEST_F(StatsPrint, PdfFileIsWrittenWholeAndReplacesAnOldOne)
{
    // The temporary directory and its contents are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString name = dir.filePath(u"statistik.pdf"_qs);
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // A file with other contents already exists, so the test shows it is replaced rather than
        // appended to.
        old.write("old contents");
    }
    writeStatisticsPdf(customerRows(100), RePreis, 1, kVon, kBis, name);
    const QByteArray pdf = fileBytes(name);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // 100 rows give two pages here too, as in the recorded test above.
    EXPECT_EQ(pdfPageCount(pdf), 2);
    // Nothing is left behind beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"statistik.pdf"_qs});
}

TEST_F(StatsPrint, PdfFileThatCannotBeWrittenNamesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"ordner"_qs));
    // Two paths that cannot be written: one whose parent folder does not exist, and one that names
    // a folder.
    const QString cases[] = {dir.filePath(u"fehlt/statistik.pdf"_qs), dir.filePath(u"ordner"_qs)};
    for (const QString &name : cases) {
        SCOPED_TRACE(name.toStdString());
        try {
            writeStatisticsPdf(customerRows(3), RePreis, 1, kVon, kBis, name);
            FAIL() << "no error";
        } catch (const VelmaroError &e) {
            // Only the prefix is fixed: the file name in native separators inside German quotes,
            // followed by a reason that is not checked.
            EXPECT_TRUE(e.message().startsWith(u"Die Datei „"_qs + QDir::toNativeSeparators(name)
                                               + u"“ konnte nicht gespeichert werden: "_qs))
                << e.message().toStdString();
        }
    }
    // Neither attempt may leave a file; the folder "ordner" is not listed under QDir::Files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

} // namespace

TEST_F(StatsPrint, ChartIsPrintedOnOneMorePageBelowTheHeader)
{
    const std::vector<StatRow> rows = customerRows(100);
    // A run without the chart is the reference for the row pages.
    const auto without = record(rows, RePreis, 1);
    // Chart data from the same rows, largest entries first, drawn as bars.
    StatsChartPage chart{makeChartData(rows, RePreis, 1, ChartOrder::LargestFirst), ChartKind::Bar};
    RecordingDevice device(statisticsPageLayout());
    printStatistics(device, rows, RePreis, 1, kVon, kBis, {}, &chart);
    const auto pages = device.pages();
    // The chart adds exactly one page after the row pages.
    ASSERT_EQ(pages.size(), without.size() + 1);

    // The row pages are unchanged.
    for (size_t p = 0; p < without.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(bodyLines(pages[p]).size(), bodyLines(without[p]).size());
    }

    const RecordedPage &last = pages.back();
    ASSERT_NE(findText(last, u"Seite: 3"_qs), nullptr);
    ASSERT_NE(findText(last, u"Rechnungspreis nach Kunde"_qs), nullptr);
    ASSERT_NE(findText(last, u"Sonstige"_qs), nullptr);
    // K099 is the largest value and so the first entry.
    ASSERT_NE(findText(last, u"99,00 EUR"_qs), nullptr);
    // Band first, then one bar per entry inside the width of the rows, below the band. The
    // bars of single groups are in proportion to their values (K099 ... K085); "Sonstige"
    // (0 + ... + 84) would dwarf them, so it reaches the right end cut by a white gap.
    const size_t entries = chart.data.entries.size();
    // The two band rectangles, one bar per entry, and one more rectangle for the white gap.
    ASSERT_EQ(last.rects.size(), 2u + entries + 1);
    for (size_t i = 2; i < last.rects.size(); ++i) {
        const RecordedRect &bar = last.rects[i];
        EXPECT_GE(bar.topLeft.x(), 150 - kTolerance);
        EXPECT_LE(bar.topLeft.x() + bar.width, 2000 + kTolerance);
        EXPECT_LT(bar.topLeft.y(), -330 + kTolerance);
    }
    const RecordedRect &k099 = last.rects[2];
    // Bars 2 to 16 belong to the 15 single entries K099 down to K085; the next one is "Sonstige"
    // and the last is the gap.
    const RecordedRect &k085 = last.rects[2 + 14];
    const RecordedRect &rest = last.rects[2 + 15];
    const RecordedRect &gap = last.rects[2 + 16];
    // Bars are in proportion to their values, here 85 to 99.
    EXPECT_NEAR(k085.width / k099.width, 85.0 / 99.0, 1e-6);
    EXPECT_GT(rest.width, k099.width);
    EXPECT_EQ(gap.color, QColor(Qt::white));
    EXPECT_GT(gap.topLeft.x(), rest.topLeft.x());
    EXPECT_LT(gap.topLeft.x() + gap.width, rest.topLeft.x() + rest.width);
    // 0 + 1 + ... + 84 = 84 · 85 / 2 = 3570, printed in German format with the currency.
    ASSERT_NE(findText(last, u"3.570,00 EUR"_qs), nullptr); // 0 + 1 + ... + 84
}
