#include "app/proxydialog.h"

#include "app/formwidgets.h"
#include "app/textfit.h"
#include "app/userdialogs.h"
#include "config/keystring.h"
#include "config/options.h"
#include "util/velmaroerror.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *newEdit(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    return edit;
}

} // namespace

TProxyFrm::TProxyFrm(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Proxy-Einstellungen"_qs);
    setFont(windowFont());
    setFixedSize(342, 159);

    // Created in tab order, so the focus chain follows it.
    chk_UseProxy = new QCheckBox(u"Proxyserver verwenden."_qs, this);
    chk_UseProxy->setObjectName(u"chk_UseProxy"_qs);
    chk_UseProxy->setGeometry(16, 6, 145, 17);

    lbl_Server = newLabel(this, u"lbl_Server"_qs, u"Server:"_qs, {16, 35});
    edt_Server = newEdit(this, u"edt_Server"_qs, {67, 32, 185, 21});
    lbl_Port = newLabel(this, u"lbl_Port"_qs, u"Port:"_qs, {260, 35});
    edt_Port = newEdit(this, u"edt_Port"_qs, {290, 32, 43, 21});
    edt_Port->setText(u"0"_qs);
    lbl_User = newLabel(this, u"lbl_User"_qs, u"Benutzer:"_qs, {16, 62});
    edt_User = newEdit(this, u"edt_User"_qs, {67, 59, 185, 21});
    // The proxy password is shown as typed.
    lbl_Pass = newLabel(this, u"lbl_Pass"_qs, u"Passwort:"_qs, {16, 90});
    edt_Pass = newEdit(this, u"edt_Pass"_qs, {67, 87, 185, 21});

    btn_OK = newButton(this, u"btn_OK"_qs, u"OK"_qs, {173, 126, 75, 25});
    btn_Abbort = newButton(this, u"btn_Abbort"_qs, u"Abbrechen"_qs, {257, 126, 75, 25});
    btn_OK->setDefault(true);
    growToFitTexts(*this);

    connect(chk_UseProxy, &QCheckBox::toggled, this, &TProxyFrm::chk_UseProxyClick);
    connect(btn_OK, &QPushButton::clicked, this, &TProxyFrm::btn_OKClick);
    connect(btn_Abbort, &QPushButton::clicked, this, &QDialog::reject);
    chk_UseProxyClick();
}

void TProxyFrm::chk_UseProxyClick()
{
    const bool on = chk_UseProxy->isChecked();
    for (QLineEdit *edit : {edt_Server, edt_Port, edt_User, edt_Pass})
        edit->setEnabled(on);
}

void TProxyFrm::btn_OKClick()
{
    // A login that cannot be stored unchanged is refused here, so the typing is not lost.
    if (chk_UseProxy->isChecked()) {
        try {
            scrambleCredential(edt_User->text());
            scrambleCredential(edt_Pass->text());
        } catch (const VelmaroError &e) {
            userDialogs().message(this, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
            return;
        }
    }
    accept();
}

bool TProxyFrm::Execute(QWidget *parent)
{
    try {
        TProxyFrm dialog(parent);
        dialog.chk_UseProxy->setChecked(ReadOption(OptionKeys::UseProxy.name) == u"True");
        if (dialog.chk_UseProxy->isChecked()) {
            dialog.edt_Server->setText(ReadOption(OptionKeys::ProxyServer.name));
            dialog.edt_Port->setText(ReadOption(OptionKeys::ProxyPort.name));
            dialog.edt_User->setText(unscrambleCredential(ReadOption(OptionKeys::ProxyUser.name)));
            dialog.edt_Pass->setText(unscrambleCredential(ReadOption(OptionKeys::ProxyPass.name)));
        }

        if (userDialogs().exec(dialog) != Accepted)
            return false;

        if (!dialog.chk_UseProxy->isChecked()) {
            WriteOption(OptionKeys::UseProxy.name, u"False"_qs);
            return true;
        }
        // Both stored forms first, so a refused login stores nothing; the switch goes last, so
        // the proxy is only turned on once its values are in the file.
        const QString user = scrambleCredential(dialog.edt_User->text());
        const QString pass = scrambleCredential(dialog.edt_Pass->text());
        WriteOption(OptionKeys::ProxyServer.name, dialog.edt_Server->text());
        WriteOption(OptionKeys::ProxyPort.name, dialog.edt_Port->text());
        WriteOption(OptionKeys::ProxyUser.name, user);
        WriteOption(OptionKeys::ProxyPass.name, pass);
        WriteOption(OptionKeys::UseProxy.name, u"True"_qs);
        return true;
    } catch (const VelmaroError &e) {
        userDialogs().message(parent, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
        return false;
    }
}
