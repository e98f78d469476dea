/*
 * Builds and runs the options dialog, which offers two radio choices for where the branch is taken
 * from and a line edit for the host. Widgets are placed at fixed positions and then widened by
 * growToFitTexts. Execute creates the dialog on the stack, fills it from the stored options and
 * runs it through userDialogs().exec; only on Accepted does it write both values back.
 * branchChoiceFromOption turns the stored text into a button id before the dialog shows. Any
 * VelmaroError from reading, parsing or writing ends in an error message and false.
 */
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
#include <QVBoxLayout>

namespace {

// The radio buttons take their ids 0 and 1 from the loop index, so this count also bounds the ids
// branchChoiceFromOption accepts.
constexpr int kBranchChoiceCount = 2;

// A damaged file may hold anything; the message shows enough of it to recognise.
QString excerpt(const QString &text)
{
    constexpr qsizetype kMax = 40;
    // Example: a 50-character value shows its first 40 characters followed by an ellipsis; a value
    // of 40 or fewer shows whole.
    return text.size() <= kMax ? text : text.left(kMax) + u"…"_qs;
}

} // namespace

int branchChoiceFromOption(const QString &stored)
{
    // An empty option selects the first choice without an error.
    if (stored.isEmpty())
        return 0;
    bool ok = false;
    // Surrounding spaces are dropped, so " 1 " reads as 1; a number too large for int still parses
    // here and falls back to 0 below.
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
    resize(324, 144);

    // Created in tab order, so the focus chain follows it.
    m_okButton = new QPushButton(u"OK"_qs, this);
    m_okButton->setObjectName(u"btn_OK"_qs);
    m_okButton->setGeometry(236, 12, 75, 25);

    m_cancelButton = new QPushButton(u"Abbrechen"_qs, this);
    m_cancelButton->setObjectName(u"btn_Abort"_qs);
    m_cancelButton->setGeometry(236, 43, 75, 25);

    // Enter stores the choices, Esc leaves them.
    m_okButton->setDefault(true);

    m_branchGroup = new QGroupBox(u"Niederlassung laden Anhand:"_qs, this);
    m_branchGroup->setObjectName(u"rg_Niederlassung"_qs);
    m_branchGroup->setGeometry(8, 12, 210, 69);
    m_branchChoices = new QButtonGroup(this);
    auto *choicesLayout = new QVBoxLayout(m_branchGroup);
    const QString captions[kBranchChoiceCount] = {u"Niederlassng des Anmelders"_qs,
                                                  u"Ladeort-Code"_qs};
    for (int i = 0; i < kBranchChoiceCount; ++i) {
        auto *choice = new QRadioButton(captions[i], m_branchGroup);
        choice->setObjectName(u"rg_Niederlassung_%1"_qs.arg(i));
        m_branchChoices->addButton(choice, i);
        choicesLayout->addWidget(choice);
    }

    m_hostLabel = new QLabel(u"Hostadresse:"_qs, this);
    m_hostLabel->setObjectName(u"lbl_Host"_qs);
    m_hostLabel->move(8, 92);
    m_hostLabel->adjustSize();

    m_hostEdit = new QLineEdit(this);
    m_hostEdit->setObjectName(u"edt_Host"_qs);
    m_hostEdit->setGeometry(8, 110, 210, 21);

    growToFitTexts(*this);

    connect(m_okButton, &QPushButton::clicked, this, &TOptionsFrm::btn_OKClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &TOptionsFrm::btn_AbortClick);
}

int TOptionsFrm::branchChoice() const
{
    return m_branchChoices->checkedId();
}

void TOptionsFrm::setBranchChoice(int index)
{
    // An index with no button, such as -1, leaves the check state as it was.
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
        dialog.m_hostEdit->setText(ReadOption(OptionKeys::KorvanHost.name));
        // A stored choice that is not a whole number throws here, before the dialog is shown, so
        // nothing is written back.
        dialog.setBranchChoice(branchChoiceFromOption(storedChoice));

        if (userDialogs().exec(dialog) != Accepted)
            return false;

        // The choice checked before exec is 0 or 1, and clicking cannot clear an exclusive group,
        // so this stores 0 or 1.
        WriteOption(OptionKeys::loadNiederlassung.name, QString::number(dialog.branchChoice()));
        // Stored as typed, also when empty: the host dialog then asks again at the next start.
        WriteOption(OptionKeys::KorvanHost.name, dialog.m_hostEdit->text());
        return true;
    } catch (const VelmaroError &e) {
        // Shown over parent, because the dialog may never have been built or is already destroyed
        // at this point.
        userDialogs().message(parent, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
        return false;
    }
}
