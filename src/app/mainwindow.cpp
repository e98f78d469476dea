#include "app/mainwindow.h"

#include "app/currencytotalspopup.h"
#include "app/exportproofwindow.h"
#include "app/optionsdialog.h"
#include "app/exportscope.h"
#include "app/findbar.h"
#include "app/helpwindows.h"
#include "app/printactions.h"
#include "app/recentfiles.h"
#include "app/rowcopy.h"
#include "app/searchhighlight.h"
#include "app/proxydialog.h"
#include "app/statswindow.h"
#include "app/textfit.h"
#include "app/treeheader.h"
#include "app/updatestatuswindow.h"
#include "app/userdialogs.h"
#include "app/windowlayout.h"
#include "app/xlsxaction.h"
#include "config/proxysettings.h"
#include "desktop/filetyperegistration.h"
#include "files/csvexport.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "print/listprint.h"
#include "server/serverrun.h"
#include "update/updatecheck.h"
#include "util/displaytext.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

TMainFrm *MainFrm = nullptr;

namespace {

const QString kVrqFilter = u"Velmaro-Dateien (*.vrq);;Alle Dateien (*)"_qs;
// A spreadsheet may run texts of a CSV file that look like formulas; every save dialog shows
// the file type, so the hint to the safe way sits there.
const QString kCsvFilter =
    u"CSV-Dateien – in eine Tabellenkalkulation sicher über „Excel-Datei (.xlsx)…“ (*.csv);;"
    "Alle Dateien (*)"_qs;

constexpr int kColumnWidths[DeclarationModel::ColumnCount] = {100, 120, 80,  120, 200, 120, 200, 90,
                                                              100, 100, 100, 130, 100, 100, 150};

// A declaration file as the start-up and a drop accept it: the name's last three characters
// are exactly "vrq".
bool hasVrqEnding(const QString &fileName)
{
    return fileName.endsWith(u"vrq"_qs, Qt::CaseSensitive);
}

} // namespace

namespace {

// The existing declaration files among the command-line arguments, in their order.
QStringList declarationFilesAmong(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : arguments) {
        const QFileInfo info(argument);
        if (info.exists() && info.isFile() && hasVrqEnding(argument))
            files << argument;
    }
    return files;
}

} // namespace

TMainFrm::TMainFrm(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent)
{
    MainFrm = this;
    setObjectName(u"MainFrm"_qs);
    setWindowTitle(u"Velmaro"_qs);
    setFont(QFont(u"Tahoma"_qs, 8));
    resize(1149, 758);

    m_updateHttp = new QNetworkAccessManager(this);
    m_updateHttp->setObjectName(u"IdHTTP1"_qs);
    m_model = new DeclarationModel(m_doc, this);
    m_unsaved.setOnChange([this] { applyShownTitle(); });
    buildActions();
    buildMenus();
    buildTree();
    buildStatusBar();
    buildSessionParts();
    setAcceptDrops(true);
    // Key preview: the window sees Esc whichever control has the focus.
    qApp->installEventFilter(this);

    loadCommandLineFiles(arguments);
    registerFileTypeOnRequest(*systemFileTypeRegistrar(), QCoreApplication::applicationFilePath());
    fitWindowToScreen();
    m_layout = new MainWindowLayout(*this, *m_tree->header(), *m_statusFilterCombo,
                                    [this] { cbb1Change(); });
    m_layout->restore();
    doCalcStatus();
}

TMainFrm::~TMainFrm()
{
    // A job still going stops at its next step; its thread is waited for before the document
    // it reads goes.
    if (m_job) {
        delete m_job;
        m_job = nullptr;
        endBusyState();
    }
    if (m_run) {
        // A run still going stops before its next record; its worker is waited for here.
        delete m_run;
        m_run = nullptr;
        endBusyState();
    }
    qApp->removeEventFilter(this);
    // The view and the model refer to the document, a member that dies before the child
    // widgets: take them down first.
    QTreeView *view = m_tree;
    m_tree = nullptr; // the event filter must not touch the view while it is destroyed
    view->viewport()->removeEventFilter(this);
    delete view;
    delete m_model;
    m_model = nullptr;
    if (MainFrm == this)
        MainFrm = nullptr;
}

QAction *TMainFrm::makeAction(const char *name, const QString &caption, const QString &category,
                              const QString &hint)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("category", category);
    if (!hint.isEmpty()) {
        // A hint holds a short and a long text separated by "|".
        const qsizetype bar = hint.indexOf(u'|');
        action->setToolTip(bar < 0 ? hint : hint.left(bar));
        action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    }
    return action;
}

