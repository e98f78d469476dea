#pragma once

#include <QString>

// The folders the program keeps its files in. Both follow from the environment, which does not
// change while the program runs, so they are computed on each call instead of being cached.

// Data folder for options.xml, the downloaded updater and temporary documents; always ends
// with "/". VELMARO_DATA_DIR overrides it for tests and portable installations.
QString DatenPath();

// The user's documents folder as the system reports it, without a trailing separator.
QString UserPath();

// Creates DatenPath with all missing parents (at program start, even before options.xml
// exists). Throws VelmaroError naming the folder when that fails.
void createDataFolder();

// The folder below which "Velmaro" lives when no override is set: the XDG data home on Linux,
// the machine-wide application data folder on Windows. One implementation per system.
QString systemDataFolder();
