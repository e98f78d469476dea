// Exports and saving run beside the window: a progress panel counts them, "Abbrechen" and Esc
// stop them without touching the target, and what could change the declarations waits.

#include "app/mainwindow.h"
#include "model/declarationmodel.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "jobtestutil.h"
#include "samplegen/sampledata.h"
#include "scripteddialogs.h"
#include "support/filebytes.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

namespace {

// Enough declarations that every job runs for a good while after its start, so the click
// reaches it in the middle.
constexpr int kDeclarations = 40000;

struct JobCase
{
    const char *action;
    const char *file;
};

const JobCase kJobs[] = {
    {"FileSaveAs1", "liste.vrq"},
    {"acFileExport", "liste.csv"},
#ifndef Q_OS_WIN
    // On Windows the Excel export still runs on the window's thread.
    {"acXlsxExport", "liste.xlsx"},
#endif
};

class LocalJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initOptionsFile());
        static const QString file = [] {
            static QTemporaryDir dir;
            DeclarationDocument doc;
            doc.replaceWith(makeUniformBatch(kDeclarations, 2, 1));
            const QString path = dir.path() + u"/gross.vrq"_qs;
            saveDeclarationFile(doc, path);
            return path;
        }();
        sample = file;
        window = std::make_unique<TMainFrm>(QStringList{sample});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        folder = home.path(u"ziel"_qs);
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    // The actions that would change the declarations in use, and the other jobs.
    std::vector<QAction *> guardedActions()
    {
        std::vector<QAction *> out;
        for (const char *name :
             {"FileOpen1", "acFileAdd1", "acGetDaten", "acGetDocuments", "acMandantWechseln",
              "FileSaveAs1", "acFileExport", "acXlsxExport", "acPrint", "acPrintPreview"})
            out.push_back(part<QAction>(*window, name));
        return out;
    }

    void expectIdle()
    {
        for (QAction *a : guardedActions())
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(part<QComboBox>(*window, "cbb1")->isEnabled());
        EXPECT_EQ(window->findChild<QPushButton *>(u"btnAbort"_qs), nullptr);
        EXPECT_FALSE(part<QProgressBar>(*window, "pb1")->isVisible());
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
    std::unique_ptr<TMainFrm> window;
    QString folder;
    QString sample;
};

// Each job, stopped by "Abbrechen" and by Esc: the old file stays byte for byte, nothing else
// is left in the folder, no message, and the window is idle again.
TEST_F(LocalJobTest, CancelLeavesTheOldFileAndNoPartialFile)
{
    for (const JobCase &job : kJobs) {
        for (const bool byEsc : {false, true}) {
            SCOPED_TRACE(std::string(job.action) + (byEsc ? " Esc" : " Abbrechen"));
            const QDir own(QDir(folder).filePath(QString::fromLatin1(job.action)
                                                 + (byEsc ? u"-esc"_qs : u"-abbrechen"_qs)));
            ASSERT_TRUE(own.mkpath(u"."_qs));
            const QString target = own.filePath(QString::fromLatin1(job.file));
            const QByteArray old = "die alte Datei\n";
            writeBytes(target, old);
            dialogs.fileNames = {target};
            dialogs.yesNoAnswers = {true}; // overwrite
            part<QAction>(*window, job.action)->trigger();
            ASSERT_TRUE(window->localJobActive());
            if (byEsc) {
                QTest::keyClick(part<QTreeView>(*window, "vst_Daten"), Qt::Key_Escape);
            } else {
                auto *abort = part<QPushButton>(*window, "btnAbort");
                ASSERT_TRUE(abort->isVisible());
                QTest::mouseClick(abort, Qt::LeftButton);
            }
            ASSERT_TRUE(finishLocalJob(*window));
            EXPECT_EQ(fileBytes(target), old);
            EXPECT_EQ(own.entryList(QDir::Files | QDir::Hidden),
                      QStringList{QString::fromLatin1(job.file)});
            EXPECT_TRUE(dialogs.messages.empty());
            expectIdle();
        }
    }
}

// "Drucken" draws the list beside the window, counting the declarations. To a PDF file, a cancel
// leaves the old file as it was and nothing beside it (printouts run to their end are checked
// page by page where printing is tested).
TEST_F(LocalJobTest, PrintingTheListRunsBesideTheWindowAndCanBeCancelled)
{
    const QString pdf = QDir(folder).filePath(u"liste.pdf"_qs);
    const QByteArray old = "die alte Datei\n";
    writeBytes(pdf, old);
    auto printToPdf = [&] {
        dialogs.printScripts.push_back([&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        });
        dialogs.printAnswers = {true};
        part<QAction>(*window, "acPrint")->trigger();
    };
    for (const bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "Esc" : "Abbrechen");
        printToPdf();
        ASSERT_TRUE(window->localJobActive());
        for (QAction *a : guardedActions())
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(part<QLabel>(*window, "LblCount")->text().endsWith(u" von 40.000"_qs))
            << part<QLabel>(*window, "LblCount")->text().toStdString();
        if (byEsc)
            QTest::keyClick(part<QTreeView>(*window, "vst_Daten"), Qt::Key_Escape);
        else
            QTest::mouseClick(part<QPushButton>(*window, "btnAbort"), Qt::LeftButton);
        ASSERT_TRUE(finishLocalJob(*window));
        EXPECT_EQ(fileBytes(pdf), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"liste.pdf"_qs});
        EXPECT_TRUE(dialogs.messages.empty());
        expectIdle();
    }
}

