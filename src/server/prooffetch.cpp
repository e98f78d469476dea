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
    std::shared_ptr<ProofSpool> spool; // none: no header at the server
    qint64 size = 0;                   // 0: the server has no proof, or an empty one
};

// Fetches the proof of one process without waiting: its header, as documents by period asks
// for it (its creation time carries the seconds that the file name needs and the declaration
// lacks), then the proof, spooled as it arrives. `complete` follows exactly once.
void beginProofFetch(IDataAccessServicePortType &service, SoapCallGroup &calls, qint64 processId,
                     const QDir &dir, const OrderedCompletion<FetchedProof> &complete)
{
    service.getExpDatKopfByVorgangAsync(
        TXSLongEx(processId), calls,
        [&service, &calls, processId, dir, complete](std::optional<ExpDatKopfDto> &&header,
                                                     std::exception_ptr failure) {
            auto fetched = std::make_shared<FetchedProof>();
            if (failure || !header) {
                complete(std::move(*fetched), failure);
                return;
            }
            try {
                if (header->created.hasValue())
                    fetched->created = header->created.value().moment().toLocalTime();
                const QString target = dir.filePath(
                    documentBaseName(DocumentKind::Ausfuhrnachweis, fetched->created, processId));
                // The run owns the spool through `fetched`, which `complete` hands on: the
                // calls, which may outlive their answers inside the transport, keep no file,
                // and it goes with the run's take, on the run's thread.
                fetched->spool =
                    std::make_shared<ProofSpool>(dir.filePath(u".velmaro-nachweis-XXXXXX.part"_qs));
                ProofSpool *file = fetched->spool.get();
                errno = 0;
                if (!file->openForSpooling())
                    throw VelmaroError(fileOpenFailure(target, *file, errno));
                const auto write = [file, target](QByteArrayView bytes) {
                    errno = 0;
                    if (file->write(bytes.data(), bytes.size()) != bytes.size())
                        throw VelmaroError(fileSaveFailure(target, *file, errno));
                };
                service.streamDocumentAsync(
                    DocumentKind::Ausfuhrnachweis, TXSLongEx(processId), calls, write,
                    [fetched, complete](bool &&present, std::exception_ptr failure) {
                        if (!failure && present)
                            fetched->size = fetched->spool->size();
                        complete(std::move(*fetched), failure);
                    });
            } catch (...) {
                complete(std::move(*fetched), std::current_exception());
            }
        });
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
                        const QString &folder, const DocumentsCallbacks &callbacks,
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
    if (callbacks.overviewCounted)
        callbacks.overviewCounted(count);

    SoapCallGroup calls;
    const std::function<void(int, const OrderedCompletion<FetchedProof> &)> begin =
        [&](int i, const OrderedCompletion<FetchedProof> &complete) {
            beginProofFetch(service, calls, wanted[i].processId, dir, complete);
        };
    DocumentNames names;
    // Named in the list's order, so two proofs of one second get the same names as in
    // documents by period.
    const std::function<void(int, FetchedProof &&)> take = [&](int i, FetchedProof &&proof) {
        // An empty proof is no proof: the folder would only hold an empty file that counts as
        // none.
        if (!proof.spool || proof.size == 0) {
            ++result.missingAtServer;
        } else {
            const QString path = dir.filePath(names.claim(documentBaseName(
                DocumentKind::Ausfuhrnachweis, proof.created, wanted[i].processId)));
            if (commitProof(proof, path)) {
                ++result.saved;
                if (callbacks.documentWritten)
                    callbacks.documentWritten(path);
            } else {
                ++result.alreadyThere;
            }
        }
        if (callbacks.recordsDone)
            callbacks.recordsDone(i + 1, count);
    };
    OrderedRunControl control;
    control.connections = settings.parallelRequests;
    // Proofs fetched ahead wait as files in the folder: keep the lead short all the same.
    control.window = 2 * settings.parallelRequests;
    control.holdNew = callbacks.newRequestsHeld;
    control.calls = &calls;
    result.cancelled = runInOrder<FetchedProof>(count, control, begin, take, [&](int) {
        return callbacks.stopWanted && callbacks.stopWanted();
    });
}
