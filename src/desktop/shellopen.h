#pragma once

#include <QString>

// Hands a file to the program the system associates with its type, as a double click in the
// file manager would. False when the system started nothing (no program for the type, the
// file missing). On Windows this is the shell's "open" verb, whichever Qt platform runs.
bool openInShell(const QString &fileName);
