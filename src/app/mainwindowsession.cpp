// The main window's account and client display, "Mandant wechseln..." and the question before
// unsaved declarations are dropped.

#include "app/mainwindow.h"

#include "app/sessionpanel.h"
#include "server/serveraccess.h"
#include "server/serverrun.h"
#include "util/velmaroerror.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>

void TMainFrm::buildSessionParts()
{
    m_changeClientAction =
        makeAction("acMandantWechseln", u"Mandant &wechseln..."_qs, u"Daten Empfangen"_qs,
                   u"Mandant wechseln|Meldet neu an und lässt einen anderen "
                   u"Mandanten wählen."_qs);
    connect(m_changeClientAction, &QAction::triggered, this, &TMainFrm::acMandantWechselnExecute);
    if (auto *menu = findChild<QMenu *>(u"menuDatenAbrufen"_qs)) {
        menu->addSeparator();
        menu->addAction(m_changeClientAction);
    }
    // In the progress panel, which is idle and widest while no run shows its bar.
    QWidget *panel = m_progressBar->parentWidget();
    m_sessionPanel = new SessionPanel(m_progressBar, panel);
    if (panel->layout())
        panel->layout()->addWidget(m_sessionPanel);
    // As high as the bar needs, whether the bar or the account shows.
    panel->setMinimumHeight(m_progressBar->minimumSizeHint().height());
    showSession();
}

void TMainFrm::showSession()
{
    if (m_sessionPanel)
        m_sessionPanel->showSession(loginValues());
}

void TMainFrm::acMandantWechselnExecute()
{
    if (m_run)
        return;
    try {
        refreshLoginValues(loginValues());
    } catch (const VelmaroError &e) {
        showError(u"Fehler"_qs, e.message());
        return;
    }
    // The next logon lists the clients again; the one chosen so far stays active until another
    // one is chosen.
    loginValues().KorvanMandantChoosen = false;
    ServerJob job;
    job.kind = ServerJob::Kind::Logon;
    startServerRun(job, QString());
}

bool TMainFrm::confirmDropUnsaved(std::function<void()> retry)
{
    return m_unsaved.confirmDrop(this, !m_doc.KopfList().empty(), [this, retry] {
        startSave(retry);
        return false;
    });
}
