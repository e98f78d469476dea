#pragma once

// Fonts on Windows, where the program names families a system may lack and where Qt's
// offscreen platform (used by the command line tool for printouts) lists no system fonts.

// Qt's offscreen platform on Windows reads its fonts from the files of one folder (by default
// one beside Qt's libraries, which an installation does not have) instead of the system's font
// list. Called before the QGuiApplication is made, this points it at the system's Fonts folder
// when the offscreen platform is chosen and no folder is set; elsewhere it does nothing.
void useSystemFontsOffscreen();

// The windows name Tahoma and the printouts Arial. Where a system lacks them (Wine, trimmed
// installations) Qt would take the first family it lists, often a serif or math font: sans
// families of similar width stand in. A present font is always taken first. Windows only.
void insertFontStandIns();
