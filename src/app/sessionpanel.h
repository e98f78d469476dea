#pragma once

#include <QLabel>

struct LoginValues;

// Names the account and the active client (Mandant) the server actions work with. It shares
// the status bar's progress panel with the progress bar and gives way while the bar shows.
class SessionPanel : public QLabel
{
    Q_OBJECT

public:
    SessionPanel(QWidget *progressBar, QWidget *parent);

    void showSession(const LoginValues &values);
    // The short form shown: customer number and user, then the client's name.
    static QString sessionText(const LoginValues &values);
    // The long form of the hover hint.
    static QString sessionHint(const LoginValues &values);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_progressBar;
};
