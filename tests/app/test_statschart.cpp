// The chart beside the statistics tree, driven offscreen through the window's widgets.
#include "app/statschartpane.h"
#include "jobtestutil.h"
#include "app/statswindow.h"
#include "print/chartpainter.h"
#include "support/findpart.h"
#include "support/pdfpages.h"
#include "support/statsfixture.h"
#include "support/testutil.h"

#include "headerclick.h"
#include "scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <QXmlStreamReader>

namespace {

// Customers whose names and values sort differently: by name Anton < berta < Cäsar < Dora,
// by value Dora < Anton < Cäsar < berta. Cäsar pays in two declarations.
DeclarationDocument makeFixture()
{
    // Every declaration built here is in EUR and holds one goods item with the given statistical
    // value, so prices of different customers can be added without mixing currencies.
    const auto kopf = [](const QString &kunde, double preis, qint64 statWert) {
        return KopfPlan{.Kunde = kunde,
                        .Waehrung = u"EUR"_qs,
                        .Rechnungspreis = preis,
                        .waren = {{u"8471"_qs, statWert, 1.0}}};
    };
    // Cäsar's two declarations add up per customer: invoice price 100 + 200 = 300 and statistical
    // value 300 + 10 = 310, which puts Cäsar second in both largest-first orders checked below.
    return makeDocument({kopf(u"Cäsar"_qs, 100, 300), kopf(u"Anton"_qs, 20, 50),
                         kopf(u"berta"_qs, 500, 20), kopf(u"Dora"_qs, 5, 1000),
                         kopf(u"Cäsar"_qs, 200, 10)});
}

// Reads the entries the chart view holds, not its pixels, and joins their labels with single
// spaces, so one string comparison checks both the labels and their order; no fixture name
// contains a space.
QString chartLabels(const TStatsFrm &window)
{
    QStringList labels;
    for (const ChartEntry &e : part<ChartView>(window, "chartView")->data().entries)
        labels << e.label;
    return labels.join(u' ');
}

// Each test starts from a fresh fixture document; a test that needs other data assigns doc before
// calling open(), because the window is given the declarations when it is constructed.
class StatsChart : public ::testing::Test
{
protected:
    void SetUp() override { doc = makeFixture(); }

    // Builds the window over the document's declarations for March 2024 and shows it, so that
    // isVisible() on a child reflects that child's own state; the caller owns the returned window.
    std::unique_ptr<TStatsFrm> open()
    {
        auto window = std::make_unique<TStatsFrm>(nullptr, doc.KopfList(), QDate(2024, 3, 1),
                                                  QDate(2024, 3, 31));
        window->show();
        return window;
    }

    // Supplies the paths under which the tests write their saved charts and printouts.
    IsolatedHome home;
    DeclarationDocument doc;
};

} // namespace

TEST_F(StatsChart, PaneIsShownOnRequestBesideTheTree)
{
    auto window = open();
    auto *show = part<QCheckBox>(*window, "cbShowChart");
    auto *print = part<QCheckBox>(*window, "cbPrintChart");
    auto *view = part<ChartView>(*window, "chartView");
    auto *tree = part<QTreeView>(*window, "VirtualStringTree1");
    // All four widgets are looked up by object name; the assertion stops the test before a missing
    // one is dereferenced.
    ASSERT_TRUE(show && print && view && tree);
    EXPECT_EQ(show->text(), u"Diagramm anzeigen"_qs);
    EXPECT_EQ(print->text(), u"Diagramm mitdrucken"_qs);
    EXPECT_FALSE(show->isChecked());
    EXPECT_FALSE(print->isChecked());
    // Both check boxes start unchecked, so the chart pane is hidden and the tree fills everything
    // right of the 221-pixel left panel, up to the window's default width of 849.
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(tree->geometry(), QRect(221, 0, 849 - 221, 380));

    show->click();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(part<QRadioButton>(*window, "rbBarChart")->text(), u"Balken"_qs);
    EXPECT_EQ(part<QRadioButton>(*window, "rbPieChart")->text(), u"Kreis"_qs);
    EXPECT_EQ(part<QPushButton>(*window, "btnSaveChart")->text(), u"Diagramm speichern…"_qs);
    // Beside the tree, which keeps its left edge.
    EXPECT_EQ(tree->x(), 221);
    // The view's left edge, mapped into window coordinates, lies at or right of the tree's right
    // edge, so the two do not overlap.
    EXPECT_GE(view->mapTo(window.get(), QPoint(0, 0)).x(), tree->geometry().right());
    EXPECT_GT(tree->width(), 0);

    show->click();
    EXPECT_FALSE(view->isVisible());
    // Hiding the pane again leaves the window at its default width of 849.
    EXPECT_EQ(window->width(), 849);
}

