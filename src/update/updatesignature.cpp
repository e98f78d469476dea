#include "update/updatesignature.h"

#include "update/updatekey.h"

#include <sodium.h>

#include <array>

namespace {

constexpr qsizetype kEd25519SignatureSize = crypto_sign_BYTES;

// DER of an Ed25519 SubjectPublicKeyInfo up to the key: SEQUENCE { SEQUENCE { OID 1.3.101.112 },
// BIT STRING (33 bytes, no unused bits) }. The 32 key bytes follow; nothing else may.
constexpr std::array<unsigned char, 12> kEd25519KeyPrefix = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                             0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};

bool sodiumReady()
{
    // sodium_init() is safe to call from several threads and again; -1 means no usable
    // random source, which verification does not need, but the library is then unready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QByteArray builtInUpdateKey()
{
    return QByteArray(kUpdatePublicKeyPem);
}

QByteArray ed25519KeyFromPem(QByteArrayView pem)
{
    static constexpr QByteArrayView begin = "-----BEGIN PUBLIC KEY-----";
    static constexpr QByteArrayView end = "-----END PUBLIC KEY-----";
    if (pem.size() > 64 * 1024)
        return QByteArray();
    const qsizetype from = pem.indexOf(begin);
    if (from < 0)
        return QByteArray();
    const qsizetype to = pem.indexOf(end, from + begin.size());
    if (to < 0)
        return QByteArray();
    QByteArray body;
    for (const char c : pem.sliced(from + begin.size(), to - from - begin.size())) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
            body.append(c);
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QByteArray();
    const QByteArray &der = *decoded;
    const qsizetype prefixSize = qsizetype(kEd25519KeyPrefix.size());
    if (der.size() != prefixSize + qsizetype(crypto_sign_PUBLICKEYBYTES))
        return QByteArray();
    for (qsizetype i = 0; i < prefixSize; ++i) {
        if (static_cast<unsigned char>(der[i]) != kEd25519KeyPrefix[size_t(i)])
            return QByteArray();
    }
    return der.sliced(prefixSize);
}

bool verifyEd25519Signature(QByteArrayView data, QByteArrayView signature,
                            QByteArrayView publicKeyPem)
{
    if (signature.size() != kEd25519SignatureSize || !sodiumReady())
        return false;
    // Only Ed25519: a key of another kind must not turn a different scheme's check on.
    const QByteArray key = ed25519KeyFromPem(publicKeyPem);
    if (key.size() != qsizetype(crypto_sign_PUBLICKEYBYTES))
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.data()),
                                       reinterpret_cast<const unsigned char *>(data.data()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
           == 0;
}
