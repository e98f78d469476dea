/*
 * Lists the main window's declarations by export-proof state on a chosen reference day, with count
 * buttons per class and, for open ones, per stage; the checked button picks which rows the list
 * shows. rebuild() does the full pass: it computes each node's state and whether the archive
 * folder holds its proof, fills the counts and the list of fetchable proofs, and sorts the rows by
 * age. fillList() then filters those rows into the tree and into m_listed, whose indexes match the
 * tree's rows. The rows point at model nodes, so any model change drops them first and rebuilds
 * afterwards. Fetching and cancelling are asked of the main window through signals, and the Excel
 * and PDF exports read the list through listReport().
 */
#include "app/exportproofwindow.h"

#include "app/userdialogs.h"
#include "app/windowlayout.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "files/xlsxexport.h"
#include "model/declarationdocument.h"
#include "model/declarationmodel.h"
#include "print/tablereport.h"
#include "server/proofarchive.h"
#include "util/displaytext.h"
#include "util/velmaroerror.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order matches columnTitles() and the weights and alignments in listReport(); ColCount is 9.
enum ListColumn {
    ColBezugsnr,
    ColMrn,
    ColKunde,
    ColLand,
    ColStatus,
    ColErstellt,
    ColTage,
    ColStufe,
    ColNachweis,
    ColCount
};

const QStringList &columnTitles()
{
    static const QStringList titles = {u"Bezugsnummer"_qs, u"MRN"_qs,    u"Kunde"_qs,
                                       u"Land"_qs,         u"Status"_qs, u"Erstellt"_qs,
                                       u"Tage"_qs,         u"Stufe"_qs,  u"Nachweis im Archiv"_qs};
    return titles;
}

// Figure ids: a class figure uses its ExportClass value, and a stage figure is 10 plus its
// ExportStage value. rowChosen, figureCaption and listTitle tell the two apart by comparing with
// 10, so class values must stay below it.
constexpr int kStageFigure = 10;                                 // + stage
// The last id; the counts array in rebuild() has kUnknownFigure + 1 entries.
constexpr int kUnknownFigure = kStageFigure + kExportStageCount; // open, age unknown
constexpr int kOpenFigure = int(ExportClass::Offen);

// Light enough that the text stays readable; the text always names the stage as well.
QColor stageColour(std::optional<ExportStage> stage)
{
    // Without a stage, the colour is grey.
    if (!stage)
        return QColor(230, 230, 230);
    switch (*stage) {
    case ExportStage::Wartet:
        return QColor(214, 236, 214);
    case ExportStage::AlternativnachweisMoeglich:
        return QColor(255, 241, 184);
    case ExportStage::Nachforschung:
        return QColor(255, 212, 163);
    // This falls through to the final return, which also covers any value the switch does not
    // name.
    case ExportStage::FristAbgelaufen:
        break;
    }
    return QColor(246, 178, 178);
}

// Gives each figure button its object name; kUnknownFigure and any other id not named here get
// "figureUnbekannt".
const char *figureName(int id)
{
    switch (id) {
    case int(ExportClass::Bestaetigt):
        return "figureBestaetigt";
    case int(ExportClass::Offen):
        return "figureOffen";
    case int(ExportClass::VorUeberlassung):
        return "figureVorUeberlassung";
    case int(ExportClass::OhneAusgang):
        return "figureOhneAusgang";
    case kStageFigure + int(ExportStage::Wartet):
        return "figureWartet";
    case kStageFigure + int(ExportStage::AlternativnachweisMoeglich):
        return "figureAlternativnachweisMoeglich";
    case kStageFigure + int(ExportStage::Nachforschung):
        return "figureNachforschung";
    case kStageFigure + int(ExportStage::FristAbgelaufen):
        return "figureFristAbgelaufen";
    default:
        break;
    }
    return "figureUnbekannt";
}

