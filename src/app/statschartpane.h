#pragma once

#include "print/chartpainter.h"
#include "stats/chartdata.h"

#include <QWidget>

class QPushButton;
class QRadioButton;

// The chart beside the statistics tree: the group rows as bars or as a pie, drawn by the same
// code that prints and saves them.
class ChartView : public QWidget
{
    Q_OBJECT

public:
    explicit ChartView(QWidget *parent);

    void setChart(const ChartData &data, ChartKind kind);
    const ChartData &data() const { return m_data; }
    ChartKind kind() const { return m_kind; }

signals:
    void saveRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ChartData m_data;
    ChartKind m_kind = ChartKind::Bar;
};

// Switch "Balken"/"Kreis", the button "Diagramm speichern…" and the chart (object names
// rbBarChart, rbPieChart, btnSaveChart, chartView).
class StatsChartPane : public QWidget
{
    Q_OBJECT

public:
    explicit StatsChartPane(QWidget *parent);

    void setData(const ChartData &data);
    const ChartData &data() const { return m_view->data(); }
    ChartKind kind() const;

    // Asks for a file name and writes the chart there, as PNG or SVG by the name's suffix.
    void saveChart();

private:
    QRadioButton *m_bar = nullptr;
    QRadioButton *m_pie = nullptr;
    QPushButton *m_save = nullptr;
    ChartView *m_view = nullptr;
};

// Writes the chart to `fileName` in the file size of saved charts: SVG for a name ending in
// ".svg" (any case), PNG otherwise. Throws VelmaroError naming the file.
void saveChartFile(const ChartData &data, ChartKind kind, const QString &fileName);
