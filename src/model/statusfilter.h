#pragma once

#include <QString>
#include <QStringList>

// The entries of the status list "Zeige nur Meldungen mit Status:" and the rule that decides
// which declarations an entry shows.

// The 37 entries, texts exactly as the list shows them.
const QStringList &statusFilterEntries();

inline constexpr int kFilterAlle = 0;
inline constexpr int kFilterNichtErledigt = 1;
inline constexpr int kFilterIndividuell = 36;

// The entry's code: its text up to and including the first blank, trimmed ("14a", "35").
QString statusFilterCode(const QString &entryText);

// Whether the entry at `index` shows a declaration with status `zollStatus`.
// "Alle" shows everything; "Individuell" is never applied (it keeps the visibility as is).
// A two-character code matches the first two characters of the status; a three-character
// code matches the first three, letters compared without regard to case.
bool statusFilterShows(int index, const QString &zollStatus);
