#include "app/perioddialog.h"

#include "app/formwidgets.h"
#include "app/textfit.h"
#include "app/userdialogs.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>

namespace {

// A date field that takes a date typed as Germans write it, "18.10.2026". The field moves on
// to the month by itself after two digits of the day; the dot typed next must not move it on
// once more, past the month into the year.
class GermanDateEdit : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const QString text = event->text();
        const bool digit = text.size() == 1 && text[0].isDigit();
        const bool dot = text == u"."_qs;
        if (dot && m_movedOn) {
            m_movedOn = false;
            event->accept();
            return;
        }
        // Typing over the whole text starts a new date at the day, as in a plain text field.
        if (digit && lineEdit()->hasSelectedText()
            && lineEdit()->selectedText() == lineEdit()->text())
            setSelectedSection(DaySection);
        const Section before = currentSection();
        QDateEdit::keyPressEvent(event);
        m_movedOn = digit && currentSection() != before;
    }
    void focusInEvent(QFocusEvent *event) override
    {
        m_movedOn = false;
        QDateEdit::focusInEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_movedOn = false;
        QDateEdit::mousePressEvent(event);
    }

private:
    bool m_movedOn = false; // the last digit filled a section and moved on to the next
};

QDateEdit *newDatePicker(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *picker = new GermanDateEdit(parent);
    picker->setObjectName(name);
    picker->setGeometry(geometry);
    picker->setCalendarPopup(true);
    // The German short date whatever the machine's locale. The range is wide on purpose: a
    // field that clamped typed dates would change them silently; OK names what is out of range.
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

    m_promptLabel = newLabel(this, u"Label1"_qs,
                             u"Bitte wählen Sie den Zeitraum für die Statistik!"_qs, {8, 4});
    m_fromLabel = newLabel(this, u"Label2"_qs, u"von:"_qs, {8, 24});
    m_toLabel = newLabel(this, u"Label3"_qs, u"bis:"_qs, {164, 24});

    // Created in tab order, so the focus chain follows it.
    m_fromDateEdit = newDatePicker(this, u"DateTimePicker1"_qs, {8, 40, 117, 21});
    m_toDateEdit = newDatePicker(this, u"DateTimePicker2"_qs, {164, 40, 117, 21});
    m_fromLabel->setBuddy(m_fromDateEdit);
    m_toLabel->setBuddy(m_toDateEdit);
    m_fromDateEdit->setAccessibleName(u"Zeitraum von"_qs);
    m_toDateEdit->setAccessibleName(u"Zeitraum bis"_qs);
    m_okButton = newButton(this, u"Button1"_qs, u"OK"_qs, {123, 70, 75, 25});
    m_cancelButton = newButton(this, u"Button2"_qs, u"Abbrechen"_qs, {207, 70, 75, 25});
    // Enter takes the dates, Esc leaves them (QDialog's own keys).
    m_okButton->setDefault(true);
    growToFitTexts(*this);

    connect(m_okButton, &QPushButton::clicked, this, &TfrmDateChoose::Button1Click);
    connect(m_cancelButton, &QPushButton::clicked, this, &TfrmDateChoose::Button2Click);
}

QString TfrmDateChoose::periodError(QDate von, QDate bis, QDate today)
{
    const auto day = [](QDate d) { return d.toString(u"dd.MM.yyyy"_qs); };
    if (von < earliestDay())
        return u"Der Zeitraum kann nicht vor dem %1 beginnen (von: %2)."_qs.arg(day(earliestDay()),
                                                                                day(von));
    if (bis > today)
        return u"Der Zeitraum kann nicht nach dem heutigen Tag (%1) enden (bis: %2)."_qs.arg(
            day(today), day(bis));
    if (von > bis)
        return u"Der erste Tag liegt nach dem letzten Tag (von: %1, bis: %2)."_qs.arg(day(von),
                                                                                      day(bis));
    return QString();
}

void TfrmDateChoose::Button1Click()
{
    const QDate von = m_fromDateEdit->date();
    const QDate bis = m_toDateEdit->date();
    const QDate today = QDate::currentDate();
    const QString error = periodError(von, bis, today);
    if (!error.isEmpty()) {
        userDialogs().message(this, UserDialogs::Kind::Warning, u"Zeitraum"_qs,
                              error + u"\nBitte wählen Sie einen anderen Zeitraum."_qs);
        // The field to correct takes the typing again, all of it selected.
        QDateEdit *wrong = von >= earliestDay() && bis > today ? m_toDateEdit : m_fromDateEdit;
        wrong->setFocus(Qt::OtherFocusReason);
        wrong->selectAll();
        return;
    }
    done(Accepted);
}

void TfrmDateChoose::Button2Click()
{
    done(Rejected);
}

bool TfrmDateChoose::Execute(QWidget *parent, QDate &von, QDate &bis)
{
    TfrmDateChoose dialog(parent);
    dialog.m_fromDateEdit->setDate(von);
    dialog.m_toDateEdit->setDate(bis);
    // The close box rejects as well, so only OK counts.
    if (userDialogs().exec(dialog) != Accepted)
        return false;
    von = dialog.m_fromDateEdit->date();
    bis = dialog.m_toDateEdit->date();
    return true;
}
