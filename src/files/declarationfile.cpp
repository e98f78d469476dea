#include "files/declarationfile.h"

#include "files/objectstream.h"
#include "util/asciidigits.h"
#include "util/atomicwrite.h"
#include "util/cp1252.h"
#include "util/orderedbuild.h"
#include "util/jobcontrol.h"
#include "util/recordpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <new>
#include <system_error>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

// Fast path: a large file is read through a mapping whose pages are brought in a stretch ahead
// and given back behind (MappedPages), in pieces by two threads (parseBodyOnce), into nodes cut
// from the record pool; the record forms themselves are read by objectstream.h's fast paths.
// - Assumes: a piece starts where a declaration record seems to start, a guess that holds only
//   when the piece before ends exactly there; the mapping is only read.
// - Kept correct by: one pass from the front is always right, and any fault in any piece sends
//   the reading back to it, so pieces may only be faster, never read other records or report
//   another fault (DeclarationFileReader.LargeFilesReadAsIfFrontToBack). The page advice only
//   changes when the bytes come from the disk, never which bytes are read.
// - Measured by: BM_ReadDeclarationFile100k (against BM_ReadFileBytesOnly),
//   BM_ParseDeclarationFile100k and BM_LoadedDeclarationBytes in bench/.

using namespace ObjectStream;

