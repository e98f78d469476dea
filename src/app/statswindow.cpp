#include "app/statswindow.h"

#include "app/formwidgets.h"
#include "app/userdialogs.h"
#include "print/statsprint.h"
#include "util/velmaroerror.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTreeView>

#include <algorithm>
#include <optional>

namespace {

const QString kCaption = u"Auswertungen"_qs;
const QString kBusyCaption = u"Auswertungen - wird aufbereitet. Bitte warten ..."_qs;

constexpr int kPanelWidth = 221;
constexpr int kButtonDistanceFromBottom = 380 - 346;
constexpr int kColumn0Width = 450;
constexpr int kColumn1Width = 150;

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

} // namespace

// The tree's view of the window's rows: group rows at the top level, detail rows below them.
// A detail row's internal id is its group's row + 1; group rows carry 0.
class StatRowModel : public QAbstractItemModel
{
public:
    explicit StatRowModel(QObject *parent)
        : QAbstractItemModel(parent)
    {
    }

    const std::vector<StatRow> &rows() const { return m_rows; }
    const StatSelection &selection() const { return m_selection; }

    // The old rows are freed before `build` runs, so two sets never coexist in memory.
    template<typename Build>
    void rebuild(StatSelection selection, Build build)
    {
        beginResetModel();
        m_rows.clear();
        m_rows.shrink_to_fit();
        m_selection = selection;
        try {
            m_rows = build();
        } catch (...) {
            endResetModel();
            throw;
        }
        endResetModel();
    }

    void sortRows(int column, bool descending)
    {
        beginResetModel();
        sortStatistics(m_rows, m_selection.measure, m_selection.grouping, column, descending);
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

    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid())
            return int(m_rows.size());
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        return int(m_rows[size_t(parent.row())].children.size());
    }

    int columnCount(const QModelIndex & = {}) const override { return 2; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole) {
            const bool isDetail = index.internalId() != 0;
            return statCellText(m_selection.measure, m_selection.grouping, item(index), isDetail,
                                index.column());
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
            return statColumnTitle(m_selection.measure, m_selection.grouping, section);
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
            return m_rows[size_t(index.row())].item;
        return m_rows[size_t(index.internalId() - 1)].children[size_t(index.row())].item;
    }

    std::vector<StatRow> m_rows;
    StatSelection m_selection;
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

    pnl1 = new QWidget(this);
    pnl1->setObjectName(u"pnl1"_qs);
    pnl1->setFixedWidth(kPanelWidth);

    Label1 = newLabel(pnl1, u"Label1"_qs, u"Anzeigen nach:"_qs, {8, 16});
    cbbAnzeige = newList(pnl1, u"cbbAnzeige"_qs, {8, 32, 197, 21});
    cbbAnzeige->addItems(statMeasureTexts());
    cbbAnzeige->setCurrentIndex(0);
    Label2 = newLabel(pnl1, u"Label2"_qs, u"und:"_qs, {8, 60});
    ComboBox1 = newList(pnl1, u"ComboBox1"_qs, {8, 76, 197, 21});
    btnClose = newButton(pnl1, u"btnClose"_qs, u"Schließen"_qs, {8, 346, 75, 25});
    btnPrint = newButton(pnl1, u"btnPrint"_qs, u"Drucken"_qs, {130, 346, 75, 25});

    VirtualStringTree1 = new QTreeView(this);
    VirtualStringTree1->setObjectName(u"VirtualStringTree1"_qs);
    m_model = new StatRowModel(VirtualStringTree1);
    VirtualStringTree1->setModel(m_model);
    VirtualStringTree1->setHeaderHidden(false);
    VirtualStringTree1->setRootIsDecorated(true);
    VirtualStringTree1->setItemsExpandable(true);
    VirtualStringTree1->setUniformRowHeights(true);
    VirtualStringTree1->setSelectionMode(QAbstractItemView::SingleSelection);
    VirtualStringTree1->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree1->setAllColumnsShowFocus(true);
    VirtualStringTree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = VirtualStringTree1->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl1);
    layout->addWidget(VirtualStringTree1, 1);

    connect(cbbAnzeige, &QComboBox::currentIndexChanged, this,
            [this] { cbbAnzeigeChange(cbbAnzeige); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { cbbAnzeigeChange(ComboBox1); });
    connect(header, &QHeaderView::sectionClicked, this, &TStatsFrm::VirtualStringTree1HeaderClick);
    connect(btnClose, &QPushButton::clicked, this, &TStatsFrm::btnCloseClick);
    connect(btnPrint, &QPushButton::clicked, this, &TStatsFrm::btnPrintClick);
}

