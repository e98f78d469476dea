#pragma once

#include "print/statsprint.h"
#include "stats/statistics.h"

#include <QDate>
#include <QDialog>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class LocalJob;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTreeView;
class QTimer;
class QTreeWidget;
class QWidget;
class StatRowModel;
class StatsChartPane;

// "Auswertungen": totals over the declarations of the main window by a measure and a
// grouping, shown as a two-column tree, sorted by a click on a column title and printed.
// The window reads the declarations only; the rows are rebuilt on every change of a selection.
class TStatsFrm : public QDialog
{
    Q_OBJECT

public:
    TStatsFrm(QWidget *parent, const std::vector<TKopf *> &KopfList, QDate dVon, QDate dBis);
    ~TStatsFrm() override;

    // Shows the window modally over `parent`; `dVon` and `dBis` are the period named on the
    // printout.
    static void Execute(QWidget *parent, const std::vector<TKopf *> &KopfList, QDate dVon,
                        QDate dBis);

    // The current sort (column 0 or 1 and its direction) and the measure of the rows shown.
    int sortColumn() const { return SortColumn; }
    Qt::SortOrder sortOrder() const { return Sortierung; }
    TAnzeigeNach shownMeasure() const { return AnzeigeNach; }

    // The group rows as shown, in display order; a group's detail rows are there once the
    // tree has asked for them (the group was opened).
    const std::vector<StatRow> &rows() const;
    int grouping() const;
    // "Drucken" is drawing its pages beside the window.
    bool printing() const { return m_printJob != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void FormShow();
    void cbbAnzeigeChange(QObject *Sender);
    void VirtualStringTree1HeaderClick(int column);
    void btnCloseClick();
    void btnPrintClick();
    void btnPreviewClick();

private:
    QDate dVon; // the period named on the printout
    QDate dBis;
    int SortColumn = 0;
    Qt::SortOrder Sortierung = Qt::AscendingOrder;
    TAnzeigeNach AnzeigeNach = TAnzeigeNach::anRePreis;
    // Controls; their object names are the component names tests look up (pnl1, Label1,
    // cbbAnzeige, Label2, ComboBox1, btnClose, btnPrint, btnPreview, VirtualStringTree1).
    QWidget *m_controlPanel = nullptr;
    QLabel *m_measureLabel = nullptr;
    QComboBox *m_measureCombo = nullptr;
    QLabel *m_groupingLabel = nullptr;
    QComboBox *m_groupingCombo = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_previewButton = nullptr;
    QTreeView *m_tree = nullptr;
    QTreeWidget *m_currencySums = nullptr; // tblCurrencySums, below the tree
    // The chart beside the tree, shown on request (cbShowChart), and its optional page in the
    // printout (cbPrintChart).
    QCheckBox *m_showChart = nullptr;
    QCheckBox *m_printChart = nullptr;
    StatsChartPane *m_chart = nullptr;
    bool m_userSorted = false; // a column title was clicked since the rows were built

    // "Drucken" draws the pages beside the window; its progress dialog (printProgress) counts
    // the rows and offers "Abbrechen".
    LocalJob *m_printJob = nullptr;
    QProgressDialog *m_printProgress = nullptr;
    QTimer *m_printProgressTimer = nullptr;
    void showPrintProgress();
    void printJobEnded();

    void showChart(bool show);
    void updateChart();
    std::optional<StatsChartPage> chartPage() const;

    void SetAnzeigeNach(TAnzeigeNach measure);
    void sortRows();
    void setColumnWidths();
    void placeButtons();

    std::vector<TKopf *> m_kopfList;
    StatRowModel *m_model;
    bool m_shown = false;
};
