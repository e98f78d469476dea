// The main window's server actions: "Meldungen nach Zeitraum", "Dokumente nach Zeitraum" and
// the three document entries of the context menu. The service calls run on a worker thread;
// the window keeps repainting and reacting, and each finished declaration appears at once.

#include "app/mainwindow.h"

#include "app/backgroundcall.h"
#include "app/perioddialog.h"
#include "app/progresspanel.h"
#include "app/serverprompts.h"
#include "app/userdialogs.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "server/documents.h"
#include "server/retrieval.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QScopeGuard>
#include <QTreeView>

#include <atomic>
#include <mutex>

TWaitDlg *WaitDlg = nullptr;

namespace {

const QString kConnectionHeading = u"Fehler beim Verbinden zum Server!"_qs;

} // namespace

// One retrieval or documents run: what the worker hands to the window and the cancel request
// the window hands to the worker.
class TMainFrm::ServerRun : public RetrievalObserver, public DocumentsObserver
{
public:
    explicit ServerRun(TMainFrm &window)
        : m_window(window)
    {
        m_flushTimer.setSingleShot(true);
        QObject::connect(&m_flushTimer, &QTimer::timeout, &m_window, [this] { flush(); });
    }

    // Esc or "Abbrechen": the worker asks "Vorgang Abbrechen?" before its next record.
    std::atomic<bool> cancelAsked{false};
    // Closing the window: the worker stops before its next record without asking.
    std::atomic<bool> stopNow{false};

    void overviewReceived(int count) override
    {
        post([this, count] { m_window.runOverviewReceived(count); });
    }
    void declarationReady(std::unique_ptr<KopfNode> node) override
    {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(node));
        scheduleFlush();
    }
    void documentSaved(const QString &) override {}
    void advanced(int done, int) override
    {
        std::lock_guard lock(m_mutex);
        m_done = done;
        scheduleFlush();
    }
    bool stopRequested() override
    {
        if (stopNow)
            return true;
        if (!cancelAsked)
            return false;
        return onUiThread([this] { return m_window.runConfirmCancel(); });
    }

    // Shows what arrived since the last flush: the new declarations and the progress. One
    // flush serves everything that arrived while the window was busy, so a slow paint never
    // queues up work.
    void flush()
    {
        std::vector<std::unique_ptr<KopfNode>> ready;
        int done = -1;
        m_sinceFlush.start();
        m_flushTimer.stop();
        {
            std::lock_guard lock(m_mutex);
            m_flushPosted = false;
            ready = std::exchange(m_ready, {});
            done = std::exchange(m_done, -1);
        }
        m_window.runShowDeclarations(std::move(ready));
        if (done >= 0)
            m_window.runAdvanced(done);
    }

private:
    template<typename F>
    void post(F f)
    {
        QMetaObject::invokeMethod(&m_window, std::move(f), Qt::QueuedConnection);
    }
    // Under m_mutex. The window shows arrivals at most every kFlushInterval: a repaint of the
    // tree costs the same for one new row as for fifty.
    void scheduleFlush()
    {
        if (m_flushPosted)
            return;
        m_flushPosted = true;
        post([this] {
            const qint64 wait = kFlushIntervalMs - m_sinceFlush.elapsed();
            if (m_sinceFlush.isValid() && wait > 0)
                m_flushTimer.start(int(wait));
            else
                flush();
        });
    }
    static constexpr qint64 kFlushIntervalMs = 100;

    TMainFrm &m_window;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<KopfNode>> m_ready;
    int m_done = -1;
    bool m_flushPosted = false;
    QElapsedTimer m_sinceFlush; // user-interface thread only
    QTimer m_flushTimer;        // user-interface thread only; dies with the run
};

void TMainFrm::setServerRunActive(bool active)
{
    for (QAction *action : {FileOpen1, acFileAdd1, acGetDaten, acGetDocuments, acHideNode,
                            acShowLogFile, acABD, acShowNachweis})
        action->setEnabled(!active);
    m_statusFilterCombo->setEnabled(!active);
    // A sort would reorder rows while new ones arrive.
    m_tree->header()->setSectionsClickable(!active);
}

bool TMainFrm::runServerWork(const std::function<void(ServerRun &)> &work, QString &error)
{
    ServerRun run(*this);
    m_run = &run;
    setServerRunActive(true);
    std::exception_ptr failure;
    QEventLoop loop;
    QThread *thread = QThread::create([&] {
        try {
            work(run);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    // Whatever the worker finished after the last hand-over.
    run.flush();
    m_run = nullptr;
    setServerRunActive(false);

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const VelmaroError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = u"Unerwarteter Fehler: "_qs + QString::fromLocal8Bit(e.what());
        }
        return false;
    }
    return true;
}

bool TMainFrm::runServerAction(
    const QString &busyText,
    const std::function<void(IDataAccessServicePortType &, ServerRun &)> &work, QString &error)
{
    bool connected = true;
    DialogServerPrompts prompts(loginValues(), this);
    runServerWork(
        [&](ServerRun &run) {
            ServerAccess access(loginValues(), prompts);
            std::unique_ptr<IDataAccessServicePortType> service =
                access.GetIDataAccessServicePortType();
            if (!service) {
                connected = false;
                return;
            }
            QMetaObject::invokeMethod(
                this, [this, busyText] { m_statusPanels[MessagePanel]->setText(busyText); },
                Qt::QueuedConnection);
            work(*service, run);
        },
        error);
    if (!connected)
        userDialogs().message(this, UserDialogs::Kind::Error, kConnectionHeading,
                              connectionFailedText());
    return connected;
}

void TMainFrm::runOverviewReceived(int count)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_busyCursor = true;
    if (!WaitDlg) {
        WaitDlg = new TWaitDlg(this);
        connect(WaitDlg, &TWaitDlg::abortClicked, this, &TMainFrm::AbbrechenClick);
    }
    WaitDlg->SetMax(count - 1);
    WaitDlg->raise();
    m_progressBar->setMaximum(std::max(count - 1, 0));
    m_progressBar->setValue(0);
    m_progressBar->setVisible(true);
}

