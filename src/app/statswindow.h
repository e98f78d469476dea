#pragma once

#include "stats/statistics.h"

#include <QDate>
#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeView;
class QWidget;
class StatRowModel;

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

    QWidget *pnl1;
    QLabel *Label1;
    QComboBox *cbbAnzeige;
    QLabel *Label2;
    QComboBox *ComboBox1;
    QPushButton *btnClose;
    QPushButton *btnPrint;
    QTreeView *VirtualStringTree1;

    QDate dVon;
    QDate dBis;
    int SortColumn = 0;
    Qt::SortOrder Sortierung = Qt::AscendingOrder;
    TAnzeigeNach AnzeigeNach = TAnzeigeNach::anRePreis;

    // The rows as shown, in display order.
    const std::vector<StatRow> &rows() const;
    int grouping() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void FormShow();
    void cbbAnzeigeChange(QObject *Sender);
    void VirtualStringTree1HeaderClick(int column);
    void btnCloseClick();
    void btnPrintClick();

private:
    void SetAnzeigeNach(TAnzeigeNach measure);
    void sortRows();
    void setColumnWidths();
    void placeButtons();

    std::vector<TKopf *> m_kopfList;
    StatRowModel *m_model;
    bool m_shown = false;
};
