// Ed25519 signatures of downloaded updaters.

#include "support/updatetestsupport.h"
#include "update/updatesignature.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <array>

namespace {

// An Ed25519 key pair: 32 public bytes, 64 secret bytes (seed and public key).
struct KeyPair
{
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pub{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
};

KeyPair newKey()
{
    KeyPair pair;
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pair.pub.data(), pair.secret.data());
    return pair;
}

// The test key from its PKCS#8 file: a fixed 16-byte DER header, then the 32-byte seed.
KeyPair privateTestKey()
{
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
    crypto_sign_seed_keypair(pair.pub.data(), pair.secret.data(),
                             reinterpret_cast<const unsigned char *>(der.constData() + 16));
    return pair;
}

QByteArray publicPem(const KeyPair &key)
{
    QByteArray der = QByteArray::fromHex("302a300506032b6570032100");
    der.append(reinterpret_cast<const char *>(key.pub.data()), qsizetype(key.pub.size()));
    return "-----BEGIN PUBLIC KEY-----\n" + der.toBase64() + "\n-----END PUBLIC KEY-----\n";
}

// A P-256 public key, made once with openssl: a well-formed key that is not Ed25519.
const QByteArray kEcPublicKeyPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEYdNjFRR2gny8C2i+RhPRB9jjcPj0\n"
    "q0q4cjSpMYebqvNkXFV/FE787XhdDl4LOr61bRp4zbuKFUbV91OJloaddg==\n"
    "-----END PUBLIC KEY-----\n";

QByteArray sign(const KeyPair &key, const QByteArray &data)
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    unsigned long long length = 0;
    EXPECT_EQ(crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char *>(data.constData()),
                                   static_cast<unsigned long long>(data.size()), key.secret.data()),
              0);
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
    const KeyPair other = newKey();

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
        {"another Ed25519 key", updater, signature, publicPem(other)},
        {"a key of another kind", updater, signature, kEcPublicKeyPem},
        {"no key", updater, signature, QByteArray()},
        {"a broken key", updater, signature, key.left(40)},
        {"a key with a byte more", updater, signature, QByteArray(key).replace("C8=", "C8A")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(verifyEd25519Signature(c.data, c.signature, c.key));
    }
}

TEST(UpdateSignature, SignaturesOfTheTestKeyVerifyForAnyContent)
{
    const KeyPair key = privateTestKey();
    const QByteArray pub = fileBytes(testKeyFile("public.pem"));
    ASSERT_EQ(publicPem(key), pub);
    for (const QByteArray &data : {QByteArray(), QByteArray(1, '\0'), QByteArray(100000, 'u')}) {
        SCOPED_TRACE(data.size());
        EXPECT_TRUE(verifyEd25519Signature(data, sign(key, data), pub));
    }
}

TEST(UpdateSignature, TheBuiltInKeyIsAnEd25519Key)
{
    // A signature made with some other key must not verify, but the key itself must load:
    // a key that fails to load would refuse every update without saying why.
    const QByteArray builtIn = builtInUpdateKey();
    EXPECT_EQ(ed25519KeyFromPem(builtIn).size(), qsizetype(crypto_sign_PUBLICKEYBYTES));
    if (builtIn == fileBytes(testKeyFile("public.pem"))) {
        EXPECT_TRUE(verifyEd25519Signature(fileBytes(testKeyFile("velmaroupdate.sh")),
                                           fileBytes(testKeyFile("velmaroupdate.sh.sig")),
                                           builtIn));
    }
}

} // namespace
