#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class QThread;

// The auxiliary form on which the host and login dialogs are built at run time: an "OK" and
// an "Abbrechen" button that follow the lower right corner when a dialog resizes the form.
// Controls added by a dialog are children of the form, found again by object name.
class TfrmHilfsForm : public QDialog
{
    Q_OBJECT

public:
    // `buildControls` adds a dialog's own controls; they come before OK and Abbrechen in tab
    // order, as the buttons are created after them.
    explicit TfrmHilfsForm(QWidget *parent = nullptr,
                           const std::function<void(TfrmHilfsForm &)> &buildControls = {});
    // Waits for work still running in the background.
    ~TfrmHilfsForm() override;

    // Tests the typed server address; true when the server's connection-verify service answers
    // as expected. NoConnectionError (no host obtained) is reported as such; any other error
    // counts as a failed test. Called on a worker thread.
    using ConnectionCheck = std::function<bool(const QString &host)>;

    // The host dialog. `korvanHost` is the run-wide host: "Testen und Speichern" sets it to the
    // typed text before testing, and stores the option KorvanHost only when the test succeeds.
    // OK with a typed address runs the same test and closes only when it succeeded.
    // True when the dialog was closed with OK.
    static bool ExecuteInputHost(QWidget *parent, QString &korvanHost,
                                 const ConnectionCheck &verifyConnection);

    // Gives the form a fixed client size; the buttons keep their place at the lower right.
    void setFormSize(int width, int height);
    // Where the top of the buttons lies at the current size.
    int buttonsTop() const;

    // Asked when OK is pressed; false keeps the dialog open. Unset: OK always closes.
    std::function<bool()> canAccept;

    // Runs `work` on a thread of its own; meanwhile the form's controls are disabled and
    // neither Esc nor closing ends the form. `done` follows on the form's thread, after the
    // controls are enabled again. One at a time.
    void runInBackground(std::function<void()> work, std::function<void()> done);

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormShow();
    void placeButtons();
    void setControlsEnabled(bool enabled);

    QThread *m_background = nullptr;
    QPushButton *m_okButton = nullptr;     // OK
    QPushButton *m_cancelButton = nullptr; // Abbrechen
};

// The texts of the host dialog's test.
QString hostStoredMessage();
QString hostUnreachableMessage();

// Builds the host dialog's controls on `form` (as its buildControls) and connects them; the button
// "Testen und Speichern" works on `korvanHost` through `verifyConnection`, both of which must
// outlive the form.
void doMakeInputHost(TfrmHilfsForm &form, QString &korvanHost,
                     const TfrmHilfsForm::ConnectionCheck &verifyConnection);