// While a job runs the window shows "n von m" and keeps the data-changing actions disabled; the
// tree stays usable. Afterwards everything is enabled again, after a failure as well.
TEST_F(LocalJobTest, ProgressAndDisabledActionsWhileAJobRuns)
{
    for (const JobCase &job : kJobs) {
        SCOPED_TRACE(job.action);
        const QString target = QDir(folder).filePath(QString::fromLatin1(job.file));
        QFile::remove(target);
        dialogs.fileNames = {target};
        part<QAction>(*window, job.action)->trigger();
        ASSERT_TRUE(window->localJobActive());
        for (QAction *a : guardedActions())
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(part<QComboBox>(*window, "cbb1")->isEnabled());
        EXPECT_TRUE(part<QTreeView>(*window, "vst_Daten")->isEnabled());
        auto *count = part<QLabel>(*window, "LblCount");
        EXPECT_TRUE(part<QProgressBar>(*window, "pb1")->isVisible());
        // Ctrl+O does nothing meanwhile: no file dialog is asked for.
        const size_t choosers = dialogs.startFolders.size();
        QTest::keyClick(part<QTreeView>(*window, "vst_Daten"), Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(dialogs.startFolders.size(), choosers);
        EXPECT_TRUE(QRegularExpression(u"^[0-9.]+ von [0-9.]+$"_qs).match(count->text()).hasMatch())
            << count->text().toStdString();
        ASSERT_TRUE(finishLocalJob(*window));
        EXPECT_TRUE(QFile::exists(target));
        EXPECT_TRUE(dialogs.messages.empty());
        expectIdle();
    }

    // The saved file is the document's file, byte for byte.
    const QString saved = QDir(folder).filePath(u"liste.vrq"_qs);
    const QString direct = home.path(u"direkt.vrq"_qs);
    saveDeclarationFile(window->document(), direct);
    EXPECT_EQ(fileBytes(saved), fileBytes(direct));

    // A failure ends in the message it always had, and the window is idle again.
    dialogs.fileNames = {home.path(u"nicht/da/x.csv"_qs)};
    part<QAction>(*window, "acFileExport")->trigger();
    ASSERT_TRUE(finishLocalJob(*window));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    expectIdle();
}

// Closing the window while a job runs stops the job first; the window closes after it, once
// the unsaved question is answered.
TEST_F(LocalJobTest, CloseDuringAJobStopsItFirst)
{
    const QString target = QDir(folder).filePath(u"liste.csv"_qs);
    dialogs.fileNames = {target};
    part<QAction>(*window, "acFileExport")->trigger();
    ASSERT_TRUE(window->localJobActive());
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(finishLocalJob(*window));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QFile::exists(target));
}

// "Datei hinzufügen..." reads beside the window with its progress in megabytes; Abbrechen keeps
// what is shown, and a read to the end adds the file as before.
TEST_F(LocalJobTest, AddingAFileCanBeCancelledAndKeepsWhatIsShown)
{
    auto *tree = part<QTreeView>(*window, "vst_Daten");
    const QString title = window->windowTitle();
    dialogs.fileNames = {sample};
    part<QAction>(*window, "acFileAdd1")->trigger();
    ASSERT_TRUE(window->localJobActive());
    EXPECT_FALSE(part<QAction>(*window, "FileOpen1")->isEnabled());
    EXPECT_TRUE(part<QLabel>(*window, "LblCount")->text().endsWith(u" MB"_qs))
        << part<QLabel>(*window, "LblCount")->text().toStdString();
    QTest::mouseClick(part<QPushButton>(*window, "btnAbort"), Qt::LeftButton);
    ASSERT_TRUE(finishLocalJob(*window));
    EXPECT_EQ(tree->model()->rowCount(), kDeclarations);
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window->windowTitle(), title);
    expectIdle();

    // To the end: the same declarations again, kept on "Nein" to the question about them.
    dialogs.fileNames = {sample};
    part<QAction>(*window, "acFileAdd1")->trigger();
    ASSERT_TRUE(finishLocalJob(*window));
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(tree->model()->rowCount(), 2 * kDeclarations);
    expectIdle();

    // The find bar's index is folded beside the window once the list is shown; typing then
    // searches the whole list.
    EXPECT_TRUE(window->model().searchPrepared());
    QTest::keyClicks(part<QLineEdit>(*window, "edSearch"), u"REF"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(tree->model()->rowCount(), 2 * kDeclarations, 10000);
    QTest::keyClicks(part<QLineEdit>(*window, "edSearch"), u"-nichtda"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(tree->model()->rowCount(), 0, 10000);
}

} // namespace
