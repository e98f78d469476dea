#pragma once

#include "files/extended80.h"
#include "util/bytesink.h"
#include "util/sharedtext.h"
#include "util/velmaroerror.h"

#include <QString>
#include <QStringView>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The object stream that declaration files are made of: self-contained records, each the
// magic "TPF0", a class name, an empty object name, property entries (name, value tag,
// value), 00 for the end of the properties and 00 for "no nested records". This unit knows
// the frame and the value forms; which classes and properties exist, and in which order they
// are written, is told by a class table per record type, used alike by reader and writer.
//
// Fast path: the reader's steps are forced in line and each takes only the common form that it
// checks completely, in pairs with an out-of-line twin for everything else: readRecordStart and
// readOtherRecordStart, readRecordProperties (entries in table order) and readProperties,
// real and otherReal, sharedText and text, TextCache::get and find. TextCache::get loads a key
// of up to 48 bytes in whole words and masks off the bytes past its end.
// - Assumes: `readable` bytes from the key on really are in memory (the caller counts them to
//   the end of its buffer, which is why a key near the end goes to `find`); word keys only on
//   little-endian machines (elsewhere every key goes to `find`).
// - Kept correct by: each out-of-line twin is always right on its own; the in-line path may only
//   be faster, never give another result (the DeclarationFileReader tests read texts of every
//   length, every listed alternative and broken files through both).
// - Measured by: BM_ParseDeclarationFile100k and BM_ReadDeclarationFile100k in
//   bench/bench_files.cpp, next to BM_PageCacheRead, the bare cost of the bytes.

namespace ObjectStream {

enum ValueTag : unsigned char {
    vaInt8 = 0x02,
    vaInt16 = 0x03,
    vaInt32 = 0x04,
    vaExtended = 0x05,
    vaString = 0x06,
    vaFalse = 0x08,
    vaTrue = 0x09,
    vaLString = 0x0C,
    vaWString = 0x12,
    vaInt64 = 0x13,
    vaUTF8String = 0x14,
    vaDouble = 0x15,
};

inline constexpr char kMagic[4] = {'T', 'P', 'F', '0'};

// The texts of a damaged stream, as the user sees them.
inline QString streamReadError()
{
    return u"Stream-Lesefehler"_qs;
}
inline QString invalidFormatError()
{
    return u"Ungültiges Stream-Format"_qs;
}
inline QString invalidValueError()
{
    return u"Ungültiger Eigenschaftswert"_qs;
}

// Text taken from a file, made fit for a message: control and format characters (a NUL,
// a line break, a direction override) and unpaired surrogates are shown escaped, as \x00 or
// \u202E, so that a message never carries them raw.
QString visibleText(QStringView text);

// A fault inside a property entry; the property reader wraps it with class and property name.
struct PropertyFault
{
    QString text;
};

// ---------------------------------------------------------------- writing

class RecordWriter
{
public:
    explicit RecordWriter(ByteSink &out)
        : m_out(out)
    {
    }

    void begin(std::string_view className)
    {
        m_out.put(kMagic, 4);
        shortName(className);
        m_out.put('\0'); // empty object name
    }
    void end() { m_out.put("\0\0", 2); }

