#include "server/prooffetch.h"

#include "model/declarations.h"
#include "server/orderedrun.h"
#include "server/proofarchive.h"
#include "server/soapservices.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

namespace {

// A proof fetched ahead of its turn waits in a hidden temporary file in the proof folder, so
// memory holds none of it, however large it is.
class ProofSpool : public QTemporaryFile
{
public:
    using QTemporaryFile::QTemporaryFile;
    // Unbuffered, so that a full disk or a size limit shows at the write that meets it.
    bool openForSpooling() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

struct FetchedProof
{
    std::optional<QDateTime> created;
    std::unique_ptr<ProofSpool> spool; // none: no header or no proof at the server
    qint64 size = 0;
};

FetchedProof fetchProof(IDataAccessServicePortType &service, qint64 processId, const QDir &dir)
{
    FetchedProof fetched;
    // The header as documents by period asks for it: its creation time carries the seconds
    // that the file name needs and the declaration lacks.
    const std::optional<ExpDatKopfDto> header =
        service.getExpDatKopfByVorgang(TXSLongEx(processId));
    if (!header)
        return fetched;
    if (header->created.hasValue())
        fetched.created = header->created.value().moment().toLocalTime();
    const QString target =
        dir.filePath(documentBaseName(DocumentKind::Ausfuhrnachweis, fetched.created, processId));
    auto spool = std::make_unique<ProofSpool>(dir.filePath(u".velmaro-nachweis-XXXXXX.part"_qs));
    errno = 0;
    if (!spool->openForSpooling())
        throw VelmaroError(fileOpenFailure(target, *spool, errno));
    ProofSpool &file = *spool;
    const auto write = [&file, &target](QByteArrayView bytes) {
        errno = 0;
        if (file.write(bytes.data(), bytes.size()) != bytes.size())
            throw VelmaroError(fileSaveFailure(target, file, errno));
    };
    const bool present =
        service.streamDocument(DocumentKind::Ausfuhrnachweis, TXSLongEx(processId), write);
    // An empty proof is no proof: the folder would only hold an empty file that counts as none.
    if (present && file.size() > 0) {
        fetched.size = file.size();
        fetched.spool = std::move(spool);
    }
    return fetched;
}

// Writes the spooled proof to `path` atomically unless a non-empty file is there already
// (then false, and nothing is touched). A link planted under the name is removed, never
// written through; an empty file, which stands for no proof, is replaced.
bool commitProof(FetchedProof &proof, const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > 0)
        return false;
    if (info.isSymLink() && !QFile::remove(path))
        throw VelmaroError(
            u"„%1“ ist eine Verknüpfung und konnte nicht durch den Nachweis ersetzt werden."_qs.arg(
                QDir::toNativeSeparators(path)));
    ProofSpool &spool = *proof.spool;
    if (!spool.seek(0))
        throw VelmaroError(
            u"Der Nachweis konnte nicht gelesen werden: %1"_qs.arg(germanFileError(spool)));
    AtomicFile file(path);
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (qint64 left = proof.size; left > 0;) {
        const qint64 n = spool.read(piece.data(), std::min<qint64>(left, piece.size()));
        if (n <= 0)
            throw VelmaroError(
                u"Der Nachweis konnte nicht gelesen werden: %1"_qs.arg(germanFileError(spool)));
        file.write(QByteArrayView(piece.constData(), n));
        left -= n;
    }
    file.commit();
    proof.spool.reset();
    return true;
}

} // namespace

void fetchMissingProofs(IDataAccessServicePortType &service, const QList<MissingProof> &proofs,
                        const QString &folder, DocumentsObserver &observer,
                        const RunSettings &settings, ProofFetchResult &result)
{
    result = ProofFetchResult();
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        throw VelmaroError(u"Der Ordner „%1“ für die Ausfuhrnachweise existiert nicht."_qs.arg(
            QDir::toNativeSeparators(folder)));

    // The folder as it is now: a proof saved since the list was made is not asked for again.
    const ProofArchive archive(folder);
    QList<MissingProof> wanted;
    // A process held twice (the same file opened and added) has one proof, saved once.
    QSet<qint64> asked;
    for (const MissingProof &proof : proofs) {
        if (asked.contains(proof.processId))
            continue;
        asked.insert(proof.processId);
        TKopf kopf;
        kopf.VorgangsID = proof.processId;
        kopf.erstellt = proof.erstellt;
        if (archive.has(kopf))
            ++result.alreadyThere;
        else
            wanted.append(proof);
    }
    const int count = int(wanted.size());
    result.requested = count;
    observer.overviewReceived(count);

    const std::function<FetchedProof(int)> fetch = [&](int i) {
        return fetchProof(service, wanted[i].processId, dir);
    };
    DocumentNames names;
    // Named in the list's order, so two proofs of one second get the same names as in
    // documents by period.
    const std::function<void(int, FetchedProof &&)> take = [&](int i, FetchedProof &&proof) {
        if (!proof.spool) {
            ++result.missingAtServer;
        } else {
            const QString path = dir.filePath(names.claim(documentBaseName(
                DocumentKind::Ausfuhrnachweis, proof.created, wanted[i].processId)));
            if (commitProof(proof, path)) {
                ++result.saved;
                observer.documentSaved(path);
            } else {
                ++result.alreadyThere;
            }
        }
        observer.advanced(i + 1, count);
    };
    OrderedRunControl control;
    control.connections = settings.parallelRequests;
    // Proofs fetched ahead wait as files in the folder: keep the lead short all the same.
    control.window = 2 * settings.parallelRequests;
    control.holdNew = [&observer] { return observer.holdNewRequests(); };
    result.cancelled = runInOrder<FetchedProof>(count, control, fetch, take,
                                                [&](int) { return observer.stopRequested(); });
}
