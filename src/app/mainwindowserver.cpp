// The main window's server actions: "Meldungen nach Zeitraum", "Dokumente nach Zeitraum" and
// the three document entries of the context menu. Each starts a ServerRun and returns; the
// window keeps repainting and reacting, finished declarations appear as they arrive, and the
// busy state ends when the run reports its end.

#include "app/mainwindow.h"

#include "app/exportproofwindow.h"
#include "app/findbar.h"
#include "app/perioddialog.h"
#include "app/progresspanel.h"
#include "app/runtexts.h"
#include "app/serverprompts.h"
#include "app/userdialogs.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "server/documents.h"
#include "server/prooffetch.h"
#include "server/retrieval.h"
#include "server/serverrun.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeView>

TWaitDlg *WaitDlg = nullptr;

namespace {

const QString kConnectionHeading = u"Fehler beim Verbinden zum Server!"_qs;

ServerJob periodJob(ServerJob::Kind kind, QDate firstDay, QDate lastDay, const QString &folder)
{
    ServerJob job;
    job.kind = kind;
    job.firstDay = firstDay;
    job.lastDay = lastDay;
    job.folder = folder;
    return job;
}

} // namespace

void TMainFrm::setServerRunActive(bool active)
{
    for (QAction *action :
         {m_openAction, m_addFileAction, m_fetchAction, m_documentsAction, m_hideAction,
          m_showLogAction, m_accompanyingDocumentAction, m_exitProofAction, m_changeClientAction})
        action->setEnabled(!active);
    m_statusFilterCombo->setEnabled(!active);
    m_findBar->setEnabled(!active);
    // A sort would reorder rows while new ones arrive.
    m_tree->header()->setSectionsClickable(!active);
    updateStatusRefreshAction();
    emit busyChanged(active);
}

void TMainFrm::startServerRun(const ServerJob &job, const QString &busyText)
{
    // The prompts come to this window, or to the one that started the run; the run asks them
    // on this thread.
    auto *run = new ServerRun(job, loginValues(),
                              std::make_unique<DialogServerPrompts>(
                                  loginValues(), m_runWindow ? m_runWindow.data() : this),
                              this);
    run->setObjectName(u"serverRun"_qs);
    m_run = run;
    m_runTotal = 0;
    m_runDone = 0;
    if (!busyText.isEmpty())
        connect(run, &ServerRun::connected, this,
                [this, busyText] { m_statusPanels[MessagePanel]->setText(busyText); });
    connect(run, &ServerRun::overviewArrived, this, &TMainFrm::runOverviewReceived);
    connect(run, &ServerRun::declarationsArrived, this, [this, run] {
        std::vector<std::unique_ptr<KopfNode>> nodes = run->takeDeclarations();
        if (!nodes.empty())
            m_model->appendDeclarations(std::move(nodes));
    });
    connect(run, &ServerRun::progressed, this, &TMainFrm::runAdvanced);
    connect(run, &ServerRun::cancelQuestion, this,
            [this, run] { run->answerCancel(runConfirmCancel()); });
    connect(run, &ServerRun::finished, this, &TMainFrm::serverRunEnded);
    setServerRunActive(true);
    run->start();
}

