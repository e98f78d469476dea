/*
 * Presents the document to Qt views as a three-level tree of declarations, goods items and
 * packages. Top-level rows are only the shown declarations, cached in `m_visible` in document
 * order together with their child count and the figures for the totals. Rows below a declaration
 * are its children's own positions. Every index carries its node pointer with the level packed
 * into the low bits. The status filter, hiding by hand, search and sorting change node flags or
 * order inside `relayout`, which rebuilds `m_visible` and remaps persistent indexes. A search
 * index may be built on a worker and is joined by `endIndexBuild` before the document or its
 * records change.
 */
#include "model/declarationmodel.h"

#include "model/creationdate.h"
#include "model/codenames.h"
#include "model/statusfilter.h"
#include "util/numberformat.h"
#include "util/textranker.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>

#include <algorithm>
#include <atomic>
#include <future>
#include <cmath>
#include <optional>
#include <limits>

namespace {

// The level rides in the two low bits of the node pointer (nodes are 8-byte aligned).
quintptr tag(const void *node, int level)
{
    // Only levels 0 to 2 are used, and they fit the two low bits that node alignment leaves free.
    return reinterpret_cast<quintptr>(node) | quintptr(level);
}
int levelOfId(quintptr id)
{
    return int(id & 3);
}
template<typename T>
T *nodeOfId(quintptr id)
{
    // Clearing the level bits restores the node address.
    return reinterpret_cast<T *>(id & ~quintptr(3));
}

// No tool tip for an empty cell.
QVariant nonEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// ---- sort keys

const QString &textOf(const TKopf &k, int column)
{
    // Returns a reference into the record, so it is valid only while the record lives. Every
    // column not listed, ColVerkehrszweigGrenze among them, reads the transport mode.
    switch (column) {
    case DeclarationModel::ColBezugsnr:
        return k.Bezugsnr;
    case DeclarationModel::ColNiederlassung:
        return k.Niederlassung;
    case DeclarationModel::ColMRN:
        return k.MRN;
    case DeclarationModel::ColKommentar:
        return k.Kommentar;
    case DeclarationModel::ColBestimmungsland:
        return k.Bestimmungsland;
    case DeclarationModel::ColKunde:
        return k.Kunde;
    case DeclarationModel::ColGeschsart:
        return k.Geschsart;
    case DeclarationModel::ColIncoterm:
        return k.Incoterm;
    case DeclarationModel::ColBeteiligtenkonstellation:
        return k.Beteiligtenkonstellation;
    case DeclarationModel::ColAusfuhrzollstelle:
        return k.Ausfuhrzollstelle;
    case DeclarationModel::ColAusgangszollstelle:
        return k.Ausgangszollstelle;
    default:
        return k.VerkehrszweigGrenze;
    }
}

} // namespace

// Example: (NaN, 1) gives -1, (NaN, NaN) gives 0, and (2, 1) gives 1.
int CompareFloat(double a, double b)
{
    // NaN sorts first and equals NaN, so the order stays strict.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
    return a == b ? 0 : (a > b ? 1 : -1);
}

DeclarationModel::DeclarationModel(DeclarationDocument &document, QObject *parent)
    : QAbstractItemModel(parent)
    , m_doc(document)
{
    rebuildVisible();
}

QModelIndex DeclarationModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid()) {
        if (row >= int(m_visible.size()))
            return {};
        // The top-level row is a position in `m_visible`, not a document row.
        return createIndex(row, column, tag(m_visible[size_t(row)].node, 0));
    }
    const quintptr id = parent.internalId();
    switch (levelOfId(id)) {
    case 0: {
        auto *kopf = nodeOfId<KopfNode>(id);
        if (row >= int(kopf->children.size()))
            return {};
        // Below a declaration nothing is filtered, so the row is the child's own position.
        return createIndex(row, column, tag(kopf->children[size_t(row)].get(), 1));
    }
    case 1: {
        auto *ware = nodeOfId<WareNode>(id);
        if (row >= int(ware->children.size()))
            return {};
        return createIndex(row, column, tag(ware->children[size_t(row)].get(), 2));
    }
    default:
        return {};
    }
}