QString figureCaption(int id)
{
    // This is checked before the stage range, since kUnknownFigure is itself at least
    // kStageFigure.
    if (id == kUnknownFigure)
        return u"Alter unbekannt"_qs;
    if (id >= kStageFigure)
        return exportStageText(ExportStage(id - kStageFigure));
    return exportClassText(ExportClass(id));
}

QString storedArchiveFolder()
{
    const QString stored = ReadOption(OptionKeys::NachweisPath.name);
    // The stored folder is used only if it is non-empty and an existing directory; otherwise the
    // user's documents path is used.
    return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : UserPath();
}

} // namespace

ExportProofWindow::ExportProofWindow(DeclarationModel &model,
                                     std::function<void(const KopfNode *)> show, QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_model(model)
    , m_show(std::move(show))
{
    setObjectName(u"ExportProofWindow"_qs);
    setWindowTitle(u"Ausfuhrnachweise"_qs);
    // The window is deleted on close, so open() builds a fresh one the next time.
    setAttribute(Qt::WA_DeleteOnClose);
    try {
        m_archiveFolder = storedArchiveFolder();
    } catch (const VelmaroError &) {
        // An unreadable options file leaves the documents folder, as for the documents.
        m_archiveFolder = UserPath();
    }

    auto *top = new QHBoxLayout;
    auto *dayLabel = new QLabel(u"&Stichtag:"_qs, this);
    m_stichtagEdit = new QDateEdit(QDate::currentDate(), this);
    m_stichtagEdit->setObjectName(u"stichtagEdit"_qs);
    m_stichtagEdit->setDisplayFormat(u"dd.MM.yyyy"_qs);
    m_stichtagEdit->setCalendarPopup(true);
    m_stichtagEdit->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
    dayLabel->setBuddy(m_stichtagEdit);
    m_archiveLabel = new QLabel(this);
    m_archiveLabel->setObjectName(u"archiveFolderLabel"_qs);
    m_archiveLabel->setTextFormat(Qt::PlainText);
    m_archiveButton = new QPushButton(u"Nachweis-&Ordner…"_qs, this);
    m_archiveButton->setObjectName(u"archiveFolderButton"_qs);
    top->addWidget(dayLabel);
    top->addWidget(m_stichtagEdit);
    top->addSpacing(24);
    // A long folder is cut at the window's edge rather than widening the window past a small
    // screen; its tool tip holds the whole path.
    m_archiveLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_archiveLabel->setMinimumWidth(120);
    top->addWidget(m_archiveLabel, 1);
    top->addWidget(m_archiveButton);
    // The two server actions sit with the other actions at the foot of the window.
    m_fetchMissingButton = new QPushButton(u"Fehlende &Nachweise abrufen"_qs, this);
    m_fetchMissingButton->setObjectName(u"fetchMissingProofsButton"_qs);
    // The main window's action does the work; until it is given, the button stays off.
    m_statusRefreshButton = new QPushButton(u"Status &aktualisieren"_qs, this);
    m_statusRefreshButton->setObjectName(u"statusRefreshButton"_qs);
    m_statusRefreshButton->setEnabled(false);

    m_figures = new QButtonGroup(this);
    m_figures->setExclusive(true);
    // Each button joins the exclusive group under its figure id, so idClicked passes that id to
    // chooseFigure. The checked button gets a thicker border.
    const auto figureBox = [this](const QString &title, std::initializer_list<int> ids) {
        auto *box = new QGroupBox(title, this);
        auto *row = new QHBoxLayout(box);
        for (int id : ids) {
            auto *button = new QToolButton(box);
            button->setObjectName(QString::fromLatin1(figureName(id)));
            button->setCheckable(true);
            button->setAutoRaise(true);
            // Never narrower than its caption: a cut caption would hide what the figure counts.
            button->setMinimumWidth(
                std::max(110, button->fontMetrics().horizontalAdvance(figureCaption(id)) + 28));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // Only the four stage figures take a stage colour; the unknown-age button in the same
            // box keeps the plain style.
            if (id >= kStageFigure && id < kUnknownFigure) {
                const QColor colour = stageColour(ExportStage(id - kStageFigure));
                button->setStyleSheet(
                    u"QToolButton { background: %1; border: 1px solid #b0b0b0; padding: 4px; }"
                    "QToolButton:checked { border: 2px solid #202020; }"_qs.arg(colour.name()));
            } else {
                button->setStyleSheet(u"QToolButton { border: 1px solid #b0b0b0; padding: 4px; }"
                                      "QToolButton:checked { border: 2px solid #202020; }"_qs);
            }
            m_figures->addButton(button, id);
            row->addWidget(button);
        }
        return box;
    };
    // Side by side on a wide screen; on a small one the stages go below the classes.
    const QScreen *shownOn = parent ? parent->screen() : this->screen();
    // Below 1300 pixels of available width, the stage box goes under the class box. Without a
    // parent, the window's own screen is measured.
    const bool narrow = shownOn && shownOn->availableGeometry().width() < 1300;
    auto *figures = new QBoxLayout(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    figures->addWidget(
        figureBox(u"Alle Meldungen nach Klasse"_qs,
                  {int(ExportClass::Offen), int(ExportClass::Bestaetigt),
                   int(ExportClass::VorUeberlassung), int(ExportClass::OhneAusgang)}));
    figures->addWidget(
        figureBox(u"Offene nach Stufe"_qs,
                  {kStageFigure + int(ExportStage::Wartet),
                   kStageFigure + int(ExportStage::AlternativnachweisMoeglich),
                   kStageFigure + int(ExportStage::Nachforschung),
                   kStageFigure + int(ExportStage::FristAbgelaufen), kUnknownFigure}));

    m_listLabel = new QLabel(this);
    m_listLabel->setObjectName(u"listLabel"_qs);
    QFont bold = m_listLabel->font();
    bold.setBold(true);
    m_listLabel->setFont(bold);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"openList"_qs);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels(columnTitles());
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setToolTip(u"Doppelklick zeigt die Meldung im Hauptfenster."_qs);

    auto *buttons = new QHBoxLayout;
    m_xlsxButton = new QPushButton(u"&Excel-Datei…"_qs, this);
    m_xlsxButton->setObjectName(u"exportXlsxButton"_qs);
    m_pdfButton = new QPushButton(u"&PDF-Datei…"_qs, this);
    m_pdfButton->setObjectName(u"exportPdfButton"_qs);
    m_closeButton = new QPushButton(u"Schließen"_qs, this);
    m_closeButton->setObjectName(u"closeButton"_qs);
    buttons->addWidget(m_xlsxButton);
    buttons->addWidget(m_pdfButton);
    buttons->addStretch(1);
    buttons->addWidget(m_statusRefreshButton);
    buttons->addWidget(m_fetchMissingButton);
    buttons->addSpacing(24);
    buttons->addWidget(m_closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(figures);
    layout->addWidget(m_listLabel);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    // setChecked emits no idClicked, so the chosen figure is set directly to match the checked
    // button.
    m_chosenFigure = kOpenFigure;
    m_figures->button(kOpenFigure)->setChecked(true);

    connect(m_stichtagEdit, &QDateEdit::dateChanged, this, [this] { rebuild(); });
    connect(m_archiveButton, &QPushButton::clicked, this, &ExportProofWindow::chooseArchiveFolder);
    connect(m_fetchMissingButton, &QPushButton::clicked, this,
            &ExportProofWindow::fetchMissingProofs);
    connect(m_figures, &QButtonGroup::idClicked, this, &ExportProofWindow::chooseFigure);
    // The tree's row index is also the index into m_listed. It is bounds-checked because m_listed
    // can be emptied, and m_show may be empty.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const int at = m_list->indexOfTopLevelItem(item);
        if (at >= 0 && size_t(at) < m_listed.size() && m_show)
            m_show(m_listed[size_t(at)]->node);
    });
    connect(m_xlsxButton, &QPushButton::clicked, this, &ExportProofWindow::exportXlsx);
    connect(m_pdfButton, &QPushButton::clicked, this, &ExportProofWindow::exportPdf);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::close);
    // The rows point at the main window's declarations: they go before the declarations do.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            &ExportProofWindow::forgetRows);
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &ExportProofWindow::forgetRows);
    // Any of these model changes rebuilds the whole pass, not just the affected rows.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &ExportProofWindow::rebuild);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, &ExportProofWindow::rebuild);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &ExportProofWindow::rebuild);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &ExportProofWindow::rebuild);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &ExportProofWindow::rebuild);

    // Wide enough for every column on a large screen, never wider than a small one.
    QSize wanted(1180, 640);
    // On a screen with 1024×768 available, the bound is 984×708, so the window opens at 984×640.
    if (shownOn)
        wanted = wanted.boundedTo(shownOn->availableGeometry().size() - QSize(40, 60));
    resize(wanted);
    rebuild();
}

