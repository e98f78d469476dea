#pragma once

#include "app/escapecancel.h"
#include "app/localjob.h"
#include "app/unsavedguard.h"
#include "model/declarationdocument.h"
#include "model/declarationmodel.h"
#include "server/documents.h"

#include <QDate>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class CurrencyTotalsPopup;
class ColumnMenu;
class RecentFiles;
class QPrinter;
class QComboBox;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QProgressBar;
class QStatusBar;
class QTimer;
class QTreeView;
class ServerRun;
class FindBar;
class HelpMenu;
class MainWindowLayout;
struct ListPrintRequest;
class SessionPanel;
class UpdateCheck;
class UpdaterLauncher;
class XlsxExportAction;
struct ServerJob;
struct MissingProof;
class ExportProofWindow;

// The program's one main window: the declaration tree with its status filter, the menus,
// the context menu and the status bar with the totals.
class TMainFrm : public QMainWindow
{
    Q_OBJECT

public:
    // `arguments` are the command-line arguments after the program name; declaration files
    // among them are loaded while the window is created (the program itself passes none and
    // opens them with openCommandLineFiles once the window shows).
    explicit TMainFrm(const QStringList &arguments = {}, QWidget *parent = nullptr);
    ~TMainFrm() override;

    // Set when a declaration file named on the command line had a wrong signature: the
    // program ends instead of entering its message loop.
    bool quitRequested() const { return m_quitRequested; }
    // The declaration files among `arguments` (a double-click on a file in the file manager)
    // are read beside the shown window, one after the other, each replacing the list as an
    // open does. A file whose signature does not match ends the program after its message.
    void openCommandLineFiles(const QStringList &arguments);

    DeclarationDocument &document() { return m_doc; }
    DeclarationModel &model() { return *m_model; }

    // Reads a declaration file and replaces or extends what is shown. A file that fails
    // leaves the view, the period and the caption as they were. False on failure.
    bool loadFile(const QString &fileName, bool endProgram, bool add);

    // Where the window goes on a work area (left, top, right, bottom edges as the system
    // reports them) and a screen of the given size, starting from a centred window. `frame` is
    // what the window manager adds around the window (title bar, borders): the framed window
    // fits; the result is the inside, as QWidget::geometry() takes it.
    static QRect fitToWorkArea(QSize windowSize, QRect workArea, QSize screenSize,
                               bool *centredOnScreen, QMargins frame = {});

    // The title the window manager shows: the caption followed by the application's title,
    // which only the main window carries.
    static QString shownTitle(const QString &caption);
    // What the title shows before that: the file's name with "*" when the list holds changes
    // not in it, and " — "; only "* " for a list that no file holds.
    static QString fileTitle(const QString &fileName, bool unsaved);

    // The printer the print dialog works on (tests point it at a PDF file).
    QPrinter &printer();

    // Puts the stored proxy settings on the window's own HTTP client; a proxy switched off
    // goes back to the system's. False, after a German message, when they cannot be applied.
    bool applyProxySettings();

    // Starts the update check of the start; its outcome arrives later from the event loop.
    // A failed check only shows its reason in the status bar; a started updater ends the
    // program.
    void CheckUpdate();
    // Where the update check starts the updater (not owned); the system's way when unset.
    void setUpdaterLauncher(UpdaterLauncher *launcher) { m_updaterLauncher = launcher; }

    // The cancel protocol of the server runs: a run is active (Esc then asks to cancel), and a
    // cancel was requested by Esc or the progress panel's "Abbrechen".
    bool downloading() const { return isDownloading; }
    bool cancelRequested() const { return EscIsPressed; }
    // Takes back a cancel request, as the answer No to the confirmation does.
    void resetCancelRequest() { EscIsPressed = false; }
    // Tests make the window behave as during a run without starting one.
    void setDownloadingForTest(bool on) { isDownloading = on; }

