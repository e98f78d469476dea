#pragma once

#include <QString>

// What the window says about a server run while it goes and when it has ended.

// "123 von 300", numbers in German form.
QString progressCountText(int done, int total);

// Shown at once when Esc or "Abbrechen" is noticed; the run itself stops only between two
// declarations.
QString stopNoticeText();
// The same for an export or a save, which stops at once and leaves the file as it was.
QString jobStopNoticeText();

// The end of "Dokumente nach Zeitraum": how many files went into which folder. `cancelled`
// when the user stopped the run early.
QString documentsSummaryText(int saved, const QString &folder, bool cancelled);
// Added to the error of a documents run that failed: what was saved before the error.
QString documentsSavedBeforeErrorText(int saved, const QString &folder);

// The end of "Fehlende Nachweise abrufen": how many proofs went into which folder, how many
// the server did not have, how many the folder held already.
QString missingProofsSummaryText(int saved, int missingAtServer, int alreadyThere,
                                 const QString &folder, bool cancelled);
// Added to the error of that run: what was saved before the error.
QString proofsSavedBeforeErrorText(int saved, const QString &folder);
