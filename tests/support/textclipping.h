#pragma once

// Finds the texts of a window that a user cannot read in full: a label, push button, check
// box, radio button, group box title or header section whose text needs more room than its
// control gives it, or a control cut off by its parent or covered by a sibling. The room is
// measured with the control's own font metrics and the style's margins, independently of how
// the window laid the control out.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <string>
#include <vector>

struct ClippedText
{
    std::string where; // object name (or class) of the control, with the header section
    std::string text;
    std::string why;
};

namespace textclipping {

inline std::string nameOf(const QWidget &w)
{
    return (w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className())
                                     : w.objectName())
        .toStdString();
}

inline std::string sizes(QSize needs, QSize room)
{
    return "braucht " + std::to_string(needs.width()) + "x" + std::to_string(needs.height())
           + ", hat " + std::to_string(room.width()) + "x" + std::to_string(room.height());
}

inline bool fits(QSize needs, QSize room)
{
    return needs.width() <= room.width() && needs.height() <= room.height();
}

// The room a control gives its text, and the size the text takes; false for other widgets.
inline bool measure(const QWidget &w, QString &text, QSize &needs, QSize &room)
{
    const QFontMetrics fm = w.fontMetrics();
    if (const auto *button = qobject_cast<const QPushButton *>(&w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        text = button->text();
        needs = fm.size(Qt::TextShowMnemonic, text);
        room = w.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &w).size();
        return true;
    }
    const bool check = qobject_cast<const QCheckBox *>(&w) != nullptr;
    if (check || qobject_cast<const QRadioButton *>(&w)) {
        const auto *button = static_cast<const QAbstractButton *>(&w);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        text = button->text();
        needs = fm.size(Qt::TextShowMnemonic, text);
        room = w.style()
                   ->subElementRect(check ? QStyle::SE_CheckBoxContents
                                          : QStyle::SE_RadioButtonContents,
                                    &option, &w)
                   .size();
        return true;
    }
    if (const auto *label = qobject_cast<const QLabel *>(&w)) {
        text = label->text();
        if (text.isEmpty())
            return false;
        const QRect contents = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
        room = contents.size();
        needs = label->wordWrap()
                    ? fm.boundingRect(QRect(0, 0, room.width(), 100000),
                                      int(label->alignment()) | Qt::TextWordWrap, text)
                          .size()
                    : fm.size(0, text);
        return true;
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(&w)) {
        text = group->title();
        if (text.isEmpty())
            return false;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = text;
        option.lineWidth = 1;
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label =
            w.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &w);
        // The label is as wide as its text; it shows in full while it lies inside the box.
        needs = QSize(label.right() + 1, label.bottom() + 1);
        room = group->size();
        return true;
    }
    return false;
}

// Where a control shows in its parent: for a label the area its text takes (its box may be
// larger), else the whole control.
inline QRect shownArea(const QWidget &w)
{
    const auto *label = qobject_cast<const QLabel *>(&w);
    if (!label || label->text().isEmpty())
        return w.geometry();
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return label->fontMetrics()
        .boundingRect(label->contentsRect(), flags, label->text())
        .translated(w.pos());
}

inline void checkHeader(const QHeaderView &header, std::vector<ClippedText> &found)
{
    const QAbstractItemModel *model = header.model();
    if (!model)
        return;
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    const QFontMetrics fm = header.fontMetrics();
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section))
            continue;
        const QString text = model->headerData(section, header.orientation()).toString();
        QSize room(header.sectionSize(section) - 2 * margin, header.height() - 2 * margin);
        if (header.isSortIndicatorShown() && header.sortIndicatorSection() == section)
            room.rwidth() -=
                header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header) + margin;
        const QSize needs = fm.size(0, text);
        if (!fits(needs, room))
            found.push_back({nameOf(header) + " Spalte " + std::to_string(section),
                             text.toStdString(), sizes(needs, room)});
    }
}

} // namespace textclipping

inline std::vector<ClippedText> clippedTexts(const QWidget &window)
{
    using namespace textclipping;
    std::vector<ClippedText> found;
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || w->window() != &window)
            continue;
        if (const auto *header = qobject_cast<const QHeaderView *>(w)) {
            checkHeader(*header, found);
            continue;
        }
        QString text;
        QSize needs, room;
        if (!measure(*w, text, needs, room))
            continue;
        if (!fits(needs, room))
            found.push_back({nameOf(*w), text.toStdString(), sizes(needs, room)});
        // Cut off by a parent: the control must lie inside each of its ancestors.
        for (const QWidget *a = w->parentWidget(); a; a = a->parentWidget()) {
            const QRect inAncestor(w->mapTo(a, QPoint(0, 0)), w->size());
            if (!a->rect().contains(inAncestor)) {
                found.push_back(
                    {nameOf(*w), text.toStdString(), "reicht über " + nameOf(*a) + " hinaus"});
                break;
            }
            if (a == &window)
                break;
        }
        // Covered by a sibling.
        const QRect shown = shownArea(*w);
        for (const QWidget *s :
             w->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (s != w && !s->isWindow() && s->isVisibleTo(&window)
                && shownArea(*s).intersects(shown))
                found.push_back({nameOf(*w), text.toStdString(), "überdeckt von " + nameOf(*s)});
        }
    }
    return found;
}

inline std::string describe(const std::vector<ClippedText> &found)
{
    std::string out;
    for (const ClippedText &c : found)
        out += c.where + " \"" + c.text + "\": " + c.why + "\n";
    return out;
}