TEST_F(StatsChart, FollowsSelectionAndTheTreesSort)
{
    auto window = open();
    auto *measure = part<QComboBox>(*window, "cbbAnzeige");
    auto *grouping = part<QComboBox>(*window, "ComboBox1");
    auto *tree = part<QTreeView>(*window, "VirtualStringTree1");
    ASSERT_TRUE(measure && grouping && tree);

    // The default grouping is by currency, and every fixture declaration is in EUR, so the chart
    // holds exactly one entry.
    EXPECT_EQ(chartLabels(*window), u"EUR"_qs);
    grouping->setCurrentIndex(1); // Rechnungspreis / Kunde: largest first
    // Before any header click the chart orders by invoice price, largest first: berta 500, Cäsar
    // 300, Anton 20, Dora 5, even though the tree's rows are in name order.
    EXPECT_EQ(chartLabels(*window), u"berta Cäsar Anton Dora"_qs);

    // The rows were sorted by name ascending when built, so this click sorts by name descending.
    clickHeader(*tree, 0);
    // From here on the chart follows the tree's sort; lower-case berta lands between Cäsar and
    // Anton, so the name sort ignores case.
    EXPECT_EQ(chartLabels(*window), u"Dora Cäsar berta Anton"_qs);
    clickHeader(*tree, 0);
    EXPECT_EQ(chartLabels(*window), u"Anton berta Cäsar Dora"_qs);
    clickHeader(*tree, 1); // by value, ascending
    // Ascending by invoice price: Dora 5, Anton 20, Cäsar 300, berta 500.
    EXPECT_EQ(chartLabels(*window), u"Dora Anton Cäsar berta"_qs);
    clickHeader(*tree, 1);
    EXPECT_EQ(chartLabels(*window), u"berta Cäsar Anton Dora"_qs);

    measure->setCurrentIndex(1); // Statistischer Wert / Kunde: largest first again
    // The measure change drops the header sort; by statistical value, largest first: Dora 1000,
    // Cäsar 310, Anton 50, berta 20.
    EXPECT_EQ(chartLabels(*window), u"Dora Cäsar Anton berta"_qs);
    // The title is composed from the measure's name and the grouping's name.
    EXPECT_EQ(part<ChartView>(*window, "chartView")->data().title,
              u"Statistischer Wert nach Kunde"_qs);
}

TEST_F(StatsChart, SavesWhatIsShownAsPngOrSvg)
{
    auto window = open();
    part<QCheckBox>(*window, "cbShowChart")->click();
    // Grouping by customer gives the four entries that the slices are counted against.
    part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(1);
    part<QRadioButton>(*window, "rbPieChart")->click();
    EXPECT_EQ(part<ChartView>(*window, "chartView")->kind(), ChartKind::Pie);

    // The scripted dialogs hand out fileNames in order, one per save dialog: the first click saves
    // the SVG, the second the PNG.
    ScriptedDialogs dialogs;
    const QString svg = home.path(u"kreis.svg"_qs);
    const QString png = home.path(u"kreis.png"_qs);
    dialogs.fileNames = {svg, png};
    auto *save = part<QPushButton>(*window, "btnSaveChart");
    save->click();
    save->click();

    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svgFile);
    int slices = 0;
    // Counts start elements whose class attribute is slice; reading to the end also parses the
    // whole file, so a malformed SVG shows up in hasError().
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.attributes().value(u"class"_qs) == u"slice"_qs)
            ++slices;
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(slices, 4);
    QImage image;
    ASSERT_TRUE(image.load(png));
    // The saved PNG measures 1200 by 800 pixels.
    EXPECT_EQ(image.size(), QSize(1200, 800));
    EXPECT_TRUE(dialogs.messages.empty());

    // An existing file is replaced only after a Ja.
    const QByteArray before = svgFile.readAll();
    svgFile.close();
    // Switching to bars makes a replacement detectable, because a bar chart draws no slice
    // elements.
    part<QRadioButton>(*window, "rbBarChart")->click();
    dialogs.fileNames = {svg};
    save->click();
    // Saving onto the existing SVG asks exactly one question.
    ASSERT_EQ(dialogs.questions.size(), 1u);
    QFile again(svg);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The file still holds the pie's four slices, so after that question the old file was left in
    // place.
    EXPECT_EQ(again.readAll().count("class=\"slice\""), 4);
}

