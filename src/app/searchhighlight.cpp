/*
 * Marks search matches in the declaration tree and opens the declarations that match only through
 * their goods items. foldedMatches folds a text unit by unit and maps each match back to a range
 * of the original text. SearchHighlightDelegate keeps the folded needle and paints those ranges
 * over the style's ordinary cell. SearchHighlighter installs the delegate and reacts to each
 * filterApplied of the find bar: it refreshes the needle, collapses what it opened for the last
 * search, opens new declarations up to kMaxExpanded and repaints.
 */
#include "app/searchhighlight.h"

#include "app/findbar.h"
#include "model/declarationmodel.h"
#include "util/textranker.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>
#include <QTreeView>

QList<std::pair<qsizetype, qsizetype>> foldedMatches(QStringView text, QStringView foldedNeedle)
{
    QList<std::pair<qsizetype, qsizetype>> ranges;
    if (foldedNeedle.isEmpty() || text.isEmpty())
        return ranges;
    // Folded character by character, each folded unit remembering the original it came from
    // ("ß" folds into two units of one original).
    QString folded;
    // origin[k] is the index in `text` of the character that folded unit k came from. One more
    // entry, text.size(), is appended after the loop.
    std::vector<qsizetype> origin;
    folded.reserve(text.size());
    origin.reserve(size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is folded as one character, so its two halves are never folded apart.
        const qsizetype width =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2
                                                                                               : 1;
        const qsizetype before = folded.size();
        appendCollationFolded(text.mid(i, width), folded);
        for (qsizetype k = before; k < folded.size(); ++k)
            origin.push_back(i);
        // Skips the low half of a pair that was just folded together with its high half.
        i += width - 1;
    }
    origin.push_back(text.size());
    // Matches do not overlap: each search resumes after the end of the previous match, so "aa" in
    // "aaa" is found once, at 0.
    for (qsizetype at = folded.indexOf(foldedNeedle); at >= 0;
         at = folded.indexOf(foldedNeedle, at + foldedNeedle.size())) {
        // Maps folded positions back to the original text. If "Maße" folds to "masse", the units
        // have origins 0,1,2,2,3, so needle "ss" at 2 has its start at origin 2 and its last unit
        // at origin 2, giving the range (2,1): exactly the "ß".
        const qsizetype start = origin[size_t(at)];
        const qsizetype lastUnit = at + foldedNeedle.size() - 1;
        qsizetype end = origin[size_t(lastUnit)] + 1;
        // When the last matched unit came from a surrogate pair, origin points at the high half,
        // so the end is moved past the low half as well.
        if (end < text.size() && text[end].isLowSurrogate())
            ++end;
        ranges.append({start, end - start});
    }
    return ranges;
}

bool isSearchedCell(int level, int column)
{
    // Declarations are searched in four columns and goods items in two; every other level and
    // column is never highlighted.
    if (level == 0)
        return column == DeclarationModel::ColBezugsnr || column == DeclarationModel::ColMRN
               || column == DeclarationModel::ColKunde
               || column == DeclarationModel::ColBestimmungsland;
    if (level == 1)
        return column == DeclarationModel::ColMRN || column == DeclarationModel::ColKommentar;
    return false;
}

void SearchHighlightDelegate::setNeedle(const QString &searchText)
{
    // The search text is trimmed before folding, so leading or trailing blanks never have to
    // match.
    m_needle = collationFolded(QStringView(searchText).trimmed());
}

void SearchHighlightDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // Without a needle, or in a cell the search ignores, the cell is painted exactly as the base
    // delegate paints it.
    if (m_needle.isEmpty() || !isSearchedCell(DeclarationModel::levelOf(index), index.column())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The search runs over the display text that initStyleOption produced, so the ranges fit the
    // characters actually drawn.
    const auto ranges = foldedMatches(text, m_needle);
    if (ranges.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell without its text, then the text with the matches marked.
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // Clearing the text lets the style draw the background, selection and focus of the cell
    // without the text, which is then drawn by the layout below.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                               .adjusted(2, 0, -2, 0); // the style's text margin

    QTextLayout layout(text, opt.font);
    QTextOption textOption(opt.displayAlignment);
    // The text is laid out as one unwrapped line; text wider than the cell is cut off by the clip
    // rectangle.
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    QList<QTextLayout::FormatRange> marks;
    for (const auto &[start, length] : ranges) {
        QTextLayout::FormatRange mark;
        mark.start = int(start);
        mark.length = int(length);
        // A fixed yellow background with black text keeps the marks readable on selected and
        // unselected rows alike.
        mark.format.setBackground(QColor(255, 225, 80));
        mark.format.setForeground(QColor(Qt::black));
        marks.append(mark);
    }
    layout.setFormats(marks);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(textRect.width());
    layout.endLayout();

    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setClipRect(textRect);
    // The pen colours only the unmarked parts of the text, and it follows the selection like the
    // standard delegate.
    painter->setPen(
        opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    // Centres the single line vertically in the text rectangle.
    const qreal y = textRect.top() + (textRect.height() - line.height()) / 2;
    layout.draw(painter, QPointF(textRect.left(), y));
    painter->restore();
}

// Parented to the tree, as is the delegate, so both go with the tree. setItemDelegate replaces the
// tree's delegate for all columns.
SearchHighlighter::SearchHighlighter(QTreeView &tree, DeclarationModel &model, FindBar &findBar)
    : QObject(&tree)
    , m_tree(tree)
    , m_model(model)
    , m_findBar(findBar)
    , m_delegate(new SearchHighlightDelegate(&tree))
{
    m_tree.setItemDelegate(m_delegate);
    connect(&m_findBar, &FindBar::filterApplied, this, &SearchHighlighter::follow);
}

void SearchHighlighter::follow()
{
    // The needle must be set first: the expansion below reads it back folded from the delegate.
    m_delegate->setNeedle(m_findBar.filter().text);
    // Persistent indexes whose rows were removed since the last search are invalid and skipped.
    for (const QPersistentModelIndex &opened : std::as_const(m_expanded))
        if (opened.isValid())
            m_tree.collapse(opened);
    m_expanded.clear();
    const QString &needle = m_delegate->foldedNeedle();
    if (!needle.isEmpty()) {
        const auto holds = [&](const QString &text) {
            return !foldedMatches(text, needle).isEmpty();
        };
        // The loop stops once kMaxExpanded declarations have been opened by this search.
        for (int row = 0; row < m_model.rowCount() && m_expanded.size() < kMaxExpanded; ++row) {
            const QModelIndex declaration = m_model.index(row, 0);
            const KopfNode *node = m_model.declarationOf(declaration);
            const TKopf &kopf = node->rec;
            // A declaration that matches in its own fields is shown for itself and is left as it
            // is.
            if (holds(kopf.Bezugsnr) || holds(kopf.MRN) || holds(kopf.Kunde)
                || holds(kopf.Bestimmungsland))
                continue;
            const bool byItem =
                std::any_of(kopf.Waren.begin(), kopf.Waren.end(), [&](const TWare *ware) {
                    return holds(ware->Warennummer) || holds(ware->Bezeichnung);
                });
            // A declaration the user had already expanded is not recorded, so the next search
            // never collapses it.
            if (byItem && !m_tree.isExpanded(declaration)) {
                m_tree.expand(declaration);
                m_expanded.append(declaration);
            }
        }
    }
    // A repaint is needed because a new needle changes the cells' painting without any change in
    // the model.
    m_tree.viewport()->update();
}
