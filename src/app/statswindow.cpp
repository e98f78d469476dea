#include "app/statswindow.h"

#include "app/formwidgets.h"
#include "app/localjob.h"
#include "app/printactions.h"
#include "app/runtexts.h"
#include "app/statschartpane.h"
#include "app/userdialogs.h"
#include "app/windowlayout.h"
#include "model/codenames.h"
#include "print/statsprint.h"
#include "stats/currencysums.h"
#include "util/velmaroerror.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

const QString kCaption = u"Auswertungen"_qs;
const QString kBusyCaption = u"Auswertungen - wird aufbereitet. Bitte warten ..."_qs;

constexpr int kPanelWidth = 221;
constexpr int kButtonDistanceFromBottom = 380 - 346;
constexpr int kColumn0Width = 450;
constexpr int kColumn1Width = 150;
constexpr int kMaxSumLinesShown = 6;
// Below this the buttons at the bottom would cover the lists and switches of the panel, and
// the tree would have no room beside it.
constexpr QSize kMinimumSize(kPanelWidth + 250, 250);

QComboBox *newList(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(name);
    list->setGeometry(geometry);
    return list;
}

bool sameItem(const TStatItem &a, const TStatItem &b)
{
    return a.Waehrung == b.Waehrung && a.Wert == b.Wert && a.Kunde == b.Kunde
           && a.Bestimmungsland == b.Bestimmungsland && a.Anzahl == b.Anzahl
           && a.VerpArt == b.VerpArt && a.Niederlassung == b.Niederlassung;
}

// Wait cursor and busy caption while the rows are built, undone on every way out.
class BusyCaption
{
public:
    explicit BusyCaption(QWidget &window)
        : m_window(window)
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_window.setWindowTitle(kBusyCaption);
    }
    ~BusyCaption()
    {
        m_window.setWindowTitle(kCaption);
        QGuiApplication::restoreOverrideCursor();
    }
    BusyCaption(const BusyCaption &) = delete;
    BusyCaption &operator=(const BusyCaption &) = delete;

private:
    QWidget &m_window;
};

// "Summe CHF" lines under the tree, in its two columns; hidden where no row mixes currencies.
QTreeWidget *newCurrencySums(QWidget *parent, QHeaderView *treeHeader)
{
    auto *sums = new QTreeWidget(parent);
    sums->setObjectName(u"tblCurrencySums"_qs);
    sums->setColumnCount(2);
    sums->setHeaderHidden(true);
    sums->header()->setStretchLastSection(false);
    sums->setRootIsDecorated(false);
    sums->setSelectionMode(QAbstractItemView::NoSelection);
    sums->setFocusPolicy(Qt::NoFocus);
    sums->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sums->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QObject::connect(treeHeader, &QHeaderView::sectionResized, sums,
                     [sums](int column, int, int width) { sums->setColumnWidth(column, width); });
    sums->hide();
    return sums;
}

void fillCurrencySums(QTreeWidget &sums, const std::vector<StatPrintLine> &lines)
{
    sums.clear();
    QFont bold = sums.font();
    bold.setBold(true);
    for (const StatPrintLine &line : lines) {
        auto *item = new QTreeWidgetItem(&sums, {line.label, line.value});
        item->setFont(0, bold);
        item->setFont(1, bold);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (lines.empty()) {
        sums.hide();
        return;
    }
    // A file with many currencies scrolls its sums rather than squeezing the rows away.
    const int shown = std::min(int(lines.size()), kMaxSumLinesShown);
    sums.setFixedHeight(sums.sizeHintForRow(0) * shown + 2 * sums.frameWidth());
    sums.show();
}

} // namespace

// The tree's view of the window's rows: group rows at the top level, detail rows below them.
// A detail row's internal id is its group's row + 1; group rows carry 0. The detail rows of a
// group are built the first time the view asks for them (when the group is opened); until then
// the model knows only that they exist, so a large list shows its groups at once.
class StatRowModel : public QAbstractItemModel
{
public:
    explicit StatRowModel(QObject *parent)
        : QAbstractItemModel(parent)
    {
    }

    const std::vector<StatRow> &rows() const { return m_table.rows(); }
    const StatSelection &selection() const { return m_table.selection(); }

    // Every detail row, for the printout.
    const std::vector<StatRow> &allRows()
    {
        m_table.buildAllDetails();
        return m_table.rows();
    }

