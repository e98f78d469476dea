#pragma once

#include <QHeaderView>
#include <QTest>
#include <QTreeView>

// A click on the title of `column`, as a person sorts the tree by it.
inline void clickHeader(QTreeView &tree, int column)
{
    QHeaderView *header = tree.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 20, header->height() / 2));
}
