/*
 * Holds the top-level declaration nodes, which own their records, together with a list of pointers
 * to those records in the order they were added, and the period the data covers. Appending numbers
 * each node by its place; reordering and sorting move only the node vector and renumber it, while
 * `KopfList` keeps the add order. Clearing hands the old nodes to a worker for freeing.
 * `heldAlready` compares a batch against the document by procedure id, or by MRN and reference
 * number, to find declarations already present.
 */
#include "model/declarationdocument.h"

#include <QHash>
#include <QSet>

#include <algorithm>

PackNode *WareNode::appendPack(TPackSt pack)
{
    auto node = std::make_unique<PackNode>();
    node->rec = std::move(pack);
    return adoptPack(std::move(node));
}

WareNode *KopfNode::appendWare(TWare ware, bool registerInWaren)
{
    auto node = std::make_unique<WareNode>();
    node->rec = std::move(ware);
    // `Packstuecke` may only point at records owned by this node's children, so whatever the
    // passed record listed is dropped; packages come in through appendPack.
    node->rec.Packstuecke.clear();
    return adoptWare(std::move(node), registerInWaren);
}

// The default period is the last 28 days up to today.
DeclarationDocument::DeclarationDocument()
    : fromDate(QDate::currentDate().addDays(-28))
    , toDate(QDate::currentDate())
{
}

KopfNode *DeclarationDocument::append(std::unique_ptr<KopfNode> node)
{
    // The row is the node's index at the time it is appended. The record pointer stays valid after
    // the move because the node lives on the heap.
    node->row = int(m_nodes.size());
    KopfNode *raw = node.get();
    m_kopfList.push_back(&raw->rec);
    m_nodes.push_back(std::move(node));
    return raw;
}

void DeclarationDocument::clear()
{
    m_kopfList.clear();
    // `m_nodes` is moved from and then cleared, so it is empty by rule rather than left in a
    // moved-from state.
    releaseInBackground(std::move(m_nodes));
    m_nodes.clear();
}

void DeclarationDocument::releaseInBackground(std::vector<std::unique_ptr<KopfNode>> nodes)
{
    // Waiting first means at most one release runs at a time. Fewer than 1000 nodes are freed
    // right here, when `nodes` goes out of scope at return.
    if (m_release.valid())
        m_release.wait();
    if (nodes.size() < 1000) // not worth a thread
        return;
    // The lambda owns the vector and must be mutable to clear it. The stored future keeps the
    // release joinable.
    m_release = std::async(std::launch::async, [old = std::move(nodes)]() mutable { old.clear(); });
}

void DeclarationDocument::replaceWith(DeclarationBatch &&batch)
{
    clear();
    fromDate = batch.fromDate;
    toDate = batch.toDate;
    m_nodes.reserve(batch.declarations.size());
    m_kopfList.reserve(batch.declarations.size());
    for (auto &node : batch.declarations)
        append(std::move(node));
    // Only moved-from null pointers remain in the batch.
    batch.declarations.clear();
}

void DeclarationDocument::add(DeclarationBatch &&batch)
{
    // The period only widens: an earlier start or a later end from the batch replaces the
    // document's.
    if (batch.fromDate < fromDate)
        fromDate = batch.fromDate;
    if (batch.toDate > toDate)
        toDate = batch.toDate;
    m_nodes.reserve(m_nodes.size() + batch.declarations.size());
    m_kopfList.reserve(m_kopfList.size() + batch.declarations.size());
    for (auto &node : batch.declarations)
        append(std::move(node));
    batch.declarations.clear();
}

void DeclarationDocument::reorder(const std::vector<int> &order)
{
    std::vector<std::unique_ptr<KopfNode>> sorted;
    sorted.reserve(m_nodes.size());
    // `order` must name every old row exactly once; each old node is moved into its new place.
    for (int oldRow : order)
        sorted.push_back(std::move(m_nodes[size_t(oldRow)]));
    m_nodes = std::move(sorted);
    // Rows must match the new positions, since the model finds a node's place by its row.
    renumber(0);
}

void DeclarationDocument::renumber(int from)
{
    for (size_t i = size_t(from); i < m_nodes.size(); ++i)
        m_nodes[i]->row = int(i);
}

namespace {

// MRN and reference number as one key; empty when a declaration has neither.
QString identityKey(const TKopf &kopf)
{
    if (kopf.MRN.isEmpty() && kopf.Bezugsnr.isEmpty())
        return QString();
    // The separator 0x1f keeps "A" + "BC" apart from "AB" + "C", as long as neither text contains
    // it.
    return kopf.MRN.str() + QChar(0x1f) + kopf.Bezugsnr.str();
}

} // namespace

std::vector<size_t> heldAlready(const DeclarationDocument &doc, const DeclarationBatch &batch)
{
    QSet<qint64> ids;
    // Per MRN and reference: whether a held declaration of that pair lacks a procedure id.
    QHash<QString, bool> pairs;
    for (const TKopf *kopf : doc.KopfList()) {
        if (kopf->VorgangsID != 0)
            ids.insert(kopf->VorgangsID);
        const QString key = identityKey(*kopf);
        if (!key.isEmpty())
            pairs[key] = pairs.value(key, false) || kopf->VorgangsID == 0;
    }
    std::vector<size_t> held;
    for (size_t i = 0; i < batch.declarations.size(); ++i) {
        const TKopf &kopf = batch.declarations[i]->rec;
        bool same = kopf.VorgangsID != 0 && ids.contains(kopf.VorgangsID);
        if (!same) {
            // Two different procedure ids are two declarations, whatever their numbers say.
            const auto pair = pairs.constFind(identityKey(kopf));
            // Example: a held declaration has id 5 and key K. A batch declaration with id 7 and
            // key K is not counted, because the pair flag is false and its own id is set. One with
            // id 0 and key K is counted. If the held one had id 0 instead, id 7 with key K would
            // be counted too.
            same = pair != pairs.cend() && (kopf.VorgangsID == 0 || pair.value());
        }
        if (same)
            held.push_back(i);
    }
    return held;
}