void TMainFrm::serverRunEnded()
{
    ServerRun *run = m_run;
    if (!run)
        return;
    m_run = nullptr;
    // Gone once this slot and the message boxes it may show are done.
    run->deleteLater();
    setServerRunActive(false);

    const ServerRun::Outcome outcome = run->outcome();
    if (outcome == ServerRun::Outcome::NoConnection)
        userDialogs().message(m_runWindow ? m_runWindow.data() : this, UserDialogs::Kind::Error,
                              kConnectionHeading, connectionFailedText());
    const QString error = outcome == ServerRun::Outcome::Failed ? run->errorText() : QString();
    // Stored credentials the server refused must be correctable in the login dialog.
    if (outcome == ServerRun::Outcome::Failed)
        holdAutoLogon(true);
    else if (outcome == ServerRun::Outcome::Done)
        holdAutoLogon(false);

    switch (run->job().kind) {
    case ServerJob::Kind::DeclarationsByPeriod:
        // A run that ended before its last overview record leaves a list that lacks the rest
        // of the period; the title, the status bar and saving say so.
        if (m_runTotal > 0 && m_runDone < m_runTotal
            && (outcome == ServerRun::Outcome::Failed || run->endedEarly()))
            m_partialList =
                (outcome == ServerRun::Outcome::Failed ? u"Fehler nach %1 von %2"_qs
                                                       : u"abgebrochen nach %1 von %2"_qs)
                    .arg(m_runDone)
                    .arg(m_runTotal);
        if (outcome != ServerRun::Outcome::NoConnection)
            showPeriodTitle();
        m_findBar->followPeriod();
        runCommonEnding();
        m_model->prepareSearch();
        if (!error.isEmpty())
            showError(u"Fehler beim Abrufen der Meldungen"_qs,
                      error + u"\n\nDie bis dahin abgerufenen Meldungen werden angezeigt."_qs);
        break;
    case ServerJob::Kind::DocumentsByPeriod:
        // The filter and totals are untouched by documents; only the busy state ends.
        endBusyState();
        if (!error.isEmpty())
            showError(
                u"Fehler beim Abrufen der Dokumente"_qs,
                error + u"\n\n"_qs
                    + documentsSavedBeforeErrorText(run->savedDocuments(), run->job().folder));
        else if (outcome == ServerRun::Outcome::Done
                 && userDialogs().informOfferingFolder(this, u"Dokumente nach Zeitraum"_qs,
                                                       documentsSummaryText(run->savedDocuments(),
                                                                            run->job().folder,
                                                                            run->endedEarly()))
                 && !userDialogs().openDocument(QDir::cleanPath(run->job().folder)))
            userDialogs().message(
                this, UserDialogs::Kind::Warning, u"Warnung!"_qs,
                u"Der Ordner konnte nicht mit der Dateiverwaltung des Systems geöffnet werden:\n"_qs
                    + QDir::toNativeSeparators(run->job().folder));
        break;
    case ServerJob::Kind::DocumentToPreview:
        if (!error.isEmpty())
            showError(u"Fehler beim Abrufen des Dokuments"_qs, error);
        // A fetch the user stopped has written no preview: there is nothing to open.
        else if (outcome == ServerRun::Outcome::Done && !run->previewPath().isEmpty()
                 && !userDialogs().openDocument(run->previewPath()))
            userDialogs().message(
                this, UserDialogs::Kind::Warning, u"Warnung!"_qs,
                u"Das Dokument konnte nicht mit dem PDF-Anzeigeprogramm des Systems geöffnet "
                "werden. Es wurde hier gespeichert:\n"_qs
                    + QDir::toNativeSeparators(run->previewPath()));
        break;
    case ServerJob::Kind::Logon:
        if (!error.isEmpty())
            showError(u"Fehler beim Anmelden"_qs, error);
        break;
    case ServerJob::Kind::StatusRefresh:
        statusRefreshEnded(*run, error);
        break;
    case ServerJob::Kind::MissingProofs: {
        endBusyState();
        QWidget *over = m_runWindow ? m_runWindow.data() : this;
        const ProofFetchResult &proofs = run->proofResult();
        if (!error.isEmpty())
            userDialogs().message(
                over, UserDialogs::Kind::Error, u"Fehler beim Abrufen der Nachweise"_qs,
                error + u"\n\n"_qs + proofsSavedBeforeErrorText(proofs.saved, run->job().folder));
        else if (outcome == ServerRun::Outcome::Done)
            userDialogs().message(
                over, UserDialogs::Kind::Information, u"Fehlende Nachweise abrufen"_qs,
                missingProofsSummaryText(proofs.saved, proofs.missingAtServer, proofs.alreadyThere,
                                         run->job().folder, run->endedEarly()));
        break;
    }
    }
    m_runWindow = nullptr;
    showSession();
    emit serverRunFinished();
    // A close asked for during the run comes now, after what the run had to say.
    if (m_closeAfterRun)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainFrm::runOverviewReceived(int count)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_busyCursor = true;
    if (!WaitDlg) {
        WaitDlg = new TWaitDlg(m_runWindow ? m_runWindow.data() : this);
        connect(WaitDlg, &TWaitDlg::abortClicked, this, &TMainFrm::AbbrechenClick);
        // A panel over another window goes with that window.
        connect(WaitDlg, &QObject::destroyed, this, [] { WaitDlg = nullptr; });
    }
    WaitDlg->SetMax(count - 1);
    WaitDlg->raise();
    m_progressBar->setMaximum(std::max(count - 1, 0));
    m_progressBar->setValue(0);
    // A confirmation still in the status bar would hide the panels and the bar.
    m_statusBar->clearMessage();
    m_progressBar->setVisible(true);
    m_runTotal = count;
    runAdvanced(0);
}