    // One property entry each. 32-bit integers take the shortest integer tag; 64-bit ones do
    // too within the 32-bit range and vaInt64 beyond.
    void int32(std::string_view name, qint32 value)
    {
        shortName(name);
        integer(value);
    }
    void int64(std::string_view name, qint64 value)
    {
        shortName(name);
        if (value >= INT32_MIN && value <= INT32_MAX) {
            integer(qint32(value));
        } else {
            m_out.put(char(vaInt64));
            raw(value, 8);
        }
    }
    void boolean(std::string_view name, bool value)
    {
        shortName(name);
        m_out.put(char(value ? vaTrue : vaFalse));
    }
    // Leaves out +0.0, the value a missing entry reads as.
    void real(std::string_view name, double value)
    {
        // -0.0 is written, or it would read back as +0.0.
        if (value == 0 && !std::signbit(value))
            return;
        shortName(name);
        // The extended form quiets a signalling NaN; the double form keeps its bits.
        if (std::isnan(value) && !(std::bit_cast<quint64>(value) & (quint64(1) << 51))) {
            m_out.put(char(vaDouble));
            raw(std::bit_cast<qint64>(value), 8);
            return;
        }
        char *dst = m_out.grow(11);
        dst[0] = char(vaExtended);
        doubleToExtended(value, reinterpret_cast<unsigned char *>(dst + 1));
    }
    // Leaves out the empty text. Short ASCII, the usual case, takes the one-byte length form
    // here; longer and other texts the long single-byte, UTF-8 or UTF-16 form.
    void text(std::string_view name, const QString &value)
    {
        if (value.isEmpty())
            return;
        shortName(name);
        const qsizetype k = value.size();
        const auto *src = reinterpret_cast<const char16_t *>(value.constData());
        char16_t any = 0;
        for (qsizetype i = 0; i < k; ++i)
            any |= src[i];
        if (any >= 0x80 || k > 255) {
            otherText(value, any < 0x80);
            return;
        }
        char *dst = m_out.grow(2 + k);
        dst[0] = char(vaString);
        dst[1] = char(k);
        for (qsizetype i = 0; i < k; ++i)
            dst[2 + i] = char(src[i]);
    }

private:
    // Class and property names come from the class tables: short ASCII.
    void shortName(std::string_view name)
    {
        const auto n = qsizetype(name.size());
        char *dst = m_out.grow(1 + n);
        dst[0] = char(n);
        std::memcpy(dst + 1, name.data(), name.size());
    }
    void integer(qint32 value)
    {
        if (value >= -128 && value <= 127) {
            m_out.put(char(vaInt8));
            raw(value, 1);
        } else if (value >= -32768 && value <= 32767) {
            m_out.put(char(vaInt16));
            raw(value, 2);
        } else {
            m_out.put(char(vaInt32));
            raw(value, 4);
        }
    }
    void otherText(const QString &value, bool ascii);
    void raw(qint64 value, int bytes)
    {
        char *dst = m_out.grow(bytes);
        for (int i = 0; i < bytes; ++i)
            dst[i] = char((quint64(value) >> (8 * i)) & 0xFF);
    }

    ByteSink &m_out;
};

// ---------------------------------------------------------------- reading

// Bytes of one contiguous buffer; running past its end is a "Stream-Lesefehler".
class ByteReader
{
public:
    ByteReader(const char *data, qsizetype size, qsizetype pos)
        : m_data(reinterpret_cast<const unsigned char *>(data))
        , m_size(size)
        , m_pos(pos)
    {
    }
    bool atEnd() const { return m_pos >= m_size; }
    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_size - m_pos; }
    // The next n bytes without taking them, or nullptr if fewer remain.
    Q_ALWAYS_INLINE const unsigned char *peek(qsizetype n) const
    {
        return m_size - m_pos >= n ? m_data + m_pos : nullptr;
    }
    Q_ALWAYS_INLINE void skip(qsizetype n) { m_pos += n; } // after a peek of at least n

    Q_ALWAYS_INLINE const unsigned char *take(qsizetype n)
    {
        if (n < 0 || m_size - m_pos < n)
            throw VelmaroError(streamReadError());
        const unsigned char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    Q_ALWAYS_INLINE unsigned char byte() { return *take(1); }
    Q_ALWAYS_INLINE qint64 little(int bytes)
    {
        const unsigned char *p = take(bytes);
        quint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        const int shift = 64 - 8 * bytes; // sign-extend
        return qint64(v << shift) >> shift;
    }

private:
    const unsigned char *m_data;
    qsizetype m_size;
    qsizetype m_pos;
};

// A word of any alignment from a byte buffer.
template<typename Word>
Word loadWord(const unsigned char *p) noexcept
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Short texts repeat across records (currencies, countries, package kinds): decoding each
// once and sharing one SharedText block saves most allocations and memory. A small
// direct-mapped table keeps the look-up cheap and the memory bounded. It keeps a copy of each
// key, so the bytes it was read from may go away (or out of memory) while it lives.
class TextCache
{
public:
    enum Form { SingleByte, Utf8 };
    TextCache() = default;
    TextCache(const TextCache &) = delete;
    TextCache &operator=(const TextCache &) = delete;
    ~TextCache();

