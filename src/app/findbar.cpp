/*
 * Keeps the search and filter controls above the declaration tree in step with the model. Every
 * control change ends in apply, which builds a DeclarationFilter from the controls. It hands the
 * filter to the model and emits filterApplied only when the filter differs from the model's
 * current one. A model reset clears the controls through contentReplaced without filtering.
 * Inserted rows refill the country and customer lists once, through a zero-interval timer, and
 * each list also refills just before its popup opens.
 */
#include "app/findbar.h"

#include "model/codenames.h"
#include "model/declarationmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <functional>
#include <QAbstractItemView>

namespace {

// The first entry of every list. Its data is an empty string, which fill() reads as nothing
// chosen.
const QString kAlle = u"Alle"_qs;

// A list that brings its entries up to date before it opens: declarations added while the
// filters hid all of them announce no new rows, but their values belong in the lists.
class ChoiceBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // The bar sets this to refillChoices; while it is left empty, the popup opens with its entries
    // unchanged.
    std::function<void()> beforePopup;

    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

// A new list holds only "Alle"; the real entries come later from fill().
ChoiceBox *makeChoice(const char16_t *objectName, QWidget *parent)
{
    auto *combo = new ChoiceBox(parent);
    combo->setObjectName(QString::fromUtf16(objectName));
    combo->addItem(kAlle, QString());
    // Long customer names must not push the bar wider than a small window; the list itself
    // opens as wide as its longest entry.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the minimum-contents policy, the closed box is sized for nine characters rather than
    // for its longest entry.
    combo->setMinimumContentsLength(9);
    combo->setMaxVisibleItems(20);
    return combo;
}

// Day fields start at today and disabled. Only the "Erstellt von" check box enables them, and
// showPeriodDays later moves them to the loaded period.
QDateEdit *makeDay(const char16_t *objectName, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromUtf16(objectName));
    edit->setDisplayFormat(u"dd.MM.yyyy"_qs);
    edit->setCalendarPopup(true);
    edit->setDate(QDate::currentDate());
    edit->setEnabled(false);
    return edit;
}

} // namespace