void TMainFrm::buildActions()
{
    const QString datei = u"Datei"_qs;
    m_recentFiles = new RecentFiles(this, [this](const QString &file) { openRecent(file); });
    m_openAction =
        makeAction("FileOpen1", u"Ö&ffnen..."_qs, datei, u"Öffnen|Vorhandene Datei öffnen"_qs);
    m_openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // No shortcut: Ctrl+O belongs to "Öffnen...", and showing it here would promise adding
    // where the key replaces.
    m_addFileAction =
        makeAction("acFileAdd1", u"D&atei hinzufügen..."_qs, datei,
                   u"Öffnen|Vorhandene Datei öffnen und zu diesen Daten hinzufügen."_qs);
    m_saveAsAction =
        makeAction("FileSaveAs1", u"&Speichern..."_qs, datei,
                   u"Speichern unter|Aktive Datei unter einem neuen Namen speichern"_qs);
    m_saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_proxySettingsAction = makeAction("ac_ProxySettings", u"&Proxy-Einstellungen"_qs, datei);
    m_optionsAction = makeAction("ac_Options", u"P&rogramm-Einstellungen"_qs, datei);
    m_printAction = makeAction("acPrint", u"&Drucken"_qs, datei);
    m_printAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_printPreviewAction =
        makeAction("acPrintPreview", u"Seitenansic&ht"_qs, datei,
                   u"Seitenansicht|Zeigt die Seiten des Listendrucks vor dem Drucken"_qs);
    m_quitAction = makeAction("acCLose", u"&Beenden"_qs, datei);
    m_quitAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    const QString empfangen = u"Daten Empfangen"_qs;
    m_fetchAction = makeAction("acGetDaten", u"&Meldungen nach Zeitraum"_qs, empfangen);
    m_documentsAction = makeAction(
        "acGetDocuments", u"&Dokumente nach Zeitraum"_qs, empfangen,
        u"Speichert ABD, Logbuch und den Auusfuhrnachweis auf dem Rechner (sofern vorhanden)"_qs);
    m_statusRefreshAction = makeAction(
        "statusRefreshAction", u"&Status aktualisieren"_qs, empfangen,
        u"Fragt den aktuellen Status der Meldungen ab, die noch auf Überlassung oder Ausgang "
        "warten"_qs);
    m_statusRefreshAction->setEnabled(false);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, &TMainFrm::updateStatusRefreshAction);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TMainFrm::updateStatusRefreshAction);
    m_csvExportAction = makeAction("acFileExport", u"Da&ten Exportieren"_qs, u"Bearbeiten"_qs,
                                   u"Daten exportieren|Aktive Datei im CSV-Format speichern."_qs);
    m_statisticsAction = makeAction("acAuswertung", u"A&uswertungen"_qs, u"Auswertungen"_qs);
    m_xlsxExport = new XlsxExportAction(
        this,
        [this]() -> std::optional<std::vector<TKopf *>> {
            const std::optional<ExportSelection> scope =
                chooseExportScope(this, *m_model, u"Excel-Export"_qs);
            if (!scope)
                return std::nullopt;
            std::vector<TKopf *> chosen;
            chosen.reserve(scope->declarations.size());
            // The writer only reads; the nodes are the window's own, handed out as const by the
            // selection.
            for (const KopfNode *node : scope->declarations)
                chosen.push_back(const_cast<TKopf *>(&node->rec));
            return chosen;
        },
        [this](const QString &busyText, qint64 total, LocalJob::Work work,
               std::function<void(LocalJob &)> done) {
            startLocalJob(busyText, total, std::move(work), std::move(done));
        });

    m_xlsxExport->setSuggestedName([this] { return suggestedFileName(u"xlsx"_qs); });
    connect(m_xlsxExport, &XlsxExportAction::written, this, [this](const QString &file, int n) {
        confirmWritten(u"%1 Meldungen als Excel-Datei exportiert"_qs.arg(n), file);
    });

    const QString popup = u"Popup"_qs;
    m_hideAction = makeAction("acHideNode", u"Meldung &ausblenden"_qs, popup);
    m_showHiddenAction = makeAction("acShowHidden", u"Ausgeblendete &wieder einblenden"_qs, popup,
                                    u"Blendet die von Hand ausgeblendeten Meldungen wieder ein; "
                                    "der Statusfilter bleibt"_qs);
    m_copyRowsAction = makeAction("acCopyRows", u"&Kopieren"_qs, popup,
                                  u"Kopiert die markierten Zeilen mit den Spaltentiteln als "
                                  "Tabelle"_qs);
    m_copyRowsAction->setShortcut(QKeySequence::Copy);
    m_showLogAction = makeAction("acShowLogFile", u"&Logbuch anzeigen"_qs, popup);
    m_accompanyingDocumentAction = makeAction("acABD", u"A&BD anzeigen"_qs, popup);
    m_exitProofAction = makeAction("acShowNachweis", u"Ausfuhr&nachweis anzeigen"_qs, popup);
    m_expandAllAction = makeAction("acExpandAll", u"Alles a&ufklappen"_qs, popup);
    m_collapseAllAction = makeAction("acCloseUpAll", u"Alles &Einklappen"_qs, popup);

    // The document entries follow the selected declaration when the context menu opens.
    for (QAction *a : {m_showLogAction, m_accompanyingDocumentAction, m_exitProofAction})
        a->setEnabled(false);

    connect(m_openAction, &QAction::triggered, this, &TMainFrm::FileOpen1Accept);
    connect(m_addFileAction, &QAction::triggered, this, &TMainFrm::acFileAdd1Accept);
    connect(m_saveAsAction, &QAction::triggered, this, &TMainFrm::FileSaveAs1Accept);
    connect(m_csvExportAction, &QAction::triggered, this, &TMainFrm::acFileExportAccept);
    connect(m_quitAction, &QAction::triggered, this, &TMainFrm::acCLoseExecute);
    connect(m_printAction, &QAction::triggered, this, &TMainFrm::acPrintExecute);
    connect(m_printPreviewAction, &QAction::triggered, this, &TMainFrm::acPrintPreviewExecute);
    connect(m_statisticsAction, &QAction::triggered, this,
            [this] { TStatsFrm::Execute(this, m_doc.KopfList(), m_doc.fromDate, m_doc.toDate); });
    connect(m_proxySettingsAction, &QAction::triggered, this, &TMainFrm::ac_ProxySettingsExecute);
    connect(m_fetchAction, &QAction::triggered, this, &TMainFrm::acGetDatenExecute);
    connect(m_documentsAction, &QAction::triggered, this, &TMainFrm::acGetDocumentsExecute);
    connect(m_statusRefreshAction, &QAction::triggered, this, &TMainFrm::acStatusRefreshExecute);
    connect(m_showLogAction, &QAction::triggered, this,
            [this] { acShowLogFileExecute(DocumentKind::Logbuch); });
    connect(m_accompanyingDocumentAction, &QAction::triggered, this,
            [this] { acShowLogFileExecute(DocumentKind::ABD); });
    connect(m_exitProofAction, &QAction::triggered, this,
            [this] { acShowLogFileExecute(DocumentKind::Ausfuhrnachweis); });
    connect(m_optionsAction, &QAction::triggered, this, [this] { TOptionsFrm::Execute(this); });
    connect(m_hideAction, &QAction::triggered, this, &TMainFrm::acHideNodeExecute);
    connect(m_showHiddenAction, &QAction::triggered, this, &TMainFrm::showHiddenByHand);
    connect(m_copyRowsAction, &QAction::triggered, this, [this] { copySelectedRows(*m_tree); });
    connect(m_expandAllAction, &QAction::triggered, this, &TMainFrm::acExpandAllExecute);
    connect(m_collapseAllAction, &QAction::triggered, this, &TMainFrm::acCloseUpAllExecute);
}