namespace {

constexpr qsizetype kSignatureLength = qsizetype(sizeof(FileSignatur)) - 1;
constexpr qsizetype kDateLength = 10;
constexpr qsizetype kHeaderLength = kSignatureLength + 2 * kDateLength;

// The three record classes, each property named once: the writer writes them in this order,
// the reader looks names up here. The lists are properties of the records too, but their
// items follow as records of their own.
constexpr Property<TKopf> kKopfProps[] = {
    I32("KopfIndex", &TKopf::KopfIndex),
    TXU("Bezugsnr", &TKopf::Bezugsnr),
    TXU("MRN", &TKopf::MRN),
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
    TXU("erstellt", &TKopf::erstellt),
    BLN("LogFileExists", &TKopf::LogFileExists),
    I64("VorgangsID", &TKopf::VorgangsID),
    TXT("Referenz", &TKopf::Referenz),
    TXT("Niederlassung", &TKopf::Niederlassung),
};

constexpr Property<TWare> kWareProps[] = {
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

constexpr Property<TPackSt> kPackProps[] = {
    I32("KopfIndex", &TPackSt::KopfIndex),
    I32("WareIndex", &TPackSt::WareIndex),
    I32("Nr", &TPackSt::Nr),
    I32("Anzahl", &TPackSt::Anzahl),
    TXT("Art", &TPackSt::Art),
    TXT("Zeichen", &TPackSt::Zeichen),
};

constexpr ClassTable<TKopf> kKopfClass{"TKopf", kKopfProps};
constexpr ClassTable<TWare> kWareClass{"TWare", kWareProps};
constexpr ClassTable<TPackSt> kPackClass{"TPackSt", kPackProps};

QByteArray dateText(const QDate &date)
{
    QByteArray text = date.toString(u"dd.MM.yyyy"_qs).toLatin1().left(kDateLength);
    while (text.size() < kDateLength)
        text.append(' ');
    return text;
}

QDate parseDate(const unsigned char *ten)
{
    // "d.m.yyyy" with one or two digits for day and month, blanks around it allowed.
    const QString text = fromCp1252(reinterpret_cast<const char *>(ten), kDateLength);
    const QString trimmed = text.trimmed();
    const QList<QStringView> parts = QStringView(trimmed).split(u'.');
    QDate date;
    if (parts.size() == 3 && isAsciiDigits(parts[0]) && parts[0].size() <= 2
        && isAsciiDigits(parts[1]) && parts[1].size() <= 2 && isAsciiDigits(parts[2])
        && parts[2].size() == 4)
        date = QDate(parts[2].toInt(), parts[1].toInt(), parts[0].toInt());
    if (!date.isValid() || date.year() < 1)
        throw VelmaroError(u"'%1' ist kein gültiges Datum"_qs.arg(visibleText(text)));
    return date;
}

// Runs `parse` on bytes past the signature: whatever fault it finds there means the file is
// damaged or incomplete.
template<typename Parse>
auto asDamaged(Parse parse)
{
    try {
        return parse();
    } catch (const DamagedFileError &) {
        throw;
    } catch (const VelmaroError &e) {
        throw DamagedFileError(e.message());
    }
}

// The signature and the period from the first bytes of a file; any other file is refused
// here, before more of it is read.
DeclarationBatch parseHeader(const char *data, qsizetype size)
{
    if (size < kSignatureLength || std::memcmp(data, FileSignatur, kSignatureLength) != 0)
        throw BadSignatureError();
    return asDamaged([data, size] {
        ByteReader in(data, size, kSignatureLength);
        DeclarationBatch batch;
        batch.fromDate = parseDate(in.take(kDateLength));
        batch.toDate = parseDate(in.take(kDateLength));
        return batch;
    });
}

// Walks a file mapping with the reader: the pages ahead are brought in a stretch at a time
// (one call instead of a page fault per page), and the pages already read are given back as
// the reader leaves them, whatever the size of the file or of the piece being read: the
// system's file cache keeps them, but the program's memory does not grow by the file.
// Giving back a page that a neighbouring piece still reads is harmless: it comes back from
// the file cache on the next touch.
class MappedPages
{
public:
    MappedPages(const char *data, qsizetype from, qsizetype to, bool mapped)
        : m_data(data)
        , m_mapped(mapped)
        , m_done(from)
        , m_ahead(from)
        , m_end(to)
    {
        readUpTo(from);
    }
    MappedPages(const MappedPages &) = delete;
    MappedPages &operator=(const MappedPages &) = delete;
    ~MappedPages() { giveBack(m_end); }

    void readUpTo(qsizetype pos)
    {
#ifdef Q_OS_LINUX
        constexpr qsizetype kAheadStep = 2 * 1024 * 1024;
        constexpr qsizetype kBackStep = 512 * 1024;
        if (!m_mapped)
            return;
        if (pos + kAheadStep / 2 > m_ahead && m_ahead < m_end) {
            const qsizetype until = std::min(m_end, pos + kAheadStep);
            const quintptr from = pageDown(m_ahead);
            const quintptr to = reinterpret_cast<quintptr>(m_data + until);
            // Older systems do not know the request: then the pages come in one by one.
#ifdef MADV_POPULATE_READ
            madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_READ);
#else
            Q_UNUSED(from);
            Q_UNUSED(to);
#endif
            m_ahead = until;
        }
        if (pos - m_done >= kBackStep)
            giveBack(pos);
#else
        Q_UNUSED(pos);
#endif
    }

private:
    // The whole pages before `pos` that were read since the last call.
    void giveBack(qsizetype pos)
    {
#ifdef Q_OS_LINUX
        if (!m_mapped || pos <= m_done)
            return;
        const quintptr from = pageDown(m_done);
        const quintptr to = pos >= m_end ? pageUp(m_end) : pageDown(pos);
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
        m_done = pos;
#else
        Q_UNUSED(pos);
#endif
    }
#ifdef Q_OS_LINUX
    static quintptr pageSize()
    {
        static const auto size = quintptr(sysconf(_SC_PAGESIZE));
        return size;
    }
    quintptr pageDown(qsizetype pos) const
    {
        return reinterpret_cast<quintptr>(m_data + pos) & ~(pageSize() - 1);
    }
    quintptr pageUp(qsizetype pos) const
    {
        return (reinterpret_cast<quintptr>(m_data + pos) + pageSize() - 1) & ~(pageSize() - 1);
    }
#endif

    const char *m_data;
    bool m_mapped;
    qsizetype m_done;
    qsizetype m_ahead;
    qsizetype m_end;
};

// The goods items and packages of the declaration being read, held until the next one starts,
// so that its lists are given their exact size at once. The records are read straight into
// their nodes; only the nodes' pointers move here.
class PendingItems
{
public:
    bool hasWare() const { return !m_wares.empty(); }
    void addWare(std::unique_ptr<WareNode> ware)
    {
        m_wares.push_back({std::move(ware), m_packs.size()});
    }
    void addPack(std::unique_ptr<PackNode> pack) { m_packs.push_back(std::move(pack)); }

