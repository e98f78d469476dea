#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The Ed25519 public key (PEM) this program was built with; downloaded updaters must carry a
// signature made with its private half.
QByteArray builtInUpdateKey();

// True only when `signature` is the raw 64-byte Ed25519 signature of `data` under the public
// key `publicKeyPem`. A key that cannot be read, or is not an Ed25519 key, verifies nothing.
bool verifyEd25519Signature(QByteArrayView data, QByteArrayView signature,
                            QByteArrayView publicKeyPem);
