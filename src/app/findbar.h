#pragma once

#include "model/declarationsearch.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class DeclarationModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// The bar above the tree: a search field and filters by destination country, customer and
// creation day. It hands its criteria to the model, which decides what is shown; the window
// only recomputes its totals when told.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(DeclarationModel &model, QWidget *parent = nullptr);

    // The criteria the controls stand for now.
    DeclarationFilter filter() const;

    // From this many declarations on, typing waits a moment for the next key before filtering,
    // so that fast typing does not stall the window.
    static constexpr int kDelayFrom = 20000;
    static constexpr int kDelayMs = 120;

public slots:
    // Empties the search and sets every filter back to "Alle".
    void resetAll();
    // Strg+F: the search field gets the focus with its text selected.
    void focusSearch();
    // The shown period changed (a file added to others widens it): the day range follows
    // unless the user filters by it.
    void followPeriod();

signals:
    // The bar changed which declarations the model shows.
    void filterApplied();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void searchEdited();
    // Fills the country and customer lists from the loaded declarations, keeping the choice.
    void refillChoices();
    // New content starts unfiltered: the controls follow the model.
    void contentReplaced();
    // The day range set to the shown period, without filtering.
    void showPeriodDays();
    // Entries show `label(value)` when a label is given, and carry the value itself.
    static void fill(QComboBox &combo, const QStringList &values,
                     const std::function<QString(const QString &)> &label = {});

    DeclarationModel &m_model;
    QLineEdit *m_search = nullptr;
    QComboBox *m_country = nullptr;
    QComboBox *m_customer = nullptr;
    QCheckBox *m_byDate = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QPushButton *m_reset = nullptr;
    QTimer m_typingDelay;
    QTimer m_refill; // several insertions in a row refill the lists once
};
