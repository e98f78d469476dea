/*
 * Builds the login dialog on the auxiliary form and turns its entries into the run-wide login and,
 * on request, the stored options. ExecuteKorvanLogin creates the form with doMakeLoginDialog as
 * its builder and runs it. Afterwards it reads the edits and the check box back by object name
 * through typedLogin and saveTicked. CheckEingaben copies the passing entries, and SaveEingaben
 * stores them only when all three passed and the box is ticked. The form's canAccept tries the
 * scrambling beforehand, so a login that cannot be stored keeps the dialog open.
 */
#include "app/logindialog.h"

#include "app/formwidgets.h"
#include "app/hostdialog.h"
#include "app/userdialogs.h"
#include "config/keystring.h"
#include "config/options.h"
#include "util/velmaroerror.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Finds the edits by the object names doMakeLoginDialog gives them; a missing edit yields an empty
// text, which CheckEingaben refuses.
KorvanLogin typedLogin(const TfrmHilfsForm &form)
{
    const auto text = [&form](const QString &name) {
        const auto *edit = form.findChild<QLineEdit *>(name);
        return edit ? edit->text() : QString();
    };
    return {text(u"KorvanKunde"_qs), text(u"KorvanUser"_qs), text(u"KorvanPass"_qs)};
}

bool saveTicked(const TfrmHilfsForm &form)
{
    const auto *box = form.findChild<QCheckBox *>(u"NeverShow"_qs);
    return box && box->isChecked();
}

} // namespace

bool CheckEingaben(const KorvanLogin &typed, KorvanLogin &runWide)
{
    const struct
    {
        const QString &text;
        QString placeholder;
        QString &target;
    } rows[] = {
        {typed.KorvanKunde, u"Kunde"_qs, runWide.KorvanKunde},
        {typed.KorvanUser, u"Benutzer"_qs, runWide.KorvanUser},
        {typed.KorvanPass, u"Passwort"_qs, runWide.KorvanPass},
    };
    for (const auto &row : rows) {
        // Example: Kunde "4711", Benutzer still "Benutzer": the customer number is taken, the loop
        // stops at the user row, and the password in runWide keeps its old value.
        if (row.text.isEmpty() || row.text == row.placeholder)
            return false;
        row.target = row.text;
    }
    return true;
}

void SaveEingaben(const KorvanLogin &typed, KorvanLogin &runWide)
{
    const QString user = scrambleCredential(typed.KorvanUser);
    const QString pass = scrambleCredential(typed.KorvanPass);
    // Each runWide field follows its own write, so an options error midway leaves runWide matching
    // what was written so far.
    WriteOption(OptionKeys::KorvanKdNr.name, typed.KorvanKunde);
    runWide.KorvanKunde = typed.KorvanKunde;
    WriteOption(OptionKeys::KorvanUser.name, user);
    runWide.KorvanUser = typed.KorvanUser;
    WriteOption(OptionKeys::KorvanPass.name, pass);
    runWide.KorvanPass = typed.KorvanPass;
}

void doMakeLoginDialog(TfrmHilfsForm &form, const KorvanLogin &prefill)
{
    form.setWindowTitle(u"Zu Korvan verbinden"_qs);
    form.setFormSize(340, 147);

    const struct
    {
        QString label, labelName, edit;
        int top;
        const QString &text;
    } rows[] = {
        {u"Kunde: "_qs, u"lbl_Kunde"_qs, u"KorvanKunde"_qs, 10, prefill.KorvanKunde},
        {u"Benutzer: "_qs, u"lbl_User"_qs, u"KorvanUser"_qs, 34, prefill.KorvanUser},
        {u"Passwort: "_qs, u"lbl_Pass"_qs, u"KorvanPass"_qs, 58, prefill.KorvanPass},
    };
    for (const auto &row : rows) {
        auto *label = new QLabel(row.label, &form);
        label->setObjectName(row.labelName);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(10, row.top, label->sizeHint().width(), 24);

        auto *edit = new QLineEdit(row.text, &form);
        edit->setObjectName(row.edit);
        edit->setGeometry(150, row.top - 4, 170, 21);
        label->setBuddy(edit);
        edit->setAccessibleName(row.label.trimmed().chopped(1)); // "Kunde: " -> "Kunde"
    }
    // Relies on the loop above having created "KorvanPass"; a renamed row would leave a null
    // pointer here.
    form.findChild<QLineEdit *>(u"KorvanPass"_qs)->setEchoMode(QLineEdit::Password);

    auto *save = new QCheckBox(u"Anmeldedaten speichern"_qs, &form);
    save->setObjectName(u"NeverShow"_qs);
    save->setToolTip(u"Beim anwählen werden die Zugangsdaten auf dem Computer gespeichert!"_qs);
    save->setAccessibleDescription(save->toolTip());
    // Level with the top of OK, ten pixels taller than a check box's standard height.
    save->setGeometry(10, form.buttonsTop(), 120, 17 + 10);

    // A login that could not be stored unchanged is refused while the typing can be mended.
    form.canAccept = [&form] {
        // Nothing is stored without the tick, so any typing may close the dialog.
        if (!saveTicked(form))
            return true;
        const KorvanLogin typed = typedLogin(form);
        try {
            // The results are dropped; only whether these calls throw, as SaveEingaben's would,
            // matters here.
            scrambleCredential(typed.KorvanUser);
            scrambleCredential(typed.KorvanPass);
        } catch (const VelmaroError &e) {
            userDialogs().message(&form, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
            return false;
        }
        return true;
    };
}

bool ExecuteKorvanLogin(QWidget *parent, KorvanLogin prefill, KorvanLogin &runWide)
{
    // The builder runs inside the form's constructor, while prefill is still alive.
    TfrmHilfsForm form(parent, [&prefill](TfrmHilfsForm &f) { doMakeLoginDialog(f, prefill); });
    if (userDialogs().exec(form) != QDialog::Accepted)
        return false;

    const KorvanLogin typed = typedLogin(form);
    // CheckEingaben fills runWide whether or not the box is ticked; saveTicked is asked only when
    // all three entries passed.
    if (CheckEingaben(typed, runWide) && saveTicked(form)) {
        try {
            SaveEingaben(typed, runWide);
        } catch (const VelmaroError &e) {
            // The dialog has already closed, so the error is shown over the parent.
            userDialogs().message(parent, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
        }
    }
    return true;
}
