/*
 * Holds the out-of-line half of the object stream: the long and non-ASCII text forms of the
 * writer, the cache's slow look-up, the reader's rarer value forms and record starts, and the
 * texts of read faults. The in-line fast paths in the header fall back to these functions, which
 * must give the same results on their own. visibleText runs every piece of file text before it
 * enters a message, so that propertyError's message never holds raw control characters.
 */
#include "files/objectstream.h"

#include "util/cp1252.h"

#include <algorithm>

// The out-of-line twins of the reader's fast paths: see the top of objectstream.h for what
// the in-line ones assume and why both give the same result.

namespace ObjectStream {

namespace {

// The categories escaped by visibleText; a lone surrogate reaches here as one unit and falls under
// Other_Surrogate.
bool shownEscaped(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString visibleText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        // A valid pair is joined, so that its code point is judged as one character and copied as
        // both units; a high surrogate without a partner stays alone and is escaped.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            units = 2;
        }
        if (!shownEscaped(c))
            out += text.mid(i, units);
        else
            out += (c < 0x100 ? u"\\x"_qs : u"\\u"_qs)
                   + QString::number(uint(c), 16).toUpper().rightJustified(c < 0x100 ? 2 : 4, u'0');
        // Steps past the low surrogate already copied with its pair.
        i += units - 1;
    }
    return out;
}

// ---------------------------------------------------------------- writing

void RecordWriter::otherText(const QString &value, bool ascii)
{
    const qsizetype k = value.size();
    const auto *src = reinterpret_cast<const char16_t *>(value.constData());
    // Reached only for text of more than 255 units or with a unit of 0x80 or above; `ascii` then
    // means the length alone ruled out vaString, so each unit fits in one byte.
    if (ascii) {
        m_out.put(char(vaLString));
        raw(qint64(k), 4);
        char *dst = m_out.grow(k);
        for (qsizetype i = 0; i < k; ++i)
            dst[i] = char(src[i]);
        return;
    }
    const QByteArray utf8 = value.toUtf8();
    // UTF-8 cannot carry an unpaired surrogate (a file may hold one); UTF-16 keeps it.
    if (utf8.size() < 2 * k && value.isValidUtf16()) {
        m_out.put(char(vaUTF8String));
        raw(utf8.size(), 4);
        m_out.put(utf8);
    } else {
        m_out.put(char(vaWString));
        raw(k, 4);
        char *dst = m_out.grow(2 * k);
        for (qsizetype i = 0; i < k; ++i) {
            // Each unit goes low byte first, as textAfter reads it back.
            dst[2 * i] = char(src[i] & 0xFF);
            dst[2 * i + 1] = char(src[i] >> 8);
        }
    }
}

// ---------------------------------------------------------------- reading

TextCache::~TextCache()
{
    // Gives back the references each slot reserved and never handed out, so the shared texts'
    // counts end up right.
    for (size_t i = 0; i < kSlots; ++i)
        m_slots[i].value.unreserveRefs(m_slots[i].reserved);
}

SharedText TextCache::find(Form form, const unsigned char *p, qsizetype n)
{
    const char *chars = reinterpret_cast<const char *>(p);
    // Keys longer than 48 bytes are decoded each time and never stored.
    if (n > kMaxCached)
        return form == SingleByte ? fromCp1252(chars, n) : QString::fromUtf8(chars, n);
    // A zeroed copy leaves the words past n at zero, just as get masks them, so keys from either
    // path compare equal.
    unsigned char bytes[kMaxCached] = {};
    std::memcpy(bytes, p, size_t(n));
    Key key{{}, qint32(2 * n + form)};
    for (size_t i = 0; i < kWords; ++i)
        key.words[i] = loadWord<quint64>(bytes + 8 * i);
    if (Slot *slot = lookUp(key))
        return handOut(*slot);
    // The newer text goes first; the older one moves over and the oldest is let go.
    Slot *pair = pairOf(key);
    // The evicted text's unused reservation is returned before its slot is overwritten.
    pair[1].value.unreserveRefs(pair[1].reserved);
    pair[1] = std::move(pair[0]);
    Slot &slot = pair[0];
    std::copy(std::begin(key.words), std::end(key.words), slot.words);
    slot.shape = key.shape;
    // Zero makes handOut reserve a fresh batch from the new text.
    slot.reserved = 0;
    slot.value =
        SharedText(form == SingleByte ? fromCp1252(chars, n) : QString::fromUtf8(chars, n));
    return handOut(slot);
}

