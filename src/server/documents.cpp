#include "server/documents.h"

#include "server/orderedrun.h"
#include "server/runsettings.h"
#include "server/soapservices.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <vector>

QString documentPrefix(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Logbuch:
        return u"Logbuch vom "_qs;
    case DocumentKind::ABD:
        return u"ABD vom "_qs;
    case DocumentKind::Ausfuhrnachweis:
        return u"Ausfuhrnachweis vom "_qs;
    }
    return QString();
}

QString documentBaseName(DocumentKind kind, const std::optional<QDateTime> &localCreated,
                         qint64 processId)
{
    if (localCreated && localCreated->isValid())
        return documentPrefix(kind) + localCreated->toString(u"dd_MM_yyyy HH_mm_ss"_qs)
               + u".pdf"_qs;
    return documentPrefix(kind) + u"Vorgang "_qs + QString::number(processId) + u".pdf"_qs;
}

QString DocumentNames::claim(const QString &baseName)
{
    QString name = baseName;
    const QString stem =
        baseName.endsWith(u".pdf"_qs, Qt::CaseInsensitive) ? baseName.chopped(4) : baseName;
    const QString suffix = baseName.mid(stem.size());
    for (int n = 2; m_used.contains(name.toCaseFolded()); ++n)
        name = stem + u" ("_qs + QString::number(n) + u')' + suffix;
    m_used.insert(name.toCaseFolded());
    return name;
}

QByteArray fetchDocumentBytes(IDataAccessServicePortType &service, DocumentKind kind,
                              qint64 processId)
{
    const TXSLongEx id(processId);
    switch (kind) {
    case DocumentKind::Logbuch:
        return service.getLogbuchReport(id);
    case DocumentKind::ABD: {
        const std::optional<ExpRelKopfDto> rel = service.getExpRelKopfByVorgang(id);
        return rel ? rel->pdf.valueOr(QByteArray()) : QByteArray();
    }
    case DocumentKind::Ausfuhrnachweis: {
        const std::optional<ExpNotKopfDto> note = service.getExpNotKopfByVorgang(id);
        return note ? note->pdf.valueOr(QByteArray()) : QByteArray();
    }
    }
    return QByteArray();
}

bool IDataAccessServicePortType::streamDocument(DocumentKind kind, const TXSLongEx &in0,
                                                const DocumentWriter &write)
{
    const TXSLongEx &id = in0;
    switch (kind) {
    case DocumentKind::Logbuch:
        write(getLogbuchReport(id));
        return true;
    case DocumentKind::ABD: {
        const std::optional<ExpRelKopfDto> rel = getExpRelKopfByVorgang(id);
        if (!rel || !rel->pdf.hasValue())
            return false;
        write(rel->pdf.value());
        return true;
    }
    case DocumentKind::Ausfuhrnachweis: {
        const std::optional<ExpNotKopfDto> note = getExpNotKopfByVorgang(id);
        if (!note || !note->pdf.hasValue())
            return false;
        write(note->pdf.value());
        return true;
    }
    }
    return false;
}