void TMainFrm::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"ActionMainMenuBar1"_qs);
    bar->setFont(QFont(u"Segoe UI"_qs, 9));

    QMenu *datei = bar->addMenu(u"&Datei"_qs);
    datei->setObjectName(u"menuDatei"_qs);
    datei->addAction(m_openAction);
    datei->addAction(m_addFileAction);
    datei->addAction(m_saveAsAction);
    datei->addMenu(m_recentFiles->menu());
    datei->addSeparator();
    datei->addAction(m_proxySettingsAction);
    datei->addAction(m_optionsAction);
    datei->addSeparator();
    datei->addAction(m_printAction);
    datei->addAction(m_printPreviewAction);
    datei->addSeparator();
    datei->addAction(m_quitAction);
    bar->addSeparator();
    QMenu *abrufen = bar->addMenu(u"D&aten abrufen"_qs);
    abrufen->setObjectName(u"menuDatenAbrufen"_qs);
    abrufen->addAction(m_fetchAction);
    abrufen->addAction(m_documentsAction);
    abrufen->addAction(m_statusRefreshAction);
    abrufen->addSeparator();
    auto *proofs = abrufen->addAction(u"Ausfuhr&nachweise…"_qs);
    proofs->setObjectName(u"acAusfuhrnachweise"_qs);
    proofs->setStatusTip(u"Welche Ausfuhren noch auf den Ausgangsvermerk warten, und wie lange"_qs);
    connect(proofs, &QAction::triggered, this, [this] {
        const bool opened = findChild<ExportProofWindow *>(QString(), Qt::FindDirectChildrenOnly);
        ExportProofWindow *window = ExportProofWindow::open(
            this, *m_model, [this](const KopfNode *node) { showDeclaration(node); });
        if (!opened) {
            connectExportProofWindow(window);
            window->setStatusRefreshAction(m_statusRefreshAction);
        }
    });
    bar->addSeparator();
    // The CSV export keeps its caption and hint; the Excel export sits beside it.
    QMenu *exportieren = bar->addMenu(u"Da&ten Exportieren"_qs);
    exportieren->setObjectName(u"menuDatenExportieren"_qs);
    exportieren->addAction(m_csvExportAction);
    exportieren->addAction(m_xlsxExport->action());
    bar->addSeparator();
    bar->addAction(m_statisticsAction);
    bar->addSeparator();
    m_helpMenu = new HelpMenu(this);
    bar->addMenu(m_helpMenu->menu());

    auto *corner = new QWidget(bar);
    auto *layout = new QHBoxLayout(corner);
    layout->setContentsMargins(0, 2, 8, 2);
    m_statusFilterLabel = new QLabel(u"Zeige nur Meldungen mit Status:"_qs, corner);
    m_statusFilterLabel->setObjectName(u"txt1"_qs);
    m_statusFilterCombo = new QComboBox(corner);
    m_statusFilterCombo->setObjectName(u"cbb1"_qs);
    m_statusFilterLabel->setBuddy(m_statusFilterCombo);
    m_statusFilterCombo->setAccessibleName(u"Statusfilter"_qs);
    m_statusFilterCombo->setAccessibleDescription(u"Zeige nur Meldungen mit Status"_qs);
    m_statusFilterCombo->setEditable(false);
    m_statusFilterCombo->addItems(statusFilterEntries());
    m_statusFilterCombo->setCurrentIndex(-1);
    m_statusFilterCombo->setMaxVisibleItems(12);
    // Some styles drop a list down with every entry, past the window's edge; this list keeps
    // to the twelve rows set above and scrolls.
    m_statusFilterCombo->setStyleSheet(u"QComboBox { combobox-popup: 0; }"_qs);
    m_statusFilterCombo->setFixedWidth(358);
    m_statusFilterCombo->setFont(QFont(u"Tahoma"_qs, 10));
    // Only a choice by the user applies the filter; selecting in code does not.
    connect(m_statusFilterCombo, &QComboBox::activated, this, &TMainFrm::cbb1Change);
    layout->addWidget(m_statusFilterLabel);
    layout->addWidget(m_statusFilterCombo);
    bar->setCornerWidget(corner, Qt::TopRightCorner);

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(u"PopupActionBar1"_qs);
    m_contextMenu->addAction(m_copyRowsAction);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_hideAction);
    m_contextMenu->addAction(m_showHiddenAction);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_showLogAction);
    m_contextMenu->addAction(m_accompanyingDocumentAction);
    m_contextMenu->addAction(m_exitProofAction);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_expandAllAction);
    m_contextMenu->addAction(m_collapseAllAction);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &TMainFrm::PopupActionBar1Popup);
}

void TMainFrm::buildTree()
{
    m_tree = new QTreeView(this);
    m_tree->setObjectName(u"vst_Daten"_qs);
    m_tree->setAccessibleName(u"Meldungsliste"_qs);
    m_tree->setAccessibleDescription(
        u"Meldungen mit Warenpositionen und Packstücken; Umschalt und Strg erweitern die Auswahl, "
        "Strg+C kopiert die markierten Zeilen, die Menütaste öffnet das Kontextmenü"_qs);
    auto *header = new TreeHeader(m_tree);
    m_tree->setHeader(header);
    m_tree->setModel(m_model);
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(true);
    // As in a table program: Shift and Ctrl extend the selection, which copying and hiding use.
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSortingEnabled(false); // the model sorts on a header click
    m_tree->setAnimated(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Ctrl+C in the tree copies whole rows, not the one cell the view would copy.
    m_copyRowsAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_tree->addAction(m_copyRowsAction);
    header->setFixedHeight(48);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    // The arrow shows the model's sort column and direction, none before the first sort.
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(m_model, &DeclarationModel::sortChanged, header, &QHeaderView::setSortIndicator);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < DeclarationModel::ColumnCount; ++c)
        header->resizeSection(c, kColumnWidths[c]);
    // The widths above are the least; header texts and cell contents widen them.
    fitColumnsToContent(*m_tree);
    connect(header, &QHeaderView::sectionClicked, m_model, &DeclarationModel::vst_DatenHeaderClick);
    connect(header, &TreeHeader::sortRequested, m_model, &DeclarationModel::vst_DatenHeaderClick);
    // The right button opens the column menu; the middle button sorts as the left one does.
    header->viewport()->installEventFilter(this);
    m_columnMenu = new ColumnMenu(*header, [this](int column) {
        if (m_tree->header()->sectionsClickable())
            m_model->vst_DatenHeaderClick(column);
    });
    connect(header, &TreeHeader::columnMenuRequested, m_columnMenu, &ColumnMenu::popup);
    setTabOrder(m_tree, header);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_contextMenu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    // A right press makes the row under the mouse current first, so the menu acts on it.
    m_tree->viewport()->installEventFilter(this);
    auto *centre = new QWidget(this);
    auto *column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_findBar = new FindBar(*m_model, centre);
    connect(m_findBar, &FindBar::filterApplied, this, &TMainFrm::doCalcStatus);
    // Marks what the search found, and opens declarations found through a goods item.
    new SearchHighlighter(*m_tree, *m_model, *m_findBar);
    column->addWidget(m_findBar);
    column->addWidget(m_tree);
    setCentralWidget(centre);
}