TEST_F(StatsChart, PrintoutGetsTheChartPageOnlyWhenChosen)
{
    auto window = open();
    // Prints through the print button with the printer dialog scripted to accept and write a PDF,
    // and returns the PDF's page count; finishStatsPrint must report success before the file is
    // read.
    const auto printTo = [&](const QString &pdf) {
        ScriptedDialogs dialogs;
        dialogs.printScripts.push_back([pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        });
        dialogs.printAnswers.push_back(true);
        part<QPushButton>(*window, "btnPrint")->click();
        EXPECT_TRUE(finishStatsPrint(*window));
        EXPECT_TRUE(dialogs.messages.empty());
        QFile file(pdf);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return pdfPageCount(file.readAll());
    };
    // Without the chart option the table fits one page; ticking cbPrintChart adds one chart page,
    // although the chart pane itself is never shown in this test.
    EXPECT_EQ(printTo(home.path(u"ohne.pdf"_qs)), 1);
    part<QCheckBox>(*window, "cbPrintChart")->click();
    EXPECT_EQ(printTo(home.path(u"mit.pdf"_qs)), 2);
}

// Invoice prices in CHF, JPY and EUR; Emil pays in two of them. A bar never adds or sets side by
// side sums in different currencies: grouped by currency there is one bar per currency, every
// other grouping shows the pie's notice instead of bars, on screen and in the saved file.
TEST_F(StatsChart, BarsNeverAddDifferentCurrencies)
{
    // Replaces SetUp's fixture before the window exists. Emil and country CH mix CHF and JPY,
    // branch Nord has CHF and JPY, branch Süd JPY and EUR; only the currency grouping keeps every
    // group in one currency.
    doc = makeDocument({
        {.Kunde = u"Emil"_qs,
         .Bestimmungsland = u"CH"_qs,
         .Niederlassung = u"Nord"_qs,
         .Waehrung = u"CHF"_qs,
         .Rechnungspreis = 100},
        {.Kunde = u"Emil"_qs,
         .Bestimmungsland = u"CH"_qs,
         .Niederlassung = u"Nord"_qs,
         .Waehrung = u"JPY"_qs,
         .Rechnungspreis = 50000},
        {.Kunde = u"Frida"_qs,
         .Bestimmungsland = u"JP"_qs,
         .Niederlassung = u"Süd"_qs,
         .Waehrung = u"JPY"_qs,
         .Rechnungspreis = 3000},
        {.Kunde = u"Gustav"_qs,
         .Bestimmungsland = u"FR"_qs,
         .Niederlassung = u"Süd"_qs,
         .Waehrung = u"EUR"_qs,
         .Rechnungspreis = 20},
    });
    auto window = open();
    QTest::mouseClick(part<QCheckBox>(*window, "cbShowChart"), Qt::LeftButton);
    auto *grouping = part<QComboBox>(*window, "ComboBox1");
    ScriptedDialogs dialogs;
    const QString notice = u"Kein Balkendiagramm: die Werte lauten auf verschiedene Währungen."_qs;
    const struct
    {
        const char *grouping;
        int bars; // 0: the notice instead
    } cases[] = {{"Währung", 3}, {"Kunde", 0}, {"Bestimmungsland", 0}, {"Niederlassung", 0}};
    // By customer, Frida and Gustav each pay in one currency, yet no bar is drawn: one mixed group
    // is enough to replace all bars with the notice.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.grouping);
        // Looks the grouping up by its text, so the cases do not depend on its position in the
        // list.
        grouping->setCurrentIndex(grouping->findText(QString::fromUtf8(c.grouping)));
        auto *view = part<ChartView>(*window, "chartView");
        // The pie button is never clicked here, so every case checks the bar chart.
        ASSERT_EQ(view->kind(), ChartKind::Bar);
        // What the view paints, laid out as its paint event does.
        const ChartPicture shown =
            layoutChart(view->data(), view->kind(), view->size(), view->font().family(), 12);
        int bars = 0;
        bool hasNotice = false;
        for (const ChartShape &s : shown.shapes) {
            // Only rectangles tied to a chart entry count as bars; shapes with a negative entry
            // are left out.
            bars += s.kind == ChartShape::Kind::Rect && s.entry >= 0;
            hasNotice = hasNotice || s.text == notice;
        }
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(hasNotice, c.bars == 0);

        const QString svg = home.path(u"balken.svg"_qs);
        // Removing the previous case's file keeps the overwrite question away and ensures the file
        // read back comes from this save.
        QFile::remove(svg);
        dialogs.fileNames = {svg};
        QTest::mouseClick(part<QPushButton>(*window, "btnSaveChart"), Qt::LeftButton);
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString saved = QString::fromUtf8(file.readAll());
        // The saved SVG agrees with the screen: the same number of bar elements, and the notice
        // exactly when there are none.
        EXPECT_EQ(saved.count(u"class=\"bar\""_qs), c.bars);
        EXPECT_EQ(saved.contains(notice), c.bars == 0);
    }
    // None of the four saves produced a message.
    EXPECT_TRUE(dialogs.messages.empty());
}

