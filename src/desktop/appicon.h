#pragma once

#include <QByteArray>
#include <QImage>

// The program's icon, drawn from one set of shapes: a document on a blue tile with an arrow
// leaving it. The installation's icons and the one a registration writes come from here.
// Drawing needs no running application (no text, no platform plugin).

// The icon as a square image of `size` pixels with a transparent background.
QImage drawAppIcon(int size);

// The same icon as a scalable SVG document.
QByteArray appIconSvg();