    // The text of bytes p[0, n); `readable` bytes from p may be read (at least n). A key is
    // then loaded in whole words, the bytes past its end masked off, and found without a call.
    Q_ALWAYS_INLINE SharedText get(Form form, const unsigned char *p, qsizetype n,
                                   qsizetype readable)
    {
        if constexpr (std::endian::native == std::endian::little) {
            if (n <= 16 && readable >= 16) { // codes, countries, package kinds
                const Key key{{loadWord<quint64>(p) & wordMask(n, 0),
                               loadWord<quint64>(p + 8) & wordMask(n, 1)},
                              qint32(2 * n + form)};
                if (Slot *slot = lookUp(key))
                    return handOut(*slot);
            } else if (n <= kMaxCached && readable >= kMaxCached) { // names, descriptions
                Key key{{}, qint32(2 * n + form)};
                for (size_t i = 0; i < kWords; ++i)
                    key.words[i] = loadWord<quint64>(p + 8 * i) & wordMask(n, i);
                if (Slot *slot = lookUp(key))
                    return handOut(*slot);
            }
        }
        return find(form, p, n);
    }

private:
    static constexpr size_t kWords = 6;
    static constexpr qsizetype kMaxCached = 8 * kWords;
    static constexpr int kSlotBits = 14;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    // References are taken from a text's count this many at a time: one atomic step per
    // thousand hand-outs instead of one each.
    static constexpr int kReserve = 1024;
    // A key in words, zero past its end (little-endian), with its length and form.
    struct Key
    {
        quint64 words[kWords];
        qint32 shape; // 2 * length + form
    };
    // One cache line each: a look-up touches one line only.
    struct alignas(64) Slot
    {
        quint64 words[kWords] = {};
        qint32 shape = -1;   // -1: empty
        qint32 reserved = 0; // references taken from the count and not yet handed out
        SharedText value;
    };
    static_assert(sizeof(Slot) == 64);

    // The bytes of word i that belong to a key of n bytes: eight bytes read from a row of
    // eight FF and eight 00, at the place that leaves as many FF as the word has key bytes.
    static constexpr unsigned char kMaskRow[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0,    0,    0,    0,    0,    0,    0,    0};
    Q_ALWAYS_INLINE static quint64 wordMask(qsizetype n, size_t i)
    {
        const qsizetype bytes = n - qsizetype(8 * i);
        return loadWord<quint64>(kMaskRow + 8 - (bytes < 0 ? 0 : bytes > 8 ? 8 : bytes));
    }
    // Keys of up to 16 bytes, the most, are hashed and compared in their first two words.
    Q_ALWAYS_INLINE static bool isShort(const Key &key) { return key.shape <= 2 * 16 + 1; }
    Q_ALWAYS_INLINE static quint64 hashOf(const Key &key)
    {
        quint64 h = (key.words[0] ^ std::rotl(key.words[1], 29) ^ (quint64(key.shape) << 56))
                    * 0x9E3779B97F4A7C15ull;
        if (!isShort(key))
            h = (h ^ key.words[2] ^ std::rotl(key.words[3], 23) ^ std::rotl(key.words[4], 41)
                 ^ std::rotl(key.words[5], 11))
                * 0xC4CEB9FE1A85EC53ull;
        return h;
    }
    Q_ALWAYS_INLINE static bool holds(const Slot &slot, const Key &key)
    {
        if (slot.shape != key.shape)
            return false;
        quint64 diff = (slot.words[0] ^ key.words[0]) | (slot.words[1] ^ key.words[1]);
        if (!isShort(key))
            for (size_t i = 2; i < kWords; ++i)
                diff |= slot.words[i] ^ key.words[i];
        return diff == 0;
    }
    // A product carries a difference only towards its top bits, so the slot is taken from
    // them: from the low bits "Kiste 1" and "Kiste 2" (or codes differing in their last digit)
    // would share a slot and push each other out, and every record would get a copy of its own.
    // Two slots per hash: a few hundred codes in a direct-mapped table already collide.
    Q_ALWAYS_INLINE Slot *pairOf(const Key &key)
    {
        return &m_slots[size_t(hashOf(key) >> (64 - kSlotBits)) & ~size_t(1)];
    }
    Q_ALWAYS_INLINE Slot *lookUp(const Key &key)
    {
        Slot *pair = pairOf(key);
        for (int way = 0; way < 2; ++way)
            if (holds(pair[way], key))
                return &pair[way];
        return nullptr;
    }
    Q_ALWAYS_INLINE static SharedText handOut(Slot &slot)
    {
        if (slot.reserved == 0) {
            slot.value.reserveRefs(kReserve);
            slot.reserved = kReserve;
        }
        --slot.reserved;
        return slot.value.takeReserved();
    }
    // Any key, found or added: keys near the end of the bytes, keys not yet seen.
    SharedText find(Form form, const unsigned char *p, qsizetype n);

