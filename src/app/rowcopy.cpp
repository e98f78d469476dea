/*
 * Copies the selected rows of a tree view to the clipboard as tab-separated text. The selected
 * rows are first sorted into the order the tree shows them. Each visible column then gives one
 * cell per row, in the header's visual order, below a line of column titles. Tabs and line breaks
 * inside values become spaces, so each row stays on one line with the same number of cells.
 */
#include "app/rowcopy.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

// Rows from the top level down to the index; comparing these orders rows as the tree shows
// them, a parent (a prefix) before its children.
std::vector<int> rowPath(QModelIndex index)
{
    std::vector<int> path;
    // Example: the third child of the second top-level row gives {1, 2}; its parent, {1}, is a
    // prefix and sorts first because vectors compare lexicographically.
    for (; index.isValid(); index = index.parent())
        path.push_back(index.row());
    std::reverse(path.begin(), path.end());
    return path;
}

QString cellText(QString text)
{
    for (QChar &c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

QString titleText(const QString &caption)
{
    // A header names one value per tree level on its own line.
    return cellText(caption.split(u'\n').join(u" / "_qs));
}

} // namespace

QModelIndexList selectedRowsInShownOrder(const QTreeView &tree)
{
    if (!tree.selectionModel())
        return {};
    // selectedRows(0) gives one index per fully selected row, not necessarily in the order the
    // tree shows them.
    const QModelIndexList rows = tree.selectionModel()->selectedRows(0);
    std::vector<std::pair<std::vector<int>, QModelIndex>> keyed;
    keyed.reserve(size_t(rows.size()));
    for (const QModelIndex &row : rows)
        keyed.emplace_back(rowPath(row), row);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QModelIndexList ordered;
    ordered.reserve(rows.size());
    for (const auto &entry : keyed)
        ordered.append(entry.second);
    return ordered;
}

QString selectedRowsAsTable(const QTreeView &tree)
{
    const QModelIndexList rows = selectedRowsInShownOrder(tree);
    if (rows.isEmpty())
        return QString();
    const QHeaderView *header = tree.header();
    const QAbstractItemModel *model = tree.model();
    QList<int> columns;
    // Walking the visual positions follows columns the user has moved, and logicalIndex maps each
    // one back to its model column.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // Hidden columns are left out of the copy.
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    QStringList lines;
    lines.reserve(rows.size() + 1);
    QStringList cells;
    for (int column : columns)
        cells << titleText(model->headerData(column, Qt::Horizontal).toString());
    lines << cells.join(u'\t');
    for (const QModelIndex &row : rows) {
        cells.clear();
        for (int column : columns)
            cells << cellText(row.siblingAtColumn(column).data().toString());
        lines << cells.join(u'\t');
    }
    // Spreadsheets expect a line break after the last row too.
    return lines.join(u'\n') + u'\n';
}

bool copySelectedRows(const QTreeView &tree)
{
    const QString table = selectedRowsAsTable(tree);
    // An empty table means no selection, or no selection model; the clipboard is then left as it
    // was.
    if (table.isEmpty())
        return false;
    QApplication::clipboard()->setText(table);
    return true;
}
