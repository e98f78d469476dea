#pragma once

#include "model/declarations.h"

#include <QToolButton>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QTableWidget;

// "Je Währung" beside the price total of the status bar. The price total adds all currencies
// into one number; the button, a click on the price panel and the tooltip of either show the
// shown declarations' invoice totals per currency with their counts. The figures are taken
// when asked for, from the same shown declarations the status bar counts.
class CurrencyTotalsButton : public QToolButton
{
    Q_OBJECT

public:
    using ShownDeclarations = std::function<std::vector<const TKopf *>()>;

    CurrencyTotalsButton(QLabel *pricePanel, ShownDeclarations shown, QWidget *parent);

    // Opens the table (object name "dlgCurrencyTotals") above the button.
    void showTable();
    // Brings an open table up to date after the shown declarations changed.
    void refresh();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showToolTip(QEvent *event, QWidget *over);
    void fillTable();

    QLabel *m_pricePanel;
    ShownDeclarations m_shown;
    QFrame *m_popup = nullptr;
    QTableWidget *m_table = nullptr;
};
