/*
 * Checks the declaration list printout and the PrintCanvas it draws with. printList runs
 * printDeclarationList on a RecordingDevice that records every text, line and rectangle per page.
 * The helpers keep only the body below the header rule at y = -120 and compare positions in page
 * units, where y grows more negative downwards. The tests build a DeclarationDocument from
 * KopfNode declarations with WareNode goods items and package lines, then check the layout, page
 * breaks at 2000 units below the top, shortened texts, the title, when the question about printing
 * only shown entries is asked, and PDF files that keep the old file when writing fails.
 */
#include "print/listprint.h"

#include "model/declarationdocument.h"
#include "print/printcanvas.h"
#include "support/filebytes.h"
#include "support/pdfpages.h"
#include "support/recordingdevice.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Positions are compared with this tolerance because text widths come from font metrics as
// doubles.
constexpr double kTolerance = 1e-6;
// expectTexts replaces this x with the right end of the text before it.
constexpr double kAfter = -1; // x: directly behind the preceding text on the line

// One expected text: its content, top-left position in page units and whether it is bold.
struct Placed
{
    QString text;
    double x;
    double y;
    bool bold;
};

class ListPrint : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

// The period appears in every title as " vom: 01.10.2008 bis: 05.01.2009".
DeclarationDocument periodDocument()
{
    DeclarationDocument doc;
    doc.fromDate = QDate(2008, 10, 1);
    doc.toDate = QDate(2009, 1, 5);
    return doc;
}

KopfNode *addKopf(DeclarationDocument &doc, const QString &bezugsnr)
{
    // Ownership of the node moves into doc; the returned pointer is used to fill in the record.
    auto node = std::make_unique<KopfNode>();
    node->rec.Bezugsnr = bezugsnr;
    return doc.append(std::move(node));
}

// A goods item with `packages` package lines whose marks are "<nr>/1", "<nr>/2", ...
WareNode *addWare(KopfNode *kopf, const QString &nr, int packages)
{
    TWare ware;
    ware.Warennummer = nr;
    // The one-argument form; the test of two goods items passes false and sets the goods list by
    // hand.
    WareNode *node = kopf->appendWare(ware);
    for (int i = 1; i <= packages; ++i) {
        TPackSt pack;
        // For nr "W" and 3 packages the lines get counts 1, 2, 3 and marks "W/1", "W/2", "W/3";
        // their Art stays empty.
        pack.Anzahl = i;
        pack.Zeichen = nr + u"/"_qs + QString::number(i);
        node->appendPack(pack);
    }
    return node;
}

std::vector<RecordedPage> printList(const DeclarationDocument &doc, bool onlyShown = false,
                                    const QString &status = QString())
{
    RecordingDevice device(declarationListPageLayout());
    const int pages = printDeclarationList(device, ListPrintRequest{&doc, onlyShown, status});
    // The page count returned by the printout must match the pages the device recorded.
    EXPECT_EQ(size_t(pages), device.pages().size());
    return device.pages();
}

// Texts below the page header, top to bottom and left to right.
std::vector<RecordedText> bodyTexts(const RecordedPage &page)
{
    // -120 is the header rule; anything above it belongs to the title and page number.
    return textsBelow(page, -120);
}

// Lines from the header rule downwards (the title's underline lies above it).
std::vector<RecordedLine> bodyLines(const RecordedPage &page)
{
    std::vector<RecordedLine> body;
    for (const auto &l : page.lines) {
        // Both ends must lie at or below the rule, which keeps the title's underline out but the
        // rule itself and the side lines starting on it in.
        if (l.from.y() <= -120 && l.to.y() <= -120)
            body.push_back(l);
    }
    return body;
}

std::vector<QString> textsOf(const std::vector<RecordedText> &texts)
{
    std::vector<QString> out;
    for (const auto &t : texts)
        out.push_back(t.text);
    return out;
}

// Values printed in bold right behind the label `label`, in page order.
std::vector<QString> valuesAfter(const std::vector<RecordedPage> &pages, const QString &label)
{
    std::vector<QString> values;
    for (const auto &page : pages) {
        const auto texts = bodyTexts(page);
        // A value is the bold text directly after the label; a label as the last text on a page
        // has no value and is skipped.
        for (size_t i = 0; i + 1 < texts.size(); ++i) {
            if (texts[i].text == label && texts[i + 1].bold)
                values.push_back(texts[i + 1].text);
        }
    }
    return values;
}

