#include "server/documents.h"

#include "server/retrieval.h"
#include "server/soapservices.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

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

} // namespace

DocumentsResult fetchDocumentsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                       QDate lastDay, const QString &folder,
                                       DocumentsObserver &observer)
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

    DocumentsResult result;
    DocumentNames names;
    for (int i = 0; i < count; ++i) {
        const UebersichtVorgangExpDto &o = overview[i];
        const qint64 id = o.id.valueOr(0);
        const std::optional<ExpDatKopfDto> header = service.getExpDatKopfByVorgang(TXSLongEx(id));
        if (header) {
            std::optional<QDateTime> created;
            if (header->created.hasValue())
                created = header->created.value().moment().toLocalTime();
            const std::pair<DocumentKind, bool> wanted[] = {
                {DocumentKind::Logbuch, o.logbuchExists.valueOr(false)},
                {DocumentKind::ABD, o.expRelPdf.valueOr(false)},
                {DocumentKind::Ausfuhrnachweis, o.expNotPdf.valueOr(false)},
            };
            for (const auto &[kind, exists] : wanted) {
                if (!exists)
                    continue;
                const QString path = dir.filePath(names.claim(documentBaseName(kind, created, id)));
                // An empty answer must not wipe out a copy saved by an earlier run.
                if (!saveDocument(service, kind, id, path, false))
                    continue;
                ++result.saved;
                observer.documentSaved(path);
            }
        }
        ++result.processes;
        observer.advanced(i + 1, count);
        if (i + 1 < count && observer.stopRequested()) {
            result.cancelled = true;
            break;
        }
    }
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
