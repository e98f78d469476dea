/*
 * Builds the proxy dialog, fills it from the stored proxy options and writes them back on OK. The
 * tick box enables or disables the four fields. OK first checks that the user name and password
 * can be scrambled, so a refused login keeps the dialog open with the typing intact. Execute then
 * scrambles both again, writes server, port, user and password, and writes UseProxy last. Any
 * VelmaroError raised while reading, scrambling or writing ends in a German error box and false.
 */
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

#include <utility>

namespace {

// Each field gets an object name and a fixed position but no validator, so any text is accepted,
// including a port that is not a number.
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
    m_useProxyCheck = new QCheckBox(u"Proxyserver verwenden."_qs, this);
    m_useProxyCheck->setObjectName(u"chk_UseProxy"_qs);
    m_useProxyCheck->setGeometry(16, 6, 145, 17);

    m_serverLabel = newLabel(this, u"lbl_Server"_qs, u"Server:"_qs, {16, 35});
    m_serverEdit = newEdit(this, u"edt_Server"_qs, {67, 32, 185, 21});
    m_portLabel = newLabel(this, u"lbl_Port"_qs, u"Port:"_qs, {260, 35});
    m_portEdit = newEdit(this, u"edt_Port"_qs, {290, 32, 43, 21});
    // The port starts at "0" and is replaced only when Execute loads a proxy that is switched on.
    m_portEdit->setText(u"0"_qs);
    m_userLabel = newLabel(this, u"lbl_User"_qs, u"Benutzer:"_qs, {16, 62});
    m_userEdit = newEdit(this, u"edt_User"_qs, {67, 59, 185, 21});
    // The proxy password is shown as typed.
    m_passwordLabel = newLabel(this, u"lbl_Pass"_qs, u"Passwort:"_qs, {16, 90});
    m_passwordEdit = newEdit(this, u"edt_Pass"_qs, {67, 87, 185, 21});

    // Screen readers name each field by its label.
    const std::pair<QLabel *, QLineEdit *> labelled[] = {{m_serverLabel, m_serverEdit},
                                                         {m_portLabel, m_portEdit},
                                                         {m_userLabel, m_userEdit},
                                                         {m_passwordLabel, m_passwordEdit}};
    for (const auto &[label, field] : labelled) {
        label->setBuddy(field);
        // chopped(1) drops the label's trailing colon, so the fields are named e.g. "Proxy-Server"
        // and "Proxy-Passwort".
        field->setAccessibleName(u"Proxy-"_qs + label->text().chopped(1));
    }

    m_okButton = newButton(this, u"btn_OK"_qs, u"OK"_qs, {173, 126, 75, 25});
    m_cancelButton = newButton(this, u"btn_Abbort"_qs, u"Abbrechen"_qs, {257, 126, 75, 25});
    // Enter in any field presses OK and so runs the login check in btn_OKClick.
    m_okButton->setDefault(true);
    growToFitTexts(*this);

    connect(m_useProxyCheck, &QCheckBox::toggled, this, &TProxyFrm::chk_UseProxyClick);
    connect(m_okButton, &QPushButton::clicked, this, &TProxyFrm::btn_OKClick);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Called once by hand so the fields start disabled to match the clear box, since toggled fires
    // only on a change; when Execute ticks the box later, toggled enables them.
    chk_UseProxyClick();
}

void TProxyFrm::chk_UseProxyClick()
{
    const bool on = m_useProxyCheck->isChecked();
    for (QLineEdit *edit : {m_serverEdit, m_portEdit, m_userEdit, m_passwordEdit})
        edit->setEnabled(on);
}

void TProxyFrm::btn_OKClick()
{
    // A login that cannot be stored unchanged is refused here, so the typing is not lost.
    if (m_useProxyCheck->isChecked()) {
        // The scrambled results are discarded; these calls only test, by whether they throw, that
        // both texts can be stored.
        try {
            scrambleCredential(m_userEdit->text());
            scrambleCredential(m_passwordEdit->text());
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
        // Any stored value other than exactly "True" leaves the box clear.
        dialog.m_useProxyCheck->setChecked(ReadOption(OptionKeys::UseProxy.name) == u"True");
        // Only a proxy that is switched on loads its stored values; otherwise the fields start
        // empty with port "0", and whatever they hold on OK is what gets written.
        if (dialog.m_useProxyCheck->isChecked()) {
            dialog.m_serverEdit->setText(ReadOption(OptionKeys::ProxyServer.name));
            dialog.m_portEdit->setText(ReadOption(OptionKeys::ProxyPort.name));
            dialog.m_userEdit->setText(
                unscrambleCredential(ReadOption(OptionKeys::ProxyUser.name)));
            dialog.m_passwordEdit->setText(
                unscrambleCredential(ReadOption(OptionKeys::ProxyPass.name)));
        }

        // The close box and Abbrechen both end here with false, and nothing is written.
        if (userDialogs().exec(dialog) != Accepted)
            return false;

        if (!dialog.m_useProxyCheck->isChecked()) {
            // Only the switch is written; server, port and login stay in the options as they were.
            WriteOption(OptionKeys::UseProxy.name, u"False"_qs);
            return true;
        }
        // Both stored forms first, so a refused login stores nothing; the switch goes last, so
        // the proxy is only turned on once its values are in the file.
        const QString user = scrambleCredential(dialog.m_userEdit->text());
        const QString pass = scrambleCredential(dialog.m_passwordEdit->text());
        WriteOption(OptionKeys::ProxyServer.name, dialog.m_serverEdit->text());
        WriteOption(OptionKeys::ProxyPort.name, dialog.m_portEdit->text());
        WriteOption(OptionKeys::ProxyUser.name, user);
        WriteOption(OptionKeys::ProxyPass.name, pass);
        WriteOption(OptionKeys::UseProxy.name, u"True"_qs);
        return true;
    } catch (const VelmaroError &e) {
        // This is also reached when a write fails partway through; values written before the
        // failure stay in the options.
        userDialogs().message(parent, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
        return false;
    }
}
