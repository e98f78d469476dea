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

const QString kDefaultMark = u"(Default)"_qs;

// Client area 343 x 234; the list and buttons keep their distances to the edges.
constexpr int kListRightGap = 343 - 8 - 327;
constexpr int kListBottomGap = 234 - 44 - 137;
constexpr int kButtonsBottomGap = 234 - 195;
constexpr int kAbbrechenRightGap = 343 - 245;

} // namespace

QList<MandantEntry> sortedMandanten(QList<MandantEntry> entries)
{
    // The program's users work in German, whatever the machine is set to.
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(),
                     [&collator](const MandantEntry &a, const MandantEntry &b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
    return entries;
}

QString stripDefaultMark(const QString &name)
{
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

    lbl_Info = new QLabel(u"Es wurden mehrere Mandanten angelegt!\nBitte wählen Sie den "
                          u"Mandanten, mit dem Sie aktuell Arbeiten möchten."_qs,
                          this);
    lbl_Info->setObjectName(u"lbl_Info"_qs);
    lbl_Info->setWordWrap(true);
    lbl_Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Info->setGeometry(8, 8, 317, 25);

    // Created in tab order, so the focus chain follows it.
    lb_Mandanten = new QListWidget(this);
    lb_Mandanten->setObjectName(u"lb_Mandanten"_qs);
    lb_Mandanten->setSelectionMode(QAbstractItemView::SingleSelection);
    lb_Mandanten->setGeometry(8, 44, 327, 137);

    btn_Verwenden = newButton(this, u"btn_Verwenden"_qs, u"Verwenden"_qs, {8, 195, 85, 25});
    btn_Verwenden->setEnabled(false);
    btn_Abbrechen = newButton(this, u"btn_Abbrechen"_qs, u"Abbrechen"_qs, {245, 195, 90, 25});

    btn_Verwenden->setDefault(true);

    resize(343, 234);
    setMinimumSize(btn_Verwenden->width() + btn_Abbrechen->width() + 3 * 8, 120);
    growToFitTexts(*this);
    lb_Mandanten->setFocus(Qt::OtherFocusReason);

    // Enter and Esc belong to the dialog wherever the focus is.
    for (QWidget *widget :
         {static_cast<QWidget *>(lb_Mandanten), lb_Mandanten->viewport(),
          static_cast<QWidget *>(btn_Verwenden), static_cast<QWidget *>(btn_Abbrechen)})
        widget->installEventFilter(this);

    connect(lb_Mandanten, &QListWidget::itemSelectionChanged, this,
            &TfrmMandantenAuswahl::updateVerwenden);
    connect(lb_Mandanten, &QListWidget::itemDoubleClicked, this, &TfrmMandantenAuswahl::confirm);
    connect(btn_Verwenden, &QPushButton::clicked, this, &TfrmMandantenAuswahl::confirm);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMandantenAuswahl::updateVerwenden()
{
    btn_Verwenden->setEnabled(!lb_Mandanten->selectedItems().isEmpty());
}

void TfrmMandantenAuswahl::confirm()
{
    // Without a selected entry there is nothing to use.
    if (lb_Mandanten->selectedItems().isEmpty())
        return;
    accept();
}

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
    const int buttonsTop = height() - kButtonsBottomGap;
    // The list starts below the label, which may have grown for its text.
    lb_Mandanten->resize(width() - 8 - kListRightGap,
                         height() - lb_Mandanten->y() - kListBottomGap);
    btn_Verwenden->move(8, buttonsTop);
    btn_Abbrechen->move(width() - kAbbrechenRightGap, buttonsTop);
}

std::optional<TfrmMandantenAuswahl::Choice>
TfrmMandantenAuswahl::Execute(QWidget *parent, const QList<MandantEntry> &mandanten,
                              const QString &preferred)
{
    const QList<MandantEntry> shown = sortedMandanten(mandanten);
    TfrmMandantenAuswahl dialog(parent);
    for (const MandantEntry &entry : shown)
        dialog.lb_Mandanten->addItem(entry.name);
    dialog.lb_Mandanten->clearSelection();
    for (int row = 0; !preferred.isEmpty() && row < shown.size(); ++row) {
        if (shown[row].number == preferred) {
            dialog.lb_Mandanten->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            dialog.lb_Mandanten->scrollToItem(dialog.lb_Mandanten->item(row));
            break;
        }
    }

    if (userDialogs().exec(dialog) != Accepted)
        return std::nullopt;
    const QList<QListWidgetItem *> selected = dialog.lb_Mandanten->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // The selected row itself names the client: its shown name may carry a mark that no
    // longer matches once stripped.
    const int row = dialog.lb_Mandanten->row(selected.first());
    const MandantEntry chosen = mandantFor(mandanten, shown.at(row));
    return Choice{stripDefaultMark(chosen.name), chosen.number};
}
