#pragma once

#include <QStringList>

#include <memory>

class TMainFrm;

// The program's start after the application object exists: with "-SetupProxy" only the proxy
// dialog; otherwise the main window (declaration files of the command line and the file-type
// registration happen while it is created), then the options migration, the proxy on the
// window's HTTP client, the host and login questions of a first start, and the update check.
// Nothing when the program ends without entering its message loop.
std::unique_ptr<TMainFrm> startProgram(const QStringList &arguments);

// After the message loop: the preview file goes and the login values are forgotten.
void endProgram();
