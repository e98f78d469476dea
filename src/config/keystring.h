#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>
#include <cstddef>

// Stored credentials: a small record (check value, first text field, packed bit string,
// second text field), XOR-masked and written in a 32-symbol alphabet of our own. This only
// keeps values from being read at a glance in the options file; it is not encryption.
//
// Byte strings carry one byte per character: text enters as the low 8 bits of each UTF-16
// code unit and leaves as Latin-1. Lengths and conversion counts are single bytes, so a record
// survives encoding and decoding only up to 159 bytes (255 characters of stored form);
// scrambleCredential() enforces that limit for the program's own values.

// Check-value seed of every credential the program stores; decoding does not need it.
inline constexpr quint32 cProjectKorvanConstant = 0x5B2E7D94;

struct CharValue
{
    char16_t character;
    quint8 value;
};

// Searched in this order: the first entry of a value is the character the encoder writes,
// the later one (O, I, S, B) is accepted on input only.
inline constexpr std::array<CharValue, 36> CharValues{{
    {u'0', 21}, {u'O', 21}, {u'1', 11}, {u'I', 11}, {u'2', 6},  {u'3', 8},  {u'4', 29}, {u'5', 14},
    {u'S', 14}, {u'6', 23}, {u'7', 15}, {u'8', 19}, {u'B', 19}, {u'9', 5},  {u'A', 24}, {u'C', 18},
    {u'D', 30}, {u'E', 9},  {u'F', 28}, {u'G', 13}, {u'H', 3},  {u'J', 12}, {u'K', 1},  {u'L', 25},
    {u'M', 4},  {u'N', 17}, {u'P', 26}, {u'Q', 22}, {u'R', 0},  {u'T', 20}, {u'U', 7},  {u'V', 16},
    {u'W', 2},  {u'X', 10}, {u'Y', 31}, {u'Z', 27},
}};

// Register update of the common CRC-32 (reflected 0xEDB88320) without the usual inversion
// before and after: the common CRC-32 is ~CalcCRC32(0xFFFFFFFF, ...).
quint32 CalcCRC32(quint32 start, const unsigned char *data, std::size_t count);

// 0 for a character outside the alphabet (lower case included).
quint8 ConvertCharToValue(QChar c);
// The encoder's character for a 5-bit value; a null QChar for a value above 31.
QChar ConvertValueToChar(quint8 value);

// "0" and blank are 0 bits, any other character is a 1 bit. Packed: a count byte (length
// modulo 256), then the first count bits, most significant first, the last byte zero-filled.
QByteArray ConvertBitStringToBinaryString(const QString &bitString);
QString ConvertBinaryStringToBitString(const QByteArray &packed);

// The first `count` bytes in groups of five bits, most significant first; the last group is
// zero-filled on the right, no padding characters are added.
QString ConvertBinaryStringToAlphaNumString(const QByteArray &bytes, quint8 count);
// The first (length modulo 256) characters back to bytes; trailing bits short of a byte
// are dropped. Expects upper-case text.
QByteArray ConvertAlphaNumStringToBinaryString(const QString &text);

// Stored form of a record whose check value starts from `seed`.
QString GetKeyString(quint32 seed, const QString &first, const QString &second,
                     const QString &bitString);

// The unmasked record behind a stored form; empty when it yields fewer than five bytes.
// The check value is neither recomputed nor compared, so any seed decodes.
QByteArray DecodeString(const QString &stored);

// Any output pointer may be null. A damaged stored form gives wrong or empty fields, never
// an error.
void DecodeKeyString(const QString &stored, QString *first, QString *second, QString *bits);
QString GetProgramNameFromKeyString(const QString &stored); // first text field
QString GetUserNameFromKeyString(const QString &stored);    // second text field
QString GetBitStringFromKeyString(const QString &stored);   // as "0" and "1" characters

// Longest credential whose stored form still decodes unchanged.
inline constexpr qsizetype maxCredentialLength = 152;

// Stored form of a user name or password for the options file. Throws VelmaroError, without
// echoing the value, when it could not come back unchanged: longer than maxCredentialLength
// characters, or holding characters beyond Latin-1.
QString scrambleCredential(const QString &plain);
// The credential behind a stored form; an empty option stays empty.
QString unscrambleCredential(const QString &stored);
