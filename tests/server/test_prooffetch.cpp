// "Fehlende Nachweise abrufen" on the server side: only the proofs missing from the folder are
// asked for, they get the names documents by period gives them and the proof archive finds
// them afterwards, files already there stay, and a process the server has no proof for is
// counted; stop, errors and several connections.

#include "server/prooffetch.h"

#include "model/declarations.h"
#include "server/proofarchive.h"
#include "server/soapservices.h"
#include "server/valueconversion.h"
#include "soaptestsupport.h"
#include "support/fakedataaccess.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>

namespace {

class RecordingObserver
{
public:
    QStringList events;
    int stopAtPoll = 0; // 1-based poll that answers "stop"; 0: never

    // Handed to the run as its callbacks.
    operator DocumentsCallbacks()
    {
        DocumentsCallbacks callbacks;
        callbacks.overviewCounted = [this](int count) { events << u"count %1"_qs.arg(count); };
        callbacks.documentWritten = [this](const QString &path) {
            events << u"saved "_qs + QFileInfo(path).fileName();
        };
        callbacks.recordsDone = [this](int done, int count) {
            events << u"advanced %1/%2"_qs.arg(done).arg(count);
        };
        callbacks.stopWanted = [this] {
            events << u"stop?"_qs;
            return ++m_polls == stopAtPoll;
        };
        return callbacks;
    }

private:
    int m_polls = 0;
};

const QDateTime kCreated(QDate(2024, 3, 5), QTime(14, 7, 9)); // local time

ExpDatKopfDto headerCreated(const std::optional<QDateTime> &created)
{
    ExpDatKopfDto h;
    if (created)
        h.created = SoapDateTime(*created);
    return h;
}

ExpNotKopfDto noteOf(const QByteArray &pdf)
{
    ExpNotKopfDto n;
    n.pdf = pdf;
    return n;
}

UebersichtVorgangExpDto proofOnly(qint64 id)
{
    UebersichtVorgangExpDto o;
    o.id = id;
    o.logbuchExists = false;
    o.expRelPdf = false;
    o.expNotPdf = true;
    return o;
}

// The declaration as retrieval builds it from the same header: `erstellt` in minutes.
TKopf kopfFrom(qint64 id, const ExpDatKopfDto &header)
{
    TKopf k;
    k.VorgangsID = id;
    k.erstellt = CheckifDateNil(header.created);
    return k;
}

MissingProof missingOf(const TKopf &k)
{
    return {k.VorgangsID, k.erstellt};
}

// Every file of the folder with its content, hidden ones included.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(info.filePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << info.fileName().toStdString();
        files.insert(info.fileName(), f.readAll());
    }
    return files;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ProofFetch : public testing::Test
{
protected:
    QString folder() const { return dir.path(); }
    QString file(const QString &name) const { return QDir(folder()).filePath(name); }
    ProofFetchResult run(const QList<MissingProof> &proofs, int connections = 1)
    {
        RunSettings settings;
        settings.parallelRequests = connections;
        ProofFetchResult result;
        fetchMissingProofs(service, proofs, folder(), observer, settings, result);
        return result;
    }

    QTemporaryDir dir;
    FakeDataAccess service;
    RecordingObserver observer;
};