QModelIndex DeclarationModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const quintptr id = child.internalId();
    switch (levelOfId(id)) {
    case 1: {
        KopfNode *kopf = nodeOfId<WareNode>(id)->parent;
        // A declaration's row depends on what is shown, so it is looked up; a hidden declaration
        // gives an invalid parent.
        const int row = shownRowOf(kopf);
        return row < 0 ? QModelIndex() : createIndex(row, 0, tag(kopf, 0));
    }
    case 2: {
        WareNode *ware = nodeOfId<PackNode>(id)->parent;
        // Goods items are never filtered, so their stored row is their row in the view.
        return createIndex(ware->row, 0, tag(ware, 1));
    }
    default:
        return {};
    }
}

int DeclarationModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_visible.size());
    // Following the Qt tree convention, only cells in column 0 have children.
    if (parent.column() != 0)
        return 0;
    const quintptr id = parent.internalId();
    switch (levelOfId(id)) {
    case 0:
        return int(nodeOfId<KopfNode>(id)->children.size());
    case 1:
        return int(nodeOfId<WareNode>(id)->children.size());
    default:
        return 0;
    }
}

int DeclarationModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool DeclarationModel::hasChildren(const QModelIndex &parent) const
{
    // A shown declaration answers from the cached child count without touching its node.
    if (parent.isValid() && parent.column() == 0 && levelOfId(parent.internalId()) == 0
        && parent.row() < int(m_visible.size()))
        return m_visible[size_t(parent.row())].childCount > 0;
    return rowCount(parent) > 0;
}

DeclarationModel::ShownRow DeclarationModel::shownRow(KopfNode *node)
{
    // `positions` counts `Waren`, which is filled separately from `children`; weight and price are
    // copied for doCalcStatus.
    return {node,
            node->row,
            int(node->children.size()),
            node->rec.Waren.size(),
            node->rec.Rohmasse,
            node->rec.Rechnungspreis};
}

int DeclarationModel::shownRowOf(const KopfNode *node) const
{
    if (!node || !node->shown())
        return -1;
    // `m_visible` is in document-row order, because it is built and extended in that order, so a
    // binary search on the row works. Example: shown rows 0, 3, 7 and a node in row 7 give
    // position 2.
    const auto it =
        std::lower_bound(m_visible.begin(), m_visible.end(), node->row,
                         [](const ShownRow &r, int docRow) { return r.docRow < docRow; });
    return it != m_visible.end() && it->node == node ? int(it - m_visible.begin()) : -1;
}

QString DeclarationModel::vst_DatenGetText(const TKopf &k, int column)
{
    switch (column) {
    case ColErstellt:
        return k.erstellt;
    case ColRohmasse:
        return formatNumber(k.Rohmasse, 2);
    case ColRechnungspreis:
        // The price is shown with the currency after it.
        return formatNumber(k.Rechnungspreis, 2) + u' ' + k.Waehrung;
    default:
        return textOf(k, column);
    }
}

QString DeclarationModel::vst_DatenGetText(const TWare &w, int column)
{
    switch (column) {
    case ColBezugsnr:
        // Goods items and packages reuse the declaration columns; the three lines of each header
        // caption name what each level shows there.
        return QString::number(w.WareIndex);
    case ColMRN:
        return w.Warennummer;
    case ColKommentar:
        return w.Bezeichnung;
    case ColBestimmungsland:
        return w.Ursprungsbundesland;
    case ColKunde:
        return formatNumber(w.Eigenmasse, 2);
    case ColRohmasse:
        return formatNumber(w.Rohmasse, 2);
    case ColRechnungspreis:
        return w.Verfahren;
    case ColGeschsart:
        return formatNumber(w.Menge, 5);
    case ColIncoterm:
        return formatNumber(double(w.StatWert), 0);
    default:
        return QString();
    }
}

