#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

// "Zeitraum": the first and last day of the period whose declarations are fetched. Any two
// dates are accepted, a last day before the first one included.
class TfrmDateChoose : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDateChoose(QWidget *parent = nullptr);

    // Shows the dialog modally over `parent`, starting from `von` and `bis`. On OK both take
    // the chosen days and the result is true; otherwise they stay as they were.
    static bool Execute(QWidget *parent, QDate &von, QDate &bis);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QDateEdit *DateTimePicker1;
    QDateEdit *DateTimePicker2;
    QPushButton *Button1;
    QPushButton *Button2;

private slots:
    void Button1Click();
    void Button2Click();
};
