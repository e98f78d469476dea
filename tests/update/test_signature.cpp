// Ed25519 signatures of downloaded updaters.

#include "support/filebytes.h"
#include "support/updatesigning.h"
#include "support/updatetestsupport.h"
#include "update/updatemessage.h"
#include "update/updatesignature.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A P-256 public key, made once with openssl: a well-formed key that is not Ed25519.
const QByteArray kEcPublicKeyPem =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEYdNjFRR2gny8C2i+RhPRB9jjcPj0\n"
    "q0q4cjSpMYebqvNkXFV/FE787XhdDl4LOr61bRp4zbuKFUbV91OJloaddg==\n"
    "-----END PUBLIC KEY-----\n";

// The ASSERT makes sure the test key's signature of the unchanged updater verifies against
// public.pem. Each case below then alters one input, so every expected failure comes from that one
// change and not from a broken starting pair.
TEST(UpdateSignature, OnlyTheSignatureOfTheUnchangedFileUnderTheKeyVerifies)
{
    const QByteArray updater = fileBytes(testKeyFile("velmaroupdate.sh"));
    const KeyPair testKey = privateTestKey();
    const QByteArray signature = sign(testKey, updater);
    const QByteArray key = fileBytes(testKeyFile("public.pem"));
    ASSERT_TRUE(verifyEd25519Signature(updater, signature, key));

    QByteArray changedData = updater;
    // Flips the lowest bit of the middle byte. For a 1000-byte file that is byte 500, so the size
    // stays the same and only the content differs.
    changedData[changedData.size() / 2] = char(changedData[changedData.size() / 2] ^ 1);
    QByteArray changedSignature = signature;
    // Flips the top bit of byte 10 but keeps the full length, so a length check alone cannot
    // reject this signature.
    changedSignature[10] = char(changedSignature[10] ^ 0x80);
    // A fresh key pair on every run. Its public half, written by publicPem, is well formed but
    // does not belong to the signer.
    const KeyPair other = newKey();

    struct Case
    {
        const char *what;
        QByteArray data, signature, key;
    };
    // 63 bytes and one byte more sit on either side of the 64-byte raw signature. The Base64 text
    // carries the same signature, only longer.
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
    };
    for (const Case &c : cases) {
        // All cases share one EXPECT line, so the trace puts the case's description into any
        // failure message.
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(verifyEd25519Signature(c.data, c.signature, c.key));
    }
}

TEST(UpdateSignature, SignaturesOfTheTestKeyVerifyForAnyContent)
{
    const KeyPair key = privateTestKey();
    const QByteArray pub = fileBytes(testKeyFile("public.pem"));
    // Empty, a single zero byte and 100000 bytes cover the edge sizes of signed data. Each is
    // signed with the private test key and checked against public.pem.
    for (const QByteArray &data : {QByteArray(), QByteArray(1, '\0'), QByteArray(100000, 'u')}) {
        // The size names the case, since the contents would not read well in a trace.
        SCOPED_TRACE(data.size());
        EXPECT_TRUE(verifyEd25519Signature(data, sign(key, data), pub));
    }
}

TEST(UpdateSignature, TheBuiltInKeyIsAnEd25519Key)
{
    // A signature made with some other key must not verify, but the key itself must load:
    // a key that fails to load would refuse every update without saying why.
    const QByteArray builtIn = builtInUpdateKey();
    // An Ed25519 public key block: the fixed DER header of its kind, then 32 key bytes.
    QByteArray body;
    for (const QByteArray &line : builtIn.split('\n')) {
        if (!line.startsWith("-----"))
            body += line.trimmed();
    }
    const QByteArray der = QByteArray::fromBase64(body);
    // 44 bytes are the 12-byte header checked next plus 32 key bytes. The ASSERT stops the test
    // before left(12) can run on shorter data.
    ASSERT_EQ(der.size(), 44);
    EXPECT_EQ(der.left(12).toHex(), QByteArray("302a300506032b6570032100"));
    // A signature can only be made here when the built-in key is the test key; otherwise only the
    // key's form is checked.
    if (builtIn == fileBytes(testKeyFile("public.pem"))) {
        const QByteArray updater = fileBytes(testKeyFile("velmaroupdate.sh"));
        EXPECT_TRUE(verifyEd25519Signature(updater, sign(privateTestKey(), updater), builtIn));
    }
}