    std::unique_ptr<Slot[]> m_table = std::make_unique<Slot[]>(kSlots);
    Slot *const m_slots = m_table.get();
};

// Reads one value; a tag the asked-for kind does not accept is a PropertyFault.
struct ValueReader
{
    ByteReader &in;
    TextCache *cache = nullptr;

    Q_ALWAYS_INLINE qint64 integer(bool allow64)
    {
        switch (in.byte()) {
        case vaInt8:
            return in.little(1);
        case vaInt16:
            return in.little(2);
        case vaInt32:
            return in.little(4);
        case vaInt64:
            if (allow64)
                return in.little(8);
            [[fallthrough]];
        default:
            throw PropertyFault{invalidValueError()};
        }
    }
    Q_ALWAYS_INLINE double real()
    {
        if (const unsigned char *at = in.peek(11); at && at[0] == vaExtended) {
            in.skip(11);
            return extendedToDouble(at + 1);
        }
        return otherReal();
    }
    double otherReal();
    QString text();
    // The same text for a record field: through the cache when there is one.
    Q_ALWAYS_INLINE SharedText sharedText()
    {
        if (cache) {
            // Plain texts have a one-byte length, texts with umlauts are UTF-8 with four bytes.
            if (const unsigned char *at = in.peek(2);
                at && at[0] == vaString && in.remaining() - 2 >= at[1]) {
                const qsizetype n = at[1];
                in.skip(2 + n);
                return cache->get(TextCache::SingleByte, at + 2, n, in.remaining() + n);
            }
            if (const unsigned char *at = in.peek(5); at && at[0] == vaUTF8String) {
                const qsizetype n = at[1] | (at[2] << 8) | (at[3] << 16) | (qsizetype(at[4]) << 24);
                if (in.remaining() - 5 >= n) {
                    in.skip(5 + n);
                    return cache->get(TextCache::Utf8, at + 5, n, in.remaining() + n);
                }
            }
        }
        // The other forms, and a text running past the end (which take() reports).
        return SharedText(text());
    }
    QString textAfter(unsigned char tag);
    bool boolean();
};

// The start of a record: the magic, an optional flags byte (and the integer it announces),
// the class name, which is returned (it points into the bytes), and the object name.
// A record as the writer starts it (no flags byte, an empty object name) is taken in line.
std::string_view readOtherRecordStart(ByteReader &in);
Q_ALWAYS_INLINE std::string_view readRecordStart(ByteReader &in)
{
    if (const unsigned char *at = in.peek(6);
        at && std::memcmp(at, kMagic, 4) == 0 && at[4] < 0xF0) {
        const qsizetype n = at[4];
        if (const unsigned char *whole = in.peek(6 + n); whole && whole[5 + n] == 0) {
            in.skip(6 + n);
            return {reinterpret_cast<const char *>(at + 5), size_t(n)};
        }
    }
    return readOtherRecordStart(in);
}
// The 00 that says "no nested records", after the properties' own 00.
Q_ALWAYS_INLINE void readRecordEnd(ByteReader &in)
{
    if (in.byte() != 0) // records never nest
        throw VelmaroError(invalidFormatError());
}

// The offset of the first record start of class `className` at or after `from`, or -1. The
// bytes found may lie inside a text: only a reader that arrives there confirms the record.
qsizetype findRecordStart(const char *data, qsizetype size, qsizetype from,
                          std::string_view className);

// ---------------------------------------------------------------- class tables

// What a property holds. Integers and booleans are always written, doubles when not +0.0,
// texts when not empty; a list is never written (its items follow as records of their own)
// and refused on reading.
enum class Kind { Int32, Int64, Double, Text, Bool, List };

template<typename Record>
struct Property
{
    std::string_view name;
    Kind kind;
    qint32 Record::*i32 = nullptr;
    qint64 Record::*i64 = nullptr;
    double Record::*dbl = nullptr;
    SharedText Record::*txt = nullptr;
    bool Record::*bln = nullptr;
    // Texts that repeat across records go through the shared-text cache; texts that are
    // nearly always unique (references, numbers, times) are decoded directly.
    bool shared = true;
};

template<typename R>
constexpr Property<R> I32(std::string_view n, qint32 R::*m)
{
    return {n, Kind::Int32, m, nullptr, nullptr, nullptr, nullptr};
}
template<typename R>
constexpr Property<R> I64(std::string_view n, qint64 R::*m)
{
    return {n, Kind::Int64, nullptr, m, nullptr, nullptr, nullptr};
}
template<typename R>
constexpr Property<R> DBL(std::string_view n, double R::*m)
{
    return {n, Kind::Double, nullptr, nullptr, m, nullptr, nullptr};
}
template<typename R>
constexpr Property<R> TXT(std::string_view n, SharedText R::*m)
{
    return {n, Kind::Text, nullptr, nullptr, nullptr, m, nullptr};
}
// A text that is nearly always unique: decoded without a cache look-up.
template<typename R>
constexpr Property<R> TXU(std::string_view n, SharedText R::*m)
{
    return {n, Kind::Text, nullptr, nullptr, nullptr, m, nullptr, false};
}
template<typename R>
constexpr Property<R> BLN(std::string_view n, bool R::*m)
{
    return {n, Kind::Bool, nullptr, nullptr, nullptr, nullptr, m};
}
template<typename R>
constexpr Property<R> LST(std::string_view n)
{
    return {n, Kind::List, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// A record class: its name and its properties in the order in which they are written.
template<typename Record>
struct ClassTable
{
    std::string_view className;
    std::span<const Property<Record>> properties;
};

template<const auto &Table, size_t I, typename Record>
void writeProperty(RecordWriter &w, const Record &rec)
{
    constexpr const auto &p = Table.properties[I];
    if constexpr (p.kind == Kind::Int32)
        w.int32(p.name, rec.*(p.i32));
    else if constexpr (p.kind == Kind::Int64)
        w.int64(p.name, rec.*(p.i64));
    else if constexpr (p.kind == Kind::Double)
        w.real(p.name, rec.*(p.dbl));
    else if constexpr (p.kind == Kind::Text)
        w.text(p.name, rec.*(p.txt));
    else if constexpr (p.kind == Kind::Bool)
        w.boolean(p.name, rec.*(p.bln));
}

// Writes one record of a class table known at compile time, so that the entries unroll into
// straight code as a hand-written writer would be.
template<const auto &Table, typename Record>
void writeRecord(RecordWriter &w, const Record &rec)
{
    w.begin(Table.className);
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (writeProperty<Table, I>(w, rec), ...);
    }
    (std::make_index_sequence<Table.properties.size()>());
    w.end();
}

// Equal bytes, for the short names and texts of a record: a few word compares instead of a
// library call each (overlapping words cover any length).
inline bool sameShortBytes(const void *x, const void *y, size_t n) noexcept
{
    const auto *a = static_cast<const unsigned char *>(x);
    const auto *b = static_cast<const unsigned char *>(y);
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (loadWord<quint64>(a + i) != loadWord<quint64>(b + i))
                return false;
        return loadWord<quint64>(a + n - 8) == loadWord<quint64>(b + n - 8);
    }
    if (n >= 4)
        return loadWord<quint32>(a) == loadWord<quint32>(b)
               && loadWord<quint32>(a + n - 4) == loadWord<quint32>(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

inline bool sameAsciiNoCase(const char *a, qsizetype n, std::string_view b)
{
    if (b.size() != size_t(n))
        return false;
    if (sameShortBytes(a, b.data(), size_t(n)))
        return true; // the usual case: the name as written
    for (qsizetype i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// "Fehler beim Lesen von TKopf.Name: text", the fault of one property entry.
VelmaroError propertyError(std::string_view className, const char *name, qsizetype length,
                           const QString &text);

// Reads the value of one entry into its field. A fault names the entry as the file does.
// In line, so that for an entry known at compile time only the code of its kind remains.
template<typename Record>
Q_ALWAYS_INLINE void readEntry(ValueReader &values, Record &rec, const Property<Record> &prop,
                               std::string_view className, const char *name, qsizetype length)
{
    try {
        switch (prop.kind) {
        case Kind::Int32:
            rec.*(prop.i32) = qint32(values.integer(false));
            break;
        case Kind::Int64:
            rec.*(prop.i64) = values.integer(true);
            break;
        case Kind::Double:
            rec.*(prop.dbl) = values.real();
            break;
        case Kind::Text:
            rec.*(prop.txt) = prop.shared ? values.sharedText() : SharedText(values.text());
            break;
        case Kind::Bool:
            rec.*(prop.bln) = values.boolean();
            break;
        case Kind::List:
            values.in.byte();
            throw PropertyFault{invalidValueError()};
        }
    } catch (const PropertyFault &fault) {
        throw propertyError(className, name, length, fault.text);
    } catch (const VelmaroError &error) {
        throw propertyError(className, name, length, error.message());
    }
}

// Reads property entries up to the 00 that ends them. Names are matched without regard to
// ASCII letter case; entries may come in any order and may be missing.
template<typename Record>
void readProperties(ByteReader &in, TextCache &cache, Record &rec, const ClassTable<Record> &table)
{
    const auto props = table.properties;
    const size_t count = props.size();
    ValueReader values{in, &cache};
    size_t expected = 0; // files list the properties in table order: try that one first
    while (true) {
        const qsizetype length = in.byte();
        if (length == 0)
            return;
        const char *name = reinterpret_cast<const char *>(in.take(length));
        const Property<Record> *prop = nullptr;
        for (size_t i = 0, at = expected; i < count && !prop;
             ++i, at = at + 1 == count ? 0 : at + 1) {
            if (sameAsciiNoCase(name, length, props[at].name)) {
                prop = &props[at];
                expected = at + 1 == count ? 0 : at + 1;
            }
        }
        if (!prop)
            throw propertyError(table.className, name, length,
                                u"Eigenschaft %1 existiert nicht"_qs.arg(
                                    visibleText(QString::fromUtf8(name, length))));
        readEntry(values, rec, *prop, table.className, name, length);
    }
}

// One entry of a record in the place the writer puts it, read by straight code: the name
// compared as written, the value read as its kind says. Anything else is left for
// readProperties.
template<const auto &Table, size_t I, typename Record>
Q_ALWAYS_INLINE void readInOrder(ByteReader &in, TextCache &cache, Record &rec)
{
    constexpr const auto &p = Table.properties[I];
    if constexpr (p.kind != Kind::List) {
        constexpr auto length = qsizetype(p.name.size());
        static_assert(length > 0 && length < 256);
        const unsigned char *at = in.peek(1 + length);
        if (!at || at[0] != length || std::memcmp(at + 1, p.name.data(), size_t(length)) != 0)
            return;
        in.skip(1 + length);
        ValueReader values{in, &cache};
        readEntry(values, rec, p, Table.className, p.name.data(), length);
    }
}

// Reads the properties of a record of a class table known at compile time. Files list the
// entries in table order, some left out: that run is read entry by entry without a search;
// entries after it (another order, names in other letter case) and the 00 that ends them
// go through readProperties, so the result is the same as from readProperties alone.
template<const auto &Table, typename Record>
void readRecordProperties(ByteReader &in, TextCache &cache, Record &rec)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (readInOrder<Table, I>(in, cache, rec), ...);
    }
    (std::make_index_sequence<Table.properties.size()>());
    if (const unsigned char *at = in.peek(1); at && at[0] == 0) {
        in.skip(1);
        return;
    }
    readProperties(in, cache, rec, Table);
}

} // namespace ObjectStream