    // The old rows are freed before `build` runs, so two sets never coexist in memory.
    template<typename Build>
    void rebuild(Build build)
    {
        beginResetModel();
        m_table = StatTable();
        try {
            m_table = build();
        } catch (...) {
            endResetModel();
            throw;
        }
        endResetModel();
    }

    void sortRows(int column, bool descending)
    {
        beginResetModel();
        m_table.sort(column, descending);
        endResetModel();
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (row < 0 || column < 0 || column >= 2 || row >= rowCount(parent))
            return {};
        return createIndex(row, column, parent.isValid() ? quintptr(parent.row()) + 1 : 0);
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }

    bool hasChildren(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid())
            return !m_table.rows().empty();
        return parent.internalId() == 0 && parent.column() == 0
               && m_table.hasDetails(size_t(parent.row()));
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid())
            return int(m_table.rows().size());
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        return int(m_table.details(size_t(parent.row())).size());
    }

    int columnCount(const QModelIndex & = {}) const override { return 2; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole) {
            const bool isDetail = index.internalId() != 0;
            const QString text = statCellText(selection().measure, selection().grouping,
                                              item(index), isDetail, index.column());
            if (isDetail || index.column() != 0)
                return text;
            // Group rows keyed by a country or a mode of transport name it beside the code.
            switch (statGroupCode(selection().measure, selection().grouping)) {
            case StatGroupCode::Country:
                return countryWithName(text);
            case StatGroupCode::TransportMode:
                return transportModeWithName(text);
            default:
                return text;
            }
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter
                                       | (index.column() == 1 ? Qt::AlignRight : Qt::AlignLeft));
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= 2)
            return {};
        if (role == Qt::DisplayRole)
            return statColumnTitle(selection().measure, selection().grouping, section);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    const TStatItem &item(const QModelIndex &index) const
    {
        if (index.internalId() == 0)
            return m_table.rows()[size_t(index.row())].item;
        return m_table.details(size_t(index.internalId() - 1))[size_t(index.row())].item;
    }

    // Building detail rows on demand changes no row the view knows of, so it may happen in
    // the const look-ups the view makes.
    mutable StatTable m_table;
};

