#pragma once

#include <QStringList>

// Runs one velmaro-cli command: 0 on success, 1 on an error (German text on standard
// error), 2 on a usage error.
int runCli(const QStringList &args);

// Whether the command line asks for a printout (`print`, `stats --pdf`).
bool cliNeedsFonts(int argc, char **argv);