namespace {

// Fetches one document straight into `path`: it is written as it arrives into a temporary
// file beside the target, which replaces the target once the document is complete; on any
// failure the target stays as it was and the temporary file goes. An empty document replaces
// an existing file only when `emptyReplaces`. Returns whether the file was written.
//
// Documents are written only inside their folder. A link planted under a document's name
// would make the atomic save write to the link's target (anywhere); the link is removed
// and the document takes its place.
bool saveDocument(IDataAccessServicePortType &service, DocumentKind kind, qint64 processId,
                  const QString &path, bool emptyReplaces)
{
    const QFileInfo info(path);
    if (info.isSymLink() && !QFile::remove(path))
        throw VelmaroError(
            u"„%1“ ist eine Verknüpfung und konnte nicht durch das Dokument ersetzt werden."_qs.arg(
                QDir::toNativeSeparators(path)));
    auto file = std::make_unique<AtomicFile>(path);
    const bool present = service.streamDocument(
        kind, TXSLongEx(processId), [&file](QByteArrayView bytes) { file->write(bytes); });
    if (!present && file->size() > 0) {
        file = std::make_unique<AtomicFile>(path); // what was written is not the document
    }
    if (file->size() == 0 && !emptyReplaces && QFileInfo::exists(path)
        && !QFileInfo(path).isSymLink())
        return false;
    file->commit();
    return true;
}

// A document of a run over several connections, fetched before its turn to be named: it
// waits in a hidden temporary file in the documents folder, so memory holds none of it.
class DocumentSpool : public QTemporaryFile
{
public:
    using QTemporaryFile::QTemporaryFile;
    // Unbuffered, so that a full disk or a size limit shows at the write that meets it.
    bool openForSpooling() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

struct SpooledDocument
{
    DocumentKind kind = DocumentKind::Logbuch;
    std::unique_ptr<DocumentSpool> spool; // removed when dropped
    qint64 size = 0;
};

// An empty spool for a document of `kind`; `target` is the file it is meant for, and failures
// name it.
SpooledDocument openSpool(DocumentKind kind, const QDir &dir, const QString &target)
{
    SpooledDocument document;
    document.kind = kind;
    document.spool =
        std::make_unique<DocumentSpool>(dir.filePath(u".velmaro-dokument-XXXXXX.part"_qs));
    errno = 0;
    if (!document.spool->openForSpooling())
        throw VelmaroError(fileOpenFailure(target, *document.spool, errno));
    return document;
}

// Writes a spooled document to `path` as saveDocument does (link replaced, atomic, an empty
// document leaves an existing file unless `emptyReplaces`); copied in pieces.
bool commitSpooled(SpooledDocument &document, const QString &path, bool emptyReplaces)
{
    const QFileInfo info(path);
    if (info.isSymLink() && !QFile::remove(path))
        throw VelmaroError(
            u"„%1“ ist eine Verknüpfung und konnte nicht durch das Dokument ersetzt werden."_qs.arg(
                QDir::toNativeSeparators(path)));
    if (document.size == 0 && !emptyReplaces && QFileInfo::exists(path))
        return false;
    AtomicFile file(path);
    DocumentSpool &spool = *document.spool;
    if (!spool.seek(0))
        throw VelmaroError(
            u"Das Dokument konnte nicht gelesen werden: %1"_qs.arg(germanFileError(spool)));
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (qint64 left = document.size; left > 0;) {
        const qint64 n = spool.read(piece.data(), std::min<qint64>(left, piece.size()));
        if (n <= 0)
            throw VelmaroError(
                u"Das Dokument konnte nicht gelesen werden: %1"_qs.arg(germanFileError(spool)));
        file.write(QByteArrayView(piece.constData(), n));
        left -= n;
    }
    file.commit();
    document.spool.reset();
    return true;
}

// What one export process gives: its creation time and its documents in the order log book,
// ABD, proof of export; nothing when its header is absent.
struct FetchedProcess
{
    std::optional<QDateTime> created;
    std::vector<SpooledDocument> documents;
    std::exception_ptr failure; // a document request that failed after those above
};

// The fetch of one export process without waiting: its header, then the documents its
// overview record announces, one after the other, each spooled as it arrives.
struct ProcessFetch
{
    IDataAccessServicePortType &service;
    SoapCallGroup &calls;
    QDir dir;
    qint64 id = 0;
    std::vector<DocumentKind> kinds; // in the order log book, ABD, proof of export
    size_t nextKind = 0;
    FetchedProcess fetched;
    OrderedCompletion<FetchedProcess> complete;
};

// A failing document ends the process and the run at once (the calls of the other processes
// are aborted), but the documents before it are saved before the run ends: the process
// completes failed with what it fetched, and the run takes it as the last one.
void fetchNextDocument(const std::shared_ptr<ProcessFetch> &process)
{
    ProcessFetch &p = *process;
    if (p.nextKind == p.kinds.size()) {
        p.complete(std::move(p.fetched), nullptr);
        return;
    }
    const DocumentKind kind = p.kinds[p.nextKind++];
    const QString target = p.dir.filePath(documentBaseName(kind, p.fetched.created, p.id));
    try {
        auto document = std::make_shared<SpooledDocument>(openSpool(kind, p.dir, target));
        DocumentSpool *spool = document->spool.get();
        const auto write = [spool, target](QByteArrayView bytes) {
            errno = 0;
            if (spool->write(bytes.data(), bytes.size()) != bytes.size())
                throw VelmaroError(fileSaveFailure(target, *spool, errno));
        };
        p.service.streamDocumentAsync(
            kind, TXSLongEx(p.id), p.calls, write,
            [process, document](bool &&present, std::exception_ptr failure) {
                if (failure) {
                    process->fetched.failure = failure;
                    process->complete(std::move(process->fetched), failure);
                    return;
                }
                // What was written when the answer held no document is not the document.
                if (!present)
                    document->spool->resize(0);
                document->size = document->spool->size();
                process->fetched.documents.push_back(std::move(*document));
                fetchNextDocument(process);
            });
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        p.fetched.failure = failure;
        p.complete(std::move(p.fetched), failure);
    }
}

} // namespace

DocumentsResult fetchDocumentsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                       QDate lastDay, const QString &folder,
                                       const DocumentsCallbacks &callbacks)
{
    return fetchDocumentsByPeriod(service, firstDay, lastDay, folder, callbacks, RunSettings());
}