    void moveInto(KopfNode &kopf)
    {
        kopf.children.reserve(m_wares.size());
        kopf.rec.Waren.reserve(qsizetype(m_wares.size()));
        for (size_t w = 0; w < m_wares.size(); ++w) {
            const size_t end = w + 1 < m_wares.size() ? m_wares[w + 1].firstPack : m_packs.size();
            WareNode *ware = kopf.adoptWare(std::move(m_wares[w].node));
            ware->children.reserve(end - m_wares[w].firstPack);
            ware->rec.Packstuecke.reserve(qsizetype(end - m_wares[w].firstPack));
            for (size_t p = m_wares[w].firstPack; p < end; ++p)
                ware->adoptPack(std::move(m_packs[p]));
        }
        m_wares.clear();
        m_packs.clear();
    }

private:
    struct Ware
    {
        std::unique_ptr<WareNode> node;
        size_t firstPack;
    };
    std::vector<Ware> m_wares;
    std::vector<std::unique_ptr<PackNode>> m_packs;
};

// Reads the object records between two offsets; the range starts at a record.
std::vector<std::unique_ptr<KopfNode>> parseRecords(const char *data, qsizetype from, qsizetype to,
                                                    bool mapped, TextCache &cache)
{
    const RecordPool::Scope pool; // the records of a file are freed together, as a rule
    ByteReader in(data, to, from);
    MappedPages pages(data, from, to, mapped);
    std::vector<std::unique_ptr<KopfNode>> declarations;
    PendingItems items;
    KopfNode *kopf = nullptr;
    qsizetype counted = from; // bytes already counted for the job that reads the file
    // The nodes are made without a zero fill of their own: their members say how they start.
    while (!in.atEnd()) {
        const std::string_view className = readRecordStart(in);
        if (className == kKopfClass.className) {
            jobStep(in.pos() - counted);
            counted = in.pos();
            pages.readUpTo(in.pos());
            if (kopf)
                items.moveInto(*kopf);
            auto node = std::make_unique_for_overwrite<KopfNode>();
            readRecordProperties<kKopfClass>(in, cache, node->rec);
            kopf = node.get();
            declarations.push_back(std::move(node));
        } else if (className == kWareClass.className) {
            if (!kopf)
                throw VelmaroError(invalidFormatError());
            auto ware = std::make_unique_for_overwrite<WareNode>();
            readRecordProperties<kWareClass>(in, cache, ware->rec);
            items.addWare(std::move(ware));
        } else if (className == kPackClass.className) {
            if (!items.hasWare())
                throw VelmaroError(invalidFormatError());
            auto pack = std::make_unique_for_overwrite<PackNode>();
            readRecordProperties<kPackClass>(in, cache, pack->rec);
            items.addPack(std::move(pack));
        } else {
            throw VelmaroError(u"Klasse %1 nicht gefunden"_qs.arg(
                visibleText(QString::fromUtf8(className.data(), qsizetype(className.size())))));
        }
        readRecordEnd(in);
    }
    if (kopf)
        items.moveInto(*kopf);
    return declarations;
}

std::vector<std::unique_ptr<KopfNode>> parseRecords(const char *data, qsizetype from, qsizetype to,
                                                    bool mapped)
{
    TextCache cache;
    return parseRecords(data, from, to, mapped, cache);
}

// Reads the records in data[from, size) into the batch. Many records are read in pieces by
// two threads at once, each taking the next piece when it is done with one, so that a thread
// held up by the system does not hold up the whole. A piece starts where a declaration record
// seems to start; that is only a guess (the bytes may lie inside a text) and holds when the
// piece before ends exactly there, which makes the pieces, read in order, the records as one
// reader finds them. Any fault in any piece sends the reading back to one pass from the front,
// so a fault is reported exactly as a single reader reports it.
void parseBodyOnce(const char *data, qsizetype size, qsizetype from, DeclarationBatch &batch,
                   bool mapped)
{
    constexpr qsizetype kParallelFrom = 4 * 1024 * 1024;
    constexpr qsizetype kPieceSize = 2 * 1024 * 1024;
    constexpr qsizetype kMaxPieces = 16;
    std::vector<qsizetype> starts{from};
    if (size - from >= kParallelFrom) {
        const qsizetype pieces = std::min(kMaxPieces, (size - from) / kPieceSize);
        // A declaration record follows within a few kilobytes in any real file; searching
        // no further keeps a large file of anything else from being scanned piece by piece.
        constexpr qsizetype kSearchWindow = 256 * 1024;
        for (qsizetype i = 1; i < pieces; ++i) {
            const qsizetype guess = from + (size - from) / pieces * i;
            const qsizetype at = findRecordStart(data, std::min(size, guess + kSearchWindow), guess,
                                                 kKopfClass.className);
            if (at > starts.back())
                starts.push_back(at);
        }
    }
    starts.push_back(size);
    const size_t pieces = starts.size() - 1;
    if (pieces == 1) {
        batch.declarations = parseRecords(data, from, size, mapped);
        return;
    }

    std::vector<std::vector<std::unique_ptr<KopfNode>>> results(pieces);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    JobControl *const job = JobControl::current();
    const auto work = [&] {
        const JobControl::Scope jobScope(job); // the helper counts for the same job
        const RecordPool::Scope pool;          // one open chunk per thread across its pieces
        TextCache cache;
        for (size_t i = next++; i < pieces && !failed; i = next++) {
            try {
                results[i] = parseRecords(data, starts[i], starts[i + 1], mapped, cache);
            } catch (const VelmaroError &) {
                failed = true;
            } catch (...) {
                failed = true; // out of memory: the other thread stops too
                throw;
            }
        }
    };
    std::future<void> helper;
    try {
        helper = std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        // No thread to spare: this thread reads every piece.
    }
    try {
        work();
    } catch (...) {
        if (helper.valid())
            helper.wait();
        throw;
    }
    if (helper.valid())
        helper.get();
    if (failed) {
        results.clear();
        batch.declarations = parseRecords(data, from, size, mapped);
        return;
    }
    size_t total = 0;
    for (const auto &piece : results)
        total += piece.size();
    batch.declarations.reserve(total);
    for (auto &piece : results)
        for (auto &node : piece)
            batch.declarations.push_back(std::move(node));
}

void parseBody(const char *data, qsizetype size, qsizetype from, DeclarationBatch &batch,
               bool mapped)
{
    asDamaged([&] { parseBodyOnce(data, size, from, batch, mapped); });
}

// Up to `n` bytes, fewer only at the end of the device; -1 on a read error.
qint64 readUpTo(QIODevice &device, char *to, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const qint64 got = device.read(to + done, n - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

QString deviceName(const QIODevice &device)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    return file ? QDir::toNativeSeparators(file->fileName()) : QString();
}

VelmaroError readError(QIODevice &device)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    const QString reason = file                             ? germanFileError(*file)
                           : device.errorString().isEmpty() ? u"unbekannter Fehler"_qs
                                                            : device.errorString();
    const QString name = deviceName(device);
    if (name.isEmpty())
        return VelmaroError(u"Die Datei konnte nicht gelesen werden: %1"_qs.arg(reason));
    return VelmaroError(u"Die Datei „%1“ konnte nicht gelesen werden: %2"_qs.arg(name, reason));
}

VelmaroError tooLargeError(const QString &name)
{
    if (name.isEmpty())
        return VelmaroError(u"Die Datei ist zu groß für den verfügbaren Arbeitsspeicher."_qs);
    return VelmaroError(u"Die Datei „%1“ ist zu groß für den verfügbaren Arbeitsspeicher."_qs.arg(
        visibleText(name)));
}

// The rest of the device in one buffer, read in pieces of a megabyte.
std::vector<char> readRest(QIODevice &device)
{
    std::vector<char> bytes;
    if (!device.isSequential() && device.size() > device.pos())
        bytes.reserve(size_t(device.size() - device.pos()));
    constexpr qsizetype kPiece = 1024 * 1024;
    while (true) {
        const size_t used = bytes.size();
        bytes.resize(used + kPiece);
        const qint64 got = device.read(bytes.data() + used, kPiece);
        if (got < 0)
            throw readError(device);
        bytes.resize(used + size_t(got));
        if (got == 0)
            return bytes;
    }
}

// The header first; a file that is not a declaration file is refused after its first bytes.
// The records of a file are then read through a mapping, so that its bytes cost the system's
// file cache rather than the program's memory; a device that cannot be mapped is read whole.
DeclarationBatch readFrom(QIODevice &device)
{
    char head[kHeaderLength];
    const qint64 start = device.pos();
    const qint64 got = readUpTo(device, head, kHeaderLength);
    if (got < 0)
        throw readError(device);
    DeclarationBatch batch = parseHeader(head, got);

    auto *file = qobject_cast<QFileDevice *>(&device);
    if (file && !file->isSequential()) {
        const qint64 records = start + kHeaderLength;
        const qint64 size = file->size() - records;
        if (size <= 0)
            return batch;
        if (uchar *mapped = file->map(records, size)) {
            const auto unmap = qScopeGuard([file, mapped] { file->unmap(mapped); });
            parseBody(reinterpret_cast<const char *>(mapped), size, 0, batch, true);
            return batch;
        }
        if (!file->seek(records))
            throw readError(device);
    }
    const std::vector<char> rest = readRest(device);
    parseBody(rest.data(), qsizetype(rest.size()), 0, batch, false);
    return batch;
}

// The records of declarations [from, to) of the display order.
void appendDeclarations(ByteSink &out, const std::vector<std::unique_ptr<KopfNode>> &nodes,
                        size_t from, size_t to)
{
    RecordWriter w(out);
    for (size_t n = from; n < to; ++n) {
        writeRecord<kKopfClass>(w, nodes[n]->rec);
        for (const TWare *ware : nodes[n]->rec.Waren) {
            writeRecord<kWareClass>(w, *ware);
            for (const TPackSt *pack : ware->Packstuecke)
                writeRecord<kPackClass>(w, *pack);
        }
    }
}

// Hands the file's bytes to `write` in order, a piece of declarations at a time, as they are
// built; false when `progress` stopped it.
template<typename Write>
bool streamDeclarationFile(const DeclarationDocument &doc, Write write,
                           const SaveProgress &progress = {})
{
    // About two megabytes a piece: big enough for few system calls, small enough to hold a few.
    constexpr size_t kPerPiece = 2000;
    const auto &nodes = doc.nodes();
    const QByteArray head =
        QByteArray(FileSignatur, kSignatureLength) + dateText(doc.fromDate) + dateText(doc.toDate);
    write(QByteArrayView(head));
    const size_t pieces = (nodes.size() + kPerPiece - 1) / kPerPiece;
    const auto total = qint64(nodes.size());
    qint64 counted = 0;
    return buildPiecesInOrder(
        pieces,
        [&nodes](ByteSink &out, size_t piece) {
            appendDeclarations(out, nodes, piece * kPerPiece,
                               std::min(nodes.size(), (piece + 1) * kPerPiece));
        },
        write,
        [&](size_t written) {
            // Counted on the saving thread, which is the job's: a stop requested there ends
            // the save between two pieces.
            const qint64 done = std::min(total, qint64(written * kPerPiece));
            jobStep(done - counted);
            counted = done;
            return !progress || progress(done, total);
        });
}

} // namespace