ExportProofWindow *ExportProofWindow::open(QWidget *mainWindow, DeclarationModel &model,
                                           std::function<void(const KopfNode *)> show)
{
    // An existing window that is a direct child of the main window is reused and brought forward.
    // A reused window keeps the model and show callback it was built with.
    auto *window =
        mainWindow->findChild<ExportProofWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new ExportProofWindow(model, std::move(show), mainWindow);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void ExportProofWindow::setStatusRefreshAction(QAction *action)
{
    // A repeated call with the same action returns early, so its connections are not made twice.
    // The action is dereferenced at once and must not be null.
    if (m_statusRefreshAction == action)
        return;
    m_statusRefreshAction = action;
    m_statusRefreshButton->setToolTip(action->statusTip());
    const auto follow = [this] {
        m_statusRefreshButton->setEnabled(m_statusRefreshAction->isEnabled());
    };
    connect(action, &QAction::changed, this, follow);
    connect(m_statusRefreshButton, &QPushButton::clicked, action, &QAction::trigger);
    // This runs once now, so the button matches the action's current state before the action's
    // next change signal.
    follow();
}

QDate ExportProofWindow::stichtag() const
{
    return m_stichtagEdit->date();
}

void ExportProofWindow::setStichtag(QDate day)
{
    m_stichtagEdit->setDate(day);
}

void ExportProofWindow::forgetRows()
{
    // m_listed points into m_rows, so it is cleared first; the tree items go too.
    m_listed.clear();
    m_rows.clear();
    m_list->clear();
}

void ExportProofWindow::rebuild()
{
    forgetRows();
    const QDate day = stichtag();
    const ProofArchive archive(m_archiveFolder);
    const DeclarationDocument &doc = m_model.document();
    m_rows.reserve(size_t(doc.count()));
    m_missingProofs.clear();
    // This is kept for updateFetchButton and fetchMissingProofs.
    m_archiveExists = archive.exists();
    int counts[kUnknownFigure + 1] = {};
    for (const auto &node : doc.nodes()) {
        const ExportProofState state = exportProofState(node->rec, day);
        const bool inArchive = archive.has(node->rec);
        m_rows.push_back({node.get(), state, inArchive});
        // Only a proof the server holds (flag "1") can be fetched; a process id is needed.
        const TKopf &k = node->rec;
        // A Referenz of "01…" has "1" as its second character and qualifies; a Referenz shorter
        // than two characters gives an empty string and never qualifies.
        if (state.klasse == ExportClass::Bestaetigt && !inArchive && k.VorgangsID != 0
            && QString(k.Referenz).mid(1, 1) == u"1")
            m_missingProofs.append({k.VorgangsID, QString(k.erstellt)});
        // Every row counts once for its class, and an open row also counts for its stage or
        // unknown age. The open count therefore equals the sum of the five figures in the stage
        // box.
        ++counts[int(state.klasse)];
        if (state.klasse == ExportClass::Offen)
            ++counts[state.stufe ? kStageFigure + int(*state.stufe) : kUnknownFigure];
    }
    // Oldest first; an unknown age last; otherwise the main window's order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) {
        // Ages 5, none and 30 sort as 30, 5 and then none; stable_sort keeps the document order
        // among equal ages.
        if (a.state.tage.has_value() != b.state.tage.has_value())
            return a.state.tage.has_value();
        return a.state.tage.value_or(0) > b.state.tage.value_or(0);
    });
    const QLocale german(QLocale::German);
    for (QAbstractButton *button : m_figures->buttons()) {
        const int id = m_figures->id(button);
        // Ids outside the counts array are skipped.
        if (id >= 0 && id <= kUnknownFigure)
            button->setText(german.toString(counts[id]) + u'\n' + figureCaption(id));
    }
    m_archiveLabel->setText(u"Nachweis-Ordner: "_qs + QDir::toNativeSeparators(m_archiveFolder)
                            + (archive.exists() ? QString() : u" (nicht vorhanden)"_qs));
    // The label may be cut at the window's edge, so the tooltip repeats the full text.
    m_archiveLabel->setToolTip(m_archiveLabel->text());
    updateFetchButton();
    fillList();
}

