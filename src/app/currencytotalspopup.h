#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QTableWidget;
class TKopf;

// The status bar's price total adds all currencies into one number. A click on that panel
// opens a small table of the shown declarations' invoice totals per currency with their
// counts, and its tooltip shows the same figures. They are taken when asked for, from the same
// shown declarations the status bar counts. The panel itself is the control: the status bar
// has no room for another one in a 1024 pixel wide window.
class CurrencyTotalsPopup : public QObject
{
    Q_OBJECT

public:
    using ShownDeclarations = std::function<std::vector<const TKopf *>()>;

    CurrencyTotalsPopup(QLabel *pricePanel, ShownDeclarations shown);

    // Opens the table (object name "dlgCurrencyTotals") above the panel.
    void showTable();
    // Brings an open table up to date after the shown declarations changed.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillTable();

    QLabel *m_pricePanel;
    ShownDeclarations m_shown;
    QFrame *m_popup = nullptr;
    QTableWidget *m_table = nullptr;
};
