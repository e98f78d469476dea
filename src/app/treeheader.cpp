/*
 * Adds keyboard control to a horizontal header view and builds a column menu for a header. The
 * header keeps the keyboard's column as a logical index in m_keyboardSection. shownSectionFrom
 * moves it through the shown order, setKeyboardSection scrolls the parent view to it and repaints,
 * and paintSection frames it while the header has the focus. Space or Enter emits sortRequested,
 * and the menu key or Shift+F10 goes through contextMenuEvent to columnMenuRequested. ColumnMenu
 * rebuilds its QMenu on every popup: an optional sort entry, one checkable entry per column in
 * shown order, and an entry that shows all columns again.
 */
#include "app/treeheader.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFocusRect>

TreeHeader::TreeHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(u"treeHeader"_qs);
    // Tab reaches the titles, a click on one does not take the focus from the rows.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(u"Spaltentitel der Meldungsliste"_qs);
    setAccessibleDescription(
        u"Pfeiltasten wählen eine Spalte, Leertaste oder Eingabe sortiert nach ihr, die "
        "Menütaste zeigt die Auswahl der Spalten"_qs);
}

// Walks visual positions and counts only shown sections against `step`. For example, with visual
// positions 0 to 3, position 2 hidden and `from` at position 1, a step of 1 returns the section at
// position 3. When no shown section lies that way, `from` comes back unchanged, which can be -1.
int TreeHeader::shownSectionFrom(int from, int step) const
{
    int visual = from < 0 ? -1 : visualIndex(from);
    int found = from;
    const int direction = step < 0 ? -1 : 1;
    for (int remaining = step < 0 ? -step : step; remaining > 0;) {
        visual += direction;
        // Stopping at the edge keeps the last shown section found, which gives the clamping.
        if (visual < 0 || visual >= count())
            break;
        const int candidate = logicalIndex(visual);
        if (!isSectionHidden(candidate)) {
            found = candidate;
            --remaining;
        }
    }
    return found;
}

void TreeHeader::setKeyboardSection(int logicalIndex)
{
    // Rejects the -1 that shownSectionFrom returns when no section is shown, so the keyboard
    // section stays as it was.
    if (logicalIndex < 0 || logicalIndex >= count())
        return;
    m_keyboardSection = logicalIndex;
    // Scrolls a column beyond the window's edge into view, as the rows below follow.
    if (auto *view = qobject_cast<QAbstractItemView *>(parentWidget()))
        view->scrollTo(view->model()->index(0, logicalIndex, view->rootIndex()),
                       QAbstractItemView::EnsureVisible);
    // Repaints so the focus frame moves to the new section.
    viewport()->update();
}

void TreeHeader::focusInEvent(QFocusEvent *event)
{
    QHeaderView::focusInEvent(event);
    // On focus, the first shown section is chosen when none was chosen yet or the chosen one has
    // been hidden since.
    if (m_keyboardSection < 0 || isSectionHidden(m_keyboardSection))
        setKeyboardSection(shownSectionFrom(-1, 1));
    // paintSection draws the frame only while the header has the focus, so gaining and losing the
    // focus both need a repaint.
    viewport()->update();
}

void TreeHeader::focusOutEvent(QFocusEvent *event)
{
    QHeaderView::focusOutEvent(event);
    viewport()->update();
}

void TreeHeader::keyPressEvent(QKeyEvent *event)
{
    // In a right-to-left layout visual position 0 is at the right, so Left steps forward in visual
    // order.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
        setKeyboardSection(shownSectionFrom(m_keyboardSection, rightToLeft ? 1 : -1));
        break;
    case Qt::Key_Right:
        setKeyboardSection(shownSectionFrom(m_keyboardSection, rightToLeft ? -1 : 1));
        break;
    case Qt::Key_Home:
        setKeyboardSection(shownSectionFrom(-1, 1));
        break;
    case Qt::Key_End:
        // A step of count() is more than there are shown sections, so the walk runs to the edge
        // and returns the last shown one.
        setKeyboardSection(shownSectionFrom(-1, count()));
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_keyboardSection >= 0 && sectionsClickable())
            emit sortRequested(m_keyboardSection);
        break;
    case Qt::Key_Menu:
    case Qt::Key_F10: {
        // Only Shift+F10 with no other modifier opens the menu. Plain F10, or F10 with another
        // modifier, goes to the base class.
        if (event->key() == Qt::Key_F10 && event->modifiers() != Qt::ShiftModifier) {
            QHeaderView::keyPressEvent(event);
            return;
        }
        // Some systems also send a context-menu request for these keys; the menu opens once.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        contextMenuEvent(&request);
        break;
    }
    default:
        QHeaderView::keyPressEvent(event);
        return;
    }
    // Only keys handled here are accepted; the other keys returned after the base class.
    event->accept();
}