QString DeclarationModel::vst_DatenGetText(const TPackSt &p, int column)
{
    switch (column) {
    case ColBezugsnr:
        // The package number is widened before adding one and is shown counting from 1.
        return QString::number(qint64(p.Nr) + 1);
    case ColMRN:
        return QString::number(p.Anzahl);
    case ColKommentar:
        return p.Art;
    case ColBestimmungsland:
        return p.Zeichen;
    default:
        return QString();
    }
}

QVariant DeclarationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const quintptr id = index.internalId();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (levelOfId(id)) {
        case 0:
            return vst_DatenGetText(nodeOfId<KopfNode>(id)->rec, column);
        case 1:
            return vst_DatenGetText(nodeOfId<WareNode>(id)->rec, column);
        default:
            return vst_DatenGetText(nodeOfId<PackNode>(id)->rec, column);
        }
    case Qt::TextAlignmentRole:
        // The numeric columns are those between ColRohmasse and ColIncoterm in the column order.
        return QVariant::fromValue(
            (column >= ColRohmasse && column <= ColIncoterm ? Qt::AlignRight : Qt::AlignLeft)
            | Qt::AlignVCenter);
    case Qt::ToolTipRole: {
        // The cells keep the codes as sent; the names of country and mode of transport show
        // when the pointer rests on them.
        QString tip;
        // Names appear only as tool tips on declaration rows.
        if (levelOfId(id) == 0 && column == ColBestimmungsland)
            tip = countryWithName(nodeOfId<KopfNode>(id)->rec.Bestimmungsland);
        if (levelOfId(id) == 0 && column == ColVerkehrszweigGrenze)
            tip = transportModeWithName(nodeOfId<KopfNode>(id)->rec.VerkehrszweigGrenze);
        // The status note is added below any name, on its own line.
        if (levelOfId(id) == 0 && statusMarked(nodeOfId<KopfNode>(id)))
            tip += (tip.isEmpty() ? QString() : u"\n"_qs)
                   + u"Status geändert bei der letzten Aktualisierung"_qs;
        return nonEmpty(tip);
    }
    case Qt::FontRole:
        if (levelOfId(id) == 0 && statusMarked(nodeOfId<KopfNode>(id))) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::BackgroundRole: {
        // A declaration and everything below it share one colour; consecutive shown
        // declarations alternate, whatever is hidden between them.
        const int shown = levelOfId(id) == 0 ? index.row() : shownRowOf(declarationOf(index));
        const QPalette palette = QGuiApplication::palette();
        return QBrush(shown % 2 ? palette.color(QPalette::ToolTipBase)
                                : palette.color(QPalette::Base));
    }
    default:
        return {};
    }
}

QVariant DeclarationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    // Indexed by column. The lines of a caption are the declaration's, the goods item's and the
    // package's meaning of the column.
    static const char16_t *const captions[ColumnCount] = {
        u"Bezugsnummer\nWarenPos.\nPackstückPos.",
        u"Erstellt",
        u"Niederlassung",
        u"MRN\nStat. Warennummer\nAnzahl",
        u"Kommentar\nBezeichnung\nArt",
        u"Bestimmungsland\nUrsprungsbundesland\nZeichen",
        u"Kunde\nEigenmasse",
        u"Rohmasse\nRohmasse",
        u"Rechnungspreis\nVerfahren",
        u"Geschäftsart\nMenge",
        u"Incoterm\nStat.Wert",
        u"Beteiligtenkonstellation",
        u"Ausfuhrzollstelle",
        u"Ausgangszollstelle",
        u"Verkehrszweig a. d. Grenze",
    };
    if (role == Qt::DisplayRole)
        return QString::fromUtf16(captions[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            (section >= ColRohmasse && section <= ColIncoterm ? Qt::AlignRight : Qt::AlignLeft)
            | Qt::AlignVCenter);
    return {};
}

