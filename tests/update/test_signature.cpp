// Ed25519 signatures of downloaded updaters.

#include "support/updatetestsupport.h"
#include "support/filebytes.h"
#include "update/updatesignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

PKey newKey(const char *type)
{
    return PKey(EVP_PKEY_Q_keygen(nullptr, nullptr, type), &EVP_PKEY_free);
}

PKey newEcKey()
{
    return PKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
}

PKey privateTestKey()
{
    const QByteArray pem = fileBytes(testKeyFile("private.pem"));
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    PKey key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), &EVP_PKEY_free);
    BIO_free(bio);
    return key;
}

QByteArray publicPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, qsizetype(size));
    BIO_free(bio);
    return pem;
}

QByteArray sign(EVP_PKEY *key, const QByteArray &data)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EXPECT_EQ(EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key), 1);
    EXPECT_EQ(EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             size_t(data.size())),
              1);
    EVP_MD_CTX_free(ctx);
    return signature.left(qsizetype(length));
}

TEST(UpdateSignature, OnlyTheSignatureOfTheUnchangedFileUnderTheKeyVerifies)
{
    const QByteArray updater = fileBytes(testKeyFile("velmaroupdate.sh"));
    const QByteArray signature = fileBytes(testKeyFile("velmaroupdate.sh.sig"));
    const QByteArray key = fileBytes(testKeyFile("public.pem"));
    ASSERT_TRUE(verifyEd25519Signature(updater, signature, key));

    QByteArray changedData = updater;
    changedData[changedData.size() / 2] = char(changedData[changedData.size() / 2] ^ 1);
    QByteArray changedSignature = signature;
    changedSignature[10] = char(changedSignature[10] ^ 0x80);
    const PKey other = newKey("ED25519");
    const PKey ec = newEcKey();
    ASSERT_TRUE(other && ec);

    struct Case
    {
        const char *what;
        QByteArray data, signature, key;
    };
    const Case cases[] = {
        {"one bit of the file changed", changedData, signature, key},
        {"one bit of the signature changed", updater, changedSignature, key},
        {"signature cut short", updater, signature.left(63), key},
        {"signature with a byte more", updater, signature + 'x', key},
        {"no signature", updater, QByteArray(), key},
        {"signature as text", updater, signature.toBase64(), key},
        {"another Ed25519 key", updater, signature, publicPem(other.get())},
        {"a key of another kind", updater, signature, publicPem(ec.get())},
        {"no key", updater, signature, QByteArray()},
        {"a broken key", updater, signature, key.left(40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(verifyEd25519Signature(c.data, c.signature, c.key));
    }
}

TEST(UpdateSignature, SignaturesOfTheTestKeyVerifyForAnyContent)
{
    const PKey key = privateTestKey();
    ASSERT_TRUE(key);
    const QByteArray pub = fileBytes(testKeyFile("public.pem"));
    for (const QByteArray &data : {QByteArray(), QByteArray(1, '\0'), QByteArray(100000, 'u')}) {
        SCOPED_TRACE(data.size());
        EXPECT_TRUE(verifyEd25519Signature(data, sign(key.get(), data), pub));
    }
}

TEST(UpdateSignature, TheBuiltInKeyIsAnEd25519Key)
{
    // A signature made with some other key must not verify, but the key itself must load:
    // a key that fails to load would refuse every update without saying why.
    const QByteArray builtIn = builtInUpdateKey();
    BIO *bio = BIO_new_mem_buf(builtIn.constData(), int(builtIn.size()));
    const PKey key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr), &EVP_PKEY_free);
    BIO_free(bio);
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_get_id(key.get()), EVP_PKEY_ED25519);
    if (builtIn == fileBytes(testKeyFile("public.pem"))) {
        EXPECT_TRUE(verifyEd25519Signature(fileBytes(testKeyFile("velmaroupdate.sh")),
                                           fileBytes(testKeyFile("velmaroupdate.sh.sig")),
                                           builtIn));
    }
}

} // namespace