TEST_F(ProofFetch, OnlyMissingProofsAreAskedForAndTheArchiveFindsThemUnderTheirNames)
{
    // 1's proof is in the folder already (another second of the same minute); 2 and 6 were
    // created in the same second; 3 has no proof at the server, 4 no header, 5 an empty one;
    // 7 has no creation time.
    const QDateTime other = kCreated.addSecs(3600);
    // 3 and 5 in other minutes: the archive counts any proof of a minute for all of it.
    service.headers = {{1, headerCreated(other)},
                       {2, headerCreated(kCreated)},
                       {3, headerCreated(kCreated.addSecs(120))},
                       {5, headerCreated(kCreated.addSecs(180))},
                       {6, headerCreated(kCreated)},
                       {7, headerCreated(std::nullopt)}};
    service.nachweis = {{1, noteOf("not-1")},
                        {2, noteOf("not-2")},
                        {5, noteOf("")},
                        {6, noteOf("not-6")},
                        {7, noteOf("not-7")}};
    const QString kept =
        u"Ausfuhrnachweis vom "_qs + other.toString(u"dd_MM_yyyy HH_mm"_qs) + u"_51.pdf"_qs;
    writeFile(file(kept), "alt-1");
    QList<MissingProof> proofs;
    QList<TKopf> kopfs;
    for (qint64 id : {1, 2, 3, 4, 5, 6, 7}) {
        kopfs << kopfFrom(id, service.headers.value(id));
        proofs << missingOf(kopfs.last());
    }
    ASSERT_EQ(kopfs[1].erstellt, u"05.03.2024 14:07"_qs);
    // 2 once more, as from a file added twice: one process, one proof.
    proofs << missingOf(kopfs[1]);

    const ProofFetchResult result = run(proofs);

    EXPECT_EQ(result.requested, 6);
    EXPECT_EQ(result.saved, 3);
    EXPECT_EQ(result.missingAtServer, 3);
    EXPECT_EQ(result.alreadyThere, 1);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(service.calls,
              (QStringList{u"header 2"_qs, u"nachweis 2"_qs, u"header 3"_qs, u"nachweis 3"_qs,
                           u"header 4"_qs, u"header 5"_qs, u"nachweis 5"_qs, u"header 6"_qs,
                           u"nachweis 6"_qs, u"header 7"_qs, u"nachweis 7"_qs}));
    const QMap<QString, QByteArray> expected = {
        {kept, "alt-1"},
        {u"Ausfuhrnachweis vom 05_03_2024 14_07_09.pdf"_qs, "not-2"},
        {u"Ausfuhrnachweis vom 05_03_2024 14_07_09 (2).pdf"_qs, "not-6"},
        {u"Ausfuhrnachweis vom Vorgang 7.pdf"_qs, "not-7"},
    };
    EXPECT_EQ(filesIn(folder()), expected);
    EXPECT_EQ(observer.events.first(), u"count 6");
    EXPECT_EQ(observer.events.last(), u"advanced 6/6");
    EXPECT_TRUE(observer.events.contains(u"saved Ausfuhrnachweis vom Vorgang 7.pdf"_qs));

    // Documents by period, asked for the same processes, gives the same names.
    QTemporaryDir byPeriod;
    service.overview = {proofOnly(2), proofOnly(6), proofOnly(7)};
    RecordingObserver periodObserver;
    fetchDocumentsByPeriod(service, QDate(2024, 3, 1), QDate(2024, 3, 31), byPeriod.path(),
                           periodObserver);
    QMap<QString, QByteArray> fetched = expected;
    fetched.remove(kept);
    EXPECT_EQ(filesIn(byPeriod.path()), fetched);

    // The archive finds every proof saved, and still lacks those the server did not have.
    const ProofArchive archive(folder());
    for (int i = 0; i < kopfs.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(archive.has(kopfs[i]), i == 0 || i == 1 || i == 5 || i == 6);
    }

    // Asked again, nothing is fetched any more but what the server lacks.
    service.calls.clear();
    const ProofFetchResult again = run(proofs);
    EXPECT_EQ(again.requested, 3);
    EXPECT_EQ(again.saved, 0);
    EXPECT_EQ(again.alreadyThere, 4);
    EXPECT_EQ(service.calls, (QStringList{u"header 3"_qs, u"nachweis 3"_qs, u"header 4"_qs,
                                          u"header 5"_qs, u"nachweis 5"_qs}));
    EXPECT_EQ(filesIn(folder()), expected);
}

