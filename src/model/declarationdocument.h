#pragma once

#include "model/declarations.h"
#include "util/poollist.h"
#include "util/recordpool.h"

#include <QDate>

#include <future>
#include <memory>
#include <vector>

// Ownership: the document's tree nodes own the records (each node holds its record by value
// and lives on the heap, so pointers to records stay valid). `KopfList`, `TKopf::Waren` and
// `TWare::Packstuecke` only refer to them. Child nodes keep the order in which they were
// appended (the server's order); only the top level is ever reordered.

struct KopfNode;
struct WareNode;

struct PackNode
{
    VELMARO_RECORD_POOL(PackNode)

    TPackSt rec;
    WareNode *parent = nullptr;
    int row = 0;
    PoolMark mark;
};

struct WareNode
{
    VELMARO_RECORD_POOL(WareNode)

    TWare rec;
    KopfNode *parent = nullptr;
    int row = 0;
    PoolMark mark;
    PoolList<std::unique_ptr<PackNode>> children;

    // Appends a package node and registers it in `rec.Packstuecke`.
    PackNode *appendPack(TPackSt pack);
    // The same for a node built by the caller (its record already filled in).
    PackNode *adoptPack(std::unique_ptr<PackNode> node);
};

struct KopfNode
{
    VELMARO_RECORD_POOL(KopfNode)

    TKopf rec;
    int row = 0;              // index among the document's top-level nodes
    bool hidden = false;      // hidden by the status filter or by hand
    bool searchedOut = false; // left out by the find bar's search and filters
    PoolMark mark;
    bool shown() const { return !hidden && !searchedOut; }
    PoolList<std::unique_ptr<WareNode>> children;

    // Appends a goods-item node. `registerInWaren` is false when the caller fills `Waren`
    // in an order of its own (retrieval sorts it by position).
    WareNode *appendWare(TWare ware, bool registerInWaren = true);
    // The same for a node built by the caller; its packages are added to it afterwards.
    WareNode *adoptWare(std::unique_ptr<WareNode> node, bool registerInWaren = true);
};

// In line: a reader adopts every node of a file through these.
inline PackNode *WareNode::adoptPack(std::unique_ptr<PackNode> node)
{
    node->parent = this;
    node->row = int(children.size());
    PackNode *raw = node.get();
    if (children.capacity() == 0) { // a reader that knows the count reserves it exactly
        children.reserve(4);
        rec.Packstuecke.reserve(4);
    }
    children.push_back(std::move(node));
    rec.Packstuecke.append(&raw->rec);
    return raw;
}

inline WareNode *KopfNode::adoptWare(std::unique_ptr<WareNode> node, bool registerInWaren)
{
    node->parent = this;
    node->row = int(children.size());
    WareNode *raw = node.get();
    if (children.capacity() == 0) {
        children.reserve(4);
        rec.Waren.reserve(4);
    }
    children.push_back(std::move(node));
    if (registerInWaren)
        rec.Waren.append(&raw->rec);
    return raw;
}

// Declarations read from a file or built by a retrieval, not yet shown.
struct DeclarationBatch
{
    QDate fromDate;
    QDate toDate;
    std::vector<std::unique_ptr<KopfNode>> declarations;
};

class DeclarationDocument;

// Positions in `batch` of the declarations `doc` already holds: the same procedure id, or, where
// one of the two lacks an id, the same MRN and reference number. Adding them would count each
// twice.
std::vector<size_t> heldAlready(const DeclarationDocument &doc, const DeclarationBatch &batch);

class DeclarationDocument
{
public:
    DeclarationDocument();
    DeclarationDocument(const DeclarationDocument &) = delete;
    DeclarationDocument &operator=(const DeclarationDocument &) = delete;
    DeclarationDocument(DeclarationDocument &&) = default;
    DeclarationDocument &operator=(DeclarationDocument &&) = default;

    // Top level in display order.
    int count() const { return int(m_nodes.size()); }
    KopfNode *node(int row) const { return m_nodes[size_t(row)].get(); }
    const std::vector<std::unique_ptr<KopfNode>> &nodes() const { return m_nodes; }

    // The declarations in the order in which they were added.
    const std::vector<TKopf *> &KopfList() const { return m_kopfList; }

    QDate fromDate;
    QDate toDate;

    KopfNode *append(std::unique_ptr<KopfNode> node);
    void clear();

    // Replaces everything with the batch (period included).
    void replaceWith(DeclarationBatch &&batch);
    // Appends the batch and widens the period to cover the batch's period.
    void add(DeclarationBatch &&batch);

    // Stable reorder of the top level; `less` compares two declarations.
    template<typename Less>
    void sortTopLevel(Less less)
    {
        std::stable_sort(m_nodes.begin(), m_nodes.end(),
                         [&](const std::unique_ptr<KopfNode> &a,
                             const std::unique_ptr<KopfNode> &b) { return less(a->rec, b->rec); });
        renumber(0);
    }
    // Applies a precomputed order: `order[i]` is the old row of the node that goes to row i.
    void reorder(const std::vector<int> &order);

private:
    void renumber(int from);
    // Freeing 100,000 declarations takes longer than reading them; it runs on a worker so
    // the window shows the new data at once. Waits for the previous release first.
    void releaseInBackground(std::vector<std::unique_ptr<KopfNode>> nodes);

    std::vector<std::unique_ptr<KopfNode>> m_nodes;
    std::vector<TKopf *> m_kopfList;
    std::future<void> m_release; // its destructor waits for the release to finish
};
