#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The index of the branch choice that a stored loadNiederlassung selects in the dialog: empty
// selects 0, a whole number selects itself when it names one of the two choices and 0
// otherwise. Throws VelmaroError with a German text when the value is not a whole number.
int branchChoiceFromOption(const QString &stored);

// "Optionen": which branch number the retrieval stores with each declaration, and the base
// address of the customs server. Both are read from the options when the dialog opens and
// written back only on OK.
class TOptionsFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TOptionsFrm(QWidget *parent = nullptr);

    // Shows the dialog modally over `parent` and stores the choices on OK. True when the
    // choices were stored. A stored value the dialog cannot show, or an options file that
    // cannot be read or written, ends in a German error message and false.
    static bool Execute(QWidget *parent);

    // Index of the checked choice of m_branchGroup, -1 when none is checked.
    int branchChoice() const;
    void setBranchChoice(int index);

private slots:
    void btn_OKClick();
    void btn_AbortClick();

private:
    QButtonGroup *m_branchChoices;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QGroupBox *m_branchGroup = nullptr;
    QLabel *m_hostLabel = nullptr;
    QLineEdit *m_hostEdit = nullptr;
};
