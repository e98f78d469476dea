// Documents by period and the preview file: which operations run, the file names (same second,
// no creation time), what happens to files already there, cancelling and errors.

#include "server/documents.h"

#include "demoworker.h"
#include "server/soapservices.h"
#include "soaptestsupport.h"
#include "support/demoserverprocess.h"
#include "support/fakedataaccess.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

#ifdef Q_OS_LINUX
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace {

class RecordingObserver
{
public:
    // Handed to the run as its callbacks.
    operator DocumentsCallbacks()
    {
        // The lambdas capture this, so the observer must outlive the run that receives these
        // callbacks.
        DocumentsCallbacks callbacks;
        callbacks.overviewCounted = [this](int count) { overviewReceived(count); };
        callbacks.documentWritten = [this](const QString &path) { documentSaved(path); };
        callbacks.recordsDone = [this](int done, int count) { advanced(done, count); };
        // Each poll is recorded as "stop?", so the expected event lists show exactly where the run
        // asks whether it should stop.
        callbacks.stopWanted = [this] { return stopRequested(); };
        return callbacks;
    }
    QStringList events;
    int stopAtPoll = 0; // 1-based poll that answers "stop"; 0: never

    void overviewReceived(int count) { events << u"overview %1"_qs.arg(count); }
    // Only the file name is recorded, so the expected lists do not depend on the temporary
    // folder's path.
    void documentSaved(const QString &path) { events << u"saved "_qs + QFileInfo(path).fileName(); }
    void advanced(int done, int count) { events << u"advanced %1/%2"_qs.arg(done).arg(count); }
    bool stopRequested()
    {
        events << u"stop?"_qs;
        // Polls are counted from 1, so a stopAtPoll of 0 never matches; with 1, the very first
        // poll answers "stop".
        return ++m_polls == stopAtPoll;
    }

private:
    int m_polls = 0;
};

// The three flags say which of logbuch, ABD and Ausfuhrnachweis the run should ask for; the first
// test shows that each flag adds one call.
UebersichtVorgangExpDto overviewOf(qint64 id, bool log, bool rel, bool note)
{
    UebersichtVorgangExpDto o;
    o.id = id;
    o.logbuchExists = log;
    o.expRelPdf = rel;
    o.expNotPdf = note;
    return o;
}

// Without a time, created stays unset, which gives the "vom Vorgang <id>" name.
ExpDatKopfDto headerCreated(const std::optional<QDateTime> &created)
{
    ExpDatKopfDto h;
    if (created)
        h.created = SoapDateTime(*created);
    return h;
}

ExpRelKopfDto relOf(const QByteArray &pdf)
{
    ExpRelKopfDto r;
    r.pdf = pdf;
    return r;
}

ExpNotKopfDto noteOf(const QByteArray &pdf)
{
    ExpNotKopfDto n;
    n.pdf = pdf;
    return n;
}

// Every file of the folder with its content.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files are listed too, so any leftover temporary dot file breaks the comparisons. A
    // file that cannot be opened is reported and is still listed, with empty content.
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
    // ASSERT_TRUE inside a void helper returns only from writeFile, and the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Names print it as day_month_year hour_minute_second with zero padding, for example 05_03_2024
// 14_07_09.
const QDateTime kCreated(QDate(2024, 3, 5), QTime(14, 7, 9)); // local time

// Both a missing time and an invalid QDateTime fall back to the process id; 31 Dec 2024 4:05:06
// shows the padding of single digits.
TEST(DocumentNames, PrefixCreationTimeOrProcessId)
{
    struct Case
    {
        DocumentKind kind;
        std::optional<QDateTime> created;
        QString expected;
    };
    const Case cases[] = {
        {DocumentKind::Logbuch, kCreated, u"Logbuch vom 05_03_2024 14_07_09.pdf"_qs},
        {DocumentKind::ABD, QDateTime(QDate(2024, 12, 31), QTime(4, 5, 6)),
         u"ABD vom 31_12_2024 04_05_06.pdf"_qs},
        {DocumentKind::Ausfuhrnachweis, kCreated,
         u"Ausfuhrnachweis vom 05_03_2024 14_07_09.pdf"_qs},
        {DocumentKind::Logbuch, std::nullopt, u"Logbuch vom Vorgang 5000000001.pdf"_qs},
        {DocumentKind::ABD, QDateTime(), u"ABD vom Vorgang 5000000001.pdf"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(documentBaseName(c.kind, c.created, 5000000001ll), c.expected);
    }
}

// Names are compared without regard to case but keep the caller's spelling. The number goes before
// the extension and skips names already claimed: B.pdf becomes B (3).pdf because B (2).pdf was
// claimed earlier, and a second A (2).pdf becomes A (2) (2).pdf.
TEST(DocumentNames, ANameUsedInTheRunGetsTheNextFreeNumber)
{
    DocumentNames names;
    const std::pair<QString, QString> claims[] = {
        {u"A.pdf"_qs, u"A.pdf"_qs},
        {u"A.pdf"_qs, u"A (2).pdf"_qs},
        {u"a.PDF"_qs, u"a (3).PDF"_qs},
        {u"B (2).pdf"_qs, u"B (2).pdf"_qs},
        {u"B.pdf"_qs, u"B.pdf"_qs},
        {u"B.pdf"_qs, u"B (3).pdf"_qs},
        {u"A (2).pdf"_qs, u"A (2) (2).pdf"_qs},
    };
    for (const auto &[base, expected] : claims)
        EXPECT_EQ(names.claim(base), expected) << base.toStdString();
}

// Each test gets a fresh temporary folder, fake service and observer; run always asks for March
// 2024.
class DocumentsRun : public testing::Test
{
protected:
    QString folder() const { return dir.path(); }
    DocumentsResult run(RecordingObserver &o)
    {
        return fetchDocumentsByPeriod(service, QDate(2024, 3, 1), QDate(2024, 3, 31), folder(), o);
    }

    QTemporaryDir dir;
    FakeDataAccess service;
    RecordingObserver observer;
};

TEST_F(DocumentsRun, FlagsChooseTheOperationsAndNamesNeverClash)
{
    // 1 and 2 were created in the same second; 3 has no document; 4 has no header; 55 has no
    // creation time; 56's ABD comes without a record.
    service.overview = {overviewOf(1, true, true, true),    overviewOf(2, true, true, false),
                        overviewOf(3, false, false, false), overviewOf(4, true, true, true),
                        overviewOf(55, true, false, true),  overviewOf(56, false, true, false)};
    service.headers = {{1, headerCreated(kCreated)},
                       {2, headerCreated(kCreated)},
                       {3, headerCreated(kCreated)},
                       {55, headerCreated(std::nullopt)},
                       {56, headerCreated(std::nullopt)}};
    service.logbuch = {{1, "log-1"}, {2, "log-2"}, {4, "log-4"}, {55, "log-55"}};
    service.abd = {{1, relOf("abd-1")}, {2, relOf("abd-2")}};
    service.nachweis = {{1, noteOf("not-1")}, {55, noteOf("not-55")}};

    const DocumentsResult result = run(observer);
    // Every overview row counts as a process, including 3 and 4, which yield no file: 3 + 2 + 0 +
    // 0 + 2 + 1 = 8 saved.
    EXPECT_EQ(result.processes, 6);
    EXPECT_EQ(result.saved, 8);
    EXPECT_FALSE(result.cancelled);
    // One header call per process, always before its documents. Process 4 has no header, so its
    // documents are never asked for. 55 skips ABD because its flag is off, and 56 asks for ABD
    // even though the fake holds no record for it.
    EXPECT_EQ(service.calls,
              (QStringList{u"overview"_qs, u"header 1"_qs, u"logbuch 1"_qs, u"abd 1"_qs,
                           u"nachweis 1"_qs, u"header 2"_qs, u"logbuch 2"_qs, u"abd 2"_qs,
                           u"header 3"_qs, u"header 4"_qs, u"header 55"_qs, u"logbuch 55"_qs,
                           u"nachweis 55"_qs, u"header 56"_qs, u"abd 56"_qs}));
    // 2 shares 1's creation second, so its names take " (2)". 56's ABD without a record is still
    // written, as an empty file.
    const QMap<QString, QByteArray> expected = {
        {u"Logbuch vom 05_03_2024 14_07_09.pdf"_qs, "log-1"},
        {u"ABD vom 05_03_2024 14_07_09.pdf"_qs, "abd-1"},
        {u"Ausfuhrnachweis vom 05_03_2024 14_07_09.pdf"_qs, "not-1"},
        {u"Logbuch vom 05_03_2024 14_07_09 (2).pdf"_qs, "log-2"},
        {u"ABD vom 05_03_2024 14_07_09 (2).pdf"_qs, "abd-2"},
        {u"Logbuch vom Vorgang 55.pdf"_qs, "log-55"},
        {u"Ausfuhrnachweis vom Vorgang 55.pdf"_qs, "not-55"},
        {u"ABD vom Vorgang 56.pdf"_qs, ""},
    };
    EXPECT_EQ(filesIn(folder()), expected);
    // Progress is reported after each process, and the stop poll comes between processes: six
    // advances and five polls, with none after the last.
    EXPECT_EQ(observer.events, (QStringList{u"overview 6"_qs,
                                            u"saved Logbuch vom 05_03_2024 14_07_09.pdf"_qs,
                                            u"saved ABD vom 05_03_2024 14_07_09.pdf"_qs,
                                            u"saved Ausfuhrnachweis vom 05_03_2024 14_07_09.pdf"_qs,
                                            u"advanced 1/6"_qs,
                                            u"stop?"_qs,
                                            u"saved Logbuch vom 05_03_2024 14_07_09 (2).pdf"_qs,
                                            u"saved ABD vom 05_03_2024 14_07_09 (2).pdf"_qs,
                                            u"advanced 2/6"_qs,
                                            u"stop?"_qs,
                                            u"advanced 3/6"_qs,
                                            u"stop?"_qs,
                                            u"advanced 4/6"_qs,
                                            u"stop?"_qs,
                                            u"saved Logbuch vom Vorgang 55.pdf"_qs,
                                            u"saved Ausfuhrnachweis vom Vorgang 55.pdf"_qs,
                                            u"advanced 5/6"_qs,
                                            u"stop?"_qs,
                                            u"saved ABD vom Vorgang 56.pdf"_qs,
                                            u"advanced 6/6"_qs}));
}

// A run that gets an empty document keeps an existing file and does not count it. With no file
// there, the empty document is written and counted.
TEST_F(DocumentsRun, FilesFromBeforeAreReplacedButNeverByAnEmptyDocument)
{
    struct Case
    {
        const char *name;
        std::optional<QByteArray> before;
        QByteArray served;
        QByteArray after;
        int saved;
    };
    const Case cases[] = {
        {"neu", std::nullopt, "neu", "neu", 1},
        {"ersetzt", QByteArray("alt"), "neu", "neu", 1},
        {"leer behält", QByteArray("alt"), "", "alt", 0},
        {"leer neu", std::nullopt, "", "", 1},
    };
    const QString name = u"Logbuch vom 05_03_2024 14_07_09.pdf"_qs;
    service.overview = {overviewOf(7, true, false, false)};
    service.headers = {{7, headerCreated(kCreated)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied of the one name before each case so that a case does not see the
        // previous case's file.
        QFile::remove(QDir(folder()).filePath(name));
        if (c.before)
            writeFile(QDir(folder()).filePath(name), *c.before);
        service.logbuch = {{7, c.served}};
        RecordingObserver o;
        EXPECT_EQ(run(o).saved, c.saved);
        EXPECT_EQ(filesIn(folder()), (QMap<QString, QByteArray>{{name, c.after}}));
    }
}

#ifdef Q_OS_UNIX
// A link planted in the documents folder under the name of a coming document (or of the
// preview file) is replaced by the document; its target, outside the folder, stays as it was
// and a dangling link creates nothing outside.
TEST_F(DocumentsRun, APlantedLinkIsReplacedNeverFollowed)
{
    QTemporaryDir outside;
    const QString victim = QDir(outside.path()).filePath(u"wichtig.txt"_qs);
    writeFile(victim, "bleibt");
    const QString missing = QDir(outside.path()).filePath(u"neu.txt"_qs);
    const QString name = u"Logbuch vom 05_03_2024 14_07_09.pdf"_qs;
    service.overview = {overviewOf(7, true, false, false)};
    service.headers = {{7, headerCreated(kCreated)}};
    service.logbuch = {{7, "pdf-7"}};
    // One link points at an existing file outside the folder, the other at a path that does not
    // exist yet.
    for (const QString &target : {victim, missing}) {
        SCOPED_TRACE(target.toStdString());
        const QString link = QDir(folder()).filePath(name);
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        RecordingObserver o;
        EXPECT_EQ(run(o).saved, 1);
        // The link must now be a regular file that holds the document.
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_EQ(filesIn(folder()), (QMap<QString, QByteArray>{{name, "pdf-7"}}));
    }
    const QString preview = QDir(folder()).filePath(u"Logtemp.pdf"_qs);
    ASSERT_TRUE(QFile::link(victim, preview));
    // The preview file name is also planted as a link, and the preview must replace it in the same
    // way.
    EXPECT_EQ(fetchDocumentToPreview(service, DocumentKind::Logbuch, 7, folder()), preview);
    EXPECT_FALSE(QFileInfo(preview).isSymLink());
    // The outside folder must still hold only the original file with its content; no file may
    // appear at the dangling link's target.
    EXPECT_EQ(filesIn(outside.path()), (QMap<QString, QByteArray>{{u"wichtig.txt"_qs, "bleibt"}}));
}
#endif

// A stop answered at the first poll, which comes after process 1 is finished, keeps both of its
// documents and fetches nothing of process 2.
TEST_F(DocumentsRun, CancelEndsAfterTheProcessInHand)
{
    service.overview = {overviewOf(1, true, false, true), overviewOf(2, true, false, false)};
    service.headers = {{1, headerCreated(std::nullopt)}, {2, headerCreated(std::nullopt)}};
    service.logbuch = {{1, "log-1"}, {2, "log-2"}};
    service.nachweis = {{1, noteOf("not-1")}};
    observer.stopAtPoll = 1;
    const DocumentsResult result = run(observer);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.processes, 1);
    EXPECT_EQ(service.calls.last(), u"nachweis 1");
    // QMap keys are sorted, so Ausfuhrnachweis comes before Logbuch.
    EXPECT_EQ(filesIn(folder()).keys(), (QStringList{u"Ausfuhrnachweis vom Vorgang 1.pdf"_qs,
                                                     u"Logbuch vom Vorgang 1.pdf"_qs}));
}

TEST_F(DocumentsRun, AnErrorEndsTheRunAndKeepsTheFilesWrittenBefore)
{
    struct Case
    {
        const char *name;
        QString failOn;
        QString blockingFolder; // a folder where a file should go
        QStringList kept;
        QString message;
    };
    // "Dienst" makes the fake fail on the ABD call of process 2, after its logbuch is saved;
    // "Datei" puts a folder where the second logbuch should go, so only the first file can be
    // written.
    const Case cases[] = {
        {"Dienst",
         u"abd 2"_qs,
         QString(),
         {u"Logbuch vom Vorgang 1.pdf"_qs, u"Logbuch vom Vorgang 2.pdf"_qs},
         u"Der Server meldet einen Fehler: Testfehler"_qs},
        {"Datei",
         QString(),
         u"Logbuch vom Vorgang 2.pdf"_qs,
         {u"Logbuch vom Vorgang 1.pdf"_qs},
         u"Die Datei „%1“ konnte nicht gespeichert werden: an dieser Stelle steht ein Ordner."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own folder and service instead of the fixture's, so the cases share
        // no files or recorded calls.
        QTemporaryDir target;
        FakeDataAccess s;
        s.overview = {overviewOf(1, true, false, false), overviewOf(2, true, true, false)};
        s.headers = {{1, headerCreated(std::nullopt)}, {2, headerCreated(std::nullopt)}};
        s.logbuch = {{1, "log-1"}, {2, "log-2"}};
        s.failOn = c.failOn;
        if (!c.blockingFolder.isEmpty()) {
            ASSERT_TRUE(QDir(target.path()).mkdir(c.blockingFolder));
        }
        RecordingObserver o;
        // The expected message for the folder case names the blocking path with native separators,
        // filled in for %1.
        EXPECT_EQ(errorOf([&] {
                      fetchDocumentsByPeriod(s, QDate(2024, 3, 1), QDate(2024, 3, 31),
                                             target.path(), o);
                  }),
                  c.message.contains(u"%1"_qs) ? c.message.arg(
                      QDir::toNativeSeparators(QDir(target.path()).filePath(c.blockingFolder)))
                                               : c.message);
        EXPECT_EQ(filesIn(target.path()).keys(), c.kept);
    }
}

// Both the missing folder and a period that ends before it starts must throw before the overview
// is requested, and no callback may fire.
TEST_F(DocumentsRun, AMissingFolderOrBadPeriodFailsBeforeAnyRequest)
{
    service.overview = {overviewOf(1, true, false, false)};
    const QString missing = QDir(folder()).filePath(u"fehlt"_qs);
    EXPECT_EQ(errorOf([&] {
                  fetchDocumentsByPeriod(service, QDate(2024, 3, 1), QDate(2024, 3, 31), missing,
                                         observer);
              }),
              u"Der Ordner „%1“ für die Dokumente existiert nicht."_qs.arg(
                  QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(errorOf([&] {
                    fetchDocumentsByPeriod(service, QDate(2024, 3, 2), QDate(2024, 3, 1), folder(),
                                           observer);
                }).startsWith(u"Der Zeitraum ist ungültig"_qs));
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_TRUE(observer.events.isEmpty());
}

// Every kind is written to the same file, Logtemp.pdf, replacing what was there; a record without
// a pdf and no record at all both give an empty file.
TEST(DocumentPreview, FetchesTheChosenKindIntoTheOneFileAndReplacesIt)
{
    QTemporaryDir dir;
    FakeDataAccess service;
    service.logbuch = {{4711, "log-4711"}};
    service.abd = {{4711, relOf("abd-4711")}};
    service.nachweis = {{4711, noteOf("not-4711")}, {4712, ExpNotKopfDto{}}};
    struct Case
    {
        DocumentKind kind;
        qint64 id;
        QString call;
        QByteArray content;
    };
    const Case cases[] = {
        {DocumentKind::Logbuch, 4711, u"logbuch 4711"_qs, "log-4711"},
        {DocumentKind::ABD, 4711, u"abd 4711"_qs, "abd-4711"},
        {DocumentKind::Ausfuhrnachweis, 4711, u"nachweis 4711"_qs, "not-4711"},
        {DocumentKind::Ausfuhrnachweis, 4712, u"nachweis 4712"_qs, ""}, // record without pdf
        {DocumentKind::ABD, 4712, u"abd 4712"_qs, ""},                  // no record at all
        {DocumentKind::Logbuch, 4711, u"logbuch 4711"_qs, "log-4711"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        service.calls.clear();
        const QString path = fetchDocumentToPreview(service, c.kind, c.id, dir.path());
        EXPECT_EQ(path, dir.path() + u"/Logtemp.pdf"_qs);
        EXPECT_EQ(service.calls, QStringList{c.call});
        EXPECT_EQ(filesIn(dir.path()), (QMap<QString, QByteArray>{{u"Logtemp.pdf"_qs, c.content}}));
    }
    // A failing call leaves the previous preview as it was.
    service.failOn = u"abd 4711"_qs;
    EXPECT_EQ(
        errorOf([&] { fetchDocumentToPreview(service, DocumentKind::ABD, 4711, dir.path()); }),
        u"Der Server meldet einen Fehler: Testfehler"_qs);
    EXPECT_EQ(filesIn(dir.path()).value(u"Logtemp.pdf"_qs), "log-4711");
}

// Documents by period from the stand-in server, from 1 January 2024 to `lastDay`, on a worker
// thread as the window runs them.
DocumentsResult documentsFromServer(const DemoServerProcess &server, QDate lastDay,
                                    const QString &folder, RecordingObserver &observer)
{
    // result is assigned on the worker thread; runOnWorkerThread waits for that thread, so the
    // value is complete when it is returned here.
    DocumentsResult result;
    EXPECT_EQ(runOnWorkerThread(server,
                                [&](IDataAccessServicePortType &service) {
                                    result = fetchDocumentsByPeriod(service, QDate(2024, 1, 1),
                                                                    lastDay, folder, observer);
                                }),
              u"(kein Fehler)");
    return result;
}

TEST(DocumentsEndToEnd, EveryDocumentOfThePeriodLandsInItsOwnFile)
{
    ensureApplication();
    IsolatedHome home;
    QTemporaryDir folder;
    // 40 declarations on two days with a fixed seed; the test expects several of them to share
    // creation times.
    DemoServerProcess server({u"--declarations"_qs, u"40"_qs, u"--seed"_qs, u"3"_qs, u"--from"_qs,
                              u"2024-01-01"_qs, u"--to"_qs, u"2024-01-02"_qs});
    ASSERT_GT(server.port(), 0);
    RecordingObserver observer;
    const DocumentsResult result =
        documentsFromServer(server, QDate(2024, 1, 2), folder.path(), observer);
    EXPECT_EQ(result.processes, 40);
    const QMap<QString, QByteArray> files = filesIn(folder.path());
    EXPECT_EQ(files.size(), result.saved);

    // Each file holds the document of another process: nothing was overwritten, even where
    // declarations were created in the same minute.
    const QRegularExpression processOf(u"Vorgang ([0-9]+)"_qs);
    QMap<QString, QSet<QString>> processesByKind;
    for (auto it = files.begin(); it != files.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Each file is expected to name its process in its own text, which is read here as
        // "Vorgang <digits>".
        EXPECT_TRUE(it.value().startsWith("%PDF-1."));
        const QRegularExpressionMatch m = processOf.match(QString::fromLatin1(it.value()));
        ASSERT_TRUE(m.hasMatch());
        // The kind is the first word of the file name (Logbuch, ABD or Ausfuhrnachweis).
        const QString kind = it.key().section(u' ', 0, 0);
        // A process number seen twice for one kind would mean one file was written over another.
        EXPECT_FALSE(processesByKind[kind].contains(m.captured(1)));
        processesByKind[kind].insert(m.captured(1));
    }
    // At least one " (2)" name shows that the numbering for names already taken was exercised.
    EXPECT_TRUE(std::any_of(files.keyBegin(), files.keyEnd(), [](const QString &n) {
        return n.contains(u" (2).pdf"_qs);
    })) << "40 declarations in two days share creation minutes";

    QMap<QString, int> counts;
    // stop returns the server's per-operation counts as "name count" lines; lines of any other
    // shape are skipped.
    for (const QByteArray &line : server.stop().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            counts.insert(QString::fromUtf8(parts[0]), parts[1].toInt());
    }
    // One header call per process; each kind's file count must equal the calls of its operation,
    // and the goods operation is never called.
    EXPECT_EQ(counts.value(u"getExpDatKopfByVorgang"_qs), 40);
    EXPECT_EQ(processesByKind.value(u"Logbuch"_qs).size(), counts.value(u"getLogbuchReport"_qs));
    EXPECT_EQ(processesByKind.value(u"ABD"_qs).size(), counts.value(u"getExpRelKopfByVorgang"_qs));
    EXPECT_EQ(processesByKind.value(u"Ausfuhrnachweis"_qs).size(),
              counts.value(u"getExpNotKopfByVorgang"_qs));
    EXPECT_EQ(counts.value(u"getExpDatWareByVorgang"_qs), 0);
}

// Documents of several megabytes are decoded in pieces; every byte arrives in its place.
TEST(DocumentsEndToEnd, ALargeDocumentArrivesWhole)
{
    ensureApplication();
    IsolatedHome home;
    QTemporaryDir folder;
    DemoServerProcess server({u"--declarations"_qs, u"2"_qs, u"--document-mb"_qs, u"3"_qs});
    ASSERT_GT(server.port(), 0);
    RecordingObserver observer;
    const DocumentsResult result =
        documentsFromServer(server, QDate(2024, 1, 31), folder.path(), observer);
    const QMap<QString, QByteArray> files = filesIn(folder.path());
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(files.size(), result.saved);
    for (auto it = files.begin(); it != files.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QByteArray &pdf = it.value();
        // Each document must arrive at exactly 3 MiB.
        EXPECT_EQ(pdf.size(), 3 * 1024 * 1024);
        EXPECT_TRUE(pdf.startsWith("%PDF-1."));
        // The filler after the end marker is one comment line of letters, ended by a break.
        const qsizetype end = pdf.indexOf("%%EOF\n");
        ASSERT_GT(end, 0);
        // "%%EOF\n" is 6 bytes, so end + 6 starts the next line, and + 7 skips its leading "%".
        // The length size - end - 8 stops before the final newline, which is checked on its own.
        const QByteArray filler = pdf.mid(end + 7, pdf.size() - end - 8);
        EXPECT_TRUE(
            std::all_of(filler.begin(), filler.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
        EXPECT_TRUE(pdf.endsWith('\n'));
    }
}

// The first export process of the stand-in server's January that has a document, and which.
std::pair<qint64, DocumentKind> firstDocument(IDataAccessServicePortType &service)
{
    // Rows are tried in order, and within a row logbuch before ABD before Ausfuhrnachweis; a
    // missing id is taken as 0.
    const QList<UebersichtVorgangExpDto> overview = service.getUebersichtVorgangExpByCriteria(
        {periodCriteria(QDate(2024, 1, 1), QDate(2024, 1, 31))}, {});
    for (const UebersichtVorgangExpDto &o : overview) {
        const qint64 id = o.id.valueOr(0);
        if (o.logbuchExists.valueOr(false))
            return {id, DocumentKind::Logbuch};
        if (o.expRelPdf.valueOr(false))
            return {id, DocumentKind::ABD};
        if (o.expNotPdf.valueOr(false))
            return {id, DocumentKind::Ausfuhrnachweis};
    }
    throw VelmaroError(u"Der Stand-in-Server hat kein Dokument."_qs);
}

QStringList faultOnDocuments(const QString &kind)
{
    QStringList args;
    // Each operation adds the pair "--fault", "<kind>:<operation>", so one kind gives six
    // arguments.
    for (const char *operation :
         {"getLogbuchReport", "getExpRelKopfByVorgang", "getExpNotKopfByVorgang"})
        args << u"--fault"_qs << kind + u':' + QString::fromLatin1(operation);
    return args;
}

// A document that breaks off, is no base64 or is larger than allowed ends the run with a
// German message; the preview from before stays, and no file, whole or partial, is left.
TEST(DocumentsEndToEnd, AFailedDocumentLeavesNoFileBehind)
{
    ensureApplication();
    IsolatedHome home;
    const qint64 mib = 1024 * 1024;
    const struct
    {
        const char *what;
        QStringList args;
        qint64 maxStreamed; // 0: the default
        QString expected;
    } cases[] = {
        {"base64 broken in the middle", faultOnDocuments(u"bad-base64"_qs), 0,
         u"keinen gültigen Wert (Base64)"_qs},
        {"answer cut off",
         QStringList{u"--document-mb"_qs, u"2"_qs} + faultOnDocuments(u"truncated"_qs), 0,
         u"vorzeitig geschlossen"_qs},
        {"document beyond the limit",
         {u"--document-mb"_qs, u"3"_qs},
         2 * mib,
         u"ist zu groß (mehr als 2 MB)"_qs},
        {"endless answer", faultOnDocuments(u"huge"_qs), 2 * mib,
         u"ist zu groß (mehr als 2 MB)"_qs},
    };
    // The limit cases set maxStreamedDocumentBytes to 2 MiB; the other cases keep the default, and
    // the expected text is a fragment of the German message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DemoServerProcess server(QStringList{u"--declarations"_qs, u"3"_qs} + c.args);
        ASSERT_GT(server.port(), 0);
        HttpTransportSettings settings;
        if (c.maxStreamed > 0)
            settings.maxStreamedDocumentBytes = c.maxStreamed;
        QTemporaryDir preview;
        QTemporaryDir period;
        // The old preview "alt" must survive every failed fetch.
        writeFile(previewFilePath(preview.path()), "alt");
        RecordingObserver observer;
        const QString error = runOnWorkerThread(
            server,
            [&](IDataAccessServicePortType &service) {
                const auto [id, kind] = firstDocument(service);
                // A preview error is checked and swallowed here so that the period run still goes
                // ahead; the period run's error is what runOnWorkerThread returns.
                try {
                    fetchDocumentToPreview(service, kind, id, preview.path());
                } catch (const VelmaroError &e) {
                    EXPECT_TRUE(e.message().contains(c.expected)) << e.what();
                }
                fetchDocumentsByPeriod(service, QDate(2024, 1, 1), QDate(2024, 1, 31),
                                       period.path(), observer);
            },
            settings);
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
        EXPECT_EQ(filesIn(preview.path()), (QMap<QString, QByteArray>{{u"Logtemp.pdf"_qs, "alt"}}));
        // Even hidden and system entries count, so no partial or temporary file may remain in the
        // period folder.
        EXPECT_TRUE(
            QDir(period.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty());
    }
}

#ifdef Q_OS_LINUX
#if defined(__SANITIZE_ADDRESS__)
// Set under GCC's AddressSanitizer macro, or where clang reports the feature through
// __has_feature.
#define VELMARO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMARO_UNDER_ASAN 1
#endif
#endif

// Run in a child process, which alone gets the limit: with less address space than holding a
// 20 MiB document takes (its base64 text and the decoded bytes), the document is streamed to
// its file all the same, byte for byte what the server sent; held in memory it cannot be.
TEST(DocumentsEndToEndDeathTest, ADocumentLargerThanTheMemoryAllowsGoesStraightToItsFile)
{
#ifdef VELMARO_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: an address-space "
                    "limit cannot be set under it";
#endif
    // The threadsafe style starts the child by running the test binary again, so the child starts
    // fresh rather than as a copy of a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Holding the document takes about 26.7 MiB of base64 text plus 20 MiB of decoded bytes, about
    // 46.7 MiB, which is more than the 40 MiB of headroom allowed above current use.
    constexpr qint64 kDocument = qint64(20) << 20;
    constexpr qint64 kHeadroom = qint64(40) << 20;
    // Returns the exit code; the stand-in server ends with it, or the child's output would stay
    // open until the server's own time limit.
    const auto run = [](bool streamed) -> int {
        ensureApplication();
        IsolatedHome home;
        QTemporaryDir folder;
        // A child that aborts cannot stop its server, which holds the child's output open:
        // the server ends with the child instead of at its own time limit.
        DemoServerProcess server({u"--declarations"_qs, u"1"_qs, u"--document-mb"_qs,
                                  QString::number(kDocument >> 20), u"--end-with-parent"_qs});
        std::pair<qint64, DocumentKind> document;
        // Exit code 3 marks a setup failure, kept apart from 1 (fetch failed) and 2 (content
        // differs).
        if (server.port() == 0 || runOnWorkerThread(server, [&](IDataAccessServicePortType &s) {
                                      document = firstDocument(s);
                                  }) != u"(kein Fehler)")
            return 3;
        // Threads share one heap, so the limit is not spent on reserved per-thread heaps.
        mallopt(M_ARENA_MAX, 1);
        // The first field of statm is the process's total size in pages, so it is multiplied by
        // the page size to give bytes in use.
        QFile statm(u"/proc/self/statm"_qs);
        rlimit unlimited{};
        if (!statm.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &unlimited) != 0)
            return 3;
        const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * getpagesize();
        // Only the soft limit is lowered; the hard limit stays, so the limit can be lifted again
        // below.
        const rlimit tight{rlim_t(used + kHeadroom), unlimited.rlim_max};
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            return 3;
        QString path;
        QByteArray held;
        // The streamed run writes the document to the preview file, and the other run holds it in
        // memory with fetchDocumentBytes.
        const QString error = runOnWorkerThread(server, [&](IDataAccessServicePortType &s) {
            if (streamed)
                path = fetchDocumentToPreview(s, document.second, document.first, folder.path());
            else
                held = fetchDocumentBytes(s, document.second, document.first);
        });
        // The limit is lifted before printing and before the fetch for comparison, which needs the
        // whole document in memory.
        setrlimit(RLIMIT_AS, &unlimited);
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        if (!streamed)
            return error == u"(kein Fehler)" ? 0 : 1;
        if (error != u"(kein Fehler)")
            return 1;
        // With the limit lifted, the same document as the server sends it, held whole.
        HttpTransportSettings large;
        // 4 × 20 MiB = 80 MiB, so the size limit does not refuse the comparison fetch.
        large.maxDocumentBytes = 4 * kDocument;
        runOnWorkerThread(
            server,
            [&](IDataAccessServicePortType &s) {
                held = fetchDocumentBytes(s, document.second, document.first);
            },
            large);
        QFile saved(path);
        if (!saved.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray bytes = saved.readAll();
        // The file must hold at least the full 20 MiB and equal the held bytes; otherwise the exit
        // code is 2.
        return bytes.size() >= kDocument && bytes == held ? 0 : 2;
    };
    // run's locals are destroyed when it returns; _Exit then ends the child at once with its code,
    // without static destructors or atexit handlers.
    const auto underLimit = [&run](bool streamed) { std::_Exit(run(streamed)); };
    // The streamed child must exit with 0.
    EXPECT_EXIT(underLimit(true), ::testing::ExitedWithCode(0), "");
    // The limit is tight enough to matter: holding the document fails under it, with a message
    // or, where Qt's own network thread runs out, an abort.
    EXPECT_EXIT(
        underLimit(false),
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) == 1; }, "");
}
#endif

} // namespace