void TreeHeader::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Mouse) {
        emit columnMenuRequested(logicalIndexAt(event->pos()), event->globalPos());
    } else {
        // From the keyboard: below the framed column.
        const int section = m_keyboardSection;
        // The menu goes at the left edge of the framed section, at the header's bottom edge. With
        // no section chosen, it goes at the viewport's left edge.
        const int x = section < 0 ? 0 : sectionViewportPosition(section);
        emit columnMenuRequested(section, viewport()->mapToGlobal(QPoint(x, height())));
    }
    event->accept();
}

void TreeHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (!hasFocus() || logicalIndex != m_keyboardSection)
        return;
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    // Inset by 2 pixels so the frame sits inside the section's borders.
    frame.rect = rect.adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, this);
}

// For example, "Kunde\nEigenmasse" becomes "Kunde / Eigenmasse".
QString oneLineCaption(const QString &caption)
{
    return caption.split(u'\n').join(u" / "_qs);
}

// Only letters count. For example, "Status" with `taken` "sw" skips 's', marks 't' as "S&tatus"
// and leaves `taken` as "swt".
QString withFreeAccessKey(const QString &text, QString &taken)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i].toLower();
        if (c.isLetter() && !taken.contains(c)) {
            taken.append(c);
            QString marked = text;
            marked.insert(i, u'&');
            return marked;
        }
    }
    return text;
}

// The menu and this object are both children of the header, so both go with it.
ColumnMenu::ColumnMenu(QHeaderView &header, std::function<void(int)> sort)
    : QObject(&header)
    , m_header(header)
    , m_sort(std::move(sort))
    , m_menu(new QMenu(&header))
{
    m_menu->setObjectName(u"columnMenu"_qs);
    m_menu->setAccessibleName(u"Spalten der Meldungsliste"_qs);
}

void ColumnMenu::popup(int logicalIndex, const QPoint &globalPos)
{
    // A second request while the menu is open is ignored.
    if (m_menu->isVisible())
        return;
    rebuild(logicalIndex);
    m_menu->popup(globalPos);
}

void ColumnMenu::rebuild(int logicalIndex)
{
    // Clearing the menu drops the old actions and their connections before new ones are made.
    m_menu->clear();
    const QAbstractItemModel *model = m_header.model();
    if (!model)
        return;
    // The fixed entries keep their keys whatever columns there are.
    QString taken = u"sw"_qs;
    if (logicalIndex >= 0) {
        // The sort entry names only the caption's first line.
        const QString caption = oneLineCaption(
            model->headerData(logicalIndex, Qt::Horizontal).toString().split(u'\n').first());
        QAction *sort = m_menu->addAction(u"Nach „%1“ &sortieren"_qs.arg(caption));
        sort->setObjectName(u"sortByColumn"_qs);
        sort->setEnabled(m_header.sectionsClickable());
        connect(sort, &QAction::triggered, this, [this, logicalIndex] { m_sort(logicalIndex); });
        m_menu->addSeparator();
    }
    // The number of shown columns tells whether an entry is the last visible one.
    int shown = 0;
    for (int logical = 0; logical < m_header.count(); ++logical)
        shown += m_header.isSectionHidden(logical) ? 0 : 1;
    for (int visual = 0; visual < m_header.count(); ++visual) {
        const int logical = m_header.logicalIndex(visual);
        const QString caption =
            oneLineCaption(model->headerData(logical, Qt::Horizontal).toString());
        QAction *column = m_menu->addAction(withFreeAccessKey(caption, taken));
        column->setObjectName(u"showColumn%1"_qs.arg(logical));
        column->setCheckable(true);
        const bool visible = !m_header.isSectionHidden(logical);
        column->setChecked(visible);
        // The list keeps at least one column.
        column->setEnabled(!(visible && shown == 1));
        connect(column, &QAction::toggled, this, [this, logical](bool on) {
            m_header.setSectionHidden(logical, !on);
            // A column shown again that is narrower than the minimum gets the default width, so it
            // does not reappear too narrow to see.
            if (on && m_header.sectionSize(logical) < m_header.minimumSectionSize())
                m_header.resizeSection(logical, m_header.defaultSectionSize());
        });
    }
    m_menu->addSeparator();
    QAction *standard = m_menu->addAction(u"Standardspalten &wiederherstellen"_qs);
    standard->setObjectName(u"standardColumns"_qs);
    standard->setToolTip(u"Zeigt wieder alle Spalten"_qs);
    // Shows every section but keeps their widths, unlike a single entry's toggle.
    connect(standard, &QAction::triggered, this, [this] {
        for (int logical = 0; logical < m_header.count(); ++logical)
            m_header.setSectionHidden(logical, false);
    });
}