FindBar::FindBar(DeclarationModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(u"findBar"_qs);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"edSearch"_qs);
    m_search->setPlaceholderText(u"Suchen: Bezugsnummer, MRN, Kunde …"_qs);
    m_search->setClearButtonEnabled(true);
    // The hint stays readable; the clear button takes the room at the right.
    m_search->setMinimumWidth(m_search->fontMetrics().horizontalAdvance(m_search->placeholderText())
                              + 36);
    // The bar filters events for its own search field so that Esc can clear it (see eventFilter).
    m_search->installEventFilter(this);
    row->addWidget(m_search, 1);

    // "Land" keeps the bar within a 1024-pixel window; the tool tip gives the full name.
    auto *countryLabel = new QLabel(u"Land:"_qs, this);
    ChoiceBox *country = makeChoice(u"cbCountryFilter", this);
    country->beforePopup = [this] { refillChoices(); };
    m_country = country;
    m_country->setToolTip(u"Bestimmungsland"_qs);
    countryLabel->setToolTip(m_country->toolTip());
    countryLabel->setBuddy(m_country);
    // Country codes are short, so this box may shrink to four characters, below the nine set by
    // makeChoice.
    m_country->setMinimumContentsLength(4);
    row->addSpacing(6);
    row->addWidget(countryLabel);
    row->addWidget(m_country);

    auto *customerLabel = new QLabel(u"Kunde:"_qs, this);
    ChoiceBox *customer = makeChoice(u"cbCustomerFilter", this);
    customer->beforePopup = [this] { refillChoices(); };
    m_customer = customer;
    customerLabel->setBuddy(m_customer);
    row->addSpacing(6);
    row->addWidget(customerLabel);
    row->addWidget(m_customer);

    m_byDate = new QCheckBox(u"Erstellt von"_qs, this);
    m_byDate->setObjectName(u"chkDateFilter"_qs);
    m_from = makeDay(u"deFrom", this);
    m_to = makeDay(u"deTo", this);
    auto *toLabel = new QLabel(u"bis"_qs, this);
    row->addSpacing(6);
    row->addWidget(m_byDate);
    row->addWidget(m_from);
    row->addWidget(toLabel);
    row->addWidget(m_to);

    m_reset = new QPushButton(u"Zurücksetzen"_qs, this);
    m_reset->setObjectName(u"btnResetFilter"_qs);
    m_reset->setToolTip(u"Suche und Filter leeren und alle Meldungen zeigen"_qs);
    row->addSpacing(6);
    row->addWidget(m_reset);

    // Names for screen readers where the caption alone does not say what a control does.
    m_search->setAccessibleName(u"Suchen"_qs);
    m_search->setAccessibleDescription(
        u"Sucht in Bezugsnummer, MRN, Kunde, Bestimmungsland und Warenpositionen; Treffer sind "
        "in der Liste markiert"_qs);
    m_country->setAccessibleName(u"Bestimmungsland"_qs);
    m_customer->setAccessibleName(u"Kunde"_qs);
    m_byDate->setAccessibleDescription(u"Zeigt nur Meldungen, die im Zeitraum erstellt wurden"_qs);
    m_from->setAccessibleName(u"Erstellt von"_qs);
    m_to->setAccessibleName(u"Erstellt bis"_qs);
    m_reset->setAccessibleDescription(m_reset->toolTip());

    // Each key restarts the single-shot delay, so apply runs kDelayMs after the last key rather
    // than after every key.
    m_typingDelay.setSingleShot(true);
    m_typingDelay.setInterval(kDelayMs);
    // Interval 0 fires once control returns to the event loop, so a burst of rowsInserted signals
    // leads to one refill.
    m_refill.setSingleShot(true);
    m_refill.setInterval(0);

    connect(m_search, &QLineEdit::textChanged, this, &FindBar::searchEdited);
    connect(&m_typingDelay, &QTimer::timeout, this, &FindBar::apply);
    // activated fires only on a user's choice. fill() changing the index therefore never filters,
    // even apart from its signal blocker.
    connect(m_country, &QComboBox::activated, this, &FindBar::apply);
    connect(m_customer, &QComboBox::activated, this, &FindBar::apply);
    connect(m_byDate, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
        apply();
    });
    // Moving a day filters only while the date filter is on; otherwise the new day waits until the
    // check box is ticked.
    connect(m_from, &QDateEdit::dateChanged, this, [this] {
        if (m_byDate->isChecked())
            apply();
    });
    connect(m_to, &QDateEdit::dateChanged, this, [this] {
        if (m_byDate->isChecked())
            apply();
    });
    connect(m_reset, &QPushButton::clicked, this, &FindBar::resetAll);

    // WindowShortcut makes Ctrl+F work anywhere in the window, not only while the bar has the
    // focus.
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &FindBar::focusSearch);

    connect(&m_model, &QAbstractItemModel::modelReset, this, &FindBar::contentReplaced);
    connect(&m_model, &QAbstractItemModel::rowsInserted, &m_refill, qOverload<>(&QTimer::start));
    connect(&m_refill, &QTimer::timeout, this, &FindBar::refillChoices);

    // Puts the controls into the unfiltered state and fills the lists from whatever the model
    // already holds.
    contentReplaced();
}

// Country and customer come from the chosen entry's data, not its label, so "Alle" yields an empty
// string.
DeclarationFilter FindBar::filter() const
{
    DeclarationFilter f;
    f.text = m_search->text();
    f.country = m_country->currentData().toString();
    f.customer = m_customer->currentData().toString();
    f.byDate = m_byDate->isChecked();
    f.from = m_from->date();
    f.to = m_to->date();
    return f;
}

void FindBar::apply()
{
    m_typingDelay.stop();
    const DeclarationFilter wanted = filter();
    // Equal criteria change nothing. A late timer timeout or a re-chosen entry therefore neither
    // filters again nor emits filterApplied.
    if (wanted == m_model.filter())
        return;
    m_model.applyFilter(wanted);
    emit filterApplied();
}

