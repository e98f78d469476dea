#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Proxy-Einstellungen": the HTTP proxy of the program's own downloads. Reads the proxy options
// when it opens and writes them on OK; applying them to a network manager is up to the caller
// (networkProxyFromOptions()).
class TProxyFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TProxyFrm(QWidget *parent = nullptr);

    // Shows the dialog modally and stores the settings on OK; true when they were stored. With
    // the box not ticked only UseProxy = "False" is written, so the other values come back when
    // the proxy is switched on again. An options file that cannot be read or written, or a
    // login that cannot be stored, ends in a German error message and false.
    static bool Execute(QWidget *parent = nullptr);

    QCheckBox *chk_UseProxy;
    QLabel *lbl_Server;
    QLineEdit *edt_Server;
    QLabel *lbl_Port;
    QLineEdit *edt_Port;
    QLabel *lbl_User;
    QLineEdit *edt_User;
    QLabel *lbl_Pass;
    QLineEdit *edt_Pass;
    QPushButton *btn_OK;
    QPushButton *btn_Abbort;

private slots:
    void chk_UseProxyClick();
    void btn_OKClick();
};