DocumentsResult fetchDocumentsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                       QDate lastDay, const QString &folder,
                                       const DocumentsCallbacks &callbacks,
                                       const RunSettings &settings)
{
    checkPeriod(firstDay, lastDay);
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        throw VelmaroError(u"Der Ordner „%1“ für die Dokumente existiert nicht."_qs.arg(
            QDir::toNativeSeparators(folder)));
    const QList<UebersichtVorgangExpDto> overview =
        service.getUebersichtVorgangExpByCriteria({periodCriteria(firstDay, lastDay)}, {});
    const int count = int(overview.size());
    if (callbacks.overviewCounted)
        callbacks.overviewCounted(count);

    SoapCallGroup calls;
    using Completion = OrderedCompletion<FetchedProcess>;
    const std::function<void(int, const Completion &)> begin = [&](int i,
                                                                   const Completion &complete) {
        const UebersichtVorgangExpDto &o = overview[i];
        auto process = std::make_shared<ProcessFetch>(
            ProcessFetch{service, calls, dir, o.id.valueOr(0), {}, 0, {}, complete});
        const std::pair<DocumentKind, bool> wanted[] = {
            {DocumentKind::Logbuch, o.logbuchExists.valueOr(false)},
            {DocumentKind::ABD, o.expRelPdf.valueOr(false)},
            {DocumentKind::Ausfuhrnachweis, o.expNotPdf.valueOr(false)},
        };
        for (const auto &[kind, exists] : wanted) {
            if (exists)
                process->kinds.push_back(kind);
        }
        service.getExpDatKopfByVorgangAsync(
            TXSLongEx(process->id), calls,
            [process](std::optional<ExpDatKopfDto> &&header, std::exception_ptr failure) {
                if (failure || !header) {
                    process->complete(FetchedProcess(), failure);
                    return;
                }
                if (header->created.hasValue())
                    process->fetched.created = header->created.value().moment().toLocalTime();
                fetchNextDocument(process);
            });
    };
    DocumentsResult result;
    DocumentNames names;
    // Names are handed out here, in the processes' order, so that a name shared by two
    // processes gets its " (2)" exactly as with one connection.
    const std::function<void(int, FetchedProcess &&)> take = [&](int i, FetchedProcess &&f) {
        const qint64 id = overview[i].id.valueOr(0);
        for (SpooledDocument &document : f.documents) {
            const QString path =
                dir.filePath(names.claim(documentBaseName(document.kind, f.created, id)));
            // An empty answer must not wipe out a copy saved by an earlier run.
            if (!commitSpooled(document, path, false))
                continue;
            ++result.saved;
            if (callbacks.documentWritten)
                callbacks.documentWritten(path);
        }
        if (f.failure)
            std::rethrow_exception(f.failure);
        ++result.processes;
        if (callbacks.recordsDone)
            callbacks.recordsDone(i + 1, count);
    };
    OrderedRunControl control;
    control.connections = settings.parallelRequests;
    // Documents wait in memory until their turn: keep the lead short.
    control.window = 2 * settings.parallelRequests;
    control.holdNew = callbacks.newRequestsHeld;
    control.calls = &calls;
    control.takeFailed = true;
    result.cancelled = runInOrder<FetchedProcess>(count, control, begin, take, [&](int) {
        return callbacks.stopWanted && callbacks.stopWanted();
    });
    return result;
}

QString previewFilePath(const QString &folder)
{
    return QDir(folder).filePath(PreviewFileName.toString());
}

QString fetchDocumentToPreview(IDataAccessServicePortType &service, DocumentKind kind,
                               qint64 processId, const QString &folder)
{
    const QString path = previewFilePath(folder);
    saveDocument(service, kind, processId, path, true);
    return path;
}