void TMainFrm::buildStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(u"stat1"_qs);
    m_statusBar->setSizeGripEnabled(false);
    const int widths[StatusPanelCount] = {400, 450, 50};
    for (int i = 0; i < StatusPanelCount; ++i) {
        m_statusPanels[i] = new QLabel(m_statusBar);
        // Panels may quote a server's text: never rendered as rich text.
        m_statusPanels[i]->setTextFormat(Qt::PlainText);
        m_statusPanels[i]->setObjectName(u"stat1Panel%1"_qs.arg(i));
        // The widths are the least; a longer text widens its panel.
        m_statusPanels[i]->setMinimumWidth(widths[i]);
        m_statusBar->addWidget(m_statusPanels[i], i == ProgressPanel ? 1 : 0);
    }
    m_currencyTotals = new CurrencyTotalsPopup(m_statusPanels[TotalsPanel],
                                               [this] { return m_model->shownRecords(); });
    setStatusBar(m_statusBar);
    m_progressBar = new QProgressBar(m_statusPanels[ProgressPanel]);
    m_progressBar->setObjectName(u"pb1"_qs);
    m_progressBar->setAccessibleName(u"Fortschritt des Abrufs"_qs);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();
    // The bar fills its panel whatever room the status bar gives it, so "n von m" is read.
    auto *fill = new QHBoxLayout(m_statusPanels[ProgressPanel]);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_progressBar);
    placeProgressBar();
}

void TMainFrm::placeProgressBar()
{
    if (m_progressBar)
        m_progressBar->setGeometry(m_statusPanels[ProgressPanel]->rect());
}

void TMainFrm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeProgressBar();
}

QRect TMainFrm::fitToWorkArea(QSize size, QRect work, QSize screen, bool *centredOnScreen,
                              QMargins frame)
{
    int left = 0, top = 0;
    bool centred = true;
    int width = size.width() + frame.left() + frame.right();
    int height = size.height() + frame.top() + frame.bottom();
    const int workRight = work.x() + work.width();
    const int workBottom = work.y() + work.height();
    if (width > workRight) {
        width = workRight;
        left = work.x();
        if (screen.width() > work.width())
            centred = false;
    }
    if (height > workBottom) {
        height = workBottom;
        top = work.y();
        if (screen.height() > work.height())
            centred = false;
    }
    if (!centred) {
        // Division truncates toward zero, as the placement has always done.
        left = work.x() + (work.width() - width) / 2;
        top = work.y() + (work.height() - height) / 2;
    } else {
        left = (screen.width() - width) / 2;
        top = (screen.height() - height) / 2;
    }
    if (centredOnScreen)
        *centredOnScreen = centred;
    return QRect(left, top, width, height).marginsRemoved(frame);
}

void TMainFrm::fitWindowToScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is not known before the window is shown; keepFrameOnWorkArea corrects then.
    const QRect rect = fitToWorkArea(size(), screen->availableGeometry(), screen->size(), nullptr);
    resize(rect.size());
    move(rect.topLeft());
}

bool TMainFrm::keepFrameOnWorkArea()
{
    const QWindow *handle = windowHandle();
    if (!handle || !isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return false;
    const QMargins frame = handle->frameMargins();
    const QRect framed = geometry().marginsAdded(frame);
    const QRect placed = placeOnWorkAreas(framed, screenWorkAreas());
    if (placed != framed)
        setGeometry(placed.marginsRemoved(frame));
    return !frame.isNull();
}

void TMainFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    applyShownTitle();
    if (keepFrameOnWorkArea() || m_frameWatched)
        return;
    // A window manager tells the frame only after the window is mapped: look again shortly,
    // for two seconds at most (none at all where windows have no frame).
    m_frameWatched = true;
    auto *timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, [this, timer, ticks = 0]() mutable {
        if (keepFrameOnWorkArea() || ++ticks >= 40)
            timer->deleteLater();
    });
    timer->start();
}

QString TMainFrm::shownTitle(const QString &caption)
{
    return caption + u" — Dravon Velmaro"_qs;
}

QString TMainFrm::fileTitle(const QString &fileName, bool unsaved)
{
    // As in other desktop programs: the file first, a star for changes not in it.
    const QString mark = unsaved ? u"*"_qs : QString();
    if (fileName.isEmpty())
        return unsaved ? mark + u" "_qs : QString();
    return QFileInfo(fileName).fileName() + mark + u" — "_qs;
}

void TMainFrm::applyShownTitle()
{
    // Only the native window gets the longer title; windowTitle() stays the caption.
    if (QWindow *handle = windowHandle())
        handle->setTitle(fileTitle(m_currentFile, m_unsaved.unsaved() && !m_doc.KopfList().empty())
                         + shownTitle(windowTitle()));
}

void TMainFrm::setCurrentFile(const QString &fileName)
{
    m_currentFile = fileName;
    applyShownTitle();
}

QString TMainFrm::suggestedFileName(const QString &suffix) const
{
    const QString name = m_doc.fromDate.isValid() && m_doc.toDate.isValid()
                             ? u"Meldungen_%1_bis_%2"_qs.arg(m_doc.fromDate.toString(Qt::ISODate),
                                                             m_doc.toDate.toString(Qt::ISODate))
                             : u"Meldungen"_qs;
    return name + u'.' + suffix;
}

void TMainFrm::confirmWritten(const QString &what, const QString &fileName)
{
    // Long enough to read, short enough not to hide the totals for long.
    m_statusBar->showMessage(
        u"%1 in „%2“"_qs.arg(what,
                             QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())),
        8000);
}

