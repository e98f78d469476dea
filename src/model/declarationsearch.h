#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <memory>
#include <vector>

class DeclarationDocument;
struct KopfNode;

// What the find bar above the tree asks for. Each part that is set narrows the shown
// declarations further; together with the status filter and hiding by hand they make up what
// the tree shows, what the status bar counts and what "nur angezeigte Meldungen" exports.
struct DeclarationFilter
{
    // Found in the reference number, MRN, customer, destination country or a goods item's
    // commodity number or description; case, accents and umlauts do not matter.
    QString text;
    QString country;  // the exact destination country; empty for every country
    QString customer; // the exact customer; empty for every customer
    bool byDate = false;
    QDate from; // creation day range, both days included; applies only with byDate
    QDate to;

    bool isActive() const;
    bool operator==(const DeclarationFilter &other) const = default;
};

// The searched fields of every declaration, folded once into one text, so that a keystroke in
// the search field is a single scan instead of folding 100,000 declarations anew. Entries
// refer to the nodes; the order of the tree does not matter to it.
class DeclarationSearchIndex
{
public:
    void clear();
    // All of `nodes` at once; a large document is folded in two halves, one per core.
    void build(const std::vector<std::unique_ptr<KopfNode>> &nodes);
    // The same over node pointers, on any thread while the nodes' searched fields stay as they
    // are. When `stop` turns true the build ends early and the index is left empty.
    void build(const std::vector<KopfNode *> &nodes, const std::atomic<bool> *stop = nullptr);
    void append(KopfNode *node);
    bool isEmpty() const { return m_nodes.empty(); }
    size_t size() const { return m_nodes.size(); }
    KopfNode *node(size_t entry) const { return m_nodes[entry]; }

    // One flag per entry: whether the declaration passes `filter`. A text that contains the
    // text of the previous call (typing on) is looked for only in the previous hits.
    std::vector<char> matches(const DeclarationFilter &filter);

private:
    // The entries whose fields hold `needle` (folded, not empty), in entry order.
    std::vector<quint32> textHits(const QString &needle);
    void scanAll(const QString &needle, std::vector<quint32> &hits) const;
    void scanRange(const QString &needle, size_t first, size_t last,
                   std::vector<quint32> &hits) const;
    bool blockHolds(size_t entry, const QString &needle) const;

    QString m_text;                  // the folded fields, one block per entry
    std::vector<qsizetype> m_starts; // where each entry's block starts in m_text
    std::vector<KopfNode *> m_nodes;
    // Creation day per entry as Julian day (the least value when unreadable); read only once
    // a day range is first asked for, so that a plain search does not parse every date.
    std::vector<qint64> m_days;
    // The last text searched for and the entries it was found in; entries appended since are
    // not among them and are searched anew.
    QString m_lastNeedle;
    std::vector<quint32> m_lastHits;
    size_t m_lastSize = 0;
};

// Whether one declaration passes `filter`, folding its fields on the spot (for declarations
// that arrive after the index was built).
bool declarationPasses(const KopfNode &node, const DeclarationFilter &filter);

// The distinct non-empty destination countries and customers of the document, in the order of
// the tree's sort.
QStringList distinctCountries(const DeclarationDocument &doc);
QStringList distinctCustomers(const DeclarationDocument &doc);
