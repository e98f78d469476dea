/*
 * Makes controls on a form large enough for their texts and widens tree view columns for their
 * headers and contents. textNeeds measures what each kind of control needs; growToFitTexts walks
 * the form's direct child widgets in their stored order, resizes each that falls short, and shifts
 * later controls in its row or column along so the grid of the design keeps its shape. The form
 * then grows by whatever the controls spread beyond their old bounds. fitColumnsToContent widens
 * columns once at once and again each time its model fills from empty.
 */
#include "app/textfit.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// The least distance kept between a grown control and the one it pushes away, and between the
// controls and the form's edge.
constexpr int kGap = 4;
// Margin kept between the controls' outer bounds and the form's right and bottom edges.
constexpr int kEdge = 8;

// The button's size minus the style's contents rectangle is its frame and padding, added to the
// text size: a 75-wide button with 65-wide contents and an 80-wide text needs 80 + 8 + 10 = 98.
QSize pushButtonNeeds(const QPushButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    if (button.autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button.isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect contents =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    // A little air on both sides, so a text is never drawn edge to edge.
    return {text.width() + 2 * kGap + button.width() - contents.width(),
            text.height() + button.height() - contents.height()};
}

std::vector<QWidget *> siblingControls(QWidget &form)
{
    std::vector<QWidget *> controls;
    for (QWidget *child : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            controls.push_back(child);
    }
    return controls;
}

QRect boundsOf(const std::vector<QWidget *> &controls)
{
    QRect bounds;
    for (const QWidget *c : controls)
        bounds = bounds.united(c->geometry());
    return bounds;
}

bool rowsOverlap(const QRect &a, const QRect &b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

bool columnsOverlap(const QRect &a, const QRect &b)
{
    return a.left() <= b.right() && b.left() <= a.right();
}

// Moves every control from the column (or row) of the nearest one in the way onward, so the
// layout keeps its columns and rows. Only what lay beyond the control's old extent counts as in
// the way: overlaps of the design itself stay as they are.
void pushAway(const std::vector<QWidget *> &controls, const QWidget *grown, const QRect &oldRect,
              const QRect &newRect, bool horizontal)
{
    const int oldEnd = horizontal ? oldRect.right() : oldRect.bottom();
    const int newEnd = (horizontal ? newRect.right() : newRect.bottom()) + kGap;
    // A control that did not grow past its old end pushes nothing.
    if (newEnd - kGap <= oldEnd)
        return;
    int nearest = INT_MAX;
    for (const QWidget *c : controls) {
        const QRect g = c->geometry();
        const int begin = horizontal ? g.left() : g.top();
        const bool inLine = horizontal ? rowsOverlap(g, newRect) : columnsOverlap(g, newRect);
        // Only controls in the same row (or column) whose start lies past the old end but within
        // the new end plus the gap are in the way.
        if (c != grown && inLine && begin > oldEnd && begin <= newEnd)
            nearest = std::min(nearest, begin);
    }
    if (nearest == INT_MAX)
        return;
    // With the grown control's right at 120, newEnd is 124; a neighbour starting at 110 gets shift
    // 15 and starts at 125. Every control at or beyond that start moves by the same amount, in any
    // row, so columns stay aligned.
    const int shift = newEnd + 1 - nearest;
    for (QWidget *c : controls) {
        const QPoint at = c->pos();
        if (c == grown)
            continue;
        if (horizontal && at.x() >= nearest)
            c->move(at.x() + shift, at.y());
        else if (!horizontal && at.y() >= nearest)
            c->move(at.x(), at.y() + shift);
    }
}

} // namespace

QSize textNeeds(const QWidget &control)
{
    if (const auto *button = qobject_cast<const QPushButton *>(&control))
        return pushButtonNeeds(*button);
    if (qobject_cast<const QCheckBox *>(&control) || qobject_cast<const QRadioButton *>(&control))
        return {control.sizeHint().width(), control.fontMetrics().height()};
    if (const auto *label = qobject_cast<const QLabel *>(&control)) {
        if (label->wordWrap())
            return {label->width(), label->heightForWidth(label->width())};
        return label->sizeHint();
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(&control))
        return group->minimumSizeHint();
    // An empty size is invalid, so growToFitTexts leaves every other kind of control alone.
    return {};
}

void growToFitTexts(QWidget &form)
{
    const std::vector<QWidget *> controls = siblingControls(form);
    const QRect before = boundsOf(controls);
    for (QWidget *control : controls) {
        const QSize needs = textNeeds(*control);
        if (!needs.isValid())
            continue;
        const QRect g = control->geometry();
        const QSize grown(std::max(g.width(), needs.width()), std::max(g.height(), needs.height()));
        // A one-line label is as wide as its text: whatever starts within it covers the text.
        const auto *label = qobject_cast<const QLabel *>(control);
        const bool textWide = label && !label->wordWrap();
        // One-line labels go on even at unchanged size, since a neighbour may start inside their
        // text.
        if (grown == g.size() && !textWide)
            continue;
        control->resize(grown);
        // A one-pixel-wide old extent lets anything starting within the label's width count as in
        // the way.
        const QRect from = textWide ? QRect(g.topLeft(), QSize(1, g.height())) : g;
        pushAway(controls, control, from, control->geometry(), true);
        pushAway(controls, control, g, control->geometry(), false);
    }
    const QRect after = boundsOf(controls);
    // Growth is the larger of how far the bounds spread and how far they come inside the edge
    // margin: bounds from 300 to 330 in a 320-wide form give max(0, 30, 18) = 30.
    const int extraWidth =
        std::max({0, after.right() - before.right(), after.right() + kEdge - form.width()});
    const int extraHeight =
        std::max({0, after.bottom() - before.bottom(), after.bottom() + kEdge - form.height()});
    if (extraWidth == 0 && extraHeight == 0)
        return;
    const QSize size = form.size() + QSize(extraWidth, extraHeight);
    // A fixed-size form stays fixed at its new size; otherwise the minimum rises by the same
    // growth.
    if (form.minimumSize() == form.maximumSize()) {
        form.setFixedSize(size);
    } else {
        form.setMinimumSize(
            form.minimumSize().expandedTo(form.minimumSize() + QSize(extraWidth, extraHeight)));
        form.resize(size);
    }
}

namespace {

void widenToHeaders(QTreeView &view)
{
    QHeaderView *header = view.header();
    // Sections only ever widen here, never narrow.
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
}

void widenToContent(QTreeView &view)
{
    QHeaderView *header = view.header();
    // The tree view keeps its override protected; the base class offers it.
    const QAbstractItemView &items = view;
    for (int c = 0; c < header->count(); ++c) {
        const int needs = std::max(items.sizeHintForColumn(c), header->sectionSizeHint(c));
        if (needs > header->sectionSize(c))
            header->resizeSection(c, needs);
    }
}

} // namespace

void fitColumnsToContent(QTreeView &view)
{
    widenToHeaders(view);
    QAbstractItemModel *model = view.model();
    if (!model)
        return;
    // Rows from empty: a retrieval's first declarations, a file opened, a model reset.
    const auto fitWhenFilledFromEmpty = [&view, model](int added) {
        // Rows count as filled from empty only when the total equals what was just added: 5 rows
        // inserted into none fit, 3 more into 5 do not.
        if (model->rowCount() > 0 && model->rowCount() == added)
            widenToContent(view);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &view,
                     [fitWhenFilledFromEmpty](const QModelIndex &parent, int first, int last) {
                         // Child rows inserted under an item never trigger a fit.
                         if (!parent.isValid())
                             fitWhenFilledFromEmpty(last - first + 1);
                     });
    // After a reset every row counts as added, so any reset that leaves rows fits the columns.
    QObject::connect(
        model, &QAbstractItemModel::modelReset, &view,
        [fitWhenFilledFromEmpty, model] { fitWhenFilledFromEmpty(model->rowCount()); });
}