// The saved pie uses the whole picture: the circle and its legend are centred in the height
// below the title, not crowded into its upper half.
TEST_F(StatsChart, SavedPieFillsThePicture)
{
    auto window = open();
    QTest::mouseClick(part<QCheckBox>(*window, "cbShowChart"), Qt::LeftButton);
    part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(1);
    QTest::mouseClick(part<QRadioButton>(*window, "rbPieChart"), Qt::LeftButton);
    ASSERT_EQ(part<ChartView>(*window, "chartView")->kind(), ChartKind::Pie);
    ScriptedDialogs dialogs;
    const QString png = home.path(u"kreis.png"_qs);
    dialogs.fileNames = {png};
    QTest::mouseClick(part<QPushButton>(*window, "btnSaveChart"), Qt::LeftButton);
    QImage image;
    ASSERT_TRUE(image.load(png));
    ASSERT_EQ(image.size(), QSize(1200, 800));
    // Rows that hold anything but white, in the left part (the circle) and the right (legend),
    // below the title.
    const auto usedRows = [&](int fromX, int toX) {
        int first = -1, last = -1;
        for (int y = 80; y < image.height(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    if (first < 0)
                        first = y;
                    last = y;
                    break;
                }
        return std::pair{first, last};
    };
    const auto [circleTop, circleBottom] = usedRows(0, 560);
    // The circle spans more than two thirds of the height, 533 of 800 rows, and its middle lies
    // within 60 rows of 420.
    EXPECT_GT(circleBottom - circleTop, 800 * 2 / 3) << circleTop << " " << circleBottom;
    EXPECT_NEAR((circleTop + circleBottom) / 2, 400 + 20, 60);
    // Columns 560 to 640 are left out, so neither range picks up the other's pixels; the legend's
    // middle may stray up to 80 rows from 420.
    const auto [legendTop, legendBottom] = usedRows(640, 1200);
    EXPECT_NEAR((legendTop + legendBottom) / 2, 400 + 20, 80) << legendTop << " " << legendBottom;
}

// A folder that is gone is named as such, not as a missing right to write.
TEST_F(StatsChart, SavingIntoAMissingFolderSaysTheFolderDoesNotExist)
{
    auto window = open();
    QTest::mouseClick(part<QCheckBox>(*window, "cbShowChart"), Qt::LeftButton);
    ScriptedDialogs dialogs;
    const QString missing = home.path(u"gibt-es-nicht"_qs);
    // The folder under the isolated home is never created, so the scripted save dialog answers
    // with a path into a directory that does not exist.
    dialogs.fileNames = {missing + u"/diagramm.png"_qs};
    QTest::mouseClick(part<QPushButton>(*window, "btnSaveChart"), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    EXPECT_EQ(
        dialogs.messages[0].text,
        u"Die Datei „%1“ konnte nicht gespeichert werden: der Ordner „%2“ existiert nicht."_qs.arg(
            QDir::toNativeSeparators(missing + u"/diagramm.png"_qs),
            QDir::toNativeSeparators(missing)));
    // The failed save does not create the folder, and the window stays open after the error.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(window->isVisible());
}
