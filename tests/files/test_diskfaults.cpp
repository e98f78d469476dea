// Every writer of the program against the ways a save can fail: the old file stays byte for
// byte, no temporary file is left behind, and the German message names the file and the reason.

#include "diskwriters.h"
#include "support/testutil.h"
#include "support/xlsxread.h"
#include "util/velmaroerror.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

// Size limits, immutable files and mount namespaces are Linux means.
#ifdef Q_OS_LINUX
namespace {

using diskwriters::DiskWriter;

QByteArray contents(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(fehlt)");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

QString saveError(const DiskWriter &writer, const QString &folder, int version)
{
    try {
        writer.save(folder, version);
    } catch (const VelmaroError &e) {
        return e.message();
    }
    return u"(kein Fehler)"_qs;
}

// The bytes each version of a writer produces, saved into a scratch folder.
QByteArray versionBytes(const DiskWriter &writer, int version)
{
    QTemporaryDir scratch;
    writer.save(scratch.path(), version);
    return contents(QDir(scratch.path()).filePath(writer.fileName));
}

class DiskFaults : public ::testing::TestWithParam<size_t>
{
protected:
    const DiskWriter &writer() const { return diskwriters::all().at(GetParam()); }
    // A home of its own; the options writer moves the data folder to where it saves.
    IsolatedHome home;
};

std::string writerName(const ::testing::TestParamInfo<size_t> &info)
{
    std::string name = diskwriters::all().at(info.param).name;
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// Faults that the test process can bring about itself.
TEST_P(DiskFaults, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    const DiskWriter &w = writer();
    const QString folder = home.path(u"ziel"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(w.fileName);
    const QByteArray newBytes = versionBytes(w, 1);
    ASSERT_GT(newBytes.size(), 16384) << "the new version must pass Qt's write buffer";

    using Arrange = std::function<std::shared_ptr<void>()>;
    const auto sizeLimit = [](rlim_t bytes) -> Arrange {
        return [bytes] { return std::make_shared<FileSizeLimit>(bytes); };
    };
    const auto readOnly = [](const QString &path) -> Arrange {
        return [path] {
            auto guard = std::make_shared<ReadOnly>(path);
            EXPECT_TRUE(guard->active()) << "cannot make " << path.toStdString() << " read-only";
            return guard;
        };
    };
    const struct
    {
        const char *what;
        Arrange arrange;
        QString reason;
    } cases[] = {
        {"file-size limit below the new size", sizeLimit(512), u"Dateigrößen-Grenze"_qs},
        {"device fails at once", sizeLimit(0), u"Dateigrößen-Grenze"_qs},
        {"device fails after 1 byte", sizeLimit(1), u"Dateigrößen-Grenze"_qs},
        {"device fails after 4096 bytes", sizeLimit(4096), u"Dateigrößen-Grenze"_qs},
        {"device fails after 16384 bytes", sizeLimit(16384), u"Dateigrößen-Grenze"_qs},
        {"device fails one byte short", sizeLimit(rlim_t(newBytes.size() - 1)),
         u"Dateigrößen-Grenze"_qs},
        {"read-only folder", readOnly(folder), u"keine Berechtigung"_qs},
        {"read-only file", readOnly(target), u"schreibgeschützt"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        w.save(folder, 0);
        const QByteArray before = contents(target);
        const QStringList entriesBefore = entries(folder);
        QString message;
        {
            const std::shared_ptr<void> fault = c.arrange();
            message = saveError(w, folder, 1);
        }
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(target))) << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        EXPECT_TRUE(sameBytes(contents(target), before));
        EXPECT_EQ(entries(folder), entriesBefore);
        // Nothing stays stuck: the next save goes through.
        EXPECT_EQ(saveError(w, folder, 1), u"(kein Fehler)"_qs);
        EXPECT_TRUE(sameBytes(contents(target), newBytes));
    }
}

TEST_P(DiskFaults, AFolderInThePlaceOfTheFileIsLeftAlone)
{
    const DiskWriter &w = writer();
    const QString folder = home.path(u"ziel"_qs);
    const QString target = QDir(folder).filePath(w.fileName);
    ASSERT_TRUE(QDir().mkpath(target));
    QFile inside(QDir(target).filePath(u"inhalt"_qs));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("alt");
    inside.close();

    const QString message = saveError(w, folder, 1);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(target))) << message.toStdString();
    EXPECT_TRUE(message.contains(u"Ordner"_qs)) << message.toStdString();
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(entries(target), QStringList{u"inhalt"_qs});
    EXPECT_EQ(contents(inside.fileName()), QByteArray("alt"));
    EXPECT_EQ(entries(folder), QStringList{w.fileName});
}

// A small tmpfs in a mount namespace of a helper process: a real "no space left on device".
TEST_P(DiskFaults, FullFileSystemKeepsTheOldFile)
{
    const DiskWriter &w = writer();
    const QString folder = home.path(u"voll"_qs);
    const QString out = home.path(u"ergebnis"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(out));
    QProcess helper;
    helper.start(u"unshare"_qs, {u"--user"_qs, u"--map-root-user"_qs, u"--mount"_qs,
                                 QString::fromLocal8Bit(DISKFAULT_HELPER), u"fullfs"_qs,
                                 QString::fromLatin1(w.name), folder, out});
    if (!helper.waitForStarted(10000))
        GTEST_SKIP() << "unshare is not available; a full file system cannot be simulated";
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QByteArray errors = helper.readAllStandardError();
    if (helper.exitCode() == 3 || errors.startsWith("unshare:"))
        GTEST_SKIP() << "no tmpfs can be mounted here: " << errors.toStdString();
    ASSERT_EQ(helper.exitCode(), 0) << errors.toStdString();

    const QString message = QString::fromUtf8(contents(out + u"/message"_qs));
    EXPECT_TRUE(message.contains(QDir(folder).filePath(w.fileName))) << message.toStdString();
    EXPECT_TRUE(message.contains(u"Speicherplatz"_qs)) << message.toStdString();
    EXPECT_TRUE(sameBytes(contents(out + u"/after"_qs), contents(out + u"/before"_qs)));
    EXPECT_TRUE(sameBytes(contents(out + u"/before"_qs), versionBytes(w, 0)));
    EXPECT_EQ(contents(out + u"/entries"_qs), w.fileName.toUtf8());
}

// The helper saves again and again; killed at random moments, it leaves one whole version.
TEST_P(DiskFaults, KilledDuringASaveLeavesAWholeFile)
{
    const DiskWriter &w = writer();
    const QString folder = home.path(u"ziel"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(w.fileName);
    const QByteArray versions[2] = {versionBytes(w, 0), versionBytes(w, 1)};
    w.save(folder, 0);

    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess helper;
        helper.start(QString::fromLocal8Bit(DISKFAULT_HELPER),
                     {u"loop"_qs, QString::fromLatin1(w.name), folder});
        ASSERT_TRUE(helper.waitForReadyRead(10000));
        ASSERT_EQ(helper.readLine().trimmed(), QByteArray("READY"));
        QThread::msleep(QRandomGenerator::global()->bounded(5, 200));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(10000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << "the helper ended on its own";

        const QByteArray now = contents(target);
        EXPECT_TRUE(now == versions[0] || now == versions[1])
            << "size " << now.size() << ", versions " << versions[0].size() << " and "
            << versions[1].size();
        QStringList left = entries(folder);
        // A killed writer cannot remove its lock; the next writer takes the stale one over.
        left.removeAll(w.fileName + u".lock"_qs);
        // The data is written to an unnamed file; at the end Qt links the finished file under
        // "<name>.XXXXXX" and renames that over the target. A kill between those two calls
        // leaves that complete copy behind, never a partial one and never anything else.
        static const QRegularExpression staging(u"\\A.+\\.[A-Za-z0-9]{6}\\z"_qs);
        for (const QString &name : QStringList(left)) {
            if (name.size() != w.fileName.size() + 7 || !name.startsWith(w.fileName + u'.')
                || !staging.match(name).hasMatch())
                continue;
            const QByteArray copy = contents(QDir(folder).filePath(name));
            EXPECT_TRUE(copy == versions[0] || copy == versions[1]) << name.toStdString();
            RecordProperty("staging_copy_left", name.toStdString());
            left.removeAll(name);
            QFile::remove(QDir(folder).filePath(name));
        }
        EXPECT_EQ(left, QStringList{w.fileName});
    }
    EXPECT_EQ(saveError(w, folder, 0), u"(kein Fehler)"_qs);
    EXPECT_TRUE(sameBytes(contents(target), versions[0]));
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, DiskFaults,
                         ::testing::Range(size_t(0), diskwriters::all().size()), writerName);

// The Excel export killed at random moments, again and again: the target is one whole workbook
// of either version, and no file of the export stays behind, neither beside the target nor in
// the temporary folder.
TEST(ExcelExportKilled, LeavesAWholeWorkbookAndNothingElse)
{
    IsolatedHome home;
    const DiskWriter &w = diskwriters::excelExport();
    const QString folder = home.path(u"ziel"_qs);
    const QString temp = home.path(u"tmp"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(temp));
    const QString target = QDir(folder).filePath(w.fileName);
    // Rows of the sheet "Meldungen" (with its header) in the two versions.
    const qsizetype rows[2] = {diskwriters::cachedDocument(0).count() + 1,
                               diskwriters::cachedDocument(1).count() + 1};
    w.save(folder, 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_qs, temp);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess helper;
        helper.setProcessEnvironment(env);
        helper.start(QString::fromLocal8Bit(DISKFAULT_HELPER),
                     {u"loop"_qs, QString::fromLatin1(w.name), folder});
        ASSERT_TRUE(helper.waitForReadyRead(10000));
        ASSERT_EQ(helper.readLine().trimmed(), QByteArray("READY"));
        QThread::msleep(QRandomGenerator::global()->bounded(20, 400));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(10000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << "the helper ended on its own";

        const qsizetype now = xlsxRows(readXlsx(target), u"Meldungen"_qs).size();
        EXPECT_TRUE(now == rows[0] || now == rows[1]) << now << " rows";
        QStringList left = entries(folder);
        // As for every atomic save: Qt links the finished file under "<name>.XXXXXX" just
        // before it renames it over the target; a kill between the two leaves that copy.
        static const QRegularExpression staging(u"\\Aexport\\.xlsx\\.[A-Za-z0-9]{6}\\z"_qs);
        for (const QString &name : QStringList(left)) {
            if (staging.match(name).hasMatch()) {
                RecordProperty("staging_copy_left", name.toStdString());
                left.removeAll(name);
                QFile::remove(QDir(folder).filePath(name));
            }
        }
        EXPECT_EQ(left, QStringList{w.fileName});
        EXPECT_EQ(entries(temp), QStringList());
    }
}

TEST(DeclarationFileDevice, ADeviceFailingAfterNBytesIsReported)
{
    // A device that takes N bytes and then refuses, as a full disk does.
    class FailingDevice final : public QIODevice
    {
    public:
        explicit FailingDevice(qint64 limit)
            : m_limit(limit)
        {
        }
        QByteArray written;

    protected:
        qint64 readData(char *, qint64) override { return -1; }
        qint64 writeData(const char *data, qint64 size) override
        {
            const qint64 n = std::min(size, m_limit - qint64(written.size()));
            if (n <= 0) {
                setErrorString(u"Auf dem Gerät ist kein Speicherplatz mehr verfügbar"_qs);
                return -1;
            }
            written.append(data, n);
            return n;
        }

    private:
        qint64 m_limit;
    };

    const DeclarationDocument doc = diskwriters::sampleDocument(1);
    const QByteArray whole = buildDeclarationFile(doc);
    for (const qint64 limit : {qint64(0), qint64(1), qint64(16384), qint64(whole.size() - 1)}) {
        SCOPED_TRACE(limit);
        FailingDevice device(limit);
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
        QString message = u"(kein Fehler)"_qs;
        try {
            writeDeclarationFile(doc, device);
        } catch (const VelmaroError &e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains(u"kein Speicherplatz"_qs)) << message.toStdString();
    }
    FailingDevice roomy(whole.size());
    ASSERT_TRUE(roomy.open(QIODevice::WriteOnly));
    writeDeclarationFile(doc, roomy);
    EXPECT_TRUE(sameBytes(roomy.written, whole));
}

} // namespace

#endif // Q_OS_LINUX
