// Opening a file with the program the system associates with it. On Windows the real shell
// starts a test viewer registered for PDF files; elsewhere the desktop's URL handling is
// observed at its seam.

#include "desktop/shellopen.h"
#include "support/testutil.h"
#include "support/testviewer.h"
#include "support/updatetestsupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Folders whose names a command line or a URL could take apart.
const char *const kFolders[] = {"Mein Ordner", "Zollanmeldungen Übersicht", "Nr. #5 zu 100%"};

// Makes FOLDER inside dir, writes content to Logtemp.pdf there and returns that path. Failures are
// recorded without stopping the test, so the caller still gets the path; the QFile closes when it
// goes out of scope, so the bytes are written before the return.
QString writePreview(const QTemporaryDir &dir, const char *folder, const QByteArray &content)
{
    const QString path = dir.filePath(QString::fromUtf8(folder)) + u"/Logtemp.pdf"_qs;
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

#ifdef Q_OS_WIN
TEST(ShellOpen, TheShellStartsTheRegisteredViewerWithTheFile)
{
    if (TestPdfViewer::userChoiceOverrides())
        GTEST_SKIP() << "a PDF viewer chosen in Explorer outranks the test's registration";
    QTemporaryDir dir;
    for (const char *folder : kFolders) {
        SCOPED_TRACE(folder);
        const QByteArray content = "%PDF-1.4 Vorschau " + QByteArray(folder);
        const QString path = writePreview(dir, folder, content);
        // Every folder uses the same log name, so the previous round's file is removed before a
        // new viewer is set up.
        const QString log = dir.filePath(u"geoeffnet.txt"_qs);
        QFile::remove(log);
        TestPdfViewer viewer(log);
        ASSERT_TRUE(viewer.registered());

        EXPECT_TRUE(openInShell(path));
        const auto opened = viewer.waitForOpened(30000);
        ASSERT_TRUE(opened.has_value()) << "the shell did not start the viewer";
        // The file is compared in native-separator form, with backslashes on Windows, as the test
        // expects it to reach the viewer.
        EXPECT_EQ(opened->file, QDir::toNativeSeparators(path));
        EXPECT_TRUE(sameBytes(opened->content, content));
    }
}

// A file type with no registered program and a path that does not exist must both give false, and
// the PDF viewer must stay unstarted.
TEST(ShellOpen, NothingToStartGivesFalse)
{
    QTemporaryDir dir;
    const QString unknownType = dir.filePath(u"Vorschau.velmaro-unbekannt"_qs);
    QFile file(unknownType);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString log = dir.filePath(u"geoeffnet.txt"_qs);
    TestPdfViewer viewer(log);
    ASSERT_TRUE(viewer.registered());

    EXPECT_FALSE(openInShell(unknownType));
    EXPECT_FALSE(openInShell(dir.filePath(u"fehlt/Logtemp.pdf"_qs)));
    EXPECT_FALSE(viewer.waitForOpened(2000).has_value());
}
#else
// Records what the desktop was asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL the handler received, in order of arrival.
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

TEST(ShellOpen, TheDesktopGetsTheFilesUrl)
{
    ensureApplication();
    UrlRecorder recorder;
    // Routes file URLs to the recorder's open slot instead of the desktop, so nothing is actually
    // started.
    QDesktopServices::setUrlHandler(u"file"_qs, &recorder, "open");
    QTemporaryDir dir;
    for (const char *folder : kFolders) {
        SCOPED_TRACE(folder);
        recorder.urls.clear();
        const QString path = writePreview(dir, folder, "%PDF-1.4");
        EXPECT_TRUE(openInShell(path));
        ASSERT_EQ(recorder.urls.size(), 1);
        // The round trip through the URL must return the exact path, so spaces, umlauts, '#' and
        // '%' in the folder names survive.
        EXPECT_EQ(recorder.urls[0].toLocalFile(), path);
    }
    // Restores normal file-URL handling for later tests.
    QDesktopServices::unsetUrlHandler(u"file"_qs);
}
#endif

} // namespace

#ifndef Q_OS_WIN
#include "test_shellopen.moc"
#endif
