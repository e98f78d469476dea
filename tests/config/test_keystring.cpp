#include "config/keystring.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <QRandomGenerator>

#include <cstring>

// The expected stored forms below were computed once by a separate script that takes its CRC
// from zlib rather than from this code, so the encoder is checked byte for byte.

namespace {

// The encoder's character for each value 0..31, in value order.
const QString kByValue = u"RKWHM92U3EX1JG57VNC8T0Q6ALPZF4DY"_qs;

quint32 crcOf(quint32 start, const char *text)
{
    return CalcCRC32(start, reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}

bool usesEncoderAlphabetOnly(const QString &stored)
{
    for (const QChar c : stored) {
        if (!kByValue.contains(c))
            return false;
    }
    return true;
}

struct Fields
{
    QString first, second, bits;
};

Fields decode(const QString &stored)
{
    Fields f{u"unset"_qs, u"unset"_qs, u"unset"_qs};
    DecodeKeyString(stored, &f.first, &f.second, &f.bits);
    return f;
}

TEST(KeyStringCrc, IsTheCommonCrc32Register)
{
    EXPECT_EQ(~crcOf(0xFFFFFFFF, "123456789"), 0xCBF43926u);
    // A plain register update without inversion: it chains, and no bytes change nothing.
    EXPECT_EQ(crcOf(crcOf(cProjectKorvanConstant, "1234"), "56789"),
              crcOf(cProjectKorvanConstant, "123456789"));
    EXPECT_EQ(crcOf(cProjectKorvanConstant, ""), cProjectKorvanConstant);
}

TEST(KeyStringAlphabet, ValuesAndInputOnlyCharacters)
{
    ASSERT_EQ(kByValue.size(), 32);
    for (quint8 v = 0; v < 32; ++v) {
        SCOPED_TRACE(int(v));
        EXPECT_EQ(ConvertValueToChar(v), kByValue[v]);
        EXPECT_EQ(ConvertCharToValue(kByValue[v]), v);
    }
    const struct
    {
        char16_t c;
        quint8 value;
    } inputOnly[] = {{u'O', 21},
                     {u'I', 11},
                     {u'S', 14},
                     {u'B', 19},
                     // outside the alphabet: lower case, punctuation, umlauts
                     {u'o', 0},
                     {u'j', 0},
                     {u'-', 0},
                     {u'Ä', 0}};
    for (const auto &c : inputOnly) {
        SCOPED_TRACE(QString(QChar(c.c)).toStdString());
        EXPECT_EQ(ConvertCharToValue(QChar(c.c)), c.value);
    }
    EXPECT_TRUE(ConvertValueToChar(32).isNull());
}

TEST(KeyStringConversions, BytesToAlphabetTextAndBack)
{
    const struct
    {
        const char *hex;
        quint8 count;
        QString text;
    } cases[] = {
        {"616263", 3, u"J9N22"_qs},
        {"616263", 2, u"J9NR"_qs}, // only `count` bytes; the last group is zero-filled
        {"61", 5, u"JM"_qs},       // a count beyond the bytes converts what is there
        {"", 0, u""_qs},
        {"ffffffffff", 5, u"YYYYYYYY"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(ConvertBinaryStringToAlphaNumString(hexBytes(c.hex), c.count), c.text);
        // Back: bits short of a full byte are dropped.
        EXPECT_TRUE(
            sameBytes(ConvertAlphaNumStringToBinaryString(c.text), hexBytes(c.hex).left(c.count)));
    }
}

TEST(KeyStringConversions, BitStringsPackAndUnpack)
{
    const struct
    {
        QString bits;
        const char *packed;
    } cases[] = {
        {u"1011"_qs, "04b0"},     {u"101100111"_qs, "09b380"}, {u""_qs, "00"},
        {u" 0x1"_qs, "0430"}, // "0" and blank are 0 bits, anything else is a 1 bit
        {u"11111111"_qs, "08ff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits.toStdString());
        EXPECT_TRUE(sameBytes(ConvertBitStringToBinaryString(c.bits), hexBytes(c.packed)));
    }
    // Only length modulo 256 bits are packed.
    EXPECT_TRUE(sameBytes(ConvertBitStringToBinaryString(QString(260, u'1')), hexBytes("04f0")));

    const struct
    {
        const char *packed;
        QString bits;
    } unpack[] = {
        {"04b0", u"1011"_qs}, {"09b380", u"101100111"_qs},
        {"00", u""_qs},       {"04", u""_qs},           // fewer than two bytes
        {"", u""_qs},         {"10ff", u"11111111"_qs}, // the count points past the end: stop there
        {"02ff00", u"11"_qs},                           // stop after count bits
    };
    for (const auto &c : unpack) {
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(ConvertBinaryStringToBitString(hexBytes(c.packed)), c.bits);
    }
}

TEST(KeyString, EncodesRecordsByteExactlyAndDecodesThemBack)
{
    const struct
    {
        quint32 seed;
        QString first, second, bits, stored;
    } cases[] = {
        {cProjectKorvanConstant, u""_qs, u""_qs, u""_qs, u"9GHXXVTXN59R"_qs},
        {cProjectKorvanConstant, u"Geheim!123"_qs, u""_qs, u""_qs,
         u"62Q2KTG5F7RFLV5GL2WL19T6TQCR"_qs},
        {cProjectKorvanConstant, u"Passwört"_qs, u""_qs, u""_qs, u"CT3JX182UAUNPU3L8R5KTZZ5"_qs},
        {cProjectKorvanConstant, u"Velmaro"_qs, u"Kunde 4711"_qs, u"1011"_qs,
         u"8TN47YMCA7A78DUTFY4E7ME9ZZV76F7VQQVP9E9M"_qs},
        {0, u"Geheim!123"_qs, u""_qs, u""_qs, u"K2KL6Y690W937WT2V1UG465F4Z6V"_qs},
        {0x12345678, u"a"_qs, u""_qs, u"101100111"_qs, u"L1LQR8305T1NZEFT"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(GetKeyString(c.seed, c.first, c.second, c.bits), c.stored);
        const Fields f = decode(c.stored);
        EXPECT_EQ(f.first, c.first);
        EXPECT_EQ(f.second, c.second);
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(GetProgramNameFromKeyString(c.stored), c.first);
        EXPECT_EQ(GetUserNameFromKeyString(c.stored), c.second);
        EXPECT_EQ(GetBitStringFromKeyString(c.stored), c.bits);
    }
    // One byte per character: only the low 8 bits of a character enter the record.
    EXPECT_EQ(GetKeyString(cProjectKorvanConstant, u"\u20AC"_qs, {}, {}), u"YLA5NRUUE18DJ"_qs);
    EXPECT_EQ(GetKeyString(cProjectKorvanConstant, u"\u00AC"_qs, {}, {}), u"YLA5NRUUE18DJ"_qs);
}

TEST(KeyString, DecodingAcceptsInputOnlyCharactersLowerCaseAndAnySeed)
{
    const QString stored = u"62Q2KTG5F7RFLV5GL2WL19T6TQCR"_qs;
    QString variant = stored;
    variant.replace(u'0', u'O').replace(u'1', u'I').replace(u'5', u'S').replace(u'8', u'B');
    ASSERT_NE(variant, stored);
    const QString inputs[] = {stored.toLower(), variant, variant.toLower()};
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(GetProgramNameFromKeyString(input), u"Geheim!123"_qs);
    }
    // The seed only feeds the check value; decoding never needs it.
    for (const quint32 seed : {0u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(unscrambleCredential(GetKeyString(seed, u"Geheim!123"_qs, {}, {})),
                  u"Geheim!123"_qs);
    }
}

TEST(KeyString, DamagedStoredFormsGiveEmptyOrCutFieldsNeverACrash)
{
    const struct
    {
        QString stored;
        Fields expected;
    } cases[] = {
        {u""_qs, {}},
        {u"RRRRRRR"_qs, {}},                       // 4 bytes: no record at all
        {u"RRRRRRRR"_qs, {}},                      // 5 zero bytes: empty first field, nothing more
        {u"!!!!!!!!"_qs, {}},                      // unknown characters count as value 0
        {u"RRRRRRRX39KR"_qs, {u"AB"_qs, {}, {}}},  // first field of 10 bytes cut at the end
        {u"RMKR2KR230HRW"_qs, {u"AB"_qs, {}, {}}}, // bit string length points past the end
        {u"RRRRRRRK3MKVEJR"_qs, {u"A"_qs, {}, u"1011"_qs}}, // packed bits cut at the end
        {u"RRRRRRRK3MR9VQXP"_qs, {u"A"_qs, u"XYZ"_qs, {}}}, // zero-length bit string
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const Fields f = decode(c.stored);
        EXPECT_EQ(f.first, c.expected.first);
        EXPECT_EQ(f.second, c.expected.second);
        EXPECT_EQ(f.bits, c.expected.bits);
    }
    EXPECT_TRUE(sameBytes(DecodeString(u"RRRRRRRR"_qs), QByteArray(5, '\0')));

    // Random text of any length: the fields can only hold what the record holds.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 2000; ++round) {
        QString stored(random.bounded(300), Qt::Uninitialized);
        for (QChar &c : stored)
            c = QChar(char16_t(random.bounded(0x20, 0x250)));
        const qsizetype recordSize = DecodeString(stored).size();
        const Fields f = decode(stored);
        EXPECT_LE(f.first.size() + f.second.size() + f.bits.size() / 8,
                  std::max<qsizetype>(0, recordSize - 5))
            << stored.toStdString();
    }
}

TEST(StoredCredential, RoundTripsAndStoredFormLength)
{
    QString latin1Sample; // every Latin-1 character but NUL, in a shuffled order
    for (int i = 0; i < maxCredentialLength; ++i)
        latin1Sample += QChar(char16_t(1 + (i * 37) % 255));
    const QString credentials[] = {u""_qs, u"x"_qs, u"Geheim!123"_qs,
                                   u"Passwört mit Leerzeichen"_qs, latin1Sample};
    for (const QString &plain : credentials) {
        SCOPED_TRACE(plain.size());
        const QString stored = scrambleCredential(plain);
        EXPECT_EQ(stored.size(), (8 * (plain.size() + 7) + 4) / 5);
        EXPECT_TRUE(usesEncoderAlphabetOnly(stored)) << stored.toStdString();
        EXPECT_EQ(scrambleCredential(plain), stored); // deterministic
        EXPECT_EQ(unscrambleCredential(stored), plain);
    }
    EXPECT_EQ(scrambleCredential({}), u"9GHXXVTXN59R"_qs);
    EXPECT_EQ(scrambleCredential(latin1Sample).size(), 255);
    EXPECT_EQ(unscrambleCredential({}), QString()); // an unset option stays unset
}

TEST(StoredCredential, RefusesValuesThatCouldNotComeBackUnchanged)
{
    const QString refused[] = {
        QString(maxCredentialLength + 1, u'a'), // would be stored cut short
        QString(1000, u'a'),
        u"Pa\u20ACwort"_qs, // beyond Latin-1: would come back as "¬"
    };
    for (const QString &plain : refused) {
        SCOPED_TRACE(plain.left(20).toStdString());
        try {
            scrambleCredential(plain);
            ADD_FAILURE() << "accepted";
        } catch (const VelmaroError &e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_FALSE(e.message().contains(plain)) << "the credential must not be echoed";
        }
    }
}

} // namespace
