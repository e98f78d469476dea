#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

// "Zeitraum": the first and last day of the period whose declarations are fetched. OK takes
// only a period the server can hold: from 01.01.2000 to today, the first day not after the
// last; anything else is named in a message and the dialog stays open.
class TfrmDateChoose : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDateChoose(QWidget *parent = nullptr);

    // Shows the dialog modally over `parent`, starting from `von` and `bis`. On OK both take
    // the chosen days and the result is true; otherwise they stay as they were.
    static bool Execute(QWidget *parent, QDate &von, QDate &bis);

    // The earliest first day OK takes.
    static QDate earliestDay() { return QDate(2000, 1, 1); }
    // Why the period from `von` to `bis` is refused on `today`; empty when it is taken.
    static QString periodError(QDate von, QDate bis, QDate today);

private slots:
    void Button1Click();
    void Button2Click();

private:
    QLabel *m_promptLabel = nullptr;
    QLabel *m_fromLabel = nullptr;
    QLabel *m_toLabel = nullptr;
    QDateEdit *m_fromDateEdit = nullptr;
    QDateEdit *m_toDateEdit = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
