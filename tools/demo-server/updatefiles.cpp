#include "demo-server/updatefiles.h"

#include "update/buildinfo.h"
#include "update/updatemessage.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QFile>

#include <memory>
#include <optional>

namespace {

const char kVersionPath[] = "/downloads/statistik/velmarofileversion.txt";
const char kUpdaterPath[] = "/downloads/statistik/velmaroupdate.exe";
const char kSignaturePath[] = "/downloads/statistik/velmaroupdate.exe.sig";

void notFound(httplib::Response &res)
{
    res.status = 404;
    res.set_content("Nicht gefunden\n", "text/plain; charset=UTF-8");
}

// The raw 64-byte Ed25519 signature of `message` with the private key in `keyPem`; nothing
// when the key is not an Ed25519 private key.
std::optional<std::string> signEd25519(const QByteArray &message, const QByteArray &keyPem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    size_t length = signature.size();
    const bool ok =
        key && EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519 && ctx
        && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          size_t(message.size()))
               == 1
        && length == signature.size();
    ERR_clear_error();
    if (!ok)
        return std::nullopt;
    return signature;
}

// A signature file beside the updater as it is; otherwise one made now for the served version,
// so the stand-in offers what a correct download server offers for whatever version it names.
void serveSignature(const UpdateServing &serving, httplib::Response &res)
{
    if (serving.updaterFile.isEmpty() || serving.noSignature)
        return notFound(res);
    QFile given(serving.updaterFile + u".sig"_qs);
    if (given.exists()) {
        if (!given.open(QIODevice::ReadOnly))
            return notFound(res);
        res.set_content(given.readAll().toStdString(), "application/octet-stream");
        return;
    }
    QFile updater(serving.updaterFile);
    QFile key(serving.signingKey);
    const std::optional<VersionNumbers> version = parseVersionText(serving.versionText.toUtf8());
    if (!version || serving.signingKey.isEmpty() || !updater.open(QIODevice::ReadOnly)
        || !key.open(QIODevice::ReadOnly))
        return notFound(res);
    const std::optional<std::string> signature =
        signEd25519(updateSignedMessage(*version, updater.readAll()), key.readAll());
    if (!signature)
        return notFound(res);
    res.set_content(*signature, "application/octet-stream");
}

// Read at each request, so a test may change the files while the server runs.
bool serveFile(const QString &fileName, httplib::Response &res, bool truncate = false)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        notFound(res);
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
        serveSignature(serving, res);
    });
}