void FindBar::searchEdited()
{
    // For example, with 25000 declarations each key restarts the 120 ms timer, so quickly typing
    // three letters filters once. With 500 declarations, each key filters at once.
    if (m_model.document().count() >= kDelayFrom)
        m_typingDelay.start();
    else
        apply();
}

void FindBar::resetAll()
{
    // Signals are blocked so that the single apply at the end filters once. Because the blocked
    // toggle runs no handler, the day fields are disabled by hand here. The lists need no blocker,
    // since setCurrentIndex does not emit activated.
    const QSignalBlocker blockSearch(m_search);
    const QSignalBlocker blockDate(m_byDate);
    m_search->clear();
    m_country->setCurrentIndex(0);
    m_customer->setCurrentIndex(0);
    m_byDate->setChecked(false);
    m_from->setEnabled(false);
    m_to->setEnabled(false);
    showPeriodDays();
    apply();
}

void FindBar::followPeriod()
{
    // While the user filters by date, the chosen range stays; otherwise the fields take the new
    // period without filtering.
    if (!m_byDate->isChecked())
        showPeriodDays();
}

void FindBar::showPeriodDays()
{
    // The day range starts at the shown period, the days the user most likely narrows.
    const DeclarationDocument &doc = m_model.document();
    // An invalid start or end leaves the day fields as they are.
    if (!doc.fromDate.isValid() || !doc.toDate.isValid())
        return;
    // Blocked so that moving the days here never triggers apply.
    const QSignalBlocker blockFrom(m_from);
    const QSignalBlocker blockTo(m_to);
    m_from->setDate(doc.fromDate);
    m_to->setDate(doc.toDate);
}

void FindBar::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Esc in a non-empty search field clears it, filters at once without the typing delay, and
    // consumes the key. With an empty field, or with a modifier held, the key goes on to the usual
    // handling.
    if (watched == m_search && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier
        && !m_search->text().isEmpty()) {
        const QSignalBlocker block(m_search);
        m_search->clear();
        apply();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the list and restores the previous choice by its data. For example, with "DE" chosen
// the refilled list finds "DE" again. If "DE" is gone, findData returns -1 and the box falls back
// to "Alle" without emitting anything.
void FindBar::fill(QComboBox &combo, const QStringList &values,
                   const std::function<QString(const QString &)> &label)
{
    const QString chosen = combo.currentData().toString();
    const QSignalBlocker block(&combo);
    combo.clear();
    combo.addItem(kAlle, QString());
    for (const QString &value : values)
        combo.addItem(label ? label(value) : value, value);
    // Widens the open popup to its longest entry plus some room, while the closed box keeps its
    // small width.
    combo.view()->setMinimumWidth(combo.view()->sizeHintForColumn(0) + 24);
    const int index = chosen.isEmpty() ? 0 : combo.findData(chosen);
    combo.setCurrentIndex(index < 0 ? 0 : index);
}

void FindBar::refillChoices()
{
    // The entries name the country beside its code; the filter still compares the code.
    fill(*m_country, distinctCountries(m_model.document()), countryWithName);
    // Customers carry no label function, so each entry shows its value as is.
    fill(*m_customer, distinctCustomers(m_model.document()));
}

void FindBar::contentReplaced()
{
    // Stops a pending delay so that a search typed for the old content cannot apply after the
    // controls are cleared.
    m_typingDelay.stop();
    {
        const QSignalBlocker blockSearch(m_search);
        const QSignalBlocker blockDate(m_byDate);
        m_search->clear();
        m_byDate->setChecked(false);
        m_from->setEnabled(false);
        m_to->setEnabled(false);
        showPeriodDays();
        m_country->setCurrentIndex(0);
        m_customer->setCurrentIndex(0);
    }
    // No apply follows, since the controls now match the model's unfiltered state.
    refillChoices();
}