void TMainFrm::runShowDeclarations(std::vector<std::unique_ptr<KopfNode>> nodes)
{
    if (!nodes.empty())
        m_model->appendDeclarations(std::move(nodes));
}

void TMainFrm::runAdvanced(int done)
{
    m_progressBar->setValue(std::min(done, m_progressBar->maximum()));
    if (WaitDlg)
        WaitDlg->Progress->setValue(std::min(done, WaitDlg->Progress->maximum()));
}

bool TMainFrm::runConfirmCancel()
{
    if (m_run && m_run->stopNow)
        return true;
    if (!EscIsPressed)
        return false;
    if (userDialogs().askYesNo(this, u"Vorgang Abbrechen?"_qs,
                               u"Möchten Sie den Vorgang wirklich abbrechen?"_qs))
        return true;
    EscIsPressed = false;
    if (m_run)
        m_run->cancelAsked = false;
    return false;
}

void TMainFrm::AbbrechenClick()
{
    EscIsPressed = true;
    if (m_run)
        m_run->cancelAsked = true;
}

void TMainFrm::runCommonEnding()
{
    doCalcStatus();
    resetFilterToAll();
    endBusyState();
}

void TMainFrm::endBusyState()
{
    // The totals of doCalcStatus stay; only a busy text goes.
    if (m_statusPanels[MessagePanel]->text().contains(u"Bitte warten"_qs))
        m_statusPanels[MessagePanel]->clear();
    m_progressBar->setVisible(false);
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    isDownloading = false;
    EscIsPressed = false;
    delete WaitDlg;
    WaitDlg = nullptr;
    if (m_closeAfterRun)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    // A running retrieval ends first, between two records; the window closes after it.
    if (m_run) {
        m_closeAfterRun = true;
        m_run->stopNow = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TMainFrm::acGetDatenExecute()
{
    if (m_run)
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

    isDownloading = true;
    EscIsPressed = false;
    m_model->clear();
    m_doc.fromDate = von;
    m_doc.toDate = bis;

    QString error;
    const bool connected = runServerAction(
        u"Die Daten werden vom Server geladen. Bitte warten..."_qs,
        [&](IDataAccessServicePortType &service, ServerRun &run) {
            fetchDeclarationsByPeriod(service, von, bis, run);
        },
        error);

    if (connected)
        setWindowTitle(periodCaption(m_doc));
    runCommonEnding();
    if (!error.isEmpty())
        showError(u"Fehler beim Abrufen der Meldungen"_qs,
                  error + u"\n\nDie bis dahin abgerufenen Meldungen werden angezeigt."_qs);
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
    QString error;
    runServerAction(
        u"Die Daten werden vom Server geladen. Bitte warten... Esc zum Abbrechen."_qs,
        [&](IDataAccessServicePortType &service, ServerRun &run) {
            fetchDocumentsByPeriod(service, von, bis, folder, run);
        },
        error);
    // The filter and totals are untouched by documents; only the busy state ends.
    endBusyState();
    if (!error.isEmpty())
        showError(u"Fehler beim Abrufen der Dokumente"_qs,
                  error + u"\n\nDie bis dahin gespeicherten Dokumente bleiben erhalten."_qs);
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

    QString path;
    try {
        refreshLoginValues(loginValues());
        DialogServerPrompts prompts(loginValues(), this);
        bool connected = true;
        setServerRunActive(true);
        const auto restore = qScopeGuard([this] { setServerRunActive(false); });
        path = waitOffUiThread([&] {
            ServerAccess access(loginValues(), prompts);
            std::unique_ptr<IDataAccessServicePortType> service =
                access.GetIDataAccessServicePortType();
            if (!service) {
                connected = false;
                return QString();
            }
            return fetchDocumentToPreview(*service, kind, processId, DatenPath());
        });
        if (!connected) {
            userDialogs().message(this, UserDialogs::Kind::Error, kConnectionHeading,
                                  connectionFailedText());
            return;
        }
    } catch (const VelmaroError &e) {
        showError(u"Fehler beim Abrufen des Dokuments"_qs, e.message());
        return;
    }
    if (!userDialogs().openDocument(path))
        userDialogs().message(
            this, UserDialogs::Kind::Warning, u"Warnung!"_qs,
            u"Das Dokument konnte nicht mit dem PDF-Anzeigeprogramm des Systems geöffnet "
            "werden. Es wurde hier gespeichert:\n"_qs
                + QDir::toNativeSeparators(path));
}
