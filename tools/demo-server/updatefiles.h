#pragma once

#include <QString>

namespace httplib {
class Server;
}

// The download server's part of the stand-in: the version file, the updater and the updater's
// detached signature, under the paths the program asks for.
struct UpdateServing
{
    QString versionText;   // served byte for byte as the version file
    QString updaterFile;   // served as the updater; "<file>.sig" as its signature if present
    bool truncate = false; // the updater answer breaks off halfway
};

void addUpdateRoutes(httplib::Server &http, const UpdateServing &serving);