QByteArray buildDeclarationFile(const DeclarationDocument &doc)
{
    ByteSink whole(kHeaderLength + qsizetype(doc.count()) * 1200 + 64);
    streamDeclarationFile(
        doc, [&whole](QByteArrayView bytes) { whole.put(bytes.data(), bytes.size()); });
    return whole.take();
}

void writeDeclarationFile(const DeclarationDocument &doc, QIODevice &device,
                          const SaveProgress &progress)
{
    const auto write = [&device](QByteArrayView bytes) {
        // A device may take part of the bytes; only a refusal is a failure.
        qint64 done = 0;
        while (done < bytes.size()) {
            const qint64 n = device.write(bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                const QString reason = device.errorString().isEmpty() ? u"unbekannter Fehler"_qs
                                                                      : device.errorString();
                throw VelmaroError(u"Die Datei konnte nicht geschrieben werden: %1"_qs.arg(reason));
            }
            done += n;
        }
    };
    if (!streamDeclarationFile(doc, write, progress))
        throw SaveCancelledError();
}

void saveDeclarationFile(const DeclarationDocument &doc, const QString &fileName,
                         const SaveProgress &progress)
{
    // Dropped uncommitted on a failure or a stop, the temporary file goes with it.
    AtomicFile file(fileName);
    if (!streamDeclarationFile(
            doc, [&file](QByteArrayView bytes) { file.write(bytes); }, progress))
        throw SaveCancelledError();
    file.commit();
}

DeclarationBatch parseDeclarationFile(const QByteArray &bytes)
{
    try {
        DeclarationBatch batch = parseHeader(bytes.constData(), bytes.size());
        parseBody(bytes.constData(), bytes.size(), kHeaderLength, batch, false);
        return batch;
    } catch (const std::bad_alloc &) {
        throw tooLargeError(QString());
    }
}

DeclarationBatch readDeclarationFile(QIODevice &device)
{
    try {
        return readFrom(device);
    } catch (const std::bad_alloc &) {
        throw tooLargeError(deviceName(device));
    }
}

DeclarationBatch readDeclarationFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw VelmaroError(u"Die Datei „%1“ konnte nicht geöffnet werden: %2"_qs.arg(
            QDir::toNativeSeparators(fileName), germanFileError(file)));
    return readDeclarationFile(file);
}

QString damagedFileMessage(const QString &fileName, const QString &fault)
{
    return u"Die Datei „%1“ ist beschädigt oder unvollständig und kann nicht geöffnet werden. "
           "Die angezeigten Daten bleiben unverändert.\n\nEinzelheiten: %2"_qs.arg(
               QDir::toNativeSeparators(fileName), fault);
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