void TMainFrm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        applyShownTitle();
}

bool TMainFrm::applyProxySettings()
{
    try {
        m_updateHttp->setProxy(networkProxyFromOptions());
        return true;
    } catch (const VelmaroError &e) {
        showError(u"Fehler"_qs, e.message());
        return false;
    }
}

void TMainFrm::CheckUpdate()
{
    UpdateCheckSettings settings = UpdateCheckSettings::fromOptions();
    // The check goes through the proxy that the start put on the window's HTTP client, not
    // through one stored since (the host dialog can open the proxy dialog).
    settings.proxy = m_updateHttp->proxy();
    m_updateCheck = std::make_unique<UpdateCheck>(std::move(settings));
    if (m_updaterLauncher)
        m_updateCheck->setLauncher(m_updaterLauncher);
    // Once the updater runs, the program must end: what is unsaved is settled before it starts.
    m_updateCheck->setBeforeStart(
        [this](const UpdateCheck::BeforeStartAnswer &answer) { readyToEndForUpdate(answer); });
    TUpdateStatusFrm::followUpdate(*m_updateCheck);
    connect(m_updateCheck.get(), &UpdateCheck::finished, this, [this](const UpdateResult &r) {
        if (r.outcome == UpdateOutcome::UpdaterStarted) {
            // The updater replaces the program's files: the whole program ends, its update
            // window included.
            close();
            if (UpdateStatusFrm)
                UpdateStatusFrm->close();
            QCoreApplication::quit();
        } else if (r.outcome == UpdateOutcome::Failed) {
            m_statusPanels[MessagePanel]->setText(readableText(r.statusText, 300, 1));
            // A tool tip guesses rich text on its own: an escaped copy inside <qt> shows
            // the characters exactly as they are.
            m_statusPanels[MessagePanel]->setToolTip(
                u"<qt>"_qs + readableText(r.statusText).toHtmlEscaped() + u"</qt>"_qs);
        }
    });
    m_updateCheck->start();
}

void TMainFrm::readyToEndForUpdate(const std::function<void(const QString &)> &answer)
{
    if (m_run)
        return answer(u"Ein Abruf vom Server lief noch; das Update wird beim nächsten Start "
                      "installiert."_qs);
    if (m_job)
        return answer(u"Ein Export oder das Speichern lief noch; das Update wird beim nächsten "
                      "Start installiert."_qs);
    if (m_unsaved.unsaved() && !m_doc.KopfList().empty()
        && userDialogs().askYesNo(
            this, u"Velmaro-Update"_qs,
            u"Für das Update wird Velmaro jetzt beendet. Die abgerufenen Meldungen wurden nicht "
            "gespeichert.\n\nJetzt speichern? Mit „Nein“ werden sie verworfen."_qs)) {
        startSave(
            [this, answer] {
                m_endingForUpdate = true;
                answer(QString());
            },
            [answer] {
                answer(u"Die Meldungen wurden nicht gespeichert; das Update wird beim nächsten "
                       "Start installiert."_qs);
            });
        return;
    }
    m_endingForUpdate = true;
    answer(QString());
}

void TMainFrm::ac_ProxySettingsExecute()
{
    // A cancelled dialog still re-applies what is stored.
    TProxyFrm::Execute(this);
    applyProxySettings();
}

void TMainFrm::showError(const QString &heading, const QString &text)
{
    userDialogs().message(this, UserDialogs::Kind::Error, heading, text);
}

bool TMainFrm::loadFile(const QString &fileName, bool endProgram, bool add)
{
    DeclarationBatch batch;
    try {
        batch = readDeclarationFile(fileName);
    } catch (const BadSignatureError &e) {
        showError(u"Fehler"_qs, e.message());
        if (endProgram)
            m_quitRequested = true;
        return false;
    } catch (const DamagedFileError &e) {
        showError(u"Fehler"_qs, damagedFileMessage(fileName, e.message()));
        return false;
    } catch (const VelmaroError &e) {
        showError(u"Fehler"_qs, e.message());
        return false;
    }
    const std::vector<size_t> held = add ? heldAlready(m_doc, batch) : std::vector<size_t>();
    return showLoadedBatch(std::move(batch), held, fileName, add);
}

bool TMainFrm::showLoadedBatch(DeclarationBatch batch, const std::vector<size_t> &held,
                               const QString &fileName, bool add, bool calcStatus)
{
    if (add && !skipHeldDeclarations(batch, held, fileName))
        return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (add) {
        m_model->add(std::move(batch));
        // The list is no longer what one file holds.
        m_currentFile.clear();
    } else {
        m_model->replaceWith(std::move(batch));
        m_partialList.clear();
        m_currentFile = QFileInfo(fileName).absoluteFilePath();
    }
    m_recentFiles->add(fileName);
    // Shown as the file holds it, or a file added to others that no file holds together.
    add ? m_unsaved.markUnsaved() : m_unsaved.markSaved();
    showPeriodTitle();
    m_findBar->followPeriod();
    if (calcStatus)
        doCalcStatus();
    // The find bar's index is folded beside the window while the user looks at the list.
    m_model->prepareSearch();
    QApplication::restoreOverrideCursor();
    return true;
}

bool TMainFrm::skipHeldDeclarations(DeclarationBatch &batch, const std::vector<size_t> &held,
                                    const QString &fileName)
{
    if (held.empty())
        return true;
    constexpr size_t kNamed = 10;
    QStringList names;
    for (size_t i = 0; i < held.size() && i < kNamed; ++i) {
        const TKopf &kopf = batch.declarations[held[i]]->rec;
        QString name = kopf.Bezugsnr.isEmpty() ? u"(ohne Bezugsnummer)"_qs : kopf.Bezugsnr.str();
        if (!kopf.MRN.isEmpty())
            name += u", MRN "_qs + kopf.MRN.str();
        names << u"  "_qs + readableText(name, 80, 1);
    }
    if (held.size() > kNamed)
        names << u"  … und %1 weitere"_qs.arg(held.size() - kNamed);
    const QString file = QFileInfo(fileName).fileName();
    QString text =
        held.size() == 1
            ? u"Die Datei „%1“ enthält eine Meldung, die bereits angezeigt wird:\n"_qs.arg(file)
            : u"Die Datei „%1“ enthält %2 Meldungen, die bereits angezeigt werden:\n"_qs.arg(file)
                  .arg(held.size());
    text += names.join(u'\n')
            + u"\n\nSollen diese übersprungen werden?\n„Ja“: nur die übrigen Meldungen der Datei "
              "hinzufügen.\n„Nein“: trotzdem hinzufügen; sie stehen dann doppelt in der Liste und "
              "in den Summen."_qs;
    if (!userDialogs().askYesNo(this, u"Datei hinzufügen"_qs, text))
        return true;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        batch.declarations.erase(batch.declarations.begin() + std::ptrdiff_t(*it));
    return !batch.declarations.empty();
}

