#include "app/perioddialog.h"

#include "app/formwidgets.h"
#include "app/textfit.h"
#include "app/userdialogs.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

namespace {

QDateEdit *newDatePicker(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setGeometry(geometry);
    picker->setCalendarPopup(true);
    // The German short date whatever the machine's locale, and the widest range the editor
    // supports, since the period has no limits.
    picker->setLocale(QLocale(QLocale::German, QLocale::Germany));
    picker->setDisplayFormat(u"dd.MM.yyyy"_qs);
    picker->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    return picker;
}

} // namespace

TfrmDateChoose::TfrmDateChoose(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Zeitraum"_qs);
    setFont(windowFont());
    setFixedSize(299, 107);

    Label1 = newLabel(this, u"Label1"_qs, u"Bitte wählen Sie den Zeitraum für die Statistik!"_qs,
                      {8, 4});
    Label2 = newLabel(this, u"Label2"_qs, u"von:"_qs, {8, 24});
    Label3 = newLabel(this, u"Label3"_qs, u"bis:"_qs, {164, 24});

    // Created in tab order, so the focus chain follows it.
    DateTimePicker1 = newDatePicker(this, u"DateTimePicker1"_qs, {8, 40, 117, 21});
    DateTimePicker2 = newDatePicker(this, u"DateTimePicker2"_qs, {164, 40, 117, 21});
    Button1 = newButton(this, u"Button1"_qs, u"OK"_qs, {123, 70, 75, 25});
    Button2 = newButton(this, u"Button2"_qs, u"Abbrechen"_qs, {207, 70, 75, 25});
    // Enter takes the dates, Esc leaves them (QDialog's own keys).
    Button1->setDefault(true);
    growToFitTexts(*this);

    connect(Button1, &QPushButton::clicked, this, &TfrmDateChoose::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmDateChoose::Button2Click);
}

void TfrmDateChoose::Button1Click()
{
    done(Accepted);
}

void TfrmDateChoose::Button2Click()
{
    done(Rejected);
}

bool TfrmDateChoose::Execute(QWidget *parent, QDate &von, QDate &bis)
{
    TfrmDateChoose dialog(parent);
    dialog.DateTimePicker1->setDate(von);
    dialog.DateTimePicker2->setDate(bis);
    // The close box rejects as well, so only OK counts.
    if (userDialogs().exec(dialog) != Accepted)
        return false;
    von = dialog.DateTimePicker1->date();
    bis = dialog.DateTimePicker2->date();
    return true;
}
