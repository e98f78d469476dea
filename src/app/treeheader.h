#pragma once

#include <QHeaderView>
#include <QPointer>

#include <functional>

class QMenu;

// The header of the declaration tree. Besides the mouse it takes the keyboard: Tab reaches it
// from the tree, Left and Right (Home, End) choose a column, which is framed, Space or Enter
// sorts by it, and the menu key or Shift+F10 opens the column menu for it.
class TreeHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit TreeHeader(QWidget *parent = nullptr);

    // The column the keyboard acts on, by logical index; -1 before the header had the focus.
    int keyboardSection() const { return m_keyboardSection; }

signals:
    void sortRequested(int logicalIndex);
    // A right click on a column title, or the menu key on the focused header; -1 beside all
    // columns.
    void columnMenuRequested(int logicalIndex, const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    // The next shown column in the shown order, `step` columns on (negative: back), clamped
    // to the first and last.
    int shownSectionFrom(int logicalIndex, int step) const;
    void setKeyboardSection(int logicalIndex);

    int m_keyboardSection = -1;
};

// The menu of a header: which columns to show, the standard set, and sorting by the column
// the menu was opened on. Every entry has an access key of its own.
class ColumnMenu : public QObject
{
    Q_OBJECT

public:
    // `sort` sorts by a column, as a click on its title does.
    ColumnMenu(QHeaderView &header, std::function<void(int)> sort);

    QMenu *menu() const { return m_menu; }
    // Fills the menu for the column under the pointer (or none) and shows it at `globalPos`.
    void popup(int logicalIndex, const QPoint &globalPos);

private:
    void rebuild(int logicalIndex);

    QHeaderView &m_header;
    std::function<void(int)> m_sort;
    QMenu *m_menu = nullptr; // a child of the header
};

// A caption of several lines ("Kunde\nEigenmasse") as one line for menus and tables.
QString oneLineCaption(const QString &caption);

// `text` with an access key on its first letter that `taken` does not hold yet (letters
// compared in lower case); the key is added to `taken`. Without a free letter, unchanged.
QString withFreeAccessKey(const QString &text, QString &taken);
