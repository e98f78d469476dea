// Stored credentials as read from the options file. The input is the stored form (UTF-8, as
// the options file delivers it). Decoding never fails; whatever it yields must encode again
// and decode to the same fields.

#include "fuzzcheck.h"

#include "config/keystring.h"
#include "util/velmaroerror.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString stored = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // The password and proxy fields: one text field.
    const QString plain = unscrambleCredential(stored);
    if (plain.size() <= maxCredentialLength) {
        QString again;
        try {
            again = scrambleCredential(plain);
        } catch (const VelmaroError &e) {
            fuzzFailure("a decoded credential cannot be stored again", e.message());
        }
        FUZZ_CHECK(unscrambleCredential(again) == plain, visible(plain));
        // The stored form is the alphabet's upper-case characters only.
        for (const QChar c : again)
            FUZZ_CHECK(ConvertCharToValue(c) != 0 || c == u'R', again);
    } else {
        // Only a stored form longer than the program writes can hold more.
        FUZZ_CHECK(stored.size() > 240, visible(stored));
    }

    // The whole record: both text fields and the bit string.
    QString first, second, bitString;
    DecodeKeyString(stored, &first, &second, &bitString);
    FUZZ_CHECK(first == plain, visible(first));
    // Check bytes, two length bytes, the packed bits with their count byte, the texts: a
    // record beyond 159 bytes cannot be stored (its character count would wrap).
    const qsizetype recordSize =
        4 + 1 + first.size() + 1 + 1 + (bitString.size() + 7) / 8 + second.size();
    if (recordSize > 159)
        return 0;
    const QString encoded = GetKeyString(cProjectKorvanConstant, first, second, bitString);
    QString first2, second2, bitString2;
    DecodeKeyString(encoded, &first2, &second2, &bitString2);
    FUZZ_CHECK(first2 == first, visible(first2));
    FUZZ_CHECK(second2 == second, visible(second2));
    FUZZ_CHECK(bitString2 == bitString, bitString2);
    return 0;
}
