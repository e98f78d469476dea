#pragma once

#include "model/declarationdocument.h"
#include "model/declarationsearch.h"

#include <QAbstractItemModel>

#include <unordered_set>
#include <vector>

// The item model of the declaration tree: a thin adapter over the document. It copies no
// data; an index carries its node pointer with the level in the low bits. Hidden
// declarations are left out of the model's top level (with their subtree), so filtering
// never walks the view's rows; records stay in the document and in `KopfList`.
class DeclarationModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column {
        ColBezugsnr,
        ColErstellt,
        ColNiederlassung,
        ColMRN,
        ColKommentar,
        ColBestimmungsland,
        ColKunde,
        ColRohmasse,
        ColRechnungspreis,
        ColGeschsart,
        ColIncoterm,
        ColBeteiligtenkonstellation,
        ColAusfuhrzollstelle,
        ColAusgangszollstelle,
        ColVerkehrszweigGrenze,
        ColumnCount
    };

    struct Totals
    {
        int count = 0;
        qint64 positions = 0;
        double weight = 0;
        double price = 0;
    };

    explicit DeclarationModel(DeclarationDocument &document, QObject *parent = nullptr);
    ~DeclarationModel() override;

    DeclarationDocument &document() const { return m_doc; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The cell text of a node for a column, with German number forms.
    static QString vst_DatenGetText(const TKopf &kopf, int column);
    static QString vst_DatenGetText(const TWare &ware, int column);
    static QString vst_DatenGetText(const TPackSt &pack, int column);

    // The declaration an index belongs to (its top-level ancestor), or nullptr.
    KopfNode *declarationOf(const QModelIndex &index) const;
    // Level of an index: 0 declaration, 1 goods item, 2 package; -1 when invalid.
    static int levelOf(const QModelIndex &index);
    // The row of a shown declaration in `column`; invalid when it is hidden.
    QModelIndex indexOfDeclaration(const KopfNode *node, int column = 0) const;

    // Content changes, each announced to the views in one batch.
    void replaceWith(DeclarationBatch &&batch);
    void add(DeclarationBatch &&batch);
    KopfNode *appendDeclaration(std::unique_ptr<KopfNode> node);
    // Appends declarations as they arrive from a retrieval; the period stays.
    void appendDeclarations(std::vector<std::unique_ptr<KopfNode>> nodes);
    void clear();

    // "Status aktualisieren": the three fields a refresh sets on one declaration.
    struct StatusUpdate
    {
        KopfNode *node;
        QString zollStatus;
        QString kommentar;
        QString referenz;
    };
    // Sets the fields in place and marks exactly these declarations (the marks of an earlier
    // refresh go). Under the status entry `statusEntry` a changed declaration is shown or
    // hidden anew, unless it was hidden by hand; "Individuell" leaves what is shown.
    void updateStatuses(const std::vector<StatusUpdate> &updates, int statusEntry);
    // Marked by the last refresh; new content (replaceWith, clear) drops the marks.
    bool statusMarked(const KopfNode *node) const { return m_statusMarked.count(node) != 0; }
    int statusMarkCount() const { return int(m_statusMarked.size()); }

    // Visibility. `applyStatusFilter` decides anew for every declaration (the "Individuell"
    // entry keeps what is shown); `hideDeclaration` hides one by hand.
    void applyStatusFilter(int entryIndex);
    void hideDeclaration(KopfNode *node);
    // Hides several by hand in one change, so a large selection goes at once.
    void hideDeclarations(const std::vector<KopfNode *> &nodes);
    // The find bar's search and filters, on top of the status filter and hiding by hand. New
    // content (replaceWith, clear) starts without them; declarations added later are judged
    // by the filter in force.
    void applyFilter(const DeclarationFilter &filter);
    // Folds the search fields of a large list on a thread beside the window once it is shown,
    // so that the first keystroke in the find bar finds the index ready (or waits only for the
    // rest of it). Whatever changes the list stops or awaits that work first.
    void prepareSearch();
    // The index is built, or being built beside the window.
    bool searchPrepared() const { return m_searchIndexBuilt || m_indexBuild; }
    const DeclarationFilter &filter() const { return m_filter; }

    // Whether every declaration of the document is shown.
    bool showsAll() const { return int(m_visible.size()) == m_doc.count(); }
    // The shown declarations, or all of them, in display order.
    std::vector<const KopfNode *> shownDeclarations() const;
    std::vector<const KopfNode *> allDeclarations() const;

    // Totals over the shown declarations and the two status-bar texts.
    Totals doCalcStatus() const;
    static QString totalsCountText(const Totals &totals);
    static QString totalsSumText(const Totals &totals);
    // The records of the declarations the totals count, in shown order.
    std::vector<const TKopf *> shownRecords() const;

    // Header click: the same column flips the direction, another sorts ascending. The sort is
    // stable and moves declarations only.
    void vst_DatenHeaderClick(int column);
    // Sorts the top level by `column` in the given direction (0 ascending, 1 descending).
    void sortDeclarations(int column, Qt::SortOrder direction);
    int SortColumn = 0;
    Qt::SortOrder Sortierung = Qt::AscendingOrder; // 0 ascending, 1 descending

signals:
    // A header click sorted the declarations: the column and direction now in force.
    void sortChanged(int column, Qt::SortOrder order);

private:
    // One shown declaration. The view asks for every top-level row on each relayout; keeping
    // what it and the totals need side by side spares a visit to each declaration's node.
    struct ShownRow
    {
        KopfNode *node;
        int docRow;
        int childCount;
        qint64 positions;
        double weight;
        double price;
    };
    static ShownRow shownRow(KopfNode *node);
    // Row of a shown declaration in the model, or -1 when it is hidden.
    int shownRowOf(const KopfNode *node) const;
    void rebuildVisible();
    // Applies a change of hidden flags or of the order and re-derives the shown rows, keeping
    // the views' expansion and selection through a layout change.
    template<typename Change>
    void relayout(Change change);

    // Judges declarations just added by the filter in force and keeps the index up to date.
    void judgeAdded(int firstDocRow);

    DeclarationDocument &m_doc;
    std::vector<ShownRow> m_visible; // in document order
    DeclarationFilter m_filter;
    // Built on the first search, or beside the window by prepareSearch(), and kept while
    // declarations are only added.
    DeclarationSearchIndex m_searchIndex;
    bool m_searchIndexBuilt = false;
    struct IndexBuild;
    std::unique_ptr<IndexBuild> m_indexBuild;
    // Waits for the index being built beside the window: `adopt` makes it the index, else it is
    // stopped and dropped.
    void endIndexBuild(bool adopt);
    void adoptIndex();
    // Per index entry: whether its node is searched out (mirrors the node's flag).
    std::vector<char> m_searchedOut;
    // The declarations whose status the last refresh changed: bold, with a tool tip.
    std::unordered_set<const KopfNode *> m_statusMarked;
};

int CompareFloat(double a, double b);
