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

private slots:
    void chk_UseProxyClick();
    void btn_OKClick();

private:
    QCheckBox *m_useProxyCheck = nullptr;
    QLabel *m_serverLabel = nullptr;
    QLineEdit *m_serverEdit = nullptr;
    QLabel *m_portLabel = nullptr;
    QLineEdit *m_portEdit = nullptr;
    QLabel *m_userLabel = nullptr;
    QLineEdit *m_userEdit = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
