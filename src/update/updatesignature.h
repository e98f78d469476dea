#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The Ed25519 public key (PEM) this program was built with; downloaded updaters must carry a
// signature made with its private half.
QByteArray builtInUpdateKey();

// The 32 raw bytes of the Ed25519 public key in a PEM "PUBLIC KEY" block, or an empty array when
// the text holds no such block or the block holds a key of another kind.
QByteArray ed25519KeyFromPem(QByteArrayView pem);

// True only when `signature` is the raw 64-byte Ed25519 signature of `data` under the public
// key `publicKeyPem`. A key that cannot be read, or is not an Ed25519 key, verifies nothing.
bool verifyEd25519Signature(QByteArrayView data, QByteArrayView signature,
                            QByteArrayView publicKeyPem);
