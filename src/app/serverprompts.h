#pragma once

#include "server/serveraccess.h"
#include "server/threadquestions.h"

#include <QStringList>

class QWidget;

// The server access's questions answered with the program's dialogs: the host dialog with its
// connection test, the prefilled login dialog and the client choice. Safe to call from a
// worker thread: each dialog is asked on the user-interface thread by a queued call while the
// worker waits; on the user-interface thread it is shown directly.
class DialogServerPrompts : public ServerPrompts
{
public:
    // `values` are the run-wide login values the connection test works on.
    explicit DialogServerPrompts(LoginValues &values, QWidget *parent = nullptr);

    bool askHost(QString &korvanHost) override;
    bool askLogin(const KorvanLogin &prefill, KorvanLogin &runWide) override;
    std::optional<QString> chooseMandant(const QList<MandantEntry> &serverOrder) override;

private:
    QWidget *parent() const;

    LoginValues &m_values;
    QWidget *m_parent;
    ThreadQuestions m_questions;
};

// After a failed server action the next logon shows the login dialog even where the option
// "AutoLogon" would skip it; a successful action lets the option apply again.
void holdAutoLogon(bool held);

// The test of "Testen und Speichern": asks the connection-check service of the host in
// `values` whether it is ready. Called on a worker thread: it waits for the server, and a
// missing host is asked through `prompts`. Throws NoConnectionError when no host could be
// obtained (a second host dialog cancelled) and VelmaroError for transport and server errors.
bool verifyConnectionOf(LoginValues &values, ServerPrompts &prompts);

// The start-up step after the proxy: the host dialog when the options hold no host, then the
// customer number from the options and the empty login dialog when there is none. What the
// dialogs return does not stop the start; option errors come back as their message.
void PrepareServerAccess(LoginValues &values, ServerPrompts &prompts);

// "-SetupProxy" on the command line: the proxy dialog once for each occurrence (exact,
// case-sensitive). True when it occurred, so the program ends without a main window.
bool runSetupProxy(const QStringList &arguments);
