/*
 * Packs text fields and a bit string into a byte record, XOR-masks it with a byte derived from a
 * CRC over the record, and writes it as text with five bits per character. GetKeyString builds the
 * record. DecodeString undoes the character coding and the mask without needing the seed, and the
 * getters then read the fields by their one-byte lengths. The credential functions use only the
 * first field.
 */
#include "config/keystring.h"

#include "util/velmaroerror.h"

#include <algorithm>

namespace {

// Compile-time byte table for a CRC that shifts right, processing the least significant bit first.
constexpr std::array<quint32, 256> makeCrc32Tab()
{
    std::array<quint32, 256> tab{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        tab[i] = r;
    }
    return tab;
}

constexpr std::array<quint32, 256> Crc32Tab = makeCrc32Tab();

// Keeps only the low byte of each UTF-16 unit, so a character above 0xFF loses its high byte.
QByteArray textToBytes(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(text[i].unicode() & 0xFF);
    return bytes;
}

quint8 byteAt(const QByteArray &bytes, qsizetype i)
{
    return static_cast<quint8>(bytes[i]);
}

// Stored forms may arrive in lower case; only a-z are folded.
QString upperAsciiLetters(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

} // namespace

// A table-driven CRC update that starts from the caller's value with no initial or final
// inversion, so an earlier result can be continued by passing it as start.
quint32 CalcCRC32(quint32 start, const unsigned char *data, std::size_t count)
{
    quint32 reg = start;
    for (std::size_t i = 0; i < count; ++i)
        reg = (reg >> 8) ^ Crc32Tab[(reg ^ data[i]) & 0xFF];
    return reg;
}

// Characters not found in CharValues map to 0.
quint8 ConvertCharToValue(QChar c)
{
    for (const CharValue &entry : CharValues) {
        if (entry.character == c.unicode())
            return entry.value;
    }
    return 0;
}

// A value not found in CharValues gives a null QChar, which still adds a character when appended.
QChar ConvertValueToChar(quint8 value)
{
    for (const CharValue &entry : CharValues) {
        if (entry.value == value)
            return QChar(entry.character);
    }
    return {};
}

// Stores the bit count in byte 0 and then the bits, most significant first; any character other
// than '0' and space counts as 1. Example: "101" gives count 3 and one byte 0xA0, two bytes in
// all.
QByteArray ConvertBitStringToBinaryString(const QString &bitString)
{
    const quint8 count = static_cast<quint8>(bitString.size());
    QByteArray packed(1 + (count + 7) / 8, '\0');
    packed[0] = static_cast<char>(count);
    for (int i = 0; i < count; ++i) {
        const QChar c = bitString[i];
        if (c != u'0' && c != u' ')
            packed[1 + i / 8] = static_cast<char>(byteAt(packed, 1 + i / 8) | (0x80 >> (i % 8)));
    }
    return packed;
}

QString ConvertBinaryStringToBitString(const QByteArray &packed)
{
    QString bits;
    // Fewer than two bytes hold no bits; a count larger than the bits present stops at the last
    // byte.
    if (packed.size() < 2)
        return bits;
    const int count = byteAt(packed, 0);
    for (qsizetype i = 1; i < packed.size() && bits.size() < count; ++i) {
        for (int bit = 7; bit >= 0 && bits.size() < count; --bit)
            bits += (byteAt(packed, i) >> bit) & 1 ? u'1' : u'0';
    }
    return bits;
}

// Emits five bits per character, high bits of the first byte first, and pads leftover bits with
// zeros into a final character. Example: 3 bytes are 24 bits, giving four full characters plus one
// for the last 4 bits, 5 in all as the reserve computes.
QString ConvertBinaryStringToAlphaNumString(const QByteArray &bytes, quint8 count)
{
    const qsizetype n = std::min<qsizetype>(count, bytes.size());
    QString text;
    text.reserve((n * 8 + 4) / 5);
    quint32 acc = 0;
    int pending = 0; // bits in acc not yet written
    for (qsizetype i = 0; i < n; ++i) {
        acc = (acc << 8) | byteAt(bytes, i);
        pending += 8;
        while (pending >= 5) {
            pending -= 5;
            text += ConvertValueToChar((acc >> pending) & 0x1F);
        }
        // Keeps only the bits not yet written, so acc never grows past 13 bits.
        acc &= (1u << pending) - 1;
    }
    if (pending > 0)
        text += ConvertValueToChar((acc << (5 - pending)) & 0x1F);
    return text;
}

// Turns five bits per character back into bytes; bits that do not fill a last byte are dropped, so
// 5 characters give back 3 bytes.
QByteArray ConvertAlphaNumStringToBinaryString(const QString &text)
{
    const quint8 count = static_cast<quint8>(text.size());
    QByteArray bytes;
    bytes.reserve(count * 5 / 8);
    quint32 acc = 0;
    int pending = 0;
    for (int i = 0; i < count; ++i) {
        acc = (acc << 5) | ConvertCharToValue(text[i]);
        pending += 5;
        if (pending >= 8) {
            pending -= 8;
            bytes += static_cast<char>((acc >> pending) & 0xFF);
        }
        acc &= (1u << pending) - 1;
    }
    return bytes;
}

QString GetKeyString(quint32 seed, const QString &first, const QString &second,
                     const QString &bitString)
{
    const QByteArray firstBytes = textToBytes(first);
    const QByteArray packed = ConvertBitStringToBinaryString(bitString);

    // Record layout: 4 check bytes, the length and bytes of first, the length and bytes of the
    // packed bit string, then second without a length, running to the end.
    QByteArray record(4, '\0'); // check bytes, filled in below
    record += static_cast<char>(static_cast<quint8>(firstBytes.size()));
    record += firstBytes;
    record += static_cast<char>(static_cast<quint8>(packed.size()));
    record += packed;
    record += textToBytes(second);

    // The CRC covers everything after the check bytes, before masking.
    const quint32 v =
        CalcCRC32(seed, reinterpret_cast<const unsigned char *>(record.constData()) + 4,
                  static_cast<std::size_t>(record.size() - 4));
    // The mask is the XOR of v's four bytes, and every byte after the check bytes is XORed with
    // it.
    const quint8 mask = static_cast<quint8>(v ^ (v >> 8) ^ (v >> 16) ^ (v >> 24));
    for (qsizetype i = 4; i < record.size(); ++i)
        record[i] = static_cast<char>(byteAt(record, i) ^ mask);
    // v's bytes are stored in a rotated order, but their XOR is still the mask.
    record[0] = static_cast<char>(v >> 8);
    record[1] = static_cast<char>(v >> 16);
    record[2] = static_cast<char>(v >> 24);
    record[3] = static_cast<char>(v);

    return ConvertBinaryStringToAlphaNumString(record, static_cast<quint8>(record.size()));
}

QByteArray DecodeString(const QString &stored)
{
    // Lower-case letters are folded first; fewer than five bytes cannot hold the check bytes and a
    // length, so they give an empty record.
    QByteArray record = ConvertAlphaNumStringToBinaryString(upperAsciiLetters(stored));
    if (record.size() < 5)
        return {};
    // The four check bytes XOR to the mask byte, whatever seed produced them.
    const quint8 mask =
        byteAt(record, 0) ^ byteAt(record, 1) ^ byteAt(record, 2) ^ byteAt(record, 3);
    for (qsizetype i = 4; i < record.size(); ++i)
        record[i] = static_cast<char>(byteAt(record, i) ^ mask);
    return record;
}

QString GetProgramNameFromKeyString(const QString &stored)
{
    const QByteArray record = DecodeString(stored);
    if (record.size() < 5)
        return {};
    // The first field's length is byte 4, and its text starts at byte 5 and is read as Latin-1.
    return QString::fromLatin1(record.mid(5, byteAt(record, 4)));
}

QString GetBitStringFromKeyString(const QString &stored)
{
    const QByteArray record = DecodeString(stored);
    if (record.size() < 5)
        return {};
    // The length byte of the packed bit string follows the first field.
    const qsizetype lengthAt = 5 + byteAt(record, 4);
    if (lengthAt >= record.size())
        return {};
    return ConvertBinaryStringToBitString(record.mid(lengthAt + 1, byteAt(record, lengthAt)));
}

QString GetUserNameFromKeyString(const QString &stored)
{
    const QByteArray record = DecodeString(stored);
    if (record.size() < 5)
        return {};
    const qsizetype lengthAt = 5 + byteAt(record, 4);
    if (lengthAt >= record.size())
        return {};
    // The second field is everything after the bit string, up to the end of the record.
    const qsizetype start = lengthAt + 1 + byteAt(record, lengthAt);
    if (start >= record.size())
        return {};
    return QString::fromLatin1(record.mid(start));
}

void DecodeKeyString(const QString &stored, QString *first, QString *second, QString *bits)
{
    // Each getter decodes the stored text anew; a null pointer skips that field.
    const QString programName = GetProgramNameFromKeyString(stored);
    const QString userName = GetUserNameFromKeyString(stored);
    const QString bitString = GetBitStringFromKeyString(stored);
    if (first)
        *first = programName;
    if (second)
        *second = userName;
    if (bits)
        *bits = bitString;
}

QString scrambleCredential(const QString &plain)
{
    // The length counts are single bytes: a longer value would be stored cut short.
    if (plain.size() > maxCredentialLength)
        throw VelmaroError(u"Die Anmeldedaten sind zu lang: gespeichert werden können höchstens "
                           "%1 Zeichen."_qs.arg(maxCredentialLength));
    // One byte per character: anything beyond Latin-1 would come back as a different character.
    for (const QChar c : plain) {
        if (c.unicode() > 0xFF)
            throw VelmaroError(u"Die Anmeldedaten enthalten Zeichen, die sich nicht speichern "
                               "lassen (erlaubt sind nur Zeichen des westeuropäischen "
                               "Zeichensatzes Latin-1)."_qs);
    }
    // The plain text goes into the first field, with an empty second field and bit string, so the
    // record is the text's length plus 7 bytes.
    return GetKeyString(cProjectKorvanConstant, plain, QString(), QString());
}

QString unscrambleCredential(const QString &stored)
{
    // Empty input gives empty output without decoding; otherwise the first field is returned, or
    // an empty string if the text is too short to hold one.
    if (stored.isEmpty())
        return {};
    return GetProgramNameFromKeyString(stored);
}