TEST_F(ProofFetch, AFileUnderTheNameStaysUnlessItIsEmpty)
{
    // The declarations carry no creation time here, so the folder check before the run
    // cannot see the files: the run comes to them under the header's time.
    struct Case
    {
        const char *name;
        std::optional<QByteArray> before;
        QByteArray after;
        int saved;
        int alreadyThere;
    };
    const Case cases[] = {
        {"neu", std::nullopt, "not-9", 1, 0},
        {"vorhanden bleibt", QByteArray("alt"), "alt", 0, 1},
        {"leer ersetzt", QByteArray(""), "not-9", 1, 0},
    };
    const QString name = u"Ausfuhrnachweis vom 05_03_2024 14_07_09.pdf"_qs;
    service.headers = {{9, headerCreated(kCreated)}};
    service.nachweis = {{9, noteOf("not-9")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file(name));
        if (c.before)
            writeFile(file(name), *c.before);
        const ProofFetchResult result = run({MissingProof{9, u"0"_qs}});
        EXPECT_EQ(result.saved, c.saved);
        EXPECT_EQ(result.alreadyThere, c.alreadyThere);
        EXPECT_EQ(filesIn(folder()), (QMap<QString, QByteArray>{{name, c.after}}));
    }
#ifdef Q_OS_UNIX
    // A dangling link under the name is replaced, never written through.
    QTemporaryDir outside;
    const QString target = QDir(outside.path()).filePath(u"neu.txt"_qs);
    QFile::remove(file(name));
    ASSERT_TRUE(QFile::link(target, file(name)));
    EXPECT_EQ(run({MissingProof{9, u"0"_qs}}).saved, 1);
    EXPECT_FALSE(QFileInfo(file(name)).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target));
#endif
}

TEST_F(ProofFetch, AStopEndsBetweenTwoProcessesAndAnErrorKeepsWhatWasSaved)
{
    service.headers = {{1, headerCreated(std::nullopt)},
                       {2, headerCreated(std::nullopt)},
                       {3, headerCreated(std::nullopt)}};
    service.nachweis = {{1, noteOf("not-1")}, {2, noteOf("not-2")}, {3, noteOf("not-3")}};
    const QList<MissingProof> proofs = {{1, u"0"_qs}, {2, u"0"_qs}, {3, u"0"_qs}};

    observer.stopAtPoll = 1;
    const ProofFetchResult stopped = run(proofs);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.saved, 1);
    EXPECT_EQ(service.calls, (QStringList{u"header 1"_qs, u"nachweis 1"_qs}));
    EXPECT_EQ(filesIn(folder()).keys(), QStringList{u"Ausfuhrnachweis vom Vorgang 1.pdf"_qs});

    // The proof of 3 fails: 2 is saved, the error reaches the caller with the count, and no
    // temporary file stays behind.
    service.calls.clear();
    service.failOn = u"nachweis 3"_qs;
    observer.stopAtPoll = 0;
    ProofFetchResult result;
    const QString error = errorOf(
        [&] { fetchMissingProofs(service, proofs, folder(), observer, RunSettings(), result); });
    EXPECT_EQ(error, u"Der Server meldet einen Fehler: Testfehler"_qs);
    EXPECT_EQ(result.requested, 2);
    EXPECT_EQ(result.saved, 1);
    EXPECT_EQ(filesIn(folder()).keys(), (QStringList{u"Ausfuhrnachweis vom Vorgang 1.pdf"_qs,
                                                     u"Ausfuhrnachweis vom Vorgang 2.pdf"_qs}));

    // A folder that is gone: a German message, and nothing is asked.
    service.calls.clear();
    const QString gone = QDir(folder()).filePath(u"weg"_qs);
    EXPECT_EQ(errorOf([&] {
                  fetchMissingProofs(service, proofs, gone, observer, RunSettings(), result);
              }),
              u"Der Ordner „%1“ für die Ausfuhrnachweise existiert nicht."_qs.arg(
                  QDir::toNativeSeparators(gone)));
    EXPECT_TRUE(service.calls.isEmpty());
}