int DeclarationModel::levelOf(const QModelIndex &index)
{
    return index.isValid() ? levelOfId(index.internalId()) : -1;
}

KopfNode *DeclarationModel::declarationOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const quintptr id = index.internalId();
    switch (levelOfId(id)) {
    case 0:
        return nodeOfId<KopfNode>(id);
    case 1:
        return nodeOfId<WareNode>(id)->parent;
    default:
        // A package reaches its declaration through its goods item.
        return nodeOfId<PackNode>(id)->parent->parent;
    }
}

QModelIndex DeclarationModel::indexOfDeclaration(const KopfNode *node, int column) const
{
    const int row = shownRowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, column, tag(node, 0));
}

// Held behind a unique_ptr, so the worker's pointer to it stays fixed until endIndexBuild joins
// it.
struct DeclarationModel::IndexBuild
{
    std::atomic<bool> stop{false};
    DeclarationSearchIndex index;
    std::future<void> done;
};

DeclarationModel::~DeclarationModel()
{
    endIndexBuild(false);
}

void DeclarationModel::prepareSearch()
{
    // Below this the first keystroke folds the list in a few milliseconds itself.
    constexpr int kBesideFrom = 20000;
    // Nothing is started when the index already exists, a build is running, or the list is small.
    if (m_searchIndexBuilt || m_indexBuild || m_doc.count() < kBesideFrom)
        return;
    // The worker gets its own copy of the node pointers and never reads the document's vector.
    std::vector<KopfNode *> nodes;
    nodes.reserve(size_t(m_doc.count()));
    for (const auto &node : m_doc.nodes())
        nodes.push_back(node.get());
    auto build = std::make_unique<IndexBuild>();
    IndexBuild *b = build.get();
    b->done = std::async(std::launch::async,
                         [b, nodes = std::move(nodes)] { b->index.build(nodes, &b->stop); });
    m_indexBuild = std::move(build);
}

void DeclarationModel::endIndexBuild(bool adopt)
{
    if (!m_indexBuild)
        return;
    // When the build is not adopted it is asked to stop, and whatever it built is dropped.
    if (!adopt)
        m_indexBuild->stop = true;
    std::unique_ptr<IndexBuild> build = std::move(m_indexBuild);
    // Waits for the worker and rethrows any exception it raised.
    build->done.get();
    if (adopt) {
        m_searchIndex = std::move(build->index);
        adoptIndex();
    }
}

void DeclarationModel::adoptIndex()
{
    m_searchIndexBuilt = true;
    // `m_searchedOut` mirrors each node's flag, in index order.
    m_searchedOut.assign(m_searchIndex.size(), 0);
    for (size_t i = 0; i < m_searchIndex.size(); ++i)
        m_searchedOut[i] = m_searchIndex.node(i)->searchedOut ? 1 : 0;
}

void DeclarationModel::replaceWith(DeclarationBatch &&batch)
{
    // The running build reads nodes that the reset is about to replace, so it is cancelled first.
    endIndexBuild(false);
    beginResetModel();
    m_filter = {};
    m_statusMarked.clear();
    m_searchIndex.clear();
    m_searchIndexBuilt = false;
    m_searchedOut.clear();
    m_doc.replaceWith(std::move(batch));
    rebuildVisible();
    endResetModel();
}

void DeclarationModel::add(DeclarationBatch &&batch)
{
    // Joined and kept, because judgeAdded appends the new nodes to the index.
    endIndexBuild(true);
    const int oldCount = m_doc.count();
    const int first = int(m_visible.size());
    int n = 0;
    for (const auto &node : batch.declarations) {
        node->hidden = false;
        // New nodes are judged against the current search filter before the rows are announced, so
        // `n` is exactly the number of rows appended to `m_visible`. The status filter is not
        // applied to them.
        node->searchedOut = m_filter.isActive() && !declarationPasses(*node, m_filter);
        n += node->shown() ? 1 : 0;
    }
    // The new shown rows follow every existing one, because new nodes go to the end of the
    // document.
    if (n > 0)
        beginInsertRows(QModelIndex(), first, first + n - 1);
    m_doc.add(std::move(batch));
    judgeAdded(oldCount);
    if (n > 0)
        endInsertRows();
}

