#include "files/declarationfile.h"

#include "files/extended80.h"
#include "util/atomicwrite.h"
#include "util/bytesink.h"
#include "util/cp1252.h"
#include "util/parallelbuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <bit>
#include <cmath>
#include <cstring>
#include <future>
#include <string_view>
#include <vector>

namespace {

enum Tag : unsigned char {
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

constexpr char kMagic[4] = {'T', 'P', 'F', '0'};
constexpr int kSignatureLength = int(sizeof(FileSignatur)) - 1;

// ---------------------------------------------------------------- writing

class RecordWriter
{
public:
    explicit RecordWriter(ByteSink &out)
        : m_out(out)
    {
    }

    template<size_t N>
    void begin(const char (&className)[N])
    {
        m_out.put(kMagic, 4);
        shortName(className);
        m_out.put('\0'); // empty object name
    }
    void end() { m_out.put("\0\0", 2); }

    template<size_t N>
    void int32(const char (&name)[N], qint32 value)
    {
        shortName(name);
        integer(value);
    }
    template<size_t N>
    void int64(const char (&name)[N], qint64 value)
    {
        shortName(name);
        if (value >= INT32_MIN && value <= INT32_MAX) {
            integer(qint32(value));
        } else {
            m_out.put(char(vaInt64));
            raw(value, 8);
        }
    }
    template<size_t N>
    void boolean(const char (&name)[N], bool value)
    {
        shortName(name);
        m_out.put(char(value ? vaTrue : vaFalse));
    }
    template<size_t N>
    void real(const char (&name)[N], double value)
    {
        // Zero is the default and left out; -0.0 is not, or it would read back as +0.0.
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
    template<size_t N>
    void text(const char (&name)[N], const QString &value)
    {
        if (value.isEmpty())
            return;
        shortName(name);
        const qsizetype k = value.size();
        const auto *src = reinterpret_cast<const char16_t *>(value.constData());
        bool ascii = true;
        for (qsizetype i = 0; i < k; ++i) {
            if (src[i] >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            if (k <= 255) {
                char *dst = m_out.grow(2 + k);
                dst[0] = char(vaString);
                dst[1] = char(k);
                for (qsizetype i = 0; i < k; ++i)
                    dst[2 + i] = char(src[i]);
            } else {
                m_out.put(char(vaLString));
                raw(qint64(k), 4);
                char *dst = m_out.grow(k);
                for (qsizetype i = 0; i < k; ++i)
                    dst[i] = char(src[i]);
            }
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
                dst[2 * i] = char(src[i] & 0xFF);
                dst[2 * i + 1] = char(src[i] >> 8);
            }
        }
    }

private:
    // Class and property names are short ASCII literals.
    template<size_t N>
    void shortName(const char (&name)[N])
    {
        static_assert(N - 1 <= 255);
        char *dst = m_out.grow(N);
        dst[0] = char(N - 1);
        std::memcpy(dst + 1, name, N - 1);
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
    void raw(qint64 value, int bytes)
    {
        char *dst = m_out.grow(bytes);
        for (int i = 0; i < bytes; ++i)
            dst[i] = char((quint64(value) >> (8 * i)) & 0xFF);
    }

    ByteSink &m_out;
};

void writeKopf(RecordWriter &w, const TKopf &k)
{
    w.begin("TKopf");
    w.int32("KopfIndex", k.KopfIndex);
    w.text("Bezugsnr", k.Bezugsnr);
    w.text("MRN", k.MRN);
    w.text("Kommentar", k.Kommentar);
    w.text("Bestimmungsland", k.Bestimmungsland);
    w.text("Kunde", k.Kunde);
    w.real("Rohmasse", k.Rohmasse);
    w.real("Rechnungspreis", k.Rechnungspreis);
    w.text("Waehrung", k.Waehrung);
    w.text("Geschsart", k.Geschsart);
    w.text("Incoterm", k.Incoterm);
    w.text("Beteiligtenkonstellation", k.Beteiligtenkonstellation);
    w.text("Ausfuhrzollstelle", k.Ausfuhrzollstelle);
    w.text("Ausgangszollstelle", k.Ausgangszollstelle);
    w.text("VerkehrszweigGrenze", k.VerkehrszweigGrenze);
    w.text("ZollStatus", k.ZollStatus);
    w.text("erstellt", k.erstellt);
    w.boolean("LogFileExists", k.LogFileExists);
    w.int64("VorgangsID", k.VorgangsID);
    w.text("Referenz", k.Referenz);
    w.text("Niederlassung", k.Niederlassung);
    w.end();
}

void writeWare(RecordWriter &w, const TWare &ware)
{
    w.begin("TWare");
    w.int32("KopfIndex", ware.KopfIndex);
    w.int32("WareIndex", ware.WareIndex);
    w.text("Warennummer", ware.Warennummer);
    w.text("Bezeichnung", ware.Bezeichnung);
    w.text("Ursprungsbundesland", ware.Ursprungsbundesland);
    w.real("Eigenmasse", ware.Eigenmasse);
    w.real("Rohmasse", ware.Rohmasse);
    w.text("Verfahren", ware.Verfahren);
    w.int64("StatWert", ware.StatWert);
    w.real("Menge", ware.Menge);
    w.end();
}

void writePack(RecordWriter &w, const TPackSt &p)
{
    w.begin("TPackSt");
    w.int32("KopfIndex", p.KopfIndex);
    w.int32("WareIndex", p.WareIndex);
    w.int32("Nr", p.Nr);
    w.int32("Anzahl", p.Anzahl);
    w.text("Art", p.Art);
    w.text("Zeichen", p.Zeichen);
    w.end();
}

QByteArray dateText(const QDate &date)
{
    QByteArray text = date.toString(u"dd.MM.yyyy"_qs).toLatin1().left(10);
    while (text.size() < 10)
        text.append(' ');
    return text;
}

// ---------------------------------------------------------------- reading

const QString kStreamRead = u"Stream-Lesefehler"_qs;
const QString kInvalidFormat = u"Ungültiges Stream-Format"_qs;
const QString kInvalidValue = u"Ungültiger Eigenschaftswert"_qs;

// A fault inside a property entry; the record reader wraps it with class and property name.
struct PropertyFault
{
    QString text;
};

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

    // Throws the text given when the bytes end early.
    const unsigned char *take(qsizetype n)
    {
        if (n < 0 || m_size - m_pos < n)
            throw VelmaroError(kStreamRead);
        const unsigned char *p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    unsigned char byte() { return *take(1); }
    qint64 little(int bytes)
    {
        const unsigned char *p = take(bytes);
        quint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        // sign-extend
        const int shift = 64 - 8 * bytes;
        return qint64(v << shift) >> shift;
    }
    // A length byte and that many bytes.
    QByteArray shortString()
    {
        const qsizetype n = byte();
        const unsigned char *p = take(n);
        return QByteArray(reinterpret_cast<const char *>(p), n);
    }

private:
    const unsigned char *m_data;
    qsizetype m_size;
    qsizetype m_pos;
};

enum class Kind { Int32, Int64, Double, Text, Bool, List };

// Short texts repeat across records (currencies, countries, package kinds): decoding each
// once and sharing the implicitly shared QString saves most allocations and memory. A small
// direct-mapped table keeps the look-up cheap and the memory bounded.
class TextCache
{
public:
    enum Form { SingleByte, Utf8 };

    template<typename Decode>
    QString get(Form form, const unsigned char *p, qsizetype n, Decode decode)
    {
        const char *chars = reinterpret_cast<const char *>(p);
        if (n > kMaxCached)
            return decode(chars, n);
        // Eight bytes at a time: the texts are short and this runs for every one of them.
        uint64_t h = 0x9E3779B97F4A7C15ull * (uint64_t(n) + 1) + uint64_t(form);
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p + i, size_t(n - i));
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
        Slot &slot = m_slots[h & (kSlots - 1)];
        const std::string_view key(chars, size_t(n));
        if (slot.used && slot.form == form && slot.key == key)
            return slot.value;
        slot.used = true;
        slot.form = form;
        slot.key = key;
        slot.value = decode(chars, n);
        return slot.value;
    }

private:
    static constexpr qsizetype kMaxCached = 40;
    static constexpr size_t kSlots = 16384;
    struct Slot
    {
        bool used = false;
        Form form = SingleByte;
        std::string_view key;
        QString value;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

// Reads one value of the given kind; a tag the kind does not accept is a PropertyFault.
struct ValueReader
{
    ByteReader &in;
    TextCache *cache = nullptr;

    qint64 integer(bool allow64)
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
            throw PropertyFault{kInvalidValue};
        }
    }
    double real()
    {
        switch (in.byte()) {
        case vaExtended:
            return extendedToDouble(in.take(10));
        case vaDouble: {
            const qint64 bits = in.little(8);
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        case vaInt8:
            return double(in.little(1));
        case vaInt16:
            return double(in.little(2));
        case vaInt32:
            return double(in.little(4));
        case vaInt64:
            return double(in.little(8));
        default:
            throw PropertyFault{kInvalidValue};
        }
    }
    QString text()
    {
        switch (in.byte()) {
        case vaString: {
            const qsizetype n = in.byte();
            const unsigned char *p = in.take(n);
            if (cache)
                return cache->get(TextCache::SingleByte, p, n,
                                  [](const char *c, qsizetype k) { return fromCp1252(c, k); });
            return fromCp1252(reinterpret_cast<const char *>(p), n);
        }
        case vaLString: {
            const qint64 n = quint32(in.little(4));
            return fromCp1252(reinterpret_cast<const char *>(in.take(n)), n);
        }
        case vaUTF8String: {
            const qint64 n = quint32(in.little(4));
            const unsigned char *p = in.take(n);
            if (cache)
                return cache->get(TextCache::Utf8, p, n, [](const char *c, qsizetype k) {
                    return QString::fromUtf8(c, k);
                });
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
            throw PropertyFault{kInvalidValue};
        }
    }
    bool boolean()
    {
        switch (in.byte()) {
        case vaFalse:
            return false;
        case vaTrue:
            return true;
        default:
            throw PropertyFault{kInvalidValue};
        }
    }
};

template<typename Record>
struct Property
{
    std::string_view name;
    Kind kind;
    qint32 Record::*i32 = nullptr;
    qint64 Record::*i64 = nullptr;
    double Record::*dbl = nullptr;
    QString Record::*txt = nullptr;
    bool Record::*bln = nullptr;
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
constexpr Property<R> TXT(std::string_view n, QString R::*m)
{
    return {n, Kind::Text, nullptr, nullptr, nullptr, m, nullptr};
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

const Property<TKopf> kKopfProps[] = {
    I32("KopfIndex", &TKopf::KopfIndex),
    TXT("Bezugsnr", &TKopf::Bezugsnr),
    TXT("MRN", &TKopf::MRN),
    TXT("Kommentar", &TKopf::Kommentar),
    TXT("Bestimmungsland", &TKopf::Bestimmungsland),
    TXT("Kunde", &TKopf::Kunde),
    DBL("Rohmasse", &TKopf::Rohmasse),
    DBL("Rechnungspreis", &TKopf::Rechnungspreis),
    TXT("Waehrung", &TKopf::Waehrung),
    TXT("Geschsart", &TKopf::Geschsart),
    TXT("Incoterm", &TKopf::Incoterm),
    TXT("Beteiligtenkonstellation", &TKopf::Beteiligtenkonstellation),
    TXT("Ausfuhrzollstelle", &TKopf::Ausfuhrzollstelle),
    TXT("Ausgangszollstelle", &TKopf::Ausgangszollstelle),
    TXT("VerkehrszweigGrenze", &TKopf::VerkehrszweigGrenze),
    LST<TKopf>("Waren"),
    TXT("ZollStatus", &TKopf::ZollStatus),
    TXT("erstellt", &TKopf::erstellt),
    BLN("LogFileExists", &TKopf::LogFileExists),
    I64("VorgangsID", &TKopf::VorgangsID),
    TXT("Referenz", &TKopf::Referenz),
    TXT("Niederlassung", &TKopf::Niederlassung),
};

const Property<TWare> kWareProps[] = {
    I32("KopfIndex", &TWare::KopfIndex),
    I32("WareIndex", &TWare::WareIndex),
    TXT("Warennummer", &TWare::Warennummer),
    TXT("Bezeichnung", &TWare::Bezeichnung),
    TXT("Ursprungsbundesland", &TWare::Ursprungsbundesland),
    DBL("Eigenmasse", &TWare::Eigenmasse),
    DBL("Rohmasse", &TWare::Rohmasse),
    TXT("Verfahren", &TWare::Verfahren),
    I64("StatWert", &TWare::StatWert),
    DBL("Menge", &TWare::Menge),
    LST<TWare>("Packstuecke"),
};

const Property<TPackSt> kPackProps[] = {
    I32("KopfIndex", &TPackSt::KopfIndex),
    I32("WareIndex", &TPackSt::WareIndex),
    I32("Nr", &TPackSt::Nr),
    I32("Anzahl", &TPackSt::Anzahl),
    TXT("Art", &TPackSt::Art),
    TXT("Zeichen", &TPackSt::Zeichen),
};

bool sameAsciiNoCase(const char *a, qsizetype n, std::string_view b)
{
    if (b.size() != size_t(n))
        return false;
    if (std::memcmp(a, b.data(), size_t(n)) == 0)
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

template<typename Record, size_t N>
void readProperties(ByteReader &in, TextCache &cache, Record &rec,
                    const Property<Record> (&props)[N], const char *className)
{
    ValueReader values{in, &cache};
    size_t expected = 0; // files list the properties in table order: try that one first
    while (true) {
        const qsizetype length = in.byte();
        if (length == 0)
            return; // the 00 that ends the properties
        const char *name = reinterpret_cast<const char *>(in.take(length));
        const Property<Record> *prop = nullptr;
        for (size_t i = 0, at = expected; i < N && !prop; ++i, at = at + 1 == N ? 0 : at + 1) {
            if (sameAsciiNoCase(name, length, props[at].name)) {
                prop = &props[at];
                expected = at + 1 == N ? 0 : at + 1;
            }
        }
        const auto wrap = [&](const QString &text) {
            return VelmaroError(u"Fehler beim Lesen von %1%2%3: %4"_qs.arg(
                QLatin1String(className), u"."_qs, QString::fromUtf8(name, length), text));
        };
        if (!prop)
            throw wrap(u"Eigenschaft %1 existiert nicht"_qs.arg(QString::fromUtf8(name, length)));
        try {
            switch (prop->kind) {
            case Kind::Int32:
                rec.*(prop->i32) = qint32(values.integer(false));
                break;
            case Kind::Int64:
                rec.*(prop->i64) = values.integer(true);
                break;
            case Kind::Double:
                rec.*(prop->dbl) = values.real();
                break;
            case Kind::Text:
                rec.*(prop->txt) = values.text();
                break;
            case Kind::Bool:
                rec.*(prop->bln) = values.boolean();
                break;
            case Kind::List:
                in.byte();
                throw PropertyFault{kInvalidValue};
            }
        } catch (const PropertyFault &fault) {
            throw wrap(fault.text);
        } catch (const VelmaroError &error) {
            throw wrap(error.message());
        }
    }
}

QDate parseDate(const QByteArray &ten)
{
    static const QRegularExpression pattern(u"^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"_qs);
    const QString text = fromCp1252(ten);
    const auto match = pattern.match(text);
    QDate date;
    if (match.hasMatch())
        date =
            QDate(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    if (!date.isValid() || date.year() < 1)
        throw VelmaroError(u"'%1' ist kein gültiges Datum"_qs.arg(text));
    return date;
}

} // namespace

QByteArray buildDeclarationFile(const DeclarationDocument &doc)
{
    const auto &nodes = doc.nodes();
    const QByteArray head =
        QByteArray(FileSignatur, kSignatureLength) + dateText(doc.fromDate) + dateText(doc.toDate);
    return buildInTwoHalves(head, nodes.size(), 1200,
                            [&nodes](ByteSink &out, size_t from, size_t to) {
                                RecordWriter w(out);
                                for (size_t n = from; n < to; ++n) {
                                    writeKopf(w, nodes[n]->rec);
                                    for (const TWare *ware : nodes[n]->rec.Waren) {
                                        writeWare(w, *ware);
                                        for (const TPackSt *pack : ware->Packstuecke)
                                            writePack(w, *pack);
                                    }
                                }
                            });
}

void writeDeclarationFile(const DeclarationDocument &doc, QIODevice &device)
{
    const QByteArray bytes = buildDeclarationFile(doc);
    // A device may take part of the bytes; only a refusal is a failure.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason =
                device.errorString().isEmpty() ? u"unbekannter Fehler"_qs : device.errorString();
            throw VelmaroError(u"Die Datei konnte nicht geschrieben werden: %1"_qs.arg(reason));
        }
        done += n;
    }
}

void saveDeclarationFile(const DeclarationDocument &doc, const QString &fileName)
{
    writeFileAtomically(fileName, buildDeclarationFile(doc));
}

namespace {

// Reads the object records between two offsets; the range starts at a record.
std::vector<std::unique_ptr<KopfNode>> parseRecords(const QByteArray &bytes, qsizetype from,
                                                    qsizetype to)
{
    ByteReader in(bytes.constData(), to, from);
    std::vector<std::unique_ptr<KopfNode>> declarations;
    TextCache cache;
    KopfNode *kopf = nullptr;
    WareNode *ware = nullptr;
    while (!in.atEnd()) {
        if (std::memcmp(in.take(4), kMagic, 4) != 0)
            throw VelmaroError(kInvalidFormat);
        unsigned char first = in.byte();
        if (first >= 0xF0) {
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
        const std::string_view className(reinterpret_cast<const char *>(in.take(first)), first);
        in.take(in.byte()); // object name, ignored

        if (className == "TKopf") {
            auto node = std::make_unique<KopfNode>();
            readProperties(in, cache, node->rec, kKopfProps, "TKopf");
            node->rec.Waren.clear();
            kopf = node.get();
            ware = nullptr;
            declarations.push_back(std::move(node));
        } else if (className == "TWare") {
            if (!kopf)
                throw VelmaroError(kInvalidFormat);
            TWare rec;
            readProperties(in, cache, rec, kWareProps, "TWare");
            ware = kopf->appendWare(std::move(rec));
        } else if (className == "TPackSt") {
            if (!ware)
                throw VelmaroError(kInvalidFormat);
            TPackSt rec;
            readProperties(in, cache, rec, kPackProps, "TPackSt");
            ware->appendPack(std::move(rec));
        } else {
            throw VelmaroError(u"Klasse %1 nicht gefunden"_qs.arg(
                QString::fromUtf8(className.data(), qsizetype(className.size()))));
        }
        if (in.byte() != 0) // records never nest
            throw VelmaroError(kInvalidFormat);
    }
    return declarations;
}

// Walks the records without building anything and returns the offset of the declaration
// record nearest the middle, or -1 when the file is small or anything looks unusual (the
// full reader then finds and names the fault).
qsizetype findMiddleDeclaration(const QByteArray &bytes, qsizetype from)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = from;
    const auto need = [&](qsizetype n) { return n >= 0 && size - pos >= n; };
    const auto u32 = [&](qsizetype at) {
        return qsizetype(data[at]) | qsizetype(data[at + 1]) << 8 | qsizetype(data[at + 2]) << 16
               | qsizetype(data[at + 3]) << 24;
    };
    qsizetype best = -1;
    while (pos < size) {
        const qsizetype start = pos;
        if (!need(6) || std::memcmp(data + pos, kMagic, 4) != 0 || data[pos + 4] >= 0xF0)
            return -1;
        pos += 4;
        const qsizetype classLength = data[pos++];
        if (!need(classLength + 1))
            return -1;
        if (classLength == 5 && std::memcmp(data + pos, "TKopf", 5) == 0 && start <= size / 2)
            best = start;
        pos += classLength;
        pos += 1 + data[pos]; // object name
        while (true) {
            if (!need(1))
                return -1;
            const qsizetype nameLength = data[pos++];
            if (nameLength == 0)
                break;
            if (!need(nameLength + 1))
                return -1;
            pos += nameLength;
            const unsigned char tag = data[pos++];
            qsizetype valueLength;
            switch (tag) {
            case vaInt8:
                valueLength = 1;
                break;
            case vaInt16:
                valueLength = 2;
                break;
            case vaInt32:
                valueLength = 4;
                break;
            case vaExtended:
                valueLength = 10;
                break;
            case vaFalse:
            case vaTrue:
                valueLength = 0;
                break;
            case vaInt64:
            case vaDouble:
                valueLength = 8;
                break;
            case vaString:
                if (!need(1))
                    return -1;
                valueLength = 1 + data[pos];
                break;
            case vaLString:
            case vaUTF8String:
            case vaWString:
                if (!need(4))
                    return -1;
                valueLength = 4 + u32(pos) * (tag == vaWString ? 2 : 1);
                break;
            default:
                return -1;
            }
            if (!need(valueLength))
                return -1;
            pos += valueLength;
        }
        if (!need(1) || data[pos++] != 0)
            return -1;
    }
    return best > from ? best : -1;
}

} // namespace

DeclarationBatch parseDeclarationFile(const QByteArray &bytes)
{
    if (bytes.size() < kSignatureLength
        || std::memcmp(bytes.constData(), FileSignatur, kSignatureLength) != 0)
        throw BadSignatureError();

    ByteReader in(bytes.constData(), bytes.size(), kSignatureLength);
    DeclarationBatch batch;
    batch.fromDate = parseDate(QByteArray(reinterpret_cast<const char *>(in.take(10)), 10));
    batch.toDate = parseDate(QByteArray(reinterpret_cast<const char *>(in.take(10)), 10));
    const qsizetype records = kSignatureLength + 20;

    // Large files are read in two halves at once, split at a declaration record; a fault is
    // reported as a single reader would report it: the first half's before the second's.
    constexpr qsizetype kParallelFrom = 4 * 1024 * 1024;
    const qsizetype middle =
        bytes.size() >= kParallelFrom ? findMiddleDeclaration(bytes, records) : -1;
    if (middle < 0) {
        batch.declarations = parseRecords(bytes, records, bytes.size());
        return batch;
    }
    auto second = std::async(
        std::launch::async, [&bytes, middle] { return parseRecords(bytes, middle, bytes.size()); });
    std::vector<std::unique_ptr<KopfNode>> first;
    try {
        first = parseRecords(bytes, records, middle);
    } catch (...) {
        second.wait();
        throw;
    }
    std::vector<std::unique_ptr<KopfNode>> rest = second.get();
    first.reserve(first.size() + rest.size());
    for (auto &node : rest)
        first.push_back(std::move(node));
    batch.declarations = std::move(first);
    return batch;
}

DeclarationBatch readDeclarationFile(QIODevice &device)
{
    return parseDeclarationFile(device.readAll());
}

DeclarationBatch readDeclarationFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw VelmaroError(u"Die Datei „%1“ konnte nicht geöffnet werden: %2"_qs.arg(
            QDir::toNativeSeparators(fileName), germanFileError(file)));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw VelmaroError(u"Die Datei „%1“ konnte nicht gelesen werden: %2"_qs.arg(
            QDir::toNativeSeparators(fileName), germanFileError(file)));
    return parseDeclarationFile(bytes);
}

QString periodCaption(const DeclarationDocument &doc)
{
    return u"Velmaro - Angezeigter Zeitraum von: "_qs + doc.fromDate.toString(u"dd.MM.yyyy"_qs)
           + u" bis: "_qs + doc.toDate.toString(u"dd.MM.yyyy"_qs);
}

DeclarationBatch readNamedDeclarationFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        throw VelmaroError(u"Die angegebene Datei ist nicht vorhanden!"_qs);
    return readDeclarationFile(fileName);
}
