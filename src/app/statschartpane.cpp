/*
 * The chart beside the statistics and the controls around it. ChartView keeps the data and the
 * kind, and on every paint lays the chart out at its current size and paints it. StatsChartPane
 * keeps no data of its own: it reads data back from the view and the kind from its radio buttons.
 * Saving, from the button or the view's context menu, lays the chart out again at the fixed file
 * size with saveChartFile.
 */
#include "app/statschartpane.h"

#include "app/userdialogs.h"
#include "app/windowlayout.h"
#include "config/optionkeys.h"
#include "util/velmaroerror.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The button and the context menu share this text.
const QString kSaveText = u"Diagramm speichern…"_qs;
const QString kSaveTitle = u"Diagramm speichern"_qs;
const QString kFilter = u"PNG-Bild (*.png);;SVG-Grafik (*.svg)"_qs;

} // namespace

ChartView::ChartView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"chartView"_qs);
    setMinimumSize(320, 240);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
}

void ChartView::setChart(const ChartData &data, ChartKind kind)
{
    m_data = data;
    m_kind = kind;
    update();
}

void ChartView::paintEvent(QPaintEvent *)
{
    // Laid out anew for every size: texts keep their size, the bars and the pie take the room.
    const double fontSize = std::max(11.0, QFontInfo(font()).pixelSize() * 1.1);
    QPainter painter(this);
    paintChart(painter, layoutChart(m_data, m_kind, size(), font().family(), fontSize));
}

void ChartView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // The menu lives only during exec. Its action just forwards to saveRequested, which the pane
    // turns into saveChart.
    connect(menu.addAction(kSaveText), &QAction::triggered, this, &ChartView::saveRequested);
    menu.exec(event->globalPos());
}

StatsChartPane::StatsChartPane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"chartPane"_qs);
    m_bar = new QRadioButton(u"Balken"_qs, this);
    m_bar->setObjectName(u"rbBarChart"_qs);
    // Bar starts checked, matching ChartView's default kind.
    m_bar->setChecked(true);
    m_pie = new QRadioButton(u"Kreis"_qs, this);
    m_pie->setObjectName(u"rbPieChart"_qs);
    auto *group = new QButtonGroup(this);
    group->addButton(m_bar);
    group->addButton(m_pie);
    m_save = new QPushButton(kSaveText, this);
    m_save->setObjectName(u"btnSaveChart"_qs);
    m_view = new ChartView(this);

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_bar);
    controls->addWidget(m_pie);
    controls->addStretch(1);
    controls->addWidget(m_save);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);

    // Only the bar button is connected: in the exclusive group every switch toggles it, whichever
    // button was clicked.
    connect(m_bar, &QRadioButton::toggled, this, [this] { m_view->setChart(data(), kind()); });
    connect(m_save, &QPushButton::clicked, this, &StatsChartPane::saveChart);
    connect(m_view, &ChartView::saveRequested, this, &StatsChartPane::saveChart);
}

void StatsChartPane::setData(const ChartData &data)
{
    // New data keeps the kind that is currently chosen.
    m_view->setChart(data, kind());
}

ChartKind StatsChartPane::kind() const
{
    return m_pie->isChecked() ? ChartKind::Pie : ChartKind::Bar;
}

void StatsChartPane::saveChart()
{
    const QString name =
        chooseSaveTarget(this, kSaveTitle, kFilter, u"png"_qs, OptionKeys::LastChartFolder);
    // An empty name means no file was chosen, and nothing is written.
    if (name.isEmpty())
        return;
    try {
        saveChartFile(data(), kind(), name);
    } catch (const VelmaroError &e) {
        // A failed write is shown as an error and leaves the pane as it was.
        userDialogs().message(this, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
    }
}

void saveChartFile(const ChartData &data, ChartKind kind, const QString &fileName)
{
    // Saved files always use the fixed file size and Arial, so they look the same whatever the
    // size of the pane.
    const ChartPicture picture =
        layoutChart(data, kind, kChartFileSize, u"Arial"_qs, kChartFileFontSize);
    // The suffix is compared without regard to case; any other suffix, or none, gives a PNG.
    if (QFileInfo(fileName).suffix().compare(u"svg"_qs, Qt::CaseInsensitive) == 0)
        writeChartSvg(picture, fileName);
    else
        writeChartPng(picture, fileName);
}
