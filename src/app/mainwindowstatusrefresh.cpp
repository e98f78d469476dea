// "Status aktualisieren": the status of the held declarations that still wait for their exit,
// asked for anew. The run only reads a snapshot; what changed is applied at its end, on this
// thread and all at once, so a cancelled or failed refresh leaves every declaration as it was.

#include "app/mainwindow.h"

#include "app/progresspanel.h"
#include "app/serverprompts.h"
#include "app/userdialogs.h"
#include "server/serverrun.h"
#include "server/statusrefresh.h"
#include "util/velmaroerror.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMultiHash>
#include <QSet>
#include <QStatusBar>

void TMainFrm::updateStatusRefreshAction()
{
    m_statusRefreshAction->setEnabled(!m_run && !m_job && m_doc.count() > 0);
}

void TMainFrm::acStatusRefreshExecute()
{
    if (m_run || m_job || m_doc.count() == 0)
        return;
    ServerJob job;
    job.kind = ServerJob::Kind::StatusRefresh;
    for (const std::unique_ptr<KopfNode> &node : m_doc.nodes())
        if (statusRefreshWanted(node->rec))
            job.statusQueries.push_back(statusQueryOf(node->rec));
    if (job.statusQueries.empty()) {
        userDialogs().message(this, UserDialogs::Kind::Information, u"Status aktualisieren"_qs,
                              u"Keine der Meldungen wartet noch auf Überlassung oder Ausgang; "
                              "es gibt keinen Status zu aktualisieren."_qs);
        return;
    }
    try {
        refreshLoginValues(loginValues());
    } catch (const VelmaroError &e) {
        showError(u"Fehler"_qs, e.message());
        return;
    }
    const int count = int(job.statusQueries.size());
    isDownloading = true;
    EscIsPressed = false;
    startServerRun(job, u"Der Status wird vom Server abgefragt. Bitte warten... Esc zum "
                        "Abbrechen."_qs);
    // One request for all of them: the panel with "Abbrechen" shows until it is answered.
    connect(m_run, &ServerRun::connected, this, [this, count] { runOverviewReceived(count); });
}

void TMainFrm::statusRefreshEnded(const ServerRun &run, const QString &error)
{
    endBusyState();
    doCalcStatus();
    if (!error.isEmpty()) {
        showError(u"Fehler beim Aktualisieren des Status"_qs,
                  error + u"\n\nAn den Meldungen wurde nichts geändert."_qs);
        return;
    }
    if (run.outcome() != ServerRun::Outcome::Done)
        return; // no connection: already said
    if (run.endedEarly()) {
        m_statusBar->showMessage(
            u"Status aktualisieren abgebrochen; an den Meldungen wurde nichts geändert."_qs, 8000);
        return;
    }

    const StatusRefreshResult &result = run.statusRefresh();
    const std::vector<StatusQuery> &queries = run.job().statusQueries;
    QSet<qint64> changedIds;
    for (const StatusChange &c : result.changes)
        changedIds.insert(queries[size_t(c.query)].vorgangsId);
    QMultiHash<qint64, KopfNode *> byId;
    for (const std::unique_ptr<KopfNode> &node : m_doc.nodes())
        if (changedIds.contains(node->rec.VorgangsID))
            byId.insert(node->rec.VorgangsID, node.get());
    std::vector<DeclarationModel::StatusUpdate> updates;
    QSet<const KopfNode *> updated;
    for (const StatusChange &c : result.changes) {
        const StatusQuery &q = queries[size_t(c.query)];
        // Every held copy of the process that still shows what was asked about.
        for (KopfNode *node : byId.values(q.vorgangsId)) {
            if (statusQueryOf(node->rec).old != q.old || updated.contains(node))
                continue;
            updated.insert(node);
            updates.push_back({node, c.now.zollStatus, c.now.kommentar, c.now.referenz});
        }
    }
    m_model->updateStatuses(updates, m_statusFilterCombo->currentIndex());
    if (!updates.empty())
        m_unsaved.markUnsaved();
    doCalcStatus();
    const QString summary = statusRefreshSummary(result);
    m_statusBar->showMessage(summary, 15000);
    userDialogs().message(this, UserDialogs::Kind::Information, u"Status aktualisieren"_qs,
                          summary);
}