KopfNode *DeclarationModel::appendDeclaration(std::unique_ptr<KopfNode> node)
{
    std::vector<std::unique_ptr<KopfNode>> one;
    one.push_back(std::move(node));
    const int oldCount = m_doc.count();
    appendDeclarations(std::move(one));
    // The node was appended last, so it sits at the old count.
    return m_doc.node(oldCount);
}

void DeclarationModel::appendDeclarations(std::vector<std::unique_ptr<KopfNode>> nodes)
{
    if (nodes.empty())
        return;
    endIndexBuild(true);
    const int oldCount = m_doc.count();
    const int first = int(m_visible.size());
    int n = 0;
    for (const auto &node : nodes) {
        node->hidden = false;
        node->searchedOut = m_filter.isActive() && !declarationPasses(*node, m_filter);
        n += node->shown() ? 1 : 0;
    }
    if (n > 0)
        beginInsertRows(QModelIndex(), first, first + n - 1);
    for (std::unique_ptr<KopfNode> &node : nodes)
        m_doc.append(std::move(node));
    judgeAdded(oldCount);
    if (n > 0)
        endInsertRows();
}

void DeclarationModel::judgeAdded(int firstDocRow)
{
    for (int i = firstDocRow; i < m_doc.count(); ++i) {
        KopfNode *node = m_doc.node(i);
        // The index and its mirror grow only once the index exists, and stay aligned with the
        // document rows.
        if (m_searchIndexBuilt) {
            m_searchIndex.append(node);
            m_searchedOut.push_back(node->searchedOut ? 1 : 0);
        }
        if (node->shown())
            m_visible.push_back(shownRow(node));
    }
}

void DeclarationModel::clear()
{
    endIndexBuild(false);
    beginResetModel();
    m_filter = {};
    m_statusMarked.clear();
    m_searchIndex.clear();
    m_searchIndexBuilt = false;
    m_searchedOut.clear();
    m_doc.clear();
    m_visible.clear();
    endResetModel();
}

void DeclarationModel::rebuildVisible()
{
    m_visible.clear();
    m_visible.reserve(size_t(m_doc.count()));
    for (const auto &node : m_doc.nodes())
        if (node->shown())
            m_visible.push_back(shownRow(node.get()));
}