    // True from the start of a server action's run until its busy state has ended.
    bool serverRunActive() const { return m_run != nullptr; }
    // True while a local job (export, save) runs beside the window.
    bool localJobActive() const { return m_job != nullptr; }

    // Shows the account and the active client of the login values in the status bar.
    void showSession();

    // Selects a declaration in the list and scrolls to it; a declaration the list does not
    // show at the moment gets a message saying why.
    void showDeclaration(const KopfNode *node);

signals:
    // A server run has ended: its results are shown and the window is idle again.
    void serverRunFinished();
    // A local job has ended (done, failed or cancelled) and the window is idle again.
    void localJobFinished();
    // A server run or a local job begins (true) or has ended (false).
    void busyChanged(bool busy);

public slots:
    void FileOpen1Accept();
    void acFileAdd1Accept();
    void FileSaveAs1Accept();
    void acFileExportAccept();
    void acCLoseExecute();
    void acExpandAllExecute();
    void acCloseUpAllExecute();
    void acHideNodeExecute();
    // "Ausgeblendete wieder einblenden": shows the declarations hidden by hand again under the
    // status filter in force.
    void showHiddenByHand();
    void cbb1Change();
    void doCalcStatus();
    void AbbrechenClick();
    void PopupActionBar1Popup();
    void acPrintExecute();
    // "Seitenansicht": the list printout on screen.
    void acPrintPreviewExecute();
    void ac_ProxySettingsExecute();
    void acGetDatenExecute();
    void acGetDocumentsExecute();
    // "Mandant wechseln...": logs on anew and lets the user choose another client.
    void acMandantWechselnExecute();
    // "Logbuch anzeigen", "ABD anzeigen" and "Ausfuhrnachweis anzeigen".
    void acShowLogFileExecute(DocumentKind kind);
    // "Fehlende Nachweise abrufen" of the window `from`: its progress panel, questions and
    // the summary appear over that window.
    void fetchMissingProofs(QWidget *from, const QList<MissingProof> &proofs,
                            const QString &folder);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const char *name, const QString &caption, const QString &category,
                        const QString &hint = QString());
    void buildActions();
    void buildMenus();
    void buildTree();
    void buildStatusBar();
    void placeProgressBar();
    void fitWindowToScreen();
    // Moves and shrinks the window so that its frame lies on a work area; true once the
    // window manager has told the frame's size.
    bool keepFrameOnWorkArea();
    void applyShownTitle();
    void loadCommandLineFiles(const QStringList &arguments);
    // Shows the declarations read from `fileName`, replacing or adding; false when nothing
    // changed because the user kept what is shown.
    // `held` are the batch's declarations that the window already shows (heldAlready).
    // `calcStatus` false leaves the totals to the caller, which counts them next anyway.
    bool showLoadedBatch(DeclarationBatch batch, const std::vector<size_t> &held,
                         const QString &fileName, bool add, bool calcStatus = true);
    // "Öffnen...", "Datei hinzufügen..." and a drop: the file is read as a job beside the
    // window, then shown; `resetFilter` puts the status filter back to "Alle" afterwards.
    // Reads `fileName` as a job and shows it; `then` follows once the job has ended, told
    // whether the file's signature did not match.
    void startLoad(const QString &fileName, bool add, bool resetFilter,
                   std::function<void(bool badSignature)> then = {});
    void WMDropFiles(const QStringList &files);
    // "Öffnen..." and "Datei hinzufügen...": the file dialog, the checks, then the load.
    void openFromDialog(bool add);
    // An entry of "Zuletzt geöffnet": as "Öffnen...", without the file dialog.
    void openRecent(const QString &fileName);
    void setCurrentFile(const QString &fileName);
    // "Meldungen_2026-10-18_bis_2026-12-13.vrq" for the shown period.
    QString suggestedFileName(const QString &suffix) const;
    // The status bar says for a few seconds what was written where.
    void confirmWritten(const QString &what, const QString &fileName);
    // Asks before overwriting; true when the file may be written.
    bool confirmOverwrite(const QString &fileName);
    void showError(const QString &heading, const QString &text);
    void resetFilterToAll();
    bool hiddenByHandPossible() const;
    // The caption names the shown period, and says when the list lacks part of it.
    void showPeriodTitle();
    // Before the downloaded updater starts: `answer` gets an empty text when the program may
    // end for it, else the German reason why the update waits for the next start. A save the
    // user asks for runs beside the window first.
    void readyToEndForUpdate(const std::function<void(const QString &)> &answer);
    // Drops from a file to be added the declarations the window already holds, when the user
    // agrees; false when nothing is left to add.
    bool skipHeldDeclarations(DeclarationBatch &batch, const std::vector<size_t> &held,
                              const QString &fileName);
    // What the list printout covers, asking when a status is selected or the find bar leaves
    // declarations out; nothing when the user cancelled.
    std::optional<ListPrintRequest> askListPrintRequest();
    // The file "Speichern..." writes to, after the questions; empty when the user cancelled.
    QString askSaveTarget();
    // "Speichern..." as a job beside the window; `afterSaved` runs once the file is written,
    // `notSaved` when the user cancelled the file dialog or the job, or it failed.
    void startSave(std::function<void()> afterSaved, std::function<void()> notSaved = {});
    // Asks before unsaved declarations are dropped; true when the caller may go on. A save
    // the user asks for runs beside the window and the caller stops; `retry` repeats the
    // caller's action once the file is written.
    bool confirmDropUnsaved(std::function<void()> retry);
    // The retrieval of "Meldungen nach Zeitraum" once the period is chosen and settled.
    void startPeriodRetrieval(QDate von, QDate bis);

    // Local jobs (Excel and CSV export, save): one at a time, never beside a server run. The
    // window shows the progress panel and the bar in the status bar; "Abbrechen" and Esc stop
    // the job, which then leaves every file as it was. `done` runs once the job has ended.
    // A `unit` of "MB" counts bytes and shows them as megabytes.
    void startLocalJob(const QString &busyText, qint64 total, LocalJob::Work work,
                       std::function<void(LocalJob &)> done, const QString &unit = QString());
    void localJobEnded();
    void showLocalJobProgress();
    void setLocalJobActive(bool active);
    LocalJob *m_job = nullptr; // a child of the window while it runs
    std::function<void(LocalJob &)> m_jobDone;
    QTimer *m_jobProgressTimer = nullptr;
    QString m_jobUnit;
    std::pair<QString, QString> m_jobSavedCounts; // the counts' text and tool tip
    bool m_closeAfterJob = false;
    void buildSessionParts();
    UnsavedGuard m_unsaved;
    SessionPanel *m_sessionPanel = nullptr;

    // Server runs (retrieval, documents, preview): one run at a time, started by an action
    // that returns at once; the busy state ends on the run's finished signal.
    void startServerRun(const ServerJob &job, const QString &busyText);
    void serverRunEnded();
    void setServerRunActive(bool active);
    void connectExportProofWindow(ExportProofWindow *window);
    void endBusyState();
    void runOverviewReceived(int count);
    // "Status aktualisieren": asks the server for the status of the declarations still waiting
    // for their exit; the run's end applies what changed, all at once.
    void acStatusRefreshExecute();
    void statusRefreshEnded(const ServerRun &run, const QString &error);
    // Usable when declarations are held and neither a run nor a job is going.
    void updateStatusRefreshAction();
    void runAdvanced(int done);
    bool isDownloading = false; // a server run is active: Esc asks to cancel it
    bool EscIsPressed = false;  // cancel requested, looked at between two records
    bool runConfirmCancel();
    void runCommonEnding();
    ServerRun *m_run = nullptr; // a child of the window while it runs
    int m_runTotal = 0;         // records of the run's overview, for "n von m"
    int m_runDone = 0;          // of those, the records the run has finished
    // The window that started the run, when not this one: the panel and the questions go
    // over it.
    QPointer<QWidget> m_runWindow;
    // Set when a retrieval ended before its last record ("abgebrochen nach 44 von 300"): the
    // list lacks part of the period it names.
    QString m_partialList;
    UpdaterLauncher *m_updaterLauncher = nullptr;
    bool m_endingForUpdate = false; // the updater runs: the window closes without asking
    EscapeCancelKey m_escapeKey{*this};
    std::unique_ptr<UpdateCheck> m_updateCheck;
    bool m_closeAfterRun = false;
    bool m_busyCursor = false;
    bool m_frameWatched = false;   // the frame's size was waited for after the first show
    int m_headerPressSection = -1; // header section under a non-left button press

    DeclarationDocument m_doc;
    DeclarationModel *m_model = nullptr;
    std::unique_ptr<QPrinter>
        m_printer; // dlgPnt1's printer: the choice lasts while the window does
    bool m_quitRequested = false;
    MainWindowLayout *m_layout = nullptr; // a child: place, columns and filter between starts

    // Components; their object names are the established component names that tests look up
    // (vst_Daten, cbb1, txt1, stat1, stat1Panel0..2, pb1, PopupActionBar1, IdHTTP1).
    enum StatusPanel { MessagePanel, TotalsPanel, ProgressPanel, StatusPanelCount };
    QTreeView *m_tree = nullptr;
    QComboBox *m_statusFilterCombo = nullptr;
    FindBar *m_findBar = nullptr; // search and filters above the tree
    QLabel *m_statusFilterLabel = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusPanels[StatusPanelCount] = {};
    QProgressBar *m_progressBar = nullptr;
    CurrencyTotalsPopup *m_currencyTotals = nullptr; // per currency, on the price total's click
    QMenu *m_contextMenu = nullptr;
    ColumnMenu *m_columnMenu = nullptr; // the header's menu of columns
    RecentFiles *m_recentFiles = nullptr;
    QString m_currentFile; // the file the list was opened from or saved to; empty for none
    // The HTTP client of the update check and download; it carries the proxy settings.
    QNetworkAccessManager *m_updateHttp = nullptr;

    // The actions keep their established names, which are also their object names.
    QAction *m_openAction = nullptr;
    QAction *m_addFileAction = nullptr;
    QAction *m_saveAsAction = nullptr;
    QAction *m_proxySettingsAction = nullptr;
    QAction *m_optionsAction = nullptr;
    QAction *m_printAction = nullptr;
    QAction *m_printPreviewAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_fetchAction = nullptr;
    QAction *m_documentsAction = nullptr;
    QAction *m_statusRefreshAction = nullptr;
    QAction *m_csvExportAction = nullptr;
    XlsxExportAction *m_xlsxExport = nullptr; // "Excel-Datei (.xlsx)…" beside the CSV export
    HelpMenu *m_helpMenu = nullptr;           // "Hilfe": handbook (F1) and "Über Velmaro"
    QAction *m_statisticsAction = nullptr;
    QAction *m_hideAction = nullptr;
    QAction *m_showLogAction = nullptr;
    QAction *m_accompanyingDocumentAction = nullptr;
    QAction *m_exitProofAction = nullptr;
    QAction *m_expandAllAction = nullptr;
    QAction *m_collapseAllAction = nullptr;
    QAction *m_changeClientAction = nullptr;
    QAction *m_showHiddenAction = nullptr;
    QAction *m_copyRowsAction = nullptr;
    // The status entry whose rule was applied last ("Individuell" applies none); -1 before any.
    int m_appliedStatusEntry = -1;
};

// The one main window of the process, or nullptr.
extern TMainFrm *MainFrm;

class TWaitDlg;
// The progress panel of the server run in progress, or nullptr.
extern TWaitDlg *WaitDlg;
