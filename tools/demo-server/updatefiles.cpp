#include "demo-server/updatefiles.h"

#include <httplib.h>

#include <QFile>

#include <memory>

namespace {

const char kVersionPath[] = "/downloads/statistik/velmarofileversion.txt";
const char kUpdaterPath[] = "/downloads/statistik/velmaroupdate.exe";
const char kSignaturePath[] = "/downloads/statistik/velmaroupdate.exe.sig";

// Read at each request, so a test may change the files while the server runs.
bool serveFile(const QString &fileName, httplib::Response &res, bool truncate = false)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        res.status = 404;
        res.set_content("Nicht gefunden\n", "text/plain; charset=UTF-8");
        return false;
    }
    auto data = std::make_shared<std::string>(file.readAll().toStdString());
    if (!truncate) {
        res.set_content(*data, "application/octet-stream");
        return true;
    }
    // The full length is announced, half of it is sent, then the connection is dropped.
    res.set_content_provider(data->size(), "application/octet-stream",
                             [data](size_t, size_t, httplib::DataSink &sink) {
                                 sink.write(data->data(), data->size() / 2);
                                 return false;
                             });
    return true;
}

} // namespace

void addUpdateRoutes(httplib::Server &http, const UpdateServing &serving)
{
    http.Get(kVersionPath, [serving](const httplib::Request &, httplib::Response &res) {
        res.set_content(serving.versionText.toStdString(), "text/plain");
    });
    http.Get(kUpdaterPath, [serving](const httplib::Request &, httplib::Response &res) {
        serveFile(serving.updaterFile, res, serving.truncate);
    });
    http.Get(kSignaturePath, [serving](const httplib::Request &, httplib::Response &res) {
        serveFile(serving.updaterFile.isEmpty() ? QString() : serving.updaterFile + u".sig"_qs,
                  res);
    });
}
