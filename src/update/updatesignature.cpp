#include "update/updatesignature.h"

#include "update/updatekey.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

constexpr qsizetype kEd25519SignatureSize = 64;

struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

// A failed check leaves entries in OpenSSL's per-thread error queue, which Qt's TLS code reads
// as its own errors later on the same thread.
struct ErrorQueueCleaner
{
    ~ErrorQueueCleaner() { ERR_clear_error(); }
};

} // namespace

QByteArray builtInUpdateKey()
{
    return QByteArray(kUpdatePublicKeyPem);
}

bool verifyEd25519Signature(QByteArrayView data, QByteArrayView signature,
                            QByteArrayView publicKeyPem)
{
    if (signature.size() != kEd25519SignatureSize || publicKeyPem.isEmpty()
        || publicKeyPem.size() > 64 * 1024)
        return false;
    const ErrorQueueCleaner cleaner;
    const std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(publicKeyPem.data(), int(publicKeyPem.size())));
    if (!bio)
        return false;
    const std::unique_ptr<EVP_PKEY, PkeyFree> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Only Ed25519: a key of another kind must not turn a different scheme's check on.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return false;
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.data()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(data.data()),
                            size_t(data.size()))
           == 1;
}
