/*
 * Answers the server access's questions with the program's dialogs. Each dialog runs inside
 * m_questions.ask and is parented to the given widget, or else to the main window. The file also
 * holds the process-wide hold on automatic logon, the connection test used by the host dialog, the
 * start-up questions for host and login, and the "-SetupProxy" handling.
 */
#include "app/serverprompts.h"

#include "app/clientchoicedialog.h"
#include "app/hostdialog.h"
#include "app/logindialog.h"
#include "app/mainwindow.h"
#include "app/proxydialog.h"
#include "config/optionkeys.h"
#include "config/options.h"

#include "util/velmaroerror.h"

#include <QCoreApplication>

#include <atomic>

namespace {
QString rememberedMandant()
{
    // An option that cannot be read only loses the preselection; the client choice still opens.
    try {
        return ReadOption(OptionKeys::LastMandant.name);
    } catch (const VelmaroError &) {
        return QString();
    }
}
} // namespace

DialogServerPrompts::DialogServerPrompts(LoginValues &values, QWidget *parent)
    : m_values(values)
    , m_parent(parent)
    , m_questions(QCoreApplication::instance())
{
}

QWidget *DialogServerPrompts::parent() const
{
    // With no parent given, the dialogs are parented to the main window.
    return m_parent ? m_parent : MainFrm;
}

bool DialogServerPrompts::askHost(QString &korvanHost)
{
    return m_questions.ask(
        [&] {
            // The dialog's test ignores the text passed to it and checks the connection with
            // m_values, asking any further questions through these same prompts.
            return TfrmHilfsForm::ExecuteInputHost(parent(), korvanHost, [this](const QString &) {
                return verifyConnectionOf(m_values, *this);
            });
        },
        false);
}

namespace {
// Set after a server action failed: the next logon shows the dialog whatever the option says,
// so stored credentials that the server refuses can be corrected.
std::atomic_bool g_autoLogonHeld{false};

bool logsOnWithoutDialog(const KorvanLogin &prefill)
{
    // The dialog is skipped only when all of these hold: no hold is set; the prefill has customer,
    // user and password; the option AutoLogon is exactly "True"; and a user and a password are
    // stored. Any option error shows the dialog.
    if (g_autoLogonHeld || prefill.KorvanUser.isEmpty() || prefill.KorvanPass.isEmpty()
        || prefill.KorvanKunde.isEmpty())
        return false;
    try {
        return ReadOption(OptionKeys::AutoLogon.name) == u"True"_qs
               && !optionValue(OptionKeys::KorvanUser).isEmpty()
               && !optionValue(OptionKeys::KorvanPass).isEmpty();
    } catch (const VelmaroError &) {
        return false;
    }
}
} // namespace

void holdAutoLogon(bool held)
{
    g_autoLogonHeld = held;
}

bool DialogServerPrompts::askLogin(const KorvanLogin &prefill, KorvanLogin &runWide)
{
    if (logsOnWithoutDialog(prefill)) {
        // Only the three login fields are copied; the other run-wide values stay as they were.
        runWide.KorvanKunde = prefill.KorvanKunde;
        runWide.KorvanUser = prefill.KorvanUser;
        runWide.KorvanPass = prefill.KorvanPass;
        return true;
    }
    return m_questions.ask([&] { return ::ExecuteKorvanLogin(parent(), prefill, runWide); }, false);
}

std::optional<QString> DialogServerPrompts::chooseMandant(const QList<MandantEntry> &serverOrder)
{
    return m_questions.ask(
        [&]() -> std::optional<QString> {
            const std::optional<TfrmMandantenAuswahl::Choice> choice =
                TfrmMandantenAuswahl::Execute(parent(), serverOrder, rememberedMandant());
            if (!choice)
                return std::nullopt;
            try {
                WriteOption(OptionKeys::LastMandant.name, choice->number);
            } catch (const VelmaroError &) {
                // Only a convenience for the next choice.
            }
            return choice->number;
        },
        std::optional<QString>());
}

bool verifyConnectionOf(LoginValues &values, ServerPrompts &prompts)
{
    ServerAccess access(values, prompts);
    // A fresh ServerAccess is built for each test. Its exceptions reach the caller unchanged.
    return access.GetIConnectionVerifyServicePortType()->verifyConnection();
}

void PrepareServerAccess(LoginValues &values, ServerPrompts &prompts)
{
    // The host is asked only when the option holds none. The answer lands in values.KorvanHost.
    if (ReadOption(OptionKeys::KorvanHost.name).isEmpty())
        prompts.askHost(values.KorvanHost);
    // The customer number is always taken from the options, even when empty. An empty number then
    // calls askLogin with an empty prefill, which never passes logsOnWithoutDialog, so the login
    // dialog always shows.
    values.KorvanKunde = ReadOption(OptionKeys::KorvanKdNr.name);
    if (values.KorvanKunde.isEmpty())
        prompts.askLogin(KorvanLogin(), values);
}

bool runSetupProxy(const QStringList &arguments)
{
    // Counts exact, case-sensitive matches: two occurrences open the proxy dialog twice, and
    // "-setupproxy" opens none.
    const qsizetype runs = arguments.count(u"-SetupProxy"_qs);
    for (qsizetype i = 0; i < runs; ++i)
        TProxyFrm::Execute();
    return runs > 0;
}