void ExportProofWindow::updateFetchButton()
{
    const QLocale german(QLocale::German);
    // The button is enabled only with no run active, an existing folder and at least one missing
    // proof. The tooltip reports a missing folder before an empty list.
    m_fetchMissingButton->setEnabled(!m_runActive && m_archiveExists && !m_missingProofs.isEmpty());
    if (!m_archiveExists)
        m_fetchMissingButton->setToolTip(u"Der Nachweis-Ordner existiert nicht."_qs);
    else if (m_missingProofs.isEmpty())
        m_fetchMissingButton->setToolTip(
            u"Jeder Nachweis, den der Server bereithält, liegt im Nachweis-Ordner."_qs);
    else
        m_fetchMissingButton->setToolTip(
            u"Lädt die %1 Nachweise, die im Nachweis-Ordner fehlen, vom Server."_qs.arg(
                german.toString(qsizetype(m_missingProofs.size()))));
}

void ExportProofWindow::setRunActive(bool active)
{
    // When the run ends, m_fetching goes back to false, so Esc and closing act normally again.
    m_runActive = active;
    if (!active) {
        m_fetching = false;
        // A run may have put proofs into the folder ("Dokumente nach Zeitraum" as well).
        rebuild();
    } else {
        updateFetchButton();
    }
}