void TMainFrm::runAdvanced(int done)
{
    m_runDone = done;
    const QString count = progressCountText(done, m_runTotal);
    m_progressBar->setValue(std::min(done, m_progressBar->maximum()));
    m_progressBar->setFormat(count);
    m_progressBar->setTextVisible(true);
    if (WaitDlg) {
        WaitDlg->SetPosition(done);
        WaitDlg->ShowCount(done, m_runTotal);
    }
}

bool TMainFrm::runConfirmCancel()
{
    if (m_closeAfterRun)
        return true;
    if (!EscIsPressed)
        return false;
    if (userDialogs().askYesNo(m_runWindow ? m_runWindow.data() : this, u"Vorgang Abbrechen?"_qs,
                               u"Möchten Sie den Vorgang wirklich abbrechen?"_qs))
        return true;
    EscIsPressed = false;
    if (WaitDlg)
        WaitDlg->ShowStopNotice(QString());
    return false;
}

void TMainFrm::AbbrechenClick()
{
    if (m_job) {
        // A local job stops at its next step and leaves every file as it was: nothing to ask.
        m_job->control().requestCancel();
        if (WaitDlg)
            WaitDlg->ShowStopNotice(jobStopNoticeText());
        return;
    }
    EscIsPressed = true;
    // The run stops only after the declaration in hand, which may take a while: say at once
    // that the request was noticed.
    if (WaitDlg)
        WaitDlg->ShowStopNotice(stopNoticeText());
    if (m_run)
        m_run->requestCancel();
}

void TMainFrm::runCommonEnding()
{
    doCalcStatus();
    resetFilterToAll();
    endBusyState();
}

