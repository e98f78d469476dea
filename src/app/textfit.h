#pragma once

#include <QSize>

class QTreeView;
class QWidget;

// The dialogs are laid out in pixels for the windows' designed font; with another font (or
// another system's metrics) a text may need more room. These helpers only ever grow a control,
// so the designed sizes and places stay the minimum.

// The room `control`'s text needs: a label, push button, check box, radio button or group box.
// An invalid size for any other widget.
QSize textNeeds(const QWidget &control);

// Gives each direct child control of `form` the room its text needs, moves the controls to
// its right or below it out of the way, and grows `form` by as much.
void growToFitTexts(QWidget &form);

// Widens each header section of `view` to its header text at once, and every column to its
// content each time the view is filled from empty. Never narrows a column.
void fitColumnsToContent(QTreeView &view);