void TMainFrm::loadCommandLineFiles(const QStringList &arguments)
{
    for (const QString &file : declarationFilesAmong(arguments)) {
        if (m_quitRequested)
            return;
        loadFile(file, true, false);
    }
}

void TMainFrm::openCommandLineFiles(const QStringList &arguments)
{
    QStringList files = declarationFilesAmong(arguments);
    if (files.isEmpty() || m_job || m_run)
        return;
    const QString first = files.takeFirst();
    startLoad(first, false, false, [this, files](bool badSignature) {
        if (badSignature) {
            m_quitRequested = true;
            close();
        } else {
            openCommandLineFiles(files);
        }
    });
}

void TMainFrm::showPeriodTitle()
{
    QString title = periodCaption(m_doc);
    if (!m_partialList.isEmpty())
        title += u" (unvollständig: "_qs + m_partialList + u')';
    setWindowTitle(title);
    // The same caption raises no change, but the file and its mark may have changed.
    applyShownTitle();
}

void TMainFrm::resetFilterToAll()
{
    m_statusFilterCombo->setCurrentIndex(kFilterAlle);
    cbb1Change();
}

void TMainFrm::openRecent(const QString &fileName)
{
    if (m_job || m_run)
        return;
    if (!QFileInfo(fileName).isFile()) {
        showError(u"Fehler!"_qs,
                  u"Die Datei „%1“ ist nicht mehr vorhanden; sie wird aus der "
                  "Liste „Zuletzt geöffnet“ entfernt."_qs.arg(QDir::toNativeSeparators(fileName)));
        m_recentFiles->remove(fileName);
        return;
    }
    if (!confirmDropUnsaved([this, fileName] { openRecent(fileName); }))
        return;
    startLoad(fileName, false, true);
}

void TMainFrm::openFromDialog(bool add)
{
    if (m_job || m_run)
        return;
    if (!add && !confirmDropUnsaved([this] { openFromDialog(false); }))
        return;
    const QString name = userDialogs().openFileName(this, u"Öffnen"_qs, kVrqFilter,
                                                    lastFolder(OptionKeys::LastOpenFolder));
    if (name.isEmpty())
        return;
    rememberFolderOf(OptionKeys::LastOpenFolder, name);
    if (!QFileInfo(name).isFile()) {
        showError(u"Fehler!"_qs, u"Die angegebene Datei ist nicht vorhanden!"_qs);
        return;
    }
    startLoad(name, add, true);
}

void TMainFrm::startLoad(const QString &fileName, bool add, bool resetFilter,
                         std::function<void(bool badSignature)> then)
{
    // The file is read beside the window; what is shown changes only once it was read whole.
    // The declarations already shown are looked for there too: the document stays as it is
    // while the job runs.
    auto batch = std::make_shared<DeclarationBatch>();
    auto held = std::make_shared<std::vector<size_t>>();
    auto badSignature = std::make_shared<bool>(false);
    const DeclarationDocument *doc = &m_doc;
    startLocalJob(
        u"Die Datei wird gelesen. Bitte warten..."_qs, QFileInfo(fileName).size(),
        [batch, held, badSignature, doc, fileName, add](JobControl &job) {
            try {
                *batch = readDeclarationFile(fileName);
            } catch (const BadSignatureError &) {
                *badSignature = true;
                throw;
            } catch (const DamagedFileError &e) {
                throw VelmaroError(damagedFileMessage(fileName, e.message()));
            }
            if (add)
                *held = heldAlready(*doc, *batch);
            job.throwIfCancelled();
        },
        [this, batch, held, badSignature, fileName, add, resetFilter,
         then = std::move(then)](LocalJob &job) {
            if (job.outcome() == LocalJob::Outcome::Failed)
                showError(u"Fehler"_qs, job.errorText());
            else if (job.outcome() == LocalJob::Outcome::Done
                     && showLoadedBatch(std::move(*batch), *held, fileName, add, !resetFilter)
                     && resetFilter)
                resetFilterToAll(); // counts the totals once, with the filter applied
            if (then)
                then(*badSignature);
        },
        u"MB"_qs);
}

void TMainFrm::FileOpen1Accept()
{
    openFromDialog(false);
}

void TMainFrm::acFileAdd1Accept()
{
    openFromDialog(true);
}

bool TMainFrm::confirmOverwrite(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return true;
    return userDialogs().askYesNo(
        this, u"Warnung!"_qs,
        u"Die Datei existiert bereits. Soll die Datei überschrieben werden?"_qs);
}

void TMainFrm::FileSaveAs1Accept()
{
    startSave({});
}

QString TMainFrm::askSaveTarget()
{
    // The file names the whole period and cannot say that part of it is missing: asked once,
    // before the file is chosen.
    if (!m_partialList.isEmpty()
        && !userDialogs().askYesNo(
            this, u"Liste unvollständig"_qs,
            u"Die Liste ist unvollständig (%1 Meldungen). Die Datei nennt trotzdem den ganzen "
            "Zeitraum vom %2 bis %3; wer sie später öffnet, sieht nicht, dass Meldungen "
            "fehlen.\n\nTrotzdem speichern?"_qs.arg(m_partialList,
                                                    m_doc.fromDate.toString(u"dd.MM.yyyy"_qs),
                                                    m_doc.toDate.toString(u"dd.MM.yyyy"_qs))))
        return QString();
    const QString name = userDialogs().saveFileName(
        this, u"Speichern unter"_qs, kVrqFilter, u"vrq"_qs,
        QDir(lastFolder(OptionKeys::LastSaveFolder)).filePath(suggestedFileName(u"vrq"_qs)));
    if (name.isEmpty() || !confirmOverwrite(name))
        return QString();
    rememberFolderOf(OptionKeys::LastSaveFolder, name);
    return name;
}