// The fake's tables answered from several connections at once, each call after a delay that
// makes later processes finish first.
class ConcurrentService : public IDataAccessServicePortType
{
public:
    explicit ConcurrentService(FakeDataAccess &inner)
        : m_inner(inner)
    {
    }
    QList<UebersichtVorgangExpDto>
    getUebersichtVorgangExpByCriteria(const QList<CriteriaDto> &a,
                                      const QList<CriteriaDto> &b) override
    {
        std::lock_guard lock(m_mutex);
        return m_inner.getUebersichtVorgangExpByCriteria(a, b);
    }
    std::optional<ExpDatKopfDto> getExpDatKopfByVorgang(const TXSLongEx &id) override
    {
        QThread::msleep(ulong(5 * (8 - id.value() % 8)));
        std::lock_guard lock(m_mutex);
        return m_inner.getExpDatKopfByVorgang(id);
    }
    QList<ExpDatWareDto> getExpDatWareByVorgang(const TXSLongEx &id) override
    {
        std::lock_guard lock(m_mutex);
        return m_inner.getExpDatWareByVorgang(id);
    }
    QByteArray getLogbuchReport(const TXSLongEx &id) override
    {
        std::lock_guard lock(m_mutex);
        return m_inner.getLogbuchReport(id);
    }
    std::optional<ExpRelKopfDto> getExpRelKopfByVorgang(const TXSLongEx &id) override
    {
        std::lock_guard lock(m_mutex);
        return m_inner.getExpRelKopfByVorgang(id);
    }
    std::optional<ExpNotKopfDto> getExpNotKopfByVorgang(const TXSLongEx &id) override
    {
        std::lock_guard lock(m_mutex);
        return m_inner.getExpNotKopfByVorgang(id);
    }

private:
    FakeDataAccess &m_inner;
    std::mutex m_mutex;
};

TEST_F(ProofFetch, SeveralConnectionsSaveTheSameFilesInTheListsOrder)
{
    // Pairs of processes share a second, so the " (2)" shows whose turn came first.
    QList<MissingProof> proofs;
    for (qint64 id = 1; id <= 16; ++id) {
        const ExpDatKopfDto header = headerCreated(kCreated.addSecs((id - 1) / 2));
        service.headers.insert(id, header);
        if (id % 5 != 0)
            service.nachweis.insert(id, noteOf("not-" + QByteArray::number(id)));
        proofs << missingOf(kopfFrom(id, header));
    }
    struct Outcome
    {
        QStringList events;
        QMap<QString, QByteArray> files;
        QStringList calls;
        int missing = 0;
    };
    const auto fetchWith = [&](int connections) {
        QTemporaryDir target;
        RecordingObserver o;
        RunSettings settings;
        settings.parallelRequests = connections;
        ConcurrentService concurrent(service);
        service.calls.clear();
        ProofFetchResult result;
        fetchMissingProofs(concurrent, proofs, target.path(), o, settings, result);
        Outcome outcome{o.events, filesIn(target.path()), service.calls, result.missingAtServer};
        outcome.calls.sort();
        return outcome;
    };
    const Outcome one = fetchWith(1);
    EXPECT_EQ(one.files.size(), 13);
    EXPECT_EQ(one.missing, 3);
    EXPECT_TRUE(one.files.contains(u"Ausfuhrnachweis vom 05_03_2024 14_07_10 (2).pdf"_qs));
    for (int connections : {4, 8}) {
        SCOPED_TRACE(connections);
        const Outcome many = fetchWith(connections);
        EXPECT_EQ(many.events, one.events);
        EXPECT_EQ(many.files, one.files);
        EXPECT_EQ(many.calls, one.calls);
        EXPECT_EQ(many.missing, one.missing);
    }
}

} // namespace
