#pragma once

#include <QModelIndexList>
#include <QString>

class QTreeView;

// The rows selected in a tree, in the order they are shown (a parent before its children),
// one index of column 0 each.
QModelIndexList selectedRowsInShownOrder(const QTreeView &tree);

// The selected rows as a table for a spreadsheet: a line of column titles, then one line per
// row, cells separated by tabs, only the columns shown and in their shown order. Line breaks
// and tabs inside a cell become blanks, so every row stays one line of the table.
QString selectedRowsAsTable(const QTreeView &tree);

// Puts `selectedRowsAsTable` on the clipboard; false when nothing is selected.
bool copySelectedRows(const QTreeView &tree);