void TMainFrm::startSave(std::function<void()> afterSaved, std::function<void()> notSaved)
{
    if (m_job || m_run) {
        if (notSaved)
            notSaved();
        return;
    }
    const QString name = askSaveTarget();
    if (name.isEmpty()) {
        if (notSaved)
            notSaved();
        return;
    }
    // The job reads the document while every action that could change it is disabled.
    const DeclarationDocument *doc = &m_doc;
    startLocalJob(
        u"Die Datei wird gespeichert. Bitte warten..."_qs, m_doc.count(),
        [doc, name](JobControl &) { saveDeclarationFile(*doc, name); },
        [this, afterSaved, notSaved, name](LocalJob &job) {
            if (job.outcome() != LocalJob::Outcome::Done) {
                if (job.outcome() == LocalJob::Outcome::Failed)
                    showError(u"Fehler"_qs, job.errorText());
                if (notSaved)
                    notSaved();
                return;
            }
            m_currentFile = QFileInfo(name).absoluteFilePath();
            m_unsaved.markSaved();
            m_recentFiles->add(name);
            confirmWritten(u"%1 Meldungen gespeichert"_qs.arg(m_doc.count()), name);
            if (afterSaved)
                QMetaObject::invokeMethod(this, afterSaved, Qt::QueuedConnection);
        });
}

void TMainFrm::acFileExportAccept()
{
    if (m_job || m_run)
        return;
    const QString name = userDialogs().saveFileName(
        this, u"Daten exportieren nach..."_qs, kCsvFilter, u"csv"_qs,
        QDir(lastFolder(OptionKeys::LastCsvFolder)).filePath(suggestedFileName(u"csv"_qs)));
    if (name.isEmpty() || !confirmOverwrite(name))
        return;
    const std::optional<ExportSelection> scope =
        chooseExportScope(this, *m_model, u"Daten exportieren"_qs);
    if (!scope)
        return;
    rememberFolderOf(OptionKeys::LastCsvFolder, name);
    const qint64 total = qint64(scope->declarations.size());
    startLocalJob(
        u"Die Meldungen werden exportiert. Bitte warten..."_qs, total,
        [declarations = scope->declarations, name](JobControl &) {
            writeCsvFile(declarations, name);
        },
        [this, name, total](LocalJob &job) {
            if (job.outcome() == LocalJob::Outcome::Failed)
                showError(u"Fehler"_qs, job.errorText());
            else if (job.outcome() == LocalJob::Outcome::Done)
                confirmWritten(u"%1 Meldungen als CSV exportiert"_qs.arg(total), name);
        });
}

void TMainFrm::WMDropFiles(const QStringList &files)
{
    // "Öffnen..." is disabled meanwhile, and so is a drop: the declarations are in use.
    if (m_job || m_run)
        return;
    if (files.size() > 1) {
        showError(u"Fehler"_qs, u"Es kann nur eine Datei angezeigt werden!"_qs);
        return;
    }
    if (files.isEmpty())
        return;
    if (!hasVrqEnding(files.first())) {
        showError(u"Fehler"_qs, u"Die Datei hat ein ungültiges Format!"_qs);
        return;
    }
    if (!confirmDropUnsaved([this, files] { WMDropFiles(files); }))
        return;
    startLoad(files.first(), false, false);
}

void TMainFrm::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainFrm::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    event->acceptProposedAction();
    WMDropFiles(files);
}

void TMainFrm::acCLoseExecute()
{
    close();
}

void TMainFrm::acExpandAllExecute()
{
    m_tree->expandAll();
}

void TMainFrm::acCloseUpAllExecute()
{
    m_tree->collapseAll();
}

void TMainFrm::acHideNodeExecute()
{
    std::vector<KopfNode *> chosen;
    for (const QModelIndex &row : m_tree->selectionModel()->selectedRows())
        if (DeclarationModel::levelOf(row) == 0)
            chosen.push_back(m_model->declarationOf(row));
    if (chosen.empty()) {
        // The context menu's row is the current one even where a click left no selection.
        const QModelIndex current = m_tree->currentIndex();
        if (current.isValid() && DeclarationModel::levelOf(current) == 0)
            chosen.push_back(m_model->declarationOf(current));
    }
    m_model->hideDeclarations(chosen);
    m_statusFilterCombo->setCurrentIndex(kFilterIndividuell);
    doCalcStatus();
}

void TMainFrm::showHiddenByHand()
{
    // The status rule last applied decides anew for every declaration, which shows those
    // hidden by hand and keeps out what the status filter leaves out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->applyStatusFilter(m_appliedStatusEntry < 0 ? kFilterAlle : m_appliedStatusEntry);
    m_statusFilterCombo->setCurrentIndex(m_appliedStatusEntry);
    doCalcStatus();
    QApplication::restoreOverrideCursor();
}

void TMainFrm::cbb1Change()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_statusFilterCombo->currentIndex() != kFilterIndividuell)
        m_appliedStatusEntry = m_statusFilterCombo->currentIndex();
    m_model->applyStatusFilter(m_statusFilterCombo->currentIndex());
    doCalcStatus();
    QApplication::restoreOverrideCursor();
}

void TMainFrm::doCalcStatus()
{
    const DeclarationModel::Totals totals = m_model->doCalcStatus();
    QString counts = DeclarationModel::totalsCountText(totals);
    // A status filter remembered from the last session hides declarations as soon as a list is
    // shown; without this the count would look like the whole list.
    int hidden = 0;
    for (const std::unique_ptr<KopfNode> &node : m_doc.nodes())
        hidden += node->hidden ? 1 : 0;
    if (hidden > 0)
        counts += u"     Ausgeblendet: %1 von %2"_qs.arg(hidden).arg(m_doc.count());
    if (!m_partialList.isEmpty())
        counts += u"     Liste unvollständig: "_qs + m_partialList;
    m_statusPanels[MessagePanel]->setText(counts);
    // A narrow window cuts the panel; the whole text stays one pointer away.
    m_statusPanels[MessagePanel]->setToolTip(counts);
    m_statusPanels[TotalsPanel]->setText(DeclarationModel::totalsSumText(totals));
    m_currencyTotals->refresh();
}