void TMainFrm::endBusyState()
{
    // The busy text stood in the place of the counts: they come back with the totals.
    if (m_statusPanels[MessagePanel]->text().contains(u"Bitte warten"_qs))
        doCalcStatus();
    m_progressBar->setVisible(false);
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    isDownloading = false;
    EscIsPressed = false;
    delete WaitDlg;
    WaitDlg = nullptr;
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    // A local job stops at once and leaves its file as it was; the window closes after it.
    if (m_job) {
        m_closeAfterJob = true;
        m_job->control().requestCancel();
        event->ignore();
        return;
    }
    // A running retrieval ends first, between two records or by aborting a call that keeps it
    // waiting; the window closes after it.
    if (m_run) {
        // The user is asked about the run first; Nein keeps it and the window.
        if (!m_closeAfterRun
            && !userDialogs().askYesNo(this, u"Vorgang Abbrechen?"_qs,
                                       u"Möchten Sie den Vorgang wirklich abbrechen?"_qs)) {
            event->ignore();
            return;
        }
        // The run may have ended while the question was open.
        if (m_run) {
            m_closeAfterRun = true;
            m_run->requestStop();
            event->ignore();
            return;
        }
    }
    m_closeAfterRun = false;
    // The updater already runs and replaces the program's files: the unsaved declarations were
    // settled before it started, and the program must not stay.
    if (!m_endingForUpdate && !confirmDropUnsaved([this] { close(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TMainFrm::acGetDatenExecute()
{
    if (m_run || m_job)
        return;
    try {
        refreshLoginValues(loginValues());
    } catch (const VelmaroError &e) {
        showError(u"Fehler"_qs, e.message());
        return;
    }
    QDate von = m_doc.fromDate;
    QDate bis = m_doc.toDate;
    if (!TfrmDateChoose::Execute(this, von, bis)) {
        runCommonEnding();
        return;
    }

    if (!confirmDropUnsaved([this, von, bis] { startPeriodRetrieval(von, bis); }))
        return;
    startPeriodRetrieval(von, bis);
}

void TMainFrm::startPeriodRetrieval(QDate von, QDate bis)
{
    if (m_run || m_job)
        return;
    isDownloading = true;
    EscIsPressed = false;
    startServerRun(periodJob(ServerJob::Kind::DeclarationsByPeriod, von, bis, QString()),
                   u"Die Daten werden vom Server geladen. Bitte warten..."_qs);
    // What is shown gives way only once the server has answered: a refused login or a failed
    // connection leaves it as it was.
    connect(m_run, &ServerRun::overviewArrived, this, [this, von, bis] {
        // The period first: the find bar takes its day range from it when the content goes.
        m_doc.fromDate = von;
        m_doc.toDate = bis;
        m_model->clear();
        m_partialList.clear();
        // The list now comes from the server: no file holds it.
        setCurrentFile(QString());
        m_unsaved.markUnsaved();
    });
}

namespace {

// The folder the documents went to last time, if it still exists; else the documents folder.
QString documentsStartFolder()
{
    try {
        const QString stored = ReadOption(OptionKeys::PdfSavePath.name);
        if (!stored.isEmpty() && QFileInfo(stored).isDir())
            return stored;
    } catch (const VelmaroError &) {
        // An unreadable options file only loses the remembered folder.
    }
    return UserPath();
}

} // namespace

void TMainFrm::acGetDocumentsExecute()
{
    if (m_run)
        return;
    QString folder = userDialogs().chooseFolder(
        this, u"Bitte wählen Sie das Verzeichnis, in welches die Dokumente gespeichert werden."_qs,
        documentsStartFolder());
    if (folder.isEmpty())
        return;
    try {
        WriteOption(OptionKeys::PdfSavePath.name, folder);
        refreshLoginValues(loginValues());
    } catch (const VelmaroError &e) {
        showError(u"Fehler"_qs, e.message());
        return;
    }
    if (!folder.endsWith(u'/') && !folder.endsWith(QDir::separator()))
        folder += u'/';

    // A copy: this action leaves the window's period alone.
    QDate von = m_doc.fromDate;
    QDate bis = m_doc.toDate;
    if (!TfrmDateChoose::Execute(this, von, bis))
        return;

    isDownloading = true;
    EscIsPressed = false;
    startServerRun(periodJob(ServerJob::Kind::DocumentsByPeriod, von, bis, folder),
                   u"Die Daten werden vom Server geladen. Bitte warten... Esc zum Abbrechen."_qs);
}

void TMainFrm::acShowLogFileExecute(DocumentKind kind)
{
    if (m_run)
        return;
    const QModelIndexList selected = m_tree->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const KopfNode *declaration = m_model->declarationOf(selected.first());
    if (!declaration)
        return;
    const qint64 processId = declaration->rec.VorgangsID;

    try {
        refreshLoginValues(loginValues());
    } catch (const VelmaroError &e) {
        showError(u"Fehler beim Abrufen des Dokuments"_qs, e.message());
        return;
    }
    ServerJob job;
    job.kind = ServerJob::Kind::DocumentToPreview;
    job.folder = DatenPath();
    job.document = kind;
    job.processId = processId;
    startServerRun(job, QString());
}

void TMainFrm::fetchMissingProofs(QWidget *from, const QList<MissingProof> &proofs,
                                  const QString &folder)
{
    if (m_run || m_job || proofs.isEmpty())
        return;
    try {
        refreshLoginValues(loginValues());
    } catch (const VelmaroError &e) {
        userDialogs().message(from, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
        return;
    }
    ServerJob job;
    job.kind = ServerJob::Kind::MissingProofs;
    job.folder = folder;
    job.proofs = proofs;
    isDownloading = true;
    EscIsPressed = false;
    m_runWindow = from;
    startServerRun(job, u"Die Nachweise werden vom Server geladen. Bitte warten... Esc zum "
                        "Abbrechen."_qs);
}

void TMainFrm::connectExportProofWindow(ExportProofWindow *window)
{
    window->setRunActive(m_run || m_job);
    connect(this, &TMainFrm::busyChanged, window, &ExportProofWindow::setRunActive);
    connect(window, &ExportProofWindow::fetchMissingProofsRequested, this,
            [this, window](const QList<MissingProof> &proofs, const QString &folder) {
                fetchMissingProofs(window, proofs, folder);
            });
    connect(window, &ExportProofWindow::cancelRunRequested, this, &TMainFrm::AbbrechenClick);
}