TStatsFrm::TStatsFrm(QWidget *parent, const std::vector<TKopf *> &KopfList, QDate dVon, QDate dBis)
    : QDialog(parent)
    , dVon(dVon)
    , dBis(dBis)
    , m_kopfList(KopfList)
{
    setWindowTitle(kCaption);
    setFont(windowFont());
    resize(849, 380);
    setMinimumSize(kMinimumSize);

    m_controlPanel = new QWidget(this);
    m_controlPanel->setObjectName(u"pnl1"_qs);
    m_controlPanel->setFixedWidth(kPanelWidth);

    m_measureLabel = newLabel(m_controlPanel, u"Label1"_qs, u"Anzeigen nach:"_qs, {8, 16});
    m_measureCombo = newList(m_controlPanel, u"cbbAnzeige"_qs, {8, 32, 197, 21});
    m_measureCombo->addItems(statMeasureTexts());
    m_measureCombo->setCurrentIndex(0);
    m_groupingLabel = newLabel(m_controlPanel, u"Label2"_qs, u"und:"_qs, {8, 60});
    m_groupingCombo = newList(m_controlPanel, u"ComboBox1"_qs, {8, 76, 197, 21});
    m_closeButton = newButton(m_controlPanel, u"btnClose"_qs, u"Schließen"_qs, {8, 346, 75, 25});
    m_printButton = newButton(m_controlPanel, u"btnPrint"_qs, u"Drucken"_qs, {130, 346, 75, 25});
    m_previewButton =
        newButton(m_controlPanel, u"btnPreview"_qs, u"Seitenansicht"_qs, {8, 314, 197, 25});

    m_tree = new QTreeView(this);
    m_tree->setObjectName(u"VirtualStringTree1"_qs);
    m_model = new StatRowModel(m_tree);
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(false);
    m_tree->setRootIsDecorated(true);
    m_tree->setItemsExpandable(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = m_tree->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_showChart = new QCheckBox(u"Diagramm anzeigen"_qs, m_controlPanel);
    m_showChart->setObjectName(u"cbShowChart"_qs);
    m_showChart->setGeometry(8, 112, 197, 21);
    m_printChart = new QCheckBox(u"Diagramm mitdrucken"_qs, m_controlPanel);
    m_printChart->setObjectName(u"cbPrintChart"_qs);
    m_printChart->setGeometry(8, 136, 197, 21);
    m_chart = new StatsChartPane(this);
    m_chart->hide();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_controlPanel);
    m_currencySums = newCurrencySums(this, header);
    auto *treeColumn = new QVBoxLayout;
    treeColumn->setSpacing(0);
    treeColumn->addWidget(m_tree, 1);
    treeColumn->addWidget(m_currencySums);
    // Tree and chart share the room in about the proportion of their first widths.
    layout->addLayout(treeColumn, 10);
    layout->addWidget(m_chart, 9);
    connect(m_showChart, &QCheckBox::toggled, this, &TStatsFrm::showChart);
    // With the chart beside it the tree may scroll sideways; its sums scroll along, so each
    // value stays under its column.
    connect(m_tree->horizontalScrollBar(), &QScrollBar::valueChanged,
            m_currencySums->horizontalScrollBar(), &QScrollBar::setValue);

    connect(m_measureCombo, &QComboBox::currentIndexChanged, this,
            [this] { cbbAnzeigeChange(m_measureCombo); });
    connect(m_groupingCombo, &QComboBox::currentIndexChanged, this,
            [this] { cbbAnzeigeChange(m_groupingCombo); });
    connect(header, &QHeaderView::sectionClicked, this, &TStatsFrm::VirtualStringTree1HeaderClick);
    connect(m_closeButton, &QPushButton::clicked, this, &TStatsFrm::btnCloseClick);
    connect(m_printButton, &QPushButton::clicked, this, &TStatsFrm::btnPrintClick);
    connect(m_previewButton, &QPushButton::clicked, this, &TStatsFrm::btnPreviewClick);

    // Tab goes down the panel as it is laid out, then to the table and its sums.
    const QList<QWidget *> chain{m_measureCombo, m_groupingCombo, m_showChart,
                                 m_printChart,   m_previewButton, m_closeButton,
                                 m_printButton,  m_tree,          m_currencySums};
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    m_measureLabel->setBuddy(m_measureCombo);
    m_groupingLabel->setBuddy(m_groupingCombo);
    m_measureCombo->setAccessibleName(u"Anzeigen nach"_qs);
    m_measureCombo->setAccessibleDescription(u"Der Wert, den die Auswertung summiert"_qs);
    m_groupingCombo->setAccessibleName(u"Gruppiert nach"_qs);
    m_groupingCombo->setAccessibleDescription(u"Wonach die Auswertung die Meldungen gruppiert"_qs);
    m_tree->setAccessibleName(u"Auswertung"_qs);
    m_currencySums->setAccessibleName(u"Summen je Währung"_qs);
    m_printChart->setAccessibleDescription(u"Druckt das Diagramm unter der Tabelle mit"_qs);
    m_previewButton->setAccessibleDescription(
        u"Zeigt die Seiten der Auswertung vor dem Drucken"_qs);
}

TStatsFrm::~TStatsFrm()
{
    // A printout still being drawn is stopped and waited for before the window goes.
    delete m_printJob;
}

void TStatsFrm::Execute(QWidget *parent, const std::vector<TKopf *> &KopfList, QDate dVon,
                        QDate dBis)
{
    TStatsFrm form(parent, KopfList, dVon, dBis);
    restoreWindowGeometry(form, OptionKeys::StatsWindowGeometry);
    userDialogs().exec(form);
    // The size is remembered without the chart, which the next opening shows only on request.
    form.m_showChart->setChecked(false);
    saveWindowGeometry(form, OptionKeys::StatsWindowGeometry);
}

int TStatsFrm::grouping() const
{
    return std::max(0, m_groupingCombo->currentIndex());
}

void TStatsFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TStatsFrm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

void TStatsFrm::placeButtons()
{
    // Both buttons keep their distance from the bottom edge when the window is resized.
    const int y = height() - kButtonDistanceFromBottom;
    m_closeButton->move(m_closeButton->x(), y);
    m_printButton->move(m_printButton->x(), y);
    m_previewButton->move(m_previewButton->x(), y - (346 - 314));
}

void TStatsFrm::FormShow()
{
    cbbAnzeigeChange(m_measureCombo);
}

void TStatsFrm::cbbAnzeigeChange(QObject *Sender)
{
    const int measure = std::max(0, m_measureCombo->currentIndex());
    if (Sender == m_measureCombo) {
        // Refilling must not count as a change of the second list: the rows are built once.
        const QSignalBlocker blocker(m_groupingCombo);
        m_groupingCombo->clear();
        m_groupingCombo->addItems(statGroupingTexts(TAnzeigeNach(measure)));
        m_groupingCombo->setCurrentIndex(0);
    }
    SetAnzeigeNach(TAnzeigeNach(measure));
}