void expectTexts(const std::vector<RecordedText> &actual, const std::vector<Placed> &expected)
{
    // The sizes must match before the elements are compared one by one; on failure all actual
    // texts are printed.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(textsOf(actual));
    for (size_t i = 0; i < expected.size(); ++i) {
        const RecordedText &a = actual[i];
        const Placed &e = expected[i];
        SCOPED_TRACE(e.text.toStdString());
        EXPECT_EQ(a.text, e.text);
        EXPECT_EQ(a.bold, e.bold);
        EXPECT_FALSE(a.underline);
        // Every body text is drawn in Arial at 33 pixels, without underline.
        EXPECT_EQ(a.pixelSize, 33);
        EXPECT_EQ(a.family, u"Arial"_qs);
        // Example: "Bezugsnummer: " at x 110 with width w puts the bold "REF-1" at 110 + w.
        const double x =
            e.x == kAfter && i > 0 ? actual[i - 1].topLeft.x() + actual[i - 1].width : e.x;
        EXPECT_NEAR(a.topLeft.x(), x, kTolerance);
        EXPECT_NEAR(a.topLeft.y(), e.y, kTolerance);
    }
}

void expectLines(const std::vector<RecordedLine> &actual, const std::vector<QLineF> &expected)
{
    // Same count first, then each line's ends in order.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(actual[i]));
        EXPECT_NEAR(actual[i].from.x(), expected[i].x1(), kTolerance);
        EXPECT_NEAR(actual[i].from.y(), expected[i].y1(), kTolerance);
        EXPECT_NEAR(actual[i].to.x(), expected[i].x2(), kTolerance);
        EXPECT_NEAR(actual[i].to.y(), expected[i].y2(), kTolerance);
    }
}

// The two side lines from the header rule down to y.
void addSideLines(std::vector<QLineF> &lines, double y)
{
    // The frame's sides run at x 100 and 2800, from the header rule down.
    lines.emplace_back(100, -120, 100, y);
    lines.emplace_back(2800, -120, 2800, y);
}

// Checks the title, its underline, the page number and the header rule, the parts every page
// shares.
void expectPageHeader(const RecordedPage &page, const QString &title, int pageNumber)
{
    const RecordedText *t = findText(page, title);
    ASSERT_NE(t, nullptr) << ::testing::PrintToString(textsOf(page.texts));
    EXPECT_TRUE(t->bold);
    EXPECT_TRUE(t->underline);
    EXPECT_EQ(t->pixelSize, 33);
    EXPECT_NEAR(t->topLeft.y(), -50, kTolerance);
    // Centred on a line of 2970 units, in whole units.
    EXPECT_NEAR(t->topLeft.x(), std::floor(t->topLeft.x()), kTolerance);
    // A centred title satisfies 2x + width = 2970; e.g. width 1000 gives x 985. Rounding x to
    // whole units allows a difference of up to 2.
    EXPECT_LE(std::abs(2 * t->topLeft.x() + t->width - 2970), 2);

    // The underline runs under the whole title.
    const auto underline = std::find_if(page.lines.begin(), page.lines.end(), [&](const auto &l) {
        // The underline is the horizontal line within the title's height, below its top at -50 and
        // above -83.
        return l.from.y() == l.to.y() && l.from.y() < -50 && l.from.y() > -50 - 33;
    });
    ASSERT_NE(underline, page.lines.end())
        << ::testing::PrintToString(page.lines) << " other calls: " << page.otherCalls
        << " rects: " << page.rects.size();
    EXPECT_NEAR(underline->from.x(), t->topLeft.x(), 1);
    EXPECT_NEAR(underline->to.x(), t->topLeft.x() + t->width, 1);

    const QString pageText = u"Seite: "_qs + QString::number(pageNumber);
    const RecordedText *p = findText(page, pageText);
    ASSERT_NE(p, nullptr) << ::testing::PrintToString(textsOf(page.texts));
    EXPECT_FALSE(p->bold);
    EXPECT_FALSE(p->underline);
    EXPECT_NEAR(p->topLeft.y(), -50, kTolerance);
    // The page number ends exactly at the frame's right side.
    EXPECT_NEAR(p->topLeft.x() + p->width, 2800, kTolerance);

    const auto body = bodyLines(page);
    ASSERT_FALSE(body.empty());
    // The first body line is the header rule across the full width.
    expectLines({body.front()}, {QLineF(100, -120, 2800, -120)});
}

