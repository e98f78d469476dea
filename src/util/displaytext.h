#pragma once

#include <QString>

// Text that came from outside (a server answer, a file, an option) made fit to be shown: control
// and direction-changing characters appear as visible escapes ("\u0000"), line breaks of every
// form (CR LF, CR, the Unicode separators) as new lines, and a text longer than
// `maxLines` lines or `maxChars` characters is cut with a German note saying so. Callers still
// show the result as plain text, never as rich text.
QString readableText(const QString &text, qsizetype maxChars = 1500, int maxLines = 30);
