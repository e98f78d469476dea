#pragma once

// Signing with OpenSSL in the update tests (which link libcrypto): the test key's private half
// or keys of their own, to show which signatures the program accepts.

#include "support/filebytes.h"
#include "support/updatetestsupport.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>

#include <memory>

#include <gtest/gtest.h>

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

inline PKey privateTestKey()
{
    const QByteArray pem = fileBytes(testKeyFile("private.pem"));
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    PKey key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), &EVP_PKEY_free);
    BIO_free(bio);
    return key;
}

// The raw Ed25519 signature of `data`.
inline QByteArray sign(EVP_PKEY *key, const QByteArray &data)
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

// What the maker's signing step gives for `updater` published as `version` (spelled as
// written here), made with the test key. Written by hand, not by the program's own function,
// so that the two are checked against each other.
inline QByteArray testKeyUpdateSignature(const QByteArray &updater, const QByteArray &version)
{
    const PKey key = privateTestKey();
    EXPECT_TRUE(key);
    if (!key)
        return QByteArray();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EXPECT_EQ(EVP_Digest(updater.constData(), size_t(updater.size()), digest, &digestLength,
                         EVP_sha256(), nullptr),
              1);
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char *>(digest), int(digestLength)).toHex();
    return sign(key.get(), "Velmaro-Update\n" + version + '\n' + hex + '\n');
}
