#pragma once

// Signing with libsodium in the update tests, on Linux and Windows alike: the test key's
// private half or keys of their own, to show which signatures the program accepts.

#include "support/filebytes.h"
#include "support/updatetestsupport.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <sodium.h>

#include <array>

#include <gtest/gtest.h>

// An Ed25519 key pair: 32 public bytes, 64 secret bytes (seed and public key).
struct KeyPair
{
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pub{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
};

inline KeyPair newKey()
{
    KeyPair pair;
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pair.pub.data(), pair.secret.data());
    return pair;
}

// The test key from its PKCS#8 file: a fixed 16-byte DER header, then the 32-byte seed.
inline KeyPair privateTestKey()
{
    EXPECT_GE(sodium_init(), 0);
    const QByteArray pem = fileBytes(testKeyFile("private.pem"));
    QByteArray body;
    for (const QByteArray &line : pem.split('\n')) {
        if (!line.startsWith("-----"))
            body += line.trimmed();
    }
    const QByteArray der = QByteArray::fromBase64(body);
    EXPECT_EQ(der.size(), 48);
    EXPECT_EQ(der.left(16).toHex(), QByteArray("302e020100300506032b657004220420"));
    KeyPair pair;
    if (der.size() == 48)
        crypto_sign_seed_keypair(pair.pub.data(), pair.secret.data(),
                                 reinterpret_cast<const unsigned char *>(der.constData() + 16));
    return pair;
}

inline QByteArray publicPem(const KeyPair &key)
{
    QByteArray der = QByteArray::fromHex("302a300506032b6570032100");
    der.append(reinterpret_cast<const char *>(key.pub.data()), qsizetype(key.pub.size()));
    return "-----BEGIN PUBLIC KEY-----\n" + der.toBase64() + "\n-----END PUBLIC KEY-----\n";
}

// The raw Ed25519 signature of `data`.
inline QByteArray sign(const KeyPair &key, const QByteArray &data)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    unsigned long long length = 0;
    EXPECT_EQ(crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char *>(data.constData()),
                                   static_cast<unsigned long long>(data.size()), key.secret.data()),
              0);
    return signature.left(qsizetype(length));
}

// What the maker's signing step gives for `updater` published as `version` (spelled as
// written here), made with the test key. Written by hand, not by the program's own function,
// so that the two are checked against each other.
inline QByteArray testKeyUpdateSignature(const QByteArray &updater, const QByteArray &version)
{
    const QByteArray hex = QCryptographicHash::hash(updater, QCryptographicHash::Sha256).toHex();
    return sign(privateTestKey(), "Velmaro-Update\n" + version + '\n' + hex + '\n');
}
