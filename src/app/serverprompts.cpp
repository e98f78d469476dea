#include "app/serverprompts.h"

#include "app/clientchoicedialog.h"
#include "app/hostdialog.h"
#include "app/logindialog.h"
#include "app/mainwindow.h"
#include "app/proxydialog.h"
#include "config/optionkeys.h"
#include "config/options.h"

#include <QCoreApplication>

DialogServerPrompts::DialogServerPrompts(LoginValues &values, QWidget *parent)
    : m_values(values)
    , m_parent(parent)
    , m_questions(QCoreApplication::instance())
{
}

QWidget *DialogServerPrompts::parent() const
{
    return m_parent ? m_parent : MainFrm;
}

bool DialogServerPrompts::askHost(QString &korvanHost)
{
    return m_questions.ask(
        [&] {
            return TfrmHilfsForm::ExecuteInputHost(parent(), korvanHost, [this](const QString &) {
                return verifyConnectionOf(m_values, *this);
            });
        },
        false);
}

bool DialogServerPrompts::askLogin(const KorvanLogin &prefill, KorvanLogin &runWide)
{
    return m_questions.ask([&] { return ::ExecuteKorvanLogin(parent(), prefill, runWide); }, false);
}

std::optional<QString> DialogServerPrompts::chooseMandant(const QList<MandantEntry> &serverOrder)
{
    return m_questions.ask(
        [&]() -> std::optional<QString> {
            const std::optional<TfrmMandantenAuswahl::Choice> choice =
                TfrmMandantenAuswahl::Execute(parent(), serverOrder);
            if (!choice)
                return std::nullopt;
            return choice->number;
        },
        std::optional<QString>());
}

bool verifyConnectionOf(LoginValues &values, ServerPrompts &prompts)
{
    ServerAccess access(values, prompts);
    return access.GetIConnectionVerifyServicePortType()->verifyConnection();
}

void PrepareServerAccess(LoginValues &values, ServerPrompts &prompts)
{
    if (ReadOption(OptionKeys::KorvanHost.name).isEmpty())
        prompts.askHost(values.KorvanHost);
    values.KorvanKunde = ReadOption(OptionKeys::KorvanKdNr.name);
    if (values.KorvanKunde.isEmpty())
        prompts.askLogin(KorvanLogin(), values);
}

bool runSetupProxy(const QStringList &arguments)
{
    const qsizetype runs = arguments.count(u"-SetupProxy"_qs);
    for (qsizetype i = 0; i < runs; ++i)
        TProxyFrm::Execute();
    return runs > 0;
}