void TStatsFrm::SetAnzeigeNach(TAnzeigeNach measure)
{
    const BusyCaption busy(*this);
    AnzeigeNach = measure;
    const int groupingIndex = grouping();
    m_model->rebuild([&] { return StatTable(m_kopfList, measure, groupingIndex); });
    fillCurrencySums(*m_currencySums, statCurrencySums(m_kopfList, m_model->selection()));
    SortColumn = 0;
    Sortierung = Qt::AscendingOrder;
    m_userSorted = false;
    setColumnWidths();
    updateChart();
}

void TStatsFrm::setColumnWidths()
{
    m_tree->header()->resizeSection(0, kColumn0Width);
    m_tree->header()->resizeSection(1, kColumn1Width);
}

void TStatsFrm::VirtualStringTree1HeaderClick(int column)
{
    if (column == SortColumn) {
        Sortierung = Sortierung == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        SortColumn = column;
        Sortierung = Qt::AscendingOrder;
    }
    m_userSorted = true;
    sortRows();
}

const std::vector<StatRow> &TStatsFrm::rows() const
{
    return m_model->rows();
}

void TStatsFrm::sortRows()
{
    // Open groups and the current row are found again by their key after the sort; group keys
    // are unique, so the user keeps their place in the tree.
    const StatSelection selection = m_model->selection();
    const std::vector<StatRow> &rows = m_model->rows();
    const auto keyOf = [&](const StatRow &row) {
        return statCellText(selection.measure, selection.grouping, row.item, false, 0);
    };
    QSet<QString> open;
    for (int r = 0; r < int(rows.size()); ++r)
        if (m_tree->isExpanded(m_model->index(r, 0)))
            open.insert(keyOf(rows[size_t(r)]));
    std::optional<QString> currentGroup;
    std::optional<TStatItem> currentDetail;
    const QModelIndex current = m_tree->currentIndex();
    if (current.isValid()) {
        const QModelIndex group = current.parent().isValid() ? current.parent() : current;
        currentGroup = keyOf(rows[size_t(group.row())]);
        if (current.parent().isValid())
            currentDetail = rows[size_t(group.row())].children[size_t(current.row())].item;
    }

    m_model->sortRows(SortColumn, Sortierung == Qt::DescendingOrder);
    setColumnWidths();
    updateChart();

    if (open.isEmpty() && !currentGroup)
        return;
    QModelIndex newCurrent;
    for (int r = 0; r < int(rows.size()); ++r) {
        const StatRow &row = rows[size_t(r)];
        const QString key = keyOf(row);
        const QModelIndex group = m_model->index(r, 0);
        if (open.contains(key))
            m_tree->expand(group);
        if (currentGroup && key == *currentGroup) {
            newCurrent = group;
            if (currentDetail)
                for (size_t c = 0; c < row.children.size(); ++c)
                    if (sameItem(row.children[c].item, *currentDetail)) {
                        newCurrent = m_model->index(int(c), 0, group);
                        break;
                    }
        }
    }
    if (newCurrent.isValid())
        m_tree->setCurrentIndex(newCurrent);
}

void TStatsFrm::btnCloseClick()
{
    close();
}