template<typename Change>
void DeclarationModel::relayout(Change change)
{
    // The views see the old rows until `change` has run and the shown rows are rebuilt.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Captured before the change so that each old index can be mapped to its new place afterwards.
    const QModelIndexList before = persistentIndexList();
    change();
    rebuildVisible();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before) {
        const quintptr id = old.internalId();
        const int row = shownRowOf(declarationOf(old));
        // A declaration that is no longer shown takes every index in or below it out of the views.
        if (row < 0)
            after.append(QModelIndex()); // now hidden: the view forgets it
        else if (levelOfId(id) == 0)
            after.append(createIndex(row, old.column(), id));
        else
            after.append(old); // a child keeps its row; its parent is found anew
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DeclarationModel::updateStatuses(const std::vector<StatusUpdate> &updates, int statusEntry)
{
    endIndexBuild(true); // the index reads the records that change here
    m_statusMarked.clear();
    // Status judging is skipped for no entry or for the individual entry.
    const bool judge = statusEntry >= 0 && statusEntry != kFilterIndividuell;
    std::vector<std::pair<KopfNode *, bool>> hide;
    for (const StatusUpdate &u : updates) {
        TKopf &k = u.node->rec;
        if (judge) {
            // A declaration hidden although its old status passes was hidden by hand.
            const bool byFilter = u.node->hidden == !statusFilterShows(statusEntry, k.ZollStatus);
            const bool hideNow = !statusFilterShows(statusEntry, u.zollStatus);
            if (byFilter && hideNow != u.node->hidden)
                hide.emplace_back(u.node, hideNow);
        }
        // The records change only after their old status has been judged.
        k.ZollStatus = u.zollStatus;
        k.Kommentar = u.kommentar;
        k.Referenz = u.referenz;
        // The marks were cleared at the start, so only this update's declarations show bold.
        m_statusMarked.insert(u.node);
    }
    if (!hide.empty())
        relayout([&] {
            for (const auto &[node, hidden] : hide)
                node->hidden = hidden;
        });
    // Texts, marks and the marks that went: every shown declaration may differ.
    if (!m_visible.empty())
        emit dataChanged(index(0, 0), index(int(m_visible.size()) - 1, ColumnCount - 1),
                         {Qt::DisplayRole, Qt::FontRole, Qt::ToolTipRole});
}

void DeclarationModel::applyStatusFilter(int entryIndex)
{
    // The individual entry leaves all hiding as it stands.
    if (entryIndex == kFilterIndividuell)
        return;
    const auto &nodes = m_doc.nodes();
    std::vector<bool> hide(nodes.size());
    bool changed = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        hide[i] = !statusFilterShows(entryIndex, nodes[i]->rec.ZollStatus);
        // A relayout happens only if some node changes.
        changed = changed || hide[i] != nodes[i]->hidden;
    }
    if (!changed)
        return;
    relayout([&] {
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->hidden = hide[i];
    });
}

void DeclarationModel::hideDeclaration(KopfNode *node)
{
    const int row = shownRowOf(node);
    if (row < 0)
        return;
    // One row is removed directly, which is cheaper than a full relayout.
    beginRemoveRows(QModelIndex(), row, row);
    node->hidden = true;
    m_visible.erase(m_visible.begin() + row);
    endRemoveRows();
}

void DeclarationModel::hideDeclarations(const std::vector<KopfNode *> &nodes)
{
    if (nodes.size() == 1) {
        hideDeclaration(nodes.front());
        return;
    }
    // Nothing happens when every node is already hidden.
    if (std::none_of(nodes.begin(), nodes.end(), [](const KopfNode *n) { return !n->hidden; }))
        return;
    relayout([&] {
        for (KopfNode *node : nodes)
            node->hidden = true;
    });
}

void DeclarationModel::applyFilter(const DeclarationFilter &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    if (!filter.isActive() && !m_searchIndexBuilt)
        return; // nothing was ever searched out
    // A running background build is joined and used.
    endIndexBuild(true);
    if (!m_searchIndexBuilt) {
        // When no build was started, the index is built here on this thread.
        m_searchIndex.build(m_doc.nodes());
        adoptIndex();
    }
    std::vector<char> out(m_searchIndex.size(), 0);
    if (filter.isActive()) {
        const std::vector<char> pass = m_searchIndex.matches(filter);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = pass[i] ? 0 : 1;
    }
    // The flags kept beside the index say which nodes change, so that a keystroke visits only
    // those nodes rather than every declaration.
    std::vector<quint32> flips;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != m_searchedOut[i])
            flips.push_back(quint32(i));
    if (flips.empty())
        return;
    // Node flags and the mirror change inside relayout, so the views see the old rows until then.
    relayout([&] {
        for (const quint32 i : flips)
            m_searchIndex.node(i)->searchedOut = out[i] != 0;
        m_searchedOut = std::move(out);
    });
}

std::vector<const KopfNode *> DeclarationModel::shownDeclarations() const
{
    std::vector<const KopfNode *> out;
    out.reserve(m_visible.size());
    for (const ShownRow &row : m_visible)
        out.push_back(row.node);
    return out;
}