TStatsFrm::~TStatsFrm() = default;

void TStatsFrm::Execute(QWidget *parent, const std::vector<TKopf *> &KopfList, QDate dVon,
                        QDate dBis)
{
    TStatsFrm form(parent, KopfList, dVon, dBis);
    userDialogs().exec(form);
}

int TStatsFrm::grouping() const
{
    return std::max(0, ComboBox1->currentIndex());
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
    btnClose->move(btnClose->x(), y);
    btnPrint->move(btnPrint->x(), y);
}

void TStatsFrm::FormShow()
{
    cbbAnzeigeChange(cbbAnzeige);
}

void TStatsFrm::cbbAnzeigeChange(QObject *Sender)
{
    const int measure = std::max(0, cbbAnzeige->currentIndex());
    if (Sender == cbbAnzeige) {
        // Refilling must not count as a change of the second list: the rows are built once.
        const QSignalBlocker blocker(ComboBox1);
        ComboBox1->clear();
        ComboBox1->addItems(statGroupingTexts(TAnzeigeNach(measure)));
        ComboBox1->setCurrentIndex(0);
    }
    SetAnzeigeNach(TAnzeigeNach(measure));
}

void TStatsFrm::SetAnzeigeNach(TAnzeigeNach measure)
{
    const BusyCaption busy(*this);
    AnzeigeNach = measure;
    const StatSelection selection{measure, grouping()};
    m_model->rebuild(selection, [&] {
        return computeStatistics(m_kopfList, selection.measure, selection.grouping);
    });
    SortColumn = 0;
    Sortierung = Qt::AscendingOrder;
    setColumnWidths();
}

void TStatsFrm::setColumnWidths()
{
    VirtualStringTree1->header()->resizeSection(0, kColumn0Width);
    VirtualStringTree1->header()->resizeSection(1, kColumn1Width);
}

void TStatsFrm::VirtualStringTree1HeaderClick(int column)
{
    if (column == SortColumn) {
        Sortierung = Sortierung == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        SortColumn = column;
        Sortierung = Qt::AscendingOrder;
    }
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
        if (VirtualStringTree1->isExpanded(m_model->index(r, 0)))
            open.insert(keyOf(rows[size_t(r)]));
    std::optional<QString> currentGroup;
    std::optional<TStatItem> currentDetail;
    const QModelIndex current = VirtualStringTree1->currentIndex();
    if (current.isValid()) {
        const QModelIndex group = current.parent().isValid() ? current.parent() : current;
        currentGroup = keyOf(rows[size_t(group.row())]);
        if (current.parent().isValid())
            currentDetail = rows[size_t(group.row())].children[size_t(current.row())].item;
    }

    m_model->sortRows(SortColumn, Sortierung == Qt::DescendingOrder);
    setColumnWidths();

    if (open.isEmpty() && !currentGroup)
        return;
    QModelIndex newCurrent;
    for (int r = 0; r < int(rows.size()); ++r) {
        const StatRow &row = rows[size_t(r)];
        const QString key = keyOf(row);
        const QModelIndex group = m_model->index(r, 0);
        if (open.contains(key))
            VirtualStringTree1->expand(group);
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
        VirtualStringTree1->setCurrentIndex(newCurrent);
}

void TStatsFrm::btnCloseClick()
{
    close();
}

void TStatsFrm::btnPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(statisticsPageLayout());
    if (!userDialogs().printDialog(this, printer, true))
        return;
    try {
        const StatSelection &selection = m_model->selection();
        printStatistics(printer, m_model->rows(), selection.measure, selection.grouping, dVon,
                        dBis);
    } catch (const VelmaroError &e) {
        userDialogs().message(this, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
    }
}
