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
    QString updaterFile;   // served as the updater
    bool truncate = false; // the updater answer breaks off halfway
    // The signature: "<updaterFile>.sig" as it is when that file exists (a test's replayed or
    // broken one); otherwise made at each request for the served version and updater with
    // this private key (PEM). Without a key, or with `noSignature`, the answer is 404.
    QString signingKey;
    bool noSignature = false;
};

void addUpdateRoutes(httplib::Server &http, const UpdateServing &serving);