void TStatsFrm::btnPrintClick()
{
    if (m_printJob)
        return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(statisticsPageLayout());
    if (!askForPrinter(this, *printer, true, u"Auswertung"_qs))
        return;
    // The job draws from copies, so the window may sort and choose meanwhile.
    const StatSelection selection = m_model->selection();
    auto rows = std::make_shared<const std::vector<StatRow>>(m_model->allRows());
    auto sums =
        std::make_shared<const std::vector<StatPrintLine>>(statCurrencySums(m_kopfList, selection));
    auto chart = std::make_shared<const std::optional<StatsChartPage>>(chartPage());
    const QDate from = dVon;
    const QDate to = dBis;
    m_printJob = new LocalJob(
        printoutWork(*printer,
                     [printer, rows, sums, chart, selection, from, to](QPagedPaintDevice &device) {
                         printStatistics(device, *rows, selection.measure, selection.grouping, from,
                                         to, *sums, *chart ? &**chart : nullptr);
                     }),
        this);
    m_printJob->control().setTotal(statRowCount(*rows));

    if (!m_printProgress) {
        m_printProgress = new QProgressDialog(this);
        m_printProgress->setObjectName(u"printProgress"_qs);
        m_printProgress->setWindowTitle(u"Drucken"_qs);
        m_printProgress->setCancelButtonText(u"Abbrechen"_qs);
        // Not modal: the window can still be sorted and read while the pages are drawn.
        m_printProgress->setWindowModality(Qt::NonModal);
        m_printProgress->setAutoClose(false);
        m_printProgress->setAutoReset(false);
        m_printProgress->setMinimumDuration(0);
        // "Abbrechen", Esc and the dialog's close button stop the printout.
        const auto cancel = [this] {
            if (m_printJob)
                m_printJob->control().requestCancel();
        };
        connect(m_printProgress, &QProgressDialog::canceled, this, cancel);
        connect(m_printProgress, &QDialog::rejected, this, cancel);
        m_printProgressTimer = new QTimer(this);
        m_printProgressTimer->setInterval(50);
        connect(m_printProgressTimer, &QTimer::timeout, this, &TStatsFrm::showPrintProgress);
    }
    m_printProgress->reset();
    m_printButton->setEnabled(false);
    m_previewButton->setEnabled(false);
    showPrintProgress();
    m_printProgress->show();
    m_printProgressTimer->start();
    connect(m_printJob, &LocalJob::finished, this, &TStatsFrm::printJobEnded);
    m_printJob->start();
}

void TStatsFrm::showPrintProgress()
{
    if (!m_printJob)
        return;
    const JobControl &control = m_printJob->control();
    const int total = int(std::clamp<qint64>(control.total(), 0, std::numeric_limits<int>::max()));
    const int done = int(std::clamp<qint64>(control.done(), 0, total));
    m_printProgress->setLabelText(u"Die Auswertung wird gedruckt. Bitte warten...\nZeile "_qs
                                  + progressCountText(done, total));
    m_printProgress->setMaximum(std::max(total, 1));
    m_printProgress->setValue(done);
}

void TStatsFrm::printJobEnded()
{
    LocalJob *job = std::exchange(m_printJob, nullptr);
    m_printProgressTimer->stop();
    m_printProgress->hide();
    m_printButton->setEnabled(true);
    m_previewButton->setEnabled(true);
    job->deleteLater();
    if (job->outcome() == LocalJob::Outcome::Failed)
        userDialogs().message(this, UserDialogs::Kind::Error, u"Fehler"_qs, job->errorText());
}

void TStatsFrm::btnPreviewClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(statisticsPageLayout());
    const StatSelection selection = m_model->selection();
    // The same pages as "Drucken": every group with its detail rows, opened or not.
    const std::vector<StatRow> &rows = m_model->allRows();
    const std::optional<StatsChartPage> chart = chartPage();
    const std::vector<StatPrintLine> sums = statCurrencySums(m_kopfList, selection);
    showPrintPreview(this, printer, u"Auswertung"_qs, [&](QPrinter &target) {
        printStatistics(target, rows, selection.measure, selection.grouping, dVon, dBis, sums,
                        chart ? &*chart : nullptr);
    });
}

void TStatsFrm::showChart(bool show)
{
    // The window grows by the chart's width, as far as the screen allows, so the tree keeps most
    // of its room; hiding the chart gives the room back.
    const int extra = std::max(m_chart->sizeHint().width(), 560);
    m_chart->setVisible(show);
    if (isMaximized() || isFullScreen())
        return;
    if (show) {
        const QScreen *s = screen();
        const QRect available = s ? s->availableGeometry() : QRect();
        int target = width() + extra;
        if (s)
            target = std::max(width(), std::min(target, available.width()));
        resize(target, height());
        // A window that now reaches past the screen's right edge moves left.
        if (s && frameGeometry().right() > available.right())
            move(std::max(available.left(), x() - (frameGeometry().right() - available.right())),
                 y());
    } else {
        resize(std::max(849, width() - extra), height());
    }
}

void TStatsFrm::updateChart()
{
    const StatSelection &selection = m_model->selection();
    // Largest first until the user sorts the tree; then the bars follow the tree's order.
    m_chart->setData(makeChartData(m_model->rows(), selection.measure, selection.grouping,
                                   m_userSorted ? ChartOrder::AsGiven : ChartOrder::LargestFirst));
}

std::optional<StatsChartPage> TStatsFrm::chartPage() const
{
    if (!m_printChart->isChecked())
        return std::nullopt;
    return StatsChartPage{m_chart->data(), m_chart->kind()};
}