TEST(UpdateSignature, TheSignedTextNamesTheVersionAndTheUpdatersHash)
{
    // SHA-256 of "abc" is a published test vector.
    EXPECT_EQ(updateSignedMessage({1, 4, 0, 17}, "abc"),
              QByteArray("Velmaro-Update\n1.4.0.17\n"
                         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"));
    // The largest 32-bit part is written in full decimal, and the hash line is that of empty
    // input.
    EXPECT_EQ(updateSignedMessage({4294967295u, 0, 0, 0}, QByteArray()),
              QByteArray("Velmaro-Update\n4294967295.0.0.0\n"
                         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"));

    // A signature for one version verifies for that version only, and for that file only.
    const QByteArray updater = fileBytes(testKeyFile("velmaroupdate.sh"));
    const QByteArray key = fileBytes(testKeyFile("public.pem"));
    // Signed over the message built by hand in testKeyUpdateSignature, so verifying it against
    // updateSignedMessage checks the two builders against each other.
    const QByteArray signature = testKeyUpdateSignature(updater, "9.0.0.0");
    EXPECT_TRUE(verifyEd25519Signature(updateSignedMessage({9, 0, 0, 0}, updater), signature, key));
    EXPECT_FALSE(
        verifyEd25519Signature(updateSignedMessage({8, 0, 0, 0}, updater), signature, key));
    EXPECT_FALSE(verifyEd25519Signature(
        updateSignedMessage({9, 0, 0, 0}, QByteArray(updater + ' ')), signature, key));
    // The bare file bytes are not what was signed, so the signature must fail without the version
    // and hash around them.
    EXPECT_FALSE(verifyEd25519Signature(updater, signature, key));
}

TEST(UpdateSignature, TheSigningScriptSignsForTheVersionItIsGiven)
{
    const QString openssl = QStandardPaths::findExecutable(u"openssl"_qs);
    // sign.sh needs the openssl command, so the test is skipped rather than failed where it is
    // absent.
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl command not installed";
    QTemporaryDir temp;
    const QString file = temp.filePath(u"velmaroupdate.exe"_qs);
    const QByteArray updater = fileBytes(testKeyFile("velmaroupdate.sh"));
    // The script writes its signature next to the given file, as file + ".sig".
    writeBytes(file, updater);
    const auto runScript = [&](const QString &version) {
        QProcess script;
        script.start(u"sh"_qs, {testKeyFile("sign.sh"), file, version});
        EXPECT_TRUE(script.waitForFinished(30000));
        // A crashed or killed script yields -1, which never matches the expected exit codes 0 or
        // 2.
        return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    };

    ASSERT_EQ(runScript(u"1.4.0.17"_qs), 0);
    const QByteArray signature = fileBytes(file + u".sig"_qs);
    const QByteArray key = fileBytes(testKeyFile("public.pem"));
    EXPECT_TRUE(
        verifyEd25519Signature(updateSignedMessage({1, 4, 0, 17}, updater), signature, key));
    EXPECT_FALSE(
        verifyEd25519Signature(updateSignedMessage({1, 4, 0, 18}, updater), signature, key));

    // A version the program would read differently is refused, and the signature stays.
    for (const QString &bad : {u"1.04.0.17"_qs, u"1.4.0"_qs, u"1.4.0.17\n"_qs, u""_qs}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(runScript(bad), 2);
        // The .sig from the good run must stay byte for byte, so a refused run may neither
        // overwrite nor delete it.
        EXPECT_EQ(fileBytes(file + u".sig"_qs), signature);
    }
}

} // namespace