std::vector<const KopfNode *> DeclarationModel::allDeclarations() const
{
    std::vector<const KopfNode *> out;
    out.reserve(size_t(m_doc.count()));
    for (const auto &node : m_doc.nodes())
        out.push_back(node.get());
    return out;
}

DeclarationModel::Totals DeclarationModel::doCalcStatus() const
{
    Totals t;
    // Summed from the cached row figures, without visiting the records.
    for (const ShownRow &row : m_visible) {
        ++t.count;
        t.positions += row.positions;
        t.weight += row.weight;
        t.price += row.price;
    }
    return t;
}

std::vector<const TKopf *> DeclarationModel::shownRecords() const
{
    std::vector<const TKopf *> out;
    out.reserve(m_visible.size());
    for (const ShownRow &row : m_visible)
        out.push_back(&row.node->rec);
    return out;
}

QString DeclarationModel::totalsCountText(const Totals &t)
{
    return u"Anzahl Meldungen: "_qs + QString::number(t.count) + u"     Anzahl Positionen: "_qs
           + QString::number(t.positions);
}

QString DeclarationModel::totalsSumText(const Totals &t)
{
    return u"Gesamtgewicht: "_qs + formatNumber(t.weight, 2) + u"     Gesamter Rechnungspreis: "_qs
           + formatNumber(t.price, 2);
}

void DeclarationModel::vst_DatenHeaderClick(int column)
{
    // Clicking the same column flips the direction; a new column starts ascending.
    if (column == SortColumn) {
        Sortierung = Sortierung == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        SortColumn = column;
        Sortierung = Qt::AscendingOrder;
    }
    sortDeclarations(SortColumn, Sortierung);
    emit sortChanged(SortColumn, Sortierung);
}

void DeclarationModel::sortDeclarations(int column, Qt::SortOrder direction)
{
    const auto &nodes = m_doc.nodes();
    const size_t n = nodes.size();
    if (n < 2)
        return;
    // One key per declaration, then a stable sort of the row numbers by key.
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);
    const bool descending = direction == Qt::DescendingOrder;
    const auto sortBy = [&](const auto &keys) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // Descending swaps the arguments instead of reversing the result, so equal keys keep
            // their document order in both directions.
            return descending ? keys[size_t(b)] < keys[size_t(a)]
                              : keys[size_t(a)] < keys[size_t(b)];
        });
    };
    if (column == ColErstellt) {
        std::vector<qint64> keys(n);
        for (size_t i = 0; i < n; ++i)
            keys[i] =
                creationKey(nodes[i]->rec.erstellt).value_or(std::numeric_limits<qint64>::min());
        sortBy(keys);
    } else if (column == ColRohmasse || column == ColRechnungspreis) {
        // NaN first, then by value, so the key order is total.
        std::vector<std::pair<int, double>> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const double v =
                column == ColRohmasse ? nodes[i]->rec.Rohmasse : nodes[i]->rec.Rechnungspreis;
            // The flag 0 puts every NaN before any number, and all NaNs compare equal.
            keys[i] = std::isnan(v) ? std::pair(0, 0.0) : std::pair(1, v);
        }
        sortBy(keys);
    } else {
        std::vector<const QString *> texts(n);
        for (size_t i = 0; i < n; ++i)
            texts[i] = &textOf(nodes[i]->rec, column);
        // The texts are turned into keys by TextRanker and sorted like the other keys.
        sortBy(TextRanker().rank(texts));
    }
    bool moved = false;
    // Already in order: no relayout and no signals.
    for (size_t i = 0; i < n && !moved; ++i)
        moved = order[i] != int(i);
    if (!moved)
        return;
    // Reordering inside relayout keeps persistent indexes on their declarations.
    relayout([&] { m_doc.reorder(order); });
    // Colours follow the new places of the declarations.
    if (!m_visible.empty())
        emit dataChanged(index(0, 0), index(int(m_visible.size()) - 1, ColumnCount - 1),
                         {Qt::BackgroundRole});
}
