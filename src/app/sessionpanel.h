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
    // The forms the panel shows, longest first; it shows the longest that fits its width, so
    // a narrow window still names the client in full: "Konto 10001/demo · Mandant Nord",
    // "10001/demo · Nord", "Nord".
    static QStringList sessionTexts(const LoginValues &values);
    // The hover hint with everything.
    static QString sessionHint(const LoginValues &values);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showFittingText();
    int textWidth(const QString &text) const;

    QWidget *m_progressBar;
    QStringList m_texts;
};