TEST_F(ListPrint, PageHeaderTitlesOnAnEmptyDocument)
{
    const QString period = u" vom: 01.10.2008 bis: 05.01.2009"_qs;
    struct Case
    {
        bool onlyShown;
        QString status;
        QString title;
    } cases[] = {
        {false, QString(), u"Listendruck der Korvanmeldungen"_qs + period},
        {false, u"35   Erledigt"_qs, u"Listendruck der Korvanmeldungen"_qs + period},
        {true, u"35   Erledigt"_qs,
         u"Listendruck der Korvanmeldungen mit Status: \"35   Erledigt\""_qs + period},
        // The entry text goes in unchanged, leading blanks included.
        {true, u"       Individuell"_qs,
         u"Listendruck der Korvanmeldungen mit Status: \"       Individuell\""_qs + period},
    };
    const DeclarationDocument doc = periodDocument();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const auto pages = printList(doc, c.onlyShown, c.status);
        ASSERT_EQ(pages.size(), 1u);
        expectPageHeader(pages[0], c.title, 1);
        // The header only: title, page number, underline and rule.
        EXPECT_EQ(pages[0].texts.size(), 2u);
        EXPECT_EQ(pages[0].lines.size(), 2u);
        EXPECT_EQ(pages[0].otherCalls, 0);
        EXPECT_TRUE(pages[0].rects.empty());
    }
}

TEST_F(ListPrint, OneDeclarationWithTwoGoodsItemsExactly)
{
    DeclarationDocument doc = periodDocument();
    KopfNode *kopf = addKopf(doc, u"REF-1"_qs);
    kopf->rec.Bestimmungsland = u"US"_qs;
    kopf->rec.Rohmasse = 1234.56;
    kopf->rec.MRN = u"08DE123456789012A1"_qs;
    kopf->rec.Kunde = u"Müller GmbH"_qs;
    kopf->rec.Rechnungspreis = 5000;
    kopf->rec.Waehrung = u"EUR"_qs;
    kopf->rec.Kommentar = u"35 - Erledigt"_qs;

    // Tree order differs from the goods list: the list decides.
    TWare second;
    second.Warennummer = u"39269097"_qs;
    second.Bezeichnung = u"Ersatzteile"_qs;
    second.Ursprungsbundesland = u"05"_qs;
    second.Eigenmasse = 0.5;
    second.Rohmasse = 0.74;
    // The second item is appended first: rec.Waren decides the printed order, so 84713000 comes
    // before 39269097.
    WareNode *secondNode = kopf->appendWare(second, false);
    TWare first;
    first.Warennummer = u"84713000"_qs;
    first.Bezeichnung = u"Tragbare Rechner"_qs;
    first.Ursprungsbundesland = u"09"_qs;
    first.Eigenmasse = 12.34;
    first.Rohmasse = 15.67;
    WareNode *firstNode = kopf->appendWare(first, false);
    firstNode->appendPack(TPackSt{0, 0, 0, 3, u"CT"_qs, u"A-1"_qs});
    firstNode->appendPack(TPackSt{0, 0, 1, 12, u"PK"_qs, u"B 7-9"_qs});
    kopf->rec.Waren = {&firstNode->rec, &secondNode->rec};

    const auto pages = printList(doc);
    ASSERT_EQ(pages.size(), 1u);
    expectPageHeader(pages[0],
                     u"Listendruck der Korvanmeldungen vom: 01.10.2008 bis: 05.01.2009"_qs, 1);
    // Rows lie 40 units apart, and the goods block starts 60 below the last declaration row.
    // Numbers have one decimal with German separators: 1234.56 gives "1.234,6", 0.74 gives "0,7";
    // the invoice value gets its currency after it.
    expectTexts(bodyTexts(pages[0]),
                {
                    {u"Bezugsnummer: "_qs, 110, -130, false},
                    {u"REF-1"_qs, kAfter, -130, true},
                    {u"Bestimmungsland: "_qs, 1010, -130, false},
                    {u"US"_qs, kAfter, -130, true},
                    {u"Rohmasse: "_qs, 2010, -130, false},
                    {u"1.234,6"_qs, kAfter, -130, true},
                    {u"MRN: "_qs, 110, -170, false},
                    {u"08DE123456789012A1"_qs, kAfter, -170, true},
                    {u"Kunde: "_qs, 1010, -170, false},
                    {u"Müller GmbH"_qs, kAfter, -170, true},
                    {u"Rechnungswert: "_qs, 2010, -170, false},
                    {u"5.000,0 EUR"_qs, kAfter, -170, true},
                    {u"Zollstatus: "_qs, 110, -210, false},
                    {u"35 - Erledigt"_qs, kAfter, -210, true},
                    // first goods item with two packages
                    {u"Stat. Warennummer"_qs, 110, -270, false},
                    {u"Bezeichnung"_qs, 430, -270, false},
                    {u"Bundesland"_qs, 1830, -270, false},
                    {u"Eigenmasse"_qs, 2200, -270, false},
                    {u"Rohmasse"_qs, 2570, -270, false},
                    {u"84713000"_qs, 110, -310, true},
                    {u"Tragbare Rechner"_qs, 430, -310, true},
                    {u"09"_qs, 1830, -310, true},
                    {u"12,3"_qs, 2200, -310, true},
                    {u"15,7"_qs, 2570, -310, true},
                    {u"Anzahl"_qs, 110, -350, false},
                    {u"Art"_qs, 430, -350, false},
                    {u"Zeichen und Nummern"_qs, 1150, -350, false},
                    {u"3"_qs, 110, -390, true},
                    {u"CT"_qs, 430, -390, true},
                    {u"A-1"_qs, 1150, -390, true},
                    {u"12"_qs, 110, -430, true},
                    {u"PK"_qs, 430, -430, true},
                    {u"B 7-9"_qs, 1150, -430, true},
                    // second goods item: package titles without lines under them
                    {u"Stat. Warennummer"_qs, 110, -470, false},
                    {u"Bezeichnung"_qs, 430, -470, false},
                    {u"Bundesland"_qs, 1830, -470, false},
                    {u"Eigenmasse"_qs, 2200, -470, false},
                    {u"Rohmasse"_qs, 2570, -470, false},
                    {u"39269097"_qs, 110, -510, true},
                    {u"Ersatzteile"_qs, 430, -510, true},
                    {u"05"_qs, 1830, -510, true},
                    {u"0,5"_qs, 2200, -510, true},
                    {u"0,7"_qs, 2570, -510, true},
                    {u"Anzahl"_qs, 110, -550, false},
                    {u"Art"_qs, 430, -550, false},
                    {u"Zeichen und Nummern"_qs, 1150, -550, false},
                });

    // Frame: after the declaration lines, each goods value line, each package line, and
    // 10 units below the last line together with the closing rule.
    std::vector<QLineF> lines{QLineF(100, -120, 2800, -120)};
    // Side lines end 40 below the last row of each block. The last text row at -550 plus 40 and 10
    // more gives the closing rule at -600.
    for (double y : {-270, -350, -430, -470, -550, -600})
        addSideLines(lines, y);
    lines.emplace_back(100, -600, 2800, -600);
    expectLines(bodyLines(pages[0]), lines);
}