double ValueReader::otherReal()
{
    switch (in.byte()) {
    case vaExtended:
        return extendedToDouble(in.take(10));
    case vaDouble:
        return std::bit_cast<double>(in.little(8));
    case vaInt8:
        return double(in.little(1));
    case vaInt16:
        return double(in.little(2));
    case vaInt32:
        return double(in.little(4));
    case vaInt64:
        return double(in.little(8));
    default:
        throw PropertyFault{invalidValueError()};
    }
}

QString ValueReader::text()
{
    return textAfter(in.byte());
}

QString ValueReader::textAfter(unsigned char tag)
{
    switch (tag) {
    case vaString: {
        const qsizetype n = in.byte();
        const unsigned char *p = in.take(n);
        return fromCp1252(reinterpret_cast<const char *>(p), n);
    }
    case vaLString: {
        // little(4) sign-extends, so the cast makes a length of 0x80000000 or more large rather
        // than negative; take then reports it if it runs past the buffer.
        const qint64 n = quint32(in.little(4));
        return fromCp1252(reinterpret_cast<const char *>(in.take(n)), n);
    }
    case vaUTF8String: {
        const qint64 n = quint32(in.little(4));
        const unsigned char *p = in.take(n);
        return QString::fromUtf8(reinterpret_cast<const char *>(p), n);
    }
    case vaWString: {
        const qint64 n = quint32(in.little(4));
        const unsigned char *p = in.take(2 * n);
        QString s(n, Qt::Uninitialized);
        for (qint64 i = 0; i < n; ++i)
            s[i] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
        return s;
    }
    default:
        throw PropertyFault{invalidValueError()};
    }
}

bool ValueReader::boolean()
{
    switch (in.byte()) {
    case vaFalse:
        return false;
    case vaTrue:
        return true;
    default:
        throw PropertyFault{invalidValueError()};
    }
}

std::string_view readOtherRecordStart(ByteReader &in)
{
    if (std::memcmp(in.take(4), kMagic, 4) != 0)
        throw VelmaroError(invalidFormatError());
    // A first byte of F0 or above is a flags byte, not a name length; the announced integer is
    // read and dropped, and its fault becomes a plain error because no property is involved.
    unsigned char first = in.byte();
    if (first >= 0xF0) {
        // A flags byte; with bit value 2 an integer (a child position) follows.
        if (first & 0x02) {
            ValueReader values{in};
            try {
                values.integer(false);
            } catch (const PropertyFault &fault) {
                throw VelmaroError(fault.text);
            }
        }
        first = in.byte();
    }
    // Points into the reader's bytes and stays valid only as long as they do.
    const std::string_view className(reinterpret_cast<const char *>(in.take(first)), first);
    in.take(in.byte()); // object name, ignored
    return className;
}

VelmaroError propertyError(std::string_view className, const char *name, qsizetype length,
                           const QString &text)
{
    return VelmaroError(u"Fehler beim Lesen von %1%2%3: %4"_qs.arg(
        visibleText(QString::fromUtf8(className.data(), qsizetype(className.size()))), u"."_qs,
        visibleText(QString::fromUtf8(name, length)), text));
}

qsizetype findRecordStart(const char *data, qsizetype size, qsizetype from,
                          std::string_view className)
{
    // A name over 255 bytes cannot follow a one-byte length, so no record of it exists.
    if (from < 0 || from >= size || className.size() > 255)
        return -1;
    // The magic, the class name's length and the class name.
    char pattern[4 + 1 + 255];
    std::memcpy(pattern, kMagic, 4);
    pattern[4] = char(className.size());
    std::memcpy(pattern + 5, className.data(), className.size());
    const std::string_view haystack(data + from, size_t(size - from));
    // Example: for "TKopf" the pattern is "TPF0", the byte 05 and "TKopf", 10 bytes in all.
    const size_t at = haystack.find(std::string_view(pattern, 5 + className.size()));
    return at == std::string_view::npos ? -1 : from + qsizetype(at);
}

} // namespace ObjectStream
