#include "server/documents.h"

#include "server/orderedrun.h"
#include "server/retrieval.h"
#include "server/soapservices.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>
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

namespace {

// Documents are written only inside their folder. A link planted under a document's name
// would make the atomic save write to the link's target (anywhere); the link is removed
// and the document takes its place.
void writeDocumentFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.isSymLink() && !QFile::remove(path))
        throw VelmaroError(
            u"„%1“ ist eine Verknüpfung und konnte nicht durch das Dokument ersetzt werden."_qs.arg(
                QDir::toNativeSeparators(path)));
    writeFileAtomically(path, bytes);
}

} // namespace

namespace {

// What one export process gives: its creation time and its documents in the order log book,
// ABD, proof of export; nothing when its header is absent.
struct FetchedProcess
{
    std::optional<QDateTime> created;
    std::vector<std::pair<DocumentKind, QByteArray>> documents;
    std::exception_ptr failure; // a document request that failed after those above
};

} // namespace

DocumentsResult fetchDocumentsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                       QDate lastDay, const QString &folder,
                                       DocumentsObserver &observer)
{
    return fetchDocumentsByPeriod(service, firstDay, lastDay, folder, observer, RunSettings());
}

DocumentsResult fetchDocumentsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                       QDate lastDay, const QString &folder,
                                       DocumentsObserver &observer, const RunSettings &settings)
{
    checkPeriod(firstDay, lastDay);
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        throw VelmaroError(u"Der Ordner „%1“ für die Dokumente existiert nicht."_qs.arg(
            QDir::toNativeSeparators(folder)));
    const QList<UebersichtVorgangExpDto> overview =
        service.getUebersichtVorgangExpByCriteria({periodCriteria(firstDay, lastDay)}, {});
    const int count = int(overview.size());
    observer.overviewReceived(count);

    const std::function<FetchedProcess(int)> fetch = [&](int i) {
        const UebersichtVorgangExpDto &o = overview[i];
        const qint64 id = o.id.valueOr(0);
        FetchedProcess fetched;
        const std::optional<ExpDatKopfDto> header = service.getExpDatKopfByVorgang(TXSLongEx(id));
        if (!header)
            return fetched;
        if (header->created.hasValue())
            fetched.created = header->created.value().moment().toLocalTime();
        const std::pair<DocumentKind, bool> wanted[] = {
            {DocumentKind::Logbuch, o.logbuchExists.valueOr(false)},
            {DocumentKind::ABD, o.expRelPdf.valueOr(false)},
            {DocumentKind::Ausfuhrnachweis, o.expNotPdf.valueOr(false)},
        };
        try {
            for (const auto &[kind, exists] : wanted) {
                if (exists)
                    fetched.documents.emplace_back(kind, fetchDocumentBytes(service, kind, id));
            }
        } catch (...) {
            // The documents before the failing one are saved before the run ends.
            fetched.failure = std::current_exception();
        }
        return fetched;
    };
    DocumentsResult result;
    DocumentNames names;
    // Names are handed out here, in the processes' order, so that a name shared by two
    // processes gets its " (2)" exactly as with one connection.
    const std::function<void(int, FetchedProcess &&)> take = [&](int i, FetchedProcess &&f) {
        const qint64 id = overview[i].id.valueOr(0);
        for (const auto &[kind, bytes] : f.documents) {
            const QString path = dir.filePath(names.claim(documentBaseName(kind, f.created, id)));
            // An empty answer must not wipe out a copy saved by an earlier run.
            if (bytes.isEmpty() && QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
                continue;
            writeDocumentFile(path, bytes);
            ++result.saved;
            observer.documentSaved(path);
        }
        if (f.failure)
            std::rethrow_exception(f.failure);
        ++result.processes;
        observer.advanced(i + 1, count);
    };
    OrderedRunControl control;
    control.connections = settings.parallelRequests;
    // Documents wait in memory until their turn: keep the lead short.
    control.window = 2 * settings.parallelRequests;
    control.holdNew = [&observer] { return observer.holdNewRequests(); };
    result.cancelled = runInOrder<FetchedProcess>(count, control, fetch, take,
                                                  [&](int) { return observer.stopRequested(); });
    return result;
}

QString previewFilePath(const QString &folder)
{
    return QDir(folder).filePath(PreviewFileName.toString());
}

QString fetchDocumentToPreview(IDataAccessServicePortType &service, DocumentKind kind,
                               qint64 processId, const QString &folder)
{
    const QByteArray bytes = fetchDocumentBytes(service, kind, processId);
    const QString path = previewFilePath(folder);
    writeDocumentFile(path, bytes);
    return path;
}