// The printout keeps every digit before the decimal point, where the tree stops at eleven
// significant digits and turns to scientific notation.
TEST_F(ListPrint, LargeNumbersKeepEveryDigitWithOneDecimal)
{
    struct Case
    {
        double value;
        const char16_t *printed;
    };
    // Rounding to one decimal: -0.04 becomes zero and is printed without a minus sign.
    const Case cases[] = {
        {12345678901.56, u"12.345.678.901,6"},
        {-98765432109.87, u"-98.765.432.109,9"},
        {123456789012.3, u"123.456.789.012,3"},
        {1e15 + 0.25, u"1.000.000.000.000.000,3"}, // a tie rounds away from zero
        {1e20, u"100.000.000.000.000.000.000,0"},
        {-0.04, u"0,0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const QString text = QString::fromUtf16(c.printed);
        DeclarationDocument doc = periodDocument();
        KopfNode *kopf = addKopf(doc, u"REF-1"_qs);
        kopf->rec.Rohmasse = c.value;
        kopf->rec.Rechnungspreis = c.value;
        kopf->rec.Waehrung = u"EUR"_qs;
        TWare ware;
        ware.Eigenmasse = c.value;
        ware.Rohmasse = c.value;
        kopf->appendWare(ware);

        const auto pages = printList(doc);
        ASSERT_EQ(pages.size(), 1u);
        // In page order: declaration Rohmasse, Rechnungswert, Eigenmasse and the goods item's
        // Rohmasse.
        std::vector<std::pair<double, QString>> numbers; // (x, text) of the four values
        for (const RecordedText &t : bodyTexts(pages[0])) {
            // The invoice value carries " EUR" and matches through the second form.
            if (t.text == text || t.text == text + u" EUR"_qs)
                numbers.emplace_back(t.topLeft.x(), t.text);
        }
        ASSERT_EQ(numbers.size(), 4u);
        EXPECT_EQ(numbers[1].second, text + u" EUR"_qs); // Rechnungswert, second line
        EXPECT_DOUBLE_EQ(numbers[2].first, 2200);        // Eigenmasse
        EXPECT_DOUBLE_EQ(numbers[3].first, 2570);        // Rohmasse of the goods item
    }
}

TEST_F(ListPrint, DeclarationThatWouldEndBelowTwoThousandStartsANewPage)
{
    // Declarations without goods items take 160 units: the eleventh starts at offset 1460
    // (ends 1850 below the top), the twelfth at 1620 would end at 2010.
    DeclarationDocument doc = periodDocument();
    // Twelve declarations without goods items: eleven fit on page 1.
    for (int i = 1; i <= 12; ++i)
        addKopf(doc, u"K"_qs + QString::number(i));

    const auto pages = printList(doc);
    ASSERT_EQ(pages.size(), 2u);
    const QString title = u"Listendruck der Korvanmeldungen vom: 01.10.2008 bis: 05.01.2009"_qs;
    expectPageHeader(pages[0], title, 1);
    expectPageHeader(pages[1], title, 2);
    EXPECT_EQ(valuesAfter({pages[0]}, u"Bezugsnummer: "_qs).size(), 11u);
    EXPECT_EQ(valuesAfter({pages[1]}, u"Bezugsnummer: "_qs), std::vector<QString>{u"K12"_qs});

    const auto first = bodyTexts(pages[0]);
    EXPECT_EQ(first.back().text, u"Zollstatus: "_qs);
    // The Zollstatus row of the eleventh declaration: 10 × 160 = 1600 below the first one's row at
    // -210, at -1810.
    EXPECT_NEAR(first.back().topLeft.y(), -270 - 1460 - 80, kTolerance);
    const auto second = bodyTexts(pages[1]);
    EXPECT_EQ(second.front().text, u"Bezugsnummer: "_qs);
    // The new page starts its body at the first row position again.
    EXPECT_NEAR(second.front().topLeft.y(), -130, kTolerance);

    // The last rule of page 1 lies under the eleventh declaration; page 2 is framed anew
    // from its own header rule.
    const auto lines1 = bodyLines(pages[0]);
    // The same step as on page 2, where the single declaration's last row at -210 gets side lines
    // to -270 and its rule at -280: the row at -1810 gives a rule at -1880.
    expectLines({lines1.back()}, {QLineF(100, -1880, 2800, -1880)});
    std::vector<QLineF> lines2{QLineF(100, -120, 2800, -120)};
    addSideLines(lines2, -270);
    addSideLines(lines2, -280);
    lines2.emplace_back(100, -280, 2800, -280);
    expectLines(bodyLines(pages[1]), lines2);
}

TEST_F(ListPrint, EachBlockIsCheckedOnItsOwn)
{
    // Five declarations with one goods item each (280 units each) bring the sixth to offset
    // 1260. Its third goods item then ends exactly 1990 below the top and stays; the package
    // table after it would end at 2070 and moves to page 2 on its own.
    DeclarationDocument doc = periodDocument();
    for (int i = 1; i <= 5; ++i)
        addWare(addKopf(doc, u"K"_qs + QString::number(i)), u"W"_qs + QString::number(i), 0);
    KopfNode *sixth = addKopf(doc, u"K6"_qs);
    addWare(sixth, u"W6a"_qs, 0);
    addWare(sixth, u"W6b"_qs, 0);
    // Only the third goods item of the sixth declaration has a package line.
    addWare(sixth, u"W6c"_qs, 1);

    const auto pages = printList(doc);
    ASSERT_EQ(pages.size(), 2u);
    const RecordedText *lastGoods = findText(pages[0], u"W6c"_qs);
    ASSERT_NE(lastGoods, nullptr);
    // W6c's bottom is -1950 - 40 = -1990, above -2000, so the goods item stays on page 1.
    EXPECT_NEAR(lastGoods->topLeft.y(), -1950, kTolerance);
    const auto lines1 = bodyLines(pages[0]);
    // The two iterators give the last two recorded lines: the side lines ending right under the
    // W6c row.
    expectLines({lines1.end() - 2, lines1.end()},
                {QLineF(100, -120, 100, -1990), QLineF(2800, -120, 2800, -1990)});

    expectPageHeader(pages[1], listPrintTitle({&doc, false, QString()}), 2);
    // The package table alone on page 2: titles at -130, the line at -170, and no Art text because
    // addWare leaves it empty.
    expectTexts(bodyTexts(pages[1]), {
                                         {u"Anzahl"_qs, 110, -130, false},
                                         {u"Art"_qs, 430, -130, false},
                                         {u"Zeichen und Nummern"_qs, 1150, -130, false},
                                         {u"1"_qs, 110, -170, true},
                                         {u"W6c/1"_qs, 1150, -170, true},
                                     });
    std::vector<QLineF> lines2{QLineF(100, -120, 2800, -120)};
    // Side lines end 40 below the line at -170, and the closing rule follows 10 lower.
    addSideLines(lines2, -210);
    addSideLines(lines2, -220);
    lines2.emplace_back(100, -220, 2800, -220);
    expectLines(bodyLines(pages[1]), lines2);
}

TEST_F(ListPrint, PackageTableTallerThanAPageContinuesUnderRepeatedTitles)
{
    // 100 package lines need 4000 units. The table starts on a new page and breaks where the
    // next line would end below 2000: 45 lines per page, titles repeated on each page.
    DeclarationDocument doc = periodDocument();
    // One goods item with 100 package lines.
    addWare(addKopf(doc, u"K1"_qs), u"W"_qs, 100);

    const auto pages = printList(doc);
    // Page 1 holds the declaration and its goods item, and the table moves to page 2; then 45 + 45
    // + 10 lines fill pages 2 to 4.
    ASSERT_EQ(pages.size(), 4u);
    std::vector<QString> marks;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        expectPageHeader(pages[p], listPrintTitle({&doc, false, QString()}), int(p) + 1);
        const auto texts = bodyTexts(pages[p]);
        int lines = 0;
        for (const auto &t : texts) {
            EXPECT_GE(t.topLeft.y() - 40, -2000) << t.text.toStdString();
            // Marks are the bold texts of the third column at x 1150.
            if (t.topLeft.x() == 1150 && t.bold) {
                marks.push_back(t.text);
                ++lines;
            }
        }
        // Each continuation page starts with the column titles at the first row position.
        if (p > 0) {
            ASSERT_GE(texts.size(), 3u);
            EXPECT_EQ(textsOf({texts.begin(), texts.begin() + 3}),
                      (std::vector<QString>{u"Anzahl"_qs, u"Art"_qs, u"Zeichen und Nummern"_qs}));
            EXPECT_NEAR(texts.front().topLeft.y(), -130, kTolerance);
        }
        EXPECT_EQ(lines, (std::vector<int>{0, 45, 45, 10})[p]);
    }
    ASSERT_EQ(marks.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(marks[size_t(i)], u"W/"_qs + QString::number(i + 1));
}

TEST_F(ListPrint, OnlyShownLeavesOutHiddenDeclarations)
{
    struct Case
    {
        const char *name;
        std::vector<bool> hidden;
        bool onlyShown;
        std::vector<QString> printed;
    } cases[] = {
        {"all printed", {false, true, false, true}, false, {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}},
        {"hidden left out, also the last", {false, true, false, true}, true, {u"A"_qs, u"C"_qs}},
        {"hidden at the start", {true, true, false, false}, true, {u"C"_qs, u"D"_qs}},
        {"nothing shown", {true, true, true, true}, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DeclarationDocument doc = periodDocument();
        const QString names[] = {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs};
        for (int i = 0; i < 4; ++i)
            addKopf(doc, names[i])->hidden = c.hidden[size_t(i)];

        // Without onlyShown hidden declarations are printed too, even with a status given.
        const auto pages = printList(doc, c.onlyShown, u"25   Ausgang abgeschlossen"_qs);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(valuesAfter(pages, u"Bezugsnummer: "_qs), c.printed);
        // One closing rule per printed declaration, nothing after the last one.
        const auto lines = bodyLines(pages[0]);
        // Closing rules are horizontal lines strictly below the header rule, which is left out by
        // the strict comparison.
        const auto rules = std::count_if(lines.begin(), lines.end(), [](const auto &l) {
            return l.from.y() == l.to.y() && l.from.y() < -120;
        });
        EXPECT_EQ(size_t(rules), c.printed.size());
        // Nothing printed leaves only the header rule.
        if (c.printed.empty()) {
            EXPECT_EQ(lines.size(), 1u);
        }
    }
}

TEST_F(ListPrint, LongTextsAreShortened)
{
    DeclarationDocument doc = periodDocument();
    KopfNode *kopf = addKopf(doc, u"K1"_qs);
    // 22 characters repeated twelve times: 264 characters, far wider than any column.
    const QString longText = QString(u"Zubehör für Maschinen "_qs).repeated(12);
    kopf->rec.Kommentar = u"35 - "_qs + longText;
    WareNode *ware = addWare(kopf, u"W1"_qs, 0);
    ware->rec.Bezeichnung = longText;
    // Count 1, Art "CT", and the long text as marks.
    ware->appendPack(TPackSt{0, 0, 0, 1, u"CT"_qs, longText});

    const auto pages = printList(doc);
    ASSERT_EQ(pages.size(), 1u);
    // Bezeichnung stops at 1810, before Bundesland at 1830; the other two stop 10 units inside the
    // right frame line at 2800.
    struct Case
    {
        const char *name;
        double x;
        double y;
        double rightEdge;
    } cases[] = {
        {"Bezeichnung", 430, -310, 430 + 1380},
        // Texts that would cross the right frame line stop before it.
        {"Zeichen", 1150, -390, 2790},
        {"Kommentar", kAfter, -210, 2790},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto texts = bodyTexts(pages[0]);
        const auto it = std::find_if(texts.begin(), texts.end(), [&](const RecordedText &t) {
            // For Kommentar any x is accepted, since it follows its label on the row.
            return t.bold && t.topLeft.y() == c.y && (c.x == kAfter || t.topLeft.x() == c.x);
        });
        ASSERT_NE(it, texts.end());
        EXPECT_TRUE(it->text.endsWith(u"..."_qs)) << it->text.toStdString();
        EXPECT_GT(it->text.size(), 20);
        EXPECT_LE(it->topLeft.x() + it->width, c.rightEdge);
        // Without the dots, what remains must be the start of the original text.
        const QString kept = it->text.chopped(3);
        EXPECT_TRUE(longText.startsWith(kept) || QString(u"35 - "_qs + longText).startsWith(kept));
    }
}

TEST_F(ListPrint, CutTextTable)
{
    QFont font(u"Arial"_qs);
    font.setPixelSize(33);
    font.setBold(true);
    const QFontMetricsF m(font);
    // Widths are measured with the same metrics that CutText gets, so the cases hold for whatever
    // font the system puts in place of Arial.
    const auto w = [&m](const QString &s) { return m.horizontalAdvance(s); };
    const QString text = u"Fensterrahmen"_qs;
    // The emoji takes a surrogate pair, two QChars.
    const QString emoji = u"ab\U0001F600cd"_qs;
    // The dots are narrower than a "W", so dropping just the last "W" makes room for them.
    ASSERT_LT(w(u"RahmenW..."_qs), w(u"RahmenWW"_qs))
        << "font: " << QFontInfo(font).family().toStdString();
    // Each width comes from measured strings: "one unit less" is 0.01 below what "Fenster..."
    // needs, so one more character goes and "Fenste..." remains.
    struct Case
    {
        const char *name;
        QString text;
        double width;
        QString expected;
    } cases[] = {
        {"fits with room", text, w(text) + 100, text},
        {"fits exactly", text, w(text), text},
        {"empty text", QString(), 0, QString()},
        {"only the last character goes", u"RahmenWW"_qs, w(u"RahmenW..."_qs), u"RahmenW..."_qs},
        {"cut where the dots fit exactly", text, w(u"Fenster..."_qs), u"Fenster..."_qs},
        {"cut between two lengths", text, (w(u"Fenster..."_qs) + w(u"Fensterr..."_qs)) / 2,
         u"Fenster..."_qs},
        {"one unit less", text, w(u"Fenster..."_qs) - 0.01, u"Fenste..."_qs},
        {"one character left", text, w(u"F..."_qs), u"F..."_qs},
        {"nothing fits", text, w(u"F..."_qs) - 0.01, u"..."_qs},
        {"narrower than the dots", text, 1, u"..."_qs},
        {"surrogate pair kept whole", emoji, w(u"ab\U0001F600..."_qs), u"ab\U0001F600..."_qs},
        {"surrogate pair never split", emoji, w(u"ab\U0001F600..."_qs) - 0.01, u"ab..."_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutText(c.text, c.width, m), c.expected);
    }
}

TEST_F(ListPrint, CanvasWorksInUnitsAtEveryResolution)
{
    for (int dpi : {254, 600, 1200}) {
        SCOPED_TRACE(dpi);
        RecordingDevice device(declarationListPageLayout());
        // At each resolution the recorded coordinates must stay the same page units.
        device.setResolution(dpi);
        QPainter painter(&device);
        PrintCanvas canvas(painter);
        canvas.setFont(u"Arial"_qs, 50, true);
        // textOut returns the x where the text ends, its start plus its width.
        const double end = canvas.textOut(300, -400, u"Summe"_qs);
        canvas.setFont(u"Arial"_qs, 33);
        // Right-aligned: the text ends at x 1000.
        canvas.textRightAt(1000, -500, u"rechts"_qs);
        canvas.setLineWidth(5);
        canvas.line(100, -600, 900, -700);
        canvas.fillRect(200, -800, 150, 60, Qt::red);
        painter.end();

        ASSERT_EQ(device.pages().size(), 1u);
        const RecordedPage &page = device.pages()[0];
        ASSERT_EQ(page.texts.size(), 2u);
        const RecordedText &summe = page.texts[0];
        EXPECT_EQ(summe.pixelSize, 50);
        EXPECT_TRUE(summe.bold);
        EXPECT_NEAR(summe.topLeft.x(), 300, 1e-3);
        EXPECT_NEAR(summe.topLeft.y(), -400, 1e-3);
        EXPECT_NEAR(end, 300 + summe.width, 1e-3);
        const RecordedText &rechts = page.texts[1];
        EXPECT_FALSE(rechts.bold);
        EXPECT_NEAR(rechts.topLeft.x() + rechts.width, 1000, 1e-3);
        EXPECT_NEAR(rechts.topLeft.y(), -500, 1e-3);

        ASSERT_EQ(page.lines.size(), 1u);
        EXPECT_NEAR(page.lines[0].from.x(), 100, 1e-3);
        EXPECT_NEAR(page.lines[0].from.y(), -600, 1e-3);
        EXPECT_NEAR(page.lines[0].to.x(), 900, 1e-3);
        EXPECT_NEAR(page.lines[0].to.y(), -700, 1e-3);
        EXPECT_DOUBLE_EQ(page.lines[0].penWidth, 5);

        ASSERT_EQ(page.rects.size(), 1u);
        EXPECT_NEAR(page.rects[0].topLeft.x(), 200, 1e-3);
        EXPECT_NEAR(page.rects[0].topLeft.y(), -800, 1e-3);
        EXPECT_NEAR(page.rects[0].width, 150, 1e-3);
        EXPECT_NEAR(page.rects[0].height, 60, 1e-3);
        EXPECT_EQ(page.rects[0].color, QColor(Qt::red));
    }
}

TEST(ListPrintQuestion, AskedOnlyWithAStatusSelected)
{
    const struct
    {
        int index;
        bool asks;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {36, true}, {37, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(listPrintAsksForShownOnly(c.index), c.asks);
    }
}

TEST_F(ListPrint, RefusedNewPageIsAnError)
{
    DeclarationDocument doc = periodDocument();
    // Twelve declarations need a second page, as the page-break test shows.
    for (int i = 1; i <= 12; ++i)
        addKopf(doc, u"K"_qs + QString::number(i));
    RecordingDevice device(declarationListPageLayout());
    device.refuseNewPage = true;
    try {
        printDeclarationList(device, ListPrintRequest{&doc, false, QString()});
        ADD_FAILURE() << "no error";
    } catch (const VelmaroError &e) {
        EXPECT_TRUE(e.message().contains(u"neue Seite"_qs)) << e.what();
    }
    // Only the first page was recorded before the refusal.
    EXPECT_EQ(device.pages().size(), 1u);
}

TEST_F(ListPrint, PdfFileReplacesTheOldOne)
{
    IsolatedHome home;
    const QString name = home.path(u"liste.pdf"_qs);
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Old content that the new PDF must replace.
        f.write("alt");
    }
    DeclarationDocument doc = periodDocument();
    for (int i = 1; i <= 12; ++i)
        addKopf(doc, u"K"_qs + QString::number(i));
    writeDeclarationListPdf(doc, name);

    const QByteArray pdf = fileBytes(name);
    EXPECT_TRUE(pdf.startsWith("%PDF-")) << pdf.left(16).toStdString();
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // Two page objects for the two pages of twelve declarations.
    EXPECT_EQ(pdfPageCount(pdf), 2);
    // Only the PDF is left in the directory, no other file beside it.
    EXPECT_EQ(QDir(home.dir.path()).entryList(QDir::Files), QStringList{u"liste.pdf"_qs});
}

TEST_F(ListPrint, PdfErrorsNameTheFile)
{
    IsolatedHome home;
    // A directory under the PDF's name can't be written as a file.
    ASSERT_TRUE(QDir().mkpath(home.path(u"ordner.pdf"_qs)));
    const QString cases[] = {home.path(u"fehlt/liste.pdf"_qs), home.path(u"ordner.pdf"_qs)};
    const DeclarationDocument doc = periodDocument();
    for (const QString &name : cases) {
        SCOPED_TRACE(name.toStdString());
        try {
            writeDeclarationListPdf(doc, name);
            ADD_FAILURE() << "no error";
        } catch (const VelmaroError &e) {
            // The message names the file with native separators and German quotation marks.
            EXPECT_TRUE(e.message().startsWith(u"Die Datei „"_qs + QDir::toNativeSeparators(name)
                                               + u"“ konnte nicht gespeichert werden: "_qs))
                << e.what();
        }
    }
    // The failed write doesn't create the missing folder.
    EXPECT_FALSE(QFile::exists(home.path(u"fehlt"_qs)));
}

#ifdef Q_OS_UNIX
TEST_F(ListPrint, PdfWriteFailingMidwayKeepsTheOldFile)
{
    IsolatedHome home;
    const QString name = home.path(u"liste.pdf"_qs);
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    DeclarationDocument doc = periodDocument();
    addWare(addKopf(doc, u"K1"_qs), u"W"_qs, 3);

    // A file size limit far below the PDF's size makes the writes fail.
    bool failed = false;
    QString message;
    {
        // The limit object lives only in this block, so the checks below run after it is gone.
        FileSizeLimit limit(512);
        try {
            writeDeclarationListPdf(doc, name);
        } catch (const VelmaroError &e) {
            failed = true;
            message = e.message();
        }
    }

    EXPECT_TRUE(failed);
    EXPECT_TRUE(message.contains(u"liste.pdf"_qs)) << message.toStdString();
    // The old file is kept byte for byte after the failed write.
    EXPECT_TRUE(sameBytes(fileBytes(name), "alt"));
    // No other file is left beside it.
    EXPECT_EQ(QDir(home.dir.path()).entryList(QDir::Files), QStringList{u"liste.pdf"_qs});
}
#endif

} // namespace
