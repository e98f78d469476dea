/*
 * Shows the clients in a single-selection list sorted by German collation, preselects the one
 * whose number matches the preferred one, and returns the chosen client's name without its default
 * mark, together with its number. Execute builds the dialog, fills the list and runs it through
 * userDialogs. It then maps the selected row back through the sorted list to the server-order
 * entry. Verwenden stays disabled until a row is selected. Enter and Esc confirm or cancel from
 * any control. Resizing keeps the list and buttons at fixed distances from the right and bottom
 * edges.
 */
#include "app/clientchoicedialog.h"

#include "app/formwidgets.h"
#include "app/textfit.h"
#include "app/userdialogs.h"

#include <QCollator>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {

// The mark and everything after it are removed from a name.
const QString kDefaultMark = u"(Default)"_qs;

// Client area 343 x 234; the list and buttons keep their distances to the edges.
constexpr int kListRightGap = 343 - 8 - 327;
// From the design geometry: the list ends at x 335 and y 181, which gives 8 to the right and 53 to
// the bottom. The buttons at y 195 sit 39 above the bottom, and Abbrechen's left edge is 98 from
// the right.
constexpr int kListBottomGap = 234 - 44 - 137;
constexpr int kButtonsBottomGap = 234 - 195;
constexpr int kAbbrechenRightGap = 343 - 245;

} // namespace

QList<MandantEntry> sortedMandanten(QList<MandantEntry> entries)
{
    // The program's users work in German, whatever the machine is set to.
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort, so names that collate as equal keep their incoming order.
    std::stable_sort(entries.begin(), entries.end(),
                     [&collator](const MandantEntry &a, const MandantEntry &b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    return entries;
}

QString stripDefaultMark(const QString &name)
{
    // "Zentrale (Default) " becomes "Zentrale ", and the trailing blank is then chopped, giving
    // "Zentrale".
    const qsizetype mark = name.indexOf(kDefaultMark);
    QStringView kept = mark < 0 ? QStringView(name) : QStringView(name).left(mark);
    // Blanks and control characters, as typed names may carry them.
    while (!kept.isEmpty() && kept.front() <= u' ')
        kept = kept.mid(1);
    while (!kept.isEmpty() && kept.back() <= u' ')
        kept.chop(1);
    return kept.toString();
}

MandantEntry mandantFor(const QList<MandantEntry> &serverOrder, const MandantEntry &chosen)
{
    // Matches by name; with duplicate names the first entry in server order wins, and with no
    // match the chosen entry is returned unchanged.
    for (const MandantEntry &entry : serverOrder) {
        if (entry.name == chosen.name)
            return entry;
    }
    return chosen;
}

TfrmMandantenAuswahl::TfrmMandantenAuswahl(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Auswahl des aktiven Mandanten"_qs);
    setFont(windowFont());

    m_infoLabel = new QLabel(u"Es wurden mehrere Mandanten angelegt!\nBitte wählen Sie den "
                             u"Mandanten, mit dem Sie aktuell Arbeiten möchten."_qs,
                             this);
    m_infoLabel->setObjectName(u"lbl_Info"_qs);
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_infoLabel->setGeometry(8, 8, 317, 25);

    // Created in tab order, so the focus chain follows it.
    m_clientList = new QListWidget(this);
    m_clientList->setObjectName(u"lb_Mandanten"_qs);
    m_clientList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_clientList->setGeometry(8, 44, 327, 137);
    m_clientList->setAccessibleName(u"Mandanten"_qs);
    m_clientList->setAccessibleDescription(m_infoLabel->text().simplified());

    m_useButton = newButton(this, u"btn_Verwenden"_qs, u"Verwenden"_qs, {8, 195, 85, 25});
    // Stays disabled until a row is selected, through updateVerwenden.
    m_useButton->setEnabled(false);
    m_cancelButton = newButton(this, u"btn_Abbrechen"_qs, u"Abbrechen"_qs, {245, 195, 90, 25});

    m_useButton->setDefault(true);

    resize(343, 234);
    // Never narrower than both buttons plus three 8-pixel gaps: 85 + 90 + 24 = 199.
    setMinimumSize(m_useButton->width() + m_cancelButton->width() + 3 * 8, 120);
    growToFitTexts(*this);
    m_clientList->setFocus(Qt::OtherFocusReason);

    // Enter and Esc belong to the dialog wherever the focus is.
    for (QWidget *widget :
         {static_cast<QWidget *>(m_clientList), m_clientList->viewport(),
          static_cast<QWidget *>(m_useButton), static_cast<QWidget *>(m_cancelButton)})
        widget->installEventFilter(this);

    connect(m_clientList, &QListWidget::itemSelectionChanged, this,
            &TfrmMandantenAuswahl::updateVerwenden);
    connect(m_clientList, &QListWidget::itemDoubleClicked, this, &TfrmMandantenAuswahl::confirm);
    connect(m_useButton, &QPushButton::clicked, this, &TfrmMandantenAuswahl::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMandantenAuswahl::updateVerwenden()
{
    m_useButton->setEnabled(!m_clientList->selectedItems().isEmpty());
}

// Also reached by a double-click and by Enter, neither of which checks the selection itself.
void TfrmMandantenAuswahl::confirm()
{
    // Without a selected entry there is nothing to use.
    if (m_clientList->selectedItems().isEmpty())
        return;
    accept();
}

// Returns true only for the keys it handled; every other key goes on to Qt's default handling.
bool TfrmMandantenAuswahl::handleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

bool TfrmMandantenAuswahl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmMandantenAuswahl::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

void TfrmMandantenAuswahl::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void TfrmMandantenAuswahl::placeControls()
{
    // At 343 x 234 this gives buttons at y 195 and a list of 327 x 137, the design geometry.
    const int buttonsTop = height() - kButtonsBottomGap;
    // The list starts below the label, which may have grown for its text.
    m_clientList->resize(width() - 8 - kListRightGap,
                         height() - m_clientList->y() - kListBottomGap);
    m_useButton->move(8, buttonsTop);
    m_cancelButton->move(width() - kAbbrechenRightGap, buttonsTop);
}

std::optional<TfrmMandantenAuswahl::Choice>
TfrmMandantenAuswahl::Execute(QWidget *parent, const QList<MandantEntry> &mandanten,
                              const QString &preferred)
{
    const QList<MandantEntry> shown = sortedMandanten(mandanten);
    TfrmMandantenAuswahl dialog(parent);
    for (const MandantEntry &entry : shown)
        dialog.m_clientList->addItem(entry.name);
    // No row is selected unless the preferred number matches, so Verwenden starts disabled.
    dialog.m_clientList->clearSelection();
    // The match is by number, not by name; an empty preferred number selects nothing.
    for (int row = 0; !preferred.isEmpty() && row < shown.size(); ++row) {
        if (shown[row].number == preferred) {
            dialog.m_clientList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            dialog.m_clientList->scrollToItem(dialog.m_clientList->item(row));
            break;
        }
    }

    if (userDialogs().exec(dialog) != Accepted)
        return std::nullopt;
    const QList<QListWidgetItem *> selected = dialog.m_clientList->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // The selected row itself names the client: its shown name may carry a mark that no
    // longer matches once stripped.
    const int row = dialog.m_clientList->row(selected.first());
    // The items were added in sorted order, so the row indexes shown, which is then mapped back to
    // the server-order entry.
    const MandantEntry chosen = mandantFor(mandanten, shown.at(row));
    return Choice{stripDefaultMark(chosen.name), chosen.number};
}