void TMainFrm::PopupActionBar1Popup()
{
    const QModelIndexList selected = m_tree->selectionModel()->selectedRows();
    const QModelIndex first = selected.isEmpty() ? QModelIndex() : selected.first();
    const bool idle = !m_run && !m_job;
    const bool declarationChosen = std::any_of(selected.begin(), selected.end(), [](const auto &i) {
        return DeclarationModel::levelOf(i) == 0;
    });
    m_hideAction->setEnabled(idle && declarationChosen);
    m_showHiddenAction->setEnabled(idle && hiddenByHandPossible());
    const KopfNode *declaration = first.isValid() ? m_model->declarationOf(first) : nullptr;
    const QString referenz = declaration ? declaration->rec.Referenz.str() : QString();
    m_showLogAction->setEnabled(idle && declaration && declaration->rec.VorgangsID != 0
                                && declaration->rec.LogFileExists);
    m_accompanyingDocumentAction->setEnabled(idle && declaration && referenz.size() >= 1
                                             && referenz[0] == u'1');
    m_exitProofAction->setEnabled(idle && declaration && referenz.size() >= 2
                                  && referenz[1] == u'1');
}

bool TMainFrm::hiddenByHandPossible() const
{
    // Hiding by hand switches the list to "Individuell"; only then can declarations be
    // hidden that the status rule in force would show.
    if (m_statusFilterCombo->currentIndex() != kFilterIndividuell)
        return false;
    const auto &nodes = m_doc.nodes();
    return std::any_of(nodes.begin(), nodes.end(), [](const auto &n) { return n->hidden; });
}

QPrinter &TMainFrm::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageLayout(declarationListPageLayout());
    }
    return *m_printer;
}

std::optional<ListPrintRequest> TMainFrm::askListPrintRequest()
{
    ListPrintRequest request{&m_doc, false, m_statusFilterCombo->currentText()};
    if (listPrintAsksForShownOnly(m_statusFilterCombo->currentIndex())) {
        request.onlyShown = userDialogs().askYesNo(
            this, u"Listendruck"_qs, u"Sollen nur die angezeigten Meldungen gedruckt werden?"_qs);
    } else if (!m_model->showsAll()) {
        // Only the find bar leaves declarations out: its own question, which can cancel.
        std::optional<ExportSelection> scope = chooseExportScope(this, *m_model, u"Listendruck"_qs);
        if (!scope)
            return std::nullopt;
        if (scope->scope == ExportScope::Shown)
            request.declarations = std::move(scope->declarations);
    }
    return request;
}

void TMainFrm::acPrintPreviewExecute()
{
    const std::optional<ListPrintRequest> request = askListPrintRequest();
    if (!request)
        return;
    QPrinter &p = printer();
    const QPageLayout::Orientation orientation = p.pageLayout().orientation();
    p.setPageOrientation(QPageLayout::Landscape);
    showPrintPreview(this, p, u"Listendruck"_qs,
                     [&request](QPrinter &target) { printDeclarationList(target, *request); });
    p.setCopyCount(1);
    p.setPageOrientation(orientation);
}

void TMainFrm::acPrintExecute()
{
    QPrinter &p = printer();
    if (!askForPrinter(this, p, false, u"Listendruck"_qs))
        return;
    std::optional<ListPrintRequest> request = askListPrintRequest();
    if (!request)
        return;
    const QPageLayout::Orientation orientation = p.pageLayout().orientation();
    p.setPageOrientation(QPageLayout::Landscape);
    const qint64 total = request->declarations ? qint64(request->declarations->size())
                                               : qint64(m_doc.nodes().size());
    auto shared = std::make_shared<ListPrintRequest>(std::move(*request));
    // The pages are drawn beside the window; the declarations stay as they are meanwhile, as
    // everything that would change them waits for the job.
    startLocalJob(
        u"Die Liste wird gedruckt. Bitte warten..."_qs, total,
        printoutWork(
            p, [shared](QPagedPaintDevice &device) { printDeclarationList(device, *shared); }),
        [this, &p, orientation](LocalJob &job) {
            p.setCopyCount(1);
            p.setPageOrientation(orientation);
            if (job.outcome() == LocalJob::Outcome::Failed)
                showError(u"Fehler"_qs, job.errorText());
        });
}

bool TMainFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (m_escapeKey.counts(watched, event) && (isDownloading || m_job))
        AbbrechenClick();
    if (m_tree && watched == m_tree->header()->viewport()
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonRelease)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            return true; // the context-menu request that follows opens the column menu
        if (mouse->button() != Qt::LeftButton) {
            const int section = m_tree->header()->logicalIndexAt(mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonPress)
                m_headerPressSection = section;
            else if (section >= 0 && section == m_headerPressSection
                     && m_tree->header()->sectionsClickable())
                m_model->vst_DatenHeaderClick(section);
            return true;
        }
    }
    if (m_tree && watched == m_tree->viewport()
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        // As in every table: the row under the mouse becomes the one the context menu acts
        // on; a press beside all rows leaves none chosen rather than an unseen earlier one.
        const QModelIndex row =
            m_tree->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // A press on a row of the selection keeps the selection, so the menu acts on all of it.
        if (row.isValid() && m_tree->selectionModel()->isRowSelected(row.row(), row.parent()))
            m_tree->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
        else if (row.isValid())
            m_tree->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
        else
            m_tree->selectionModel()->clear();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainFrm::showDeclaration(const KopfNode *node)
{
    const QModelIndex row = node ? m_model->indexOfDeclaration(node) : QModelIndex();
    if (!row.isValid()) {
        userDialogs().message(this, UserDialogs::Kind::Information, u"Ausfuhrnachweise"_qs,
                              u"Die Meldung ist in der Liste zurzeit ausgeblendet (Statusliste, "
                              "Suche oder „Meldung ausblenden“). Wählen Sie in der Statusliste "
                              "„Alle“, um sie zu sehen."_qs);
        return;
    }
    m_tree->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect
                                                       | QItemSelectionModel::Rows);
    m_tree->scrollTo(row, QAbstractItemView::PositionAtCenter);
    raise();
    activateWindow();
}
