#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStyledItemDelegate>

#include <utility>

class DeclarationModel;
class FindBar;
class QTreeView;

// Where `foldedNeedle` (already folded as the search folds) occurs in `text`, as ranges of
// `text` (start, length), found as the search finds them: case, accents and umlauts do not
// matter, "ß" matches "ss".
QList<std::pair<qsizetype, qsizetype>> foldedMatches(QStringView text, QStringView foldedNeedle);

// Whether the search looks at the cell of a tree level (0 declaration, 1 goods item) and column.
bool isSearchedCell(int level, int column);

// Paints the searched text of the find bar highlighted in the cells the search looks at.
class SearchHighlightDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setNeedle(const QString &searchText);
    const QString &foldedNeedle() const { return m_needle; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QString m_needle; // folded
};

// Follows the find bar: highlights its search text in the tree, and expands the declarations
// that are shown only because one of their goods items matches, so that item is seen.
class SearchHighlighter : public QObject
{
    Q_OBJECT

public:
    SearchHighlighter(QTreeView &tree, DeclarationModel &model, FindBar &findBar);

    // At most this many declarations are opened for one search; a search that matches more
    // through goods items opens the first ones only, the tree stays quick.
    static constexpr int kMaxExpanded = 200;

private:
    void follow();

    QTreeView &m_tree;
    DeclarationModel &m_model;
    FindBar &m_findBar;
    SearchHighlightDelegate *m_delegate;
    QList<QPersistentModelIndex> m_expanded; // opened by the last search
};
