#include "app/optionsdialog.h"

#include "app/formwidgets.h"
#include "app/textfit.h"
#include "app/userdialogs.h"
#include "config/options.h"
#include "util/velmaroerror.h"

#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QVBoxLayout>

namespace {

constexpr int kBranchChoiceCount = 2;

// A damaged file may hold anything; the message shows enough of it to recognise.
QString excerpt(const QString &text)
{
    constexpr qsizetype kMax = 40;
    return text.size() <= kMax ? text : text.left(kMax) + u"…"_qs;
}

} // namespace

int branchChoiceFromOption(const QString &stored)
{
    if (stored.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong value = stored.trimmed().toLongLong(&ok);
    if (!ok) {
        throw VelmaroError(
            u"Die gespeicherte Option „loadNiederlassung“ („%1“) ist keine ganze Zahl. Bitte "
            u"korrigieren Sie den Wert (0 oder 1) in der Optionsdatei „%2“."_qs.arg(
                excerpt(stored), QDir::toNativeSeparators(optionsFileName())));
    }
    // Any other number would leave no choice checked, and OK would then store "-1".
    return value >= 0 && value < kBranchChoiceCount ? int(value) : 0;
}

TOptionsFrm::TOptionsFrm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Optionen"_qs);
    setFont(windowFont());
    resize(324, 172);

    // Created in tab order, so the focus chain follows it.
    btn_OK = new QPushButton(u"OK"_qs, this);
    btn_OK->setObjectName(u"btn_OK"_qs);
    btn_OK->setGeometry(236, 12, 75, 25);

    btn_Abort = new QPushButton(u"Abbrechen"_qs, this);
    btn_Abort->setObjectName(u"btn_Abort"_qs);
    btn_Abort->setGeometry(236, 43, 75, 25);

    // Enter stores the choices, Esc leaves them.
    btn_OK->setDefault(true);

    rg_Niederlassung = new QGroupBox(u"Niederlassung laden Anhand:"_qs, this);
    rg_Niederlassung->setObjectName(u"rg_Niederlassung"_qs);
    rg_Niederlassung->setGeometry(8, 12, 210, 69);
    m_branchChoices = new QButtonGroup(this);
    auto *choicesLayout = new QVBoxLayout(rg_Niederlassung);
    const QString captions[kBranchChoiceCount] = {u"Niederlassng des Anmelders"_qs,
                                                  u"Ladeort-Code"_qs};
    for (int i = 0; i < kBranchChoiceCount; ++i) {
        auto *choice = new QRadioButton(captions[i], rg_Niederlassung);
        choice->setObjectName(u"rg_Niederlassung_%1"_qs.arg(i));
        m_branchChoices->addButton(choice, i);
        choicesLayout->addWidget(choice);
    }

    lbl_Host = new QLabel(u"Hostadresse:"_qs, this);
    lbl_Host->setObjectName(u"lbl_Host"_qs);
    lbl_Host->move(8, 92);
    lbl_Host->adjustSize();

    edt_Host = new QLineEdit(this);
    edt_Host->setObjectName(u"edt_Host"_qs);
    edt_Host->setGeometry(8, 110, 210, 21);
    lbl_Host->setBuddy(edt_Host);

    m_autoLogon = new QCheckBox(u"Mit gespeicherten Anmeldedaten ohne Rückfrage anmelden"_qs, this);
    m_autoLogon->setObjectName(u"autoLogonCheck"_qs);
    m_autoLogon->setAccessibleDescription(
        u"Sind Benutzer und Passwort gespeichert, meldet sich das Programm ohne den Dialog "
        "„Zu Korvan verbinden“ an; scheitert ein Vorgang, erscheint er beim nächsten wieder"_qs);
    m_autoLogon->move(8, 140);
    m_autoLogon->adjustSize();

    growToFitTexts(*this);

    connect(btn_OK, &QPushButton::clicked, this, &TOptionsFrm::btn_OKClick);
    connect(btn_Abort, &QPushButton::clicked, this, &TOptionsFrm::btn_AbortClick);
}

int TOptionsFrm::branchChoice() const
{
    return m_branchChoices->checkedId();
}

void TOptionsFrm::setBranchChoice(int index)
{
    if (QAbstractButton *choice = m_branchChoices->button(index))
        choice->setChecked(true);
}

void TOptionsFrm::btn_OKClick()
{
    done(Accepted);
}

void TOptionsFrm::btn_AbortClick()
{
    done(Rejected);
}

bool TOptionsFrm::Execute(QWidget *parent)
{
    try {
        TOptionsFrm dialog(parent);
        const QString storedChoice = ReadOption(OptionKeys::loadNiederlassung.name);
        dialog.edt_Host->setText(ReadOption(OptionKeys::KorvanHost.name));
        dialog.setBranchChoice(branchChoiceFromOption(storedChoice));
        dialog.m_autoLogon->setChecked(ReadOption(OptionKeys::AutoLogon.name) == u"True"_qs);

        if (userDialogs().exec(dialog) != Accepted)
            return false;

        WriteOption(OptionKeys::loadNiederlassung.name, QString::number(dialog.branchChoice()));
        // Stored as typed, also when empty: the host dialog then asks again at the next start.
        WriteOption(OptionKeys::KorvanHost.name, dialog.edt_Host->text());
        WriteOption(OptionKeys::AutoLogon.name,
                    dialog.m_autoLogon->isChecked() ? u"True"_qs : u"False"_qs);
        return true;
    } catch (const VelmaroError &e) {
        userDialogs().message(parent, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
        return false;
    }
}