void ExportProofWindow::fetchMissingProofs()
{
    if (m_runActive)
        return;
    // The folder as it is now: it may have gone, or been filled, since the list was made.
    rebuild();
    if (!m_archiveExists) {
        userDialogs().message(
            this, UserDialogs::Kind::Error, u"Fehlende Nachweise abrufen"_qs,
            u"Der Nachweis-Ordner „%1“ existiert nicht. Bitte wählen Sie mit „Nachweis-Ordner…“ "
            "einen vorhandenen Ordner; es wurde nichts abgerufen."_qs.arg(
                QDir::toNativeSeparators(m_archiveFolder)));
        return;
    }
    // Nothing is missing, so this returns without a message.
    if (m_missingProofs.isEmpty())
        return;
    // This is set before the emit and then replaced by m_runActive. If the receiver started the
    // run during the emit, it has called setRunActive(true); otherwise m_fetching drops back to
    // false.
    m_fetching = true;
    emit fetchMissingProofsRequested(m_missingProofs, m_archiveFolder);
    // The main window starts the run at once, or not at all (e.g. an unreadable options file).
    m_fetching = m_runActive;
}

void ExportProofWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc asks to stop this window's fetch instead of closing the window under it.
    if (m_fetching && event->key() == Qt::Key_Escape) {
        emit cancelRunRequested();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ExportProofWindow::closeEvent(QCloseEvent *event)
{
    // The progress panel of the fetch lies on this window: it stays until the run has ended,
    // and closing asks to stop the run instead.
    if (m_fetching) {
        emit cancelRunRequested();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool ExportProofWindow::rowChosen(const Row &row) const
{
    // A class figure matches rows of that class. Stage and unknown-age figures match only open
    // rows, such as kStageFigure + Wartet matching open rows whose stage is Wartet.
    if (m_chosenFigure < kStageFigure)
        return int(row.state.klasse) == m_chosenFigure;
    if (row.state.klasse != ExportClass::Offen)
        return false;
    if (m_chosenFigure == kUnknownFigure)
        return !row.state.stufe;
    return row.state.stufe && int(*row.state.stufe) == m_chosenFigure - kStageFigure;
}

QString ExportProofWindow::stageCell(const Row &row) const
{
    // A stage is shown when one is known. An open row without one shows "unbekannt", and any other
    // row shows its class text.
    if (row.state.stufe)
        return exportStageText(*row.state.stufe);
    return row.state.klasse == ExportClass::Offen ? u"unbekannt"_qs
                                                  : exportClassText(row.state.klasse);
}

void ExportProofWindow::fillList()
{
    const QLocale german(QLocale::German);
    QList<QTreeWidgetItem *> items;
    // Only rows the chosen figure selects are listed. m_listed gets each row's address in the same
    // order as the items, which the double-click handler and listReport rely on.
    for (const Row &row : m_rows) {
        if (!rowChosen(row))
            continue;
        const TKopf &k = row.node->rec;
        auto *item = new QTreeWidgetItem;
        const auto cell = [&](int column, const QString &text) {
            item->setText(column, readableText(text, 200, 1));
        };
        cell(ColBezugsnr, k.Bezugsnr);
        cell(ColMrn, k.MRN);
        cell(ColKunde, k.Kunde);
        cell(ColLand, k.Bestimmungsland);
        // The comment takes precedence over the customs status when it has text.
        cell(ColStatus, k.Kommentar.isEmpty() ? QString(k.ZollStatus) : QString(k.Kommentar));
        cell(ColErstellt, k.erstellt);
        item->setText(ColTage, row.state.tage ? german.toString(*row.state.tage) : u"unbekannt"_qs);
        item->setTextAlignment(ColTage, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(ColStufe, stageCell(row));
        // Only open rows get a stage colour in the stage column.
        if (row.state.klasse == ExportClass::Offen)
            item->setBackground(ColStufe, stageColour(row.state.stufe));
        item->setText(ColNachweis, row.inArchive ? u"ja"_qs : u"nein"_qs);
        items.append(item);
        m_listed.push_back(&row);
    }
    m_list->addTopLevelItems(items);
    m_listLabel->setText(listTitle() + u" ("_qs + german.toString(qsizetype(m_listed.size()))
                         + u')');
    // Column widths are fitted to contents until a list with rows has been fitted, or again if the
    // first column has shrunk below 60 pixels. An empty first list therefore leaves "sized" false,
    // and later widths the user sets are kept.
    if (m_list->header()->sectionSize(0) < 60 || !m_list->property("sized").toBool()) {
        for (int c = 0; c < ColCount; ++c)
            m_list->resizeColumnToContents(c);
        m_list->setProperty("sized", !items.isEmpty());
    }
}

QString ExportProofWindow::listTitle() const
{
    if (m_chosenFigure == kOpenFigure)
        return u"Liste offener Ausfuhrvorgänge"_qs;
    if (m_chosenFigure >= kStageFigure)
        return u"Liste offener Ausfuhrvorgänge: "_qs + figureCaption(m_chosenFigure);
    return u"Liste der Ausfuhrvorgänge: "_qs + figureCaption(m_chosenFigure);
}

// Only the filter changes: m_rows is kept and just the list is refilled, without recomputing
// states or counts.
void ExportProofWindow::chooseFigure(int id)
{
    m_chosenFigure = id;
    m_list->clear();
    m_listed.clear();
    fillList();
}

// The cells are read from the tree, so the report shows exactly the window's texts. Each row's
// colour comes from the m_listed entry at the same index, and only open rows get one.
TableReport ExportProofWindow::listReport() const
{
    TableReport report;
    report.title = listTitle();
    const QLocale german(QLocale::German);
    report.subtitle = u"Stichtag "_qs + german.toString(stichtag(), u"dd.MM.yyyy"_qs) + u", "_qs
                      + german.toString(qsizetype(m_listed.size()))
                      + u" Meldungen; Alter ab "
                        "dem Datum „erstellt“; Nachweis-Ordner "_qs
                      + QDir::toNativeSeparators(m_archiveFolder);
    report.headers = columnTitles();
    // There are nine weights and alignments, one per column in ListColumn order; only the days
    // column is right-aligned.
    report.weights = {13, 17, 15, 5, 16, 13, 8, 17, 16};
    report.rightAligned = {false, false, false, false, false, false, true, false, false};
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < ColCount; ++c)
            cells << item->text(c);
        report.rows.push_back(cells);
        report.rowColours.push_back(m_listed[size_t(i)]->state.klasse == ExportClass::Offen
                                        ? stageColour(m_listed[size_t(i)]->state.stufe)
                                        : QColor());
    }
    return report;
}

void ExportProofWindow::chooseArchiveFolder()
{
    const QString folder = userDialogs().chooseFolder(
        this, u"Bitte wählen Sie den Ordner, in dem die Ausfuhrnachweise liegen."_qs,
        m_archiveFolder);
    // An empty result means the choice was cancelled.
    if (folder.isEmpty())
        return;
    try {
        WriteOption(OptionKeys::NachweisPath.name, folder);
    } catch (const VelmaroError &e) {
        userDialogs().message(this, UserDialogs::Kind::Error, u"Fehler"_qs,
                              u"Der Ordner konnte nicht in den Optionen gespeichert werden: "_qs
                                  + e.message());
    }
    // Even if saving to the options failed, the folder is used for this window.
    m_archiveFolder = folder;
    rebuild();
}

void ExportProofWindow::exportXlsx()
{
    const QString name = chooseSaveTarget(this, u"Liste speichern als Excel-Datei"_qs,
                                          u"Excel-Dateien (*.xlsx);;Alle Dateien (*)"_qs,
                                          u"xlsx"_qs, OptionKeys::LastXlsxFolder);
    if (name.isEmpty())
        return;
    const TableReport report = listReport();
    XlsxTable table;
    table.sheetName = u"Offene Ausfuhrvorgänge"_qs;
    table.headerText = report.title + u", "_qs + report.subtitle;
    table.titles = report.headers;
    table.kinds = QList<XlsxTable::Kind>(ColCount, XlsxTable::Text);
    table.kinds[ColErstellt] = XlsxTable::Created;
    table.kinds[ColTage] = XlsxTable::Whole;
    table.rows = report.rows;
    // The sheet gets plain integers; the window shows them with German digit grouping.
    for (QStringList &row : table.rows)
        row[ColTage].remove(u'.');
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        writeXlsxTable(table, name);
    } catch (const VelmaroError &e) {
        failure = e.message();
    }
    // A VelmaroError is caught into failure, so the cursor is restored before any message appears.
    QGuiApplication::restoreOverrideCursor();
    if (!failure.isEmpty())
        userDialogs().message(this, UserDialogs::Kind::Error, u"Fehler beim Export"_qs, failure);
}

void ExportProofWindow::exportPdf()
{
    const QString name = chooseSaveTarget(this, u"Liste speichern als PDF-Datei"_qs,
                                          u"PDF-Dateien (*.pdf);;Alle Dateien (*)"_qs, u"pdf"_qs,
                                          OptionKeys::LastPrintFolder);
    if (name.isEmpty())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        // The report is built from the list as it stands when the file is chosen.
        writeTableReportPdf(listReport(), name);
    } catch (const VelmaroError &e) {
        failure = e.message();
    }
    QGuiApplication::restoreOverrideCursor();
    if (!failure.isEmpty())
        userDialogs().message(this, UserDialogs::Kind::Error, u"Fehler beim Export"_qs, failure);
}
