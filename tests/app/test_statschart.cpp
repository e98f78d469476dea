// The chart beside the statistics tree, driven offscreen through the window's widgets.
#include "app/statschartpane.h"
#include "app/statswindow.h"
#include "support/findpart.h"
#include "support/pdfpages.h"
#include "support/statsfixture.h"
#include "support/testutil.h"

#include "headerclick.h"
#include "scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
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
    const auto kopf = [](const QString &kunde, double preis, qint64 statWert) {
        return KopfPlan{.Kunde = kunde,
                        .Waehrung = u"EUR"_qs,
                        .Rechnungspreis = preis,
                        .waren = {{u"8471"_qs, statWert, 1.0}}};
    };
    return makeDocument({kopf(u"Cäsar"_qs, 100, 300), kopf(u"Anton"_qs, 20, 50),
                         kopf(u"berta"_qs, 500, 20), kopf(u"Dora"_qs, 5, 1000),
                         kopf(u"Cäsar"_qs, 200, 10)});
}

QString chartLabels(const TStatsFrm &window)
{
    QStringList labels;
    for (const ChartEntry &e : part<ChartView>(window, "chartView")->data().entries)
        labels << e.label;
    return labels.join(u' ');
}

class StatsChart : public ::testing::Test
{
protected:
    void SetUp() override { doc = makeFixture(); }

    std::unique_ptr<TStatsFrm> open()
    {
        auto window = std::make_unique<TStatsFrm>(nullptr, doc.KopfList(), QDate(2024, 3, 1),
                                                  QDate(2024, 3, 31));
        window->show();
        return window;
    }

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
    ASSERT_TRUE(show && print && view && tree);
    EXPECT_EQ(show->text(), u"Diagramm anzeigen"_qs);
    EXPECT_EQ(print->text(), u"Diagramm mitdrucken"_qs);
    EXPECT_FALSE(show->isChecked());
    EXPECT_FALSE(print->isChecked());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(tree->geometry(), QRect(221, 0, 849 - 221, 380));

    show->click();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(part<QRadioButton>(*window, "rbBarChart")->text(), u"Balken"_qs);
    EXPECT_EQ(part<QRadioButton>(*window, "rbPieChart")->text(), u"Kreis"_qs);
    EXPECT_EQ(part<QPushButton>(*window, "btnSaveChart")->text(), u"Diagramm speichern…"_qs);
    // Beside the tree, which keeps its left edge.
    EXPECT_EQ(tree->x(), 221);
    EXPECT_GE(view->mapTo(window.get(), QPoint(0, 0)).x(), tree->geometry().right());
    EXPECT_GT(tree->width(), 0);

    show->click();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(window->width(), 849);
}

TEST_F(StatsChart, FollowsSelectionAndTheTreesSort)
{
    auto window = open();
    auto *measure = part<QComboBox>(*window, "cbbAnzeige");
    auto *grouping = part<QComboBox>(*window, "ComboBox1");
    auto *tree = part<QTreeView>(*window, "VirtualStringTree1");
    ASSERT_TRUE(measure && grouping && tree);

    EXPECT_EQ(chartLabels(*window), u"EUR"_qs);
    grouping->setCurrentIndex(1); // Rechnungspreis / Kunde: largest first
    EXPECT_EQ(chartLabels(*window), u"berta Cäsar Anton Dora"_qs);

    // The rows were sorted by name ascending when built, so this click sorts by name descending.
    clickHeader(*tree, 0);
    EXPECT_EQ(chartLabels(*window), u"Dora Cäsar berta Anton"_qs);
    clickHeader(*tree, 0);
    EXPECT_EQ(chartLabels(*window), u"Anton berta Cäsar Dora"_qs);
    clickHeader(*tree, 1); // by value, ascending
    EXPECT_EQ(chartLabels(*window), u"Dora Anton Cäsar berta"_qs);
    clickHeader(*tree, 1);
    EXPECT_EQ(chartLabels(*window), u"berta Cäsar Anton Dora"_qs);

    measure->setCurrentIndex(1); // Statistischer Wert / Kunde: largest first again
    EXPECT_EQ(chartLabels(*window), u"Dora Cäsar Anton berta"_qs);
    EXPECT_EQ(part<ChartView>(*window, "chartView")->data().title,
              u"Statistischer Wert nach Kunde"_qs);
}

TEST_F(StatsChart, SavesWhatIsShownAsPngOrSvg)
{
    auto window = open();
    part<QCheckBox>(*window, "cbShowChart")->click();
    part<QComboBox>(*window, "ComboBox1")->setCurrentIndex(1);
    part<QRadioButton>(*window, "rbPieChart")->click();
    EXPECT_EQ(part<ChartView>(*window, "chartView")->kind(), ChartKind::Pie);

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
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.attributes().value(u"class"_qs) == u"slice"_qs)
            ++slices;
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(slices, 4);
    QImage image;
    ASSERT_TRUE(image.load(png));
    EXPECT_EQ(image.size(), QSize(1200, 800));
    EXPECT_TRUE(dialogs.messages.empty());

    // An existing file is replaced only after a Ja.
    const QByteArray before = svgFile.readAll();
    svgFile.close();
    part<QRadioButton>(*window, "rbBarChart")->click();
    dialogs.fileNames = {svg};
    save->click();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    QFile again(svg);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll().count("class=\"slice\""), 4);
}

TEST_F(StatsChart, PrintoutGetsTheChartPageOnlyWhenChosen)
{
    auto window = open();
    const auto printTo = [&](const QString &pdf) {
        ScriptedDialogs dialogs;
        dialogs.printScripts.push_back([pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        });
        dialogs.printAnswers.push_back(true);
        part<QPushButton>(*window, "btnPrint")->click();
        EXPECT_TRUE(dialogs.messages.empty());
        QFile file(pdf);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return pdfPageCount(file.readAll());
    };
    EXPECT_EQ(printTo(home.path(u"ohne.pdf"_qs)), 1);
    part<QCheckBox>(*window, "cbPrintChart")->click();
    EXPECT_EQ(printTo(home.path(u"mit.pdf"_qs)), 2);
}
