// Saving, exporting and the two document actions of the main window when the disk refuses:
// one German message naming the file and the reason, the old file as it was, the shown
// declarations untouched and the window ready for the next action.

#include "app/mainwindow.h"
#include "app/progresspanel.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "dialogtestutil.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "serverwindowtestutil.h"
#include "support/demoserverprocess.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeView>

#include <memory>

// Size limits and immutable files are Linux means.
#ifdef Q_OS_LINUX
namespace {

// A file that cannot be opened reads as "(fehlt)". A deleted target therefore fails the comparison
// with "alter Inhalt" instead of passing unnoticed.
QByteArray contents(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(fehlt)");
}

// ASSERT_TRUE in a void helper returns only from this helper, so a failed open is reported but the
// test goes on. Truncate makes every case start with exactly "alter Inhalt", whatever an earlier
// case left.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Hidden and system entries count as well. Any file a failed write leaves in the folder, even a
// dot-named one, makes the before and after lists differ.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

TEST(DiskFaultsInTheWindow, EachActionReportsTheFaultAndKeepsTheOldFile)
{
    // The run-wide login lives on after the window; the next test logs on anew.
    const auto forgetLogin = qScopeGuard([] { clearLoginValues(); });
    IsolatedHome home;
    // The arguments ask the demo server for four declarations, which the fetch below must show as
    // four rows.
    DemoServerProcess server({u"--declarations"_qs, u"4"_qs});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(storeDemoAccount(server.baseUrl()));
    const QString out = home.path(u"ausgabe"_qs);
    ASSERT_TRUE(QDir().mkpath(out));

    // Every message the window shows lands in dialogs.messages. Questions and choosers are
    // answered from the queues that each case refills.
    ScriptedDialogs dialogs;
    TMainFrm window;
    window.show();
    // The fetch takes these scripts in this order: first the period, then the login.
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(window, "acGetDaten");
    ASSERT_TRUE(dialogs.messages.empty());
    const int shown = part<QTreeView>(window, "vst_Daten")->model()->rowCount();
    ASSERT_EQ(shown, 4);
    // The first declaration with a log book, for the preview.
    QAbstractItemModel *model = part<QTreeView>(window, "vst_Daten")->model();
    // The scan stops at the first declaration whose record has a log file. If there is none,
    // logRow ends equal to shown and the next assertion stops the test.
    int logRow = 0;
    while (logRow < shown
           && !window.model().declarationOf(model->index(logRow, 0))->rec.LogFileExists)
        ++logRow;
    ASSERT_LT(logRow, shown);
    // The log preview is written to this one file in the data folder, so the two preview cases
    // seed and protect that file.
    const QString preview = DatenPath() + u"Logtemp.pdf"_qs;

    // How the action is started, once its file or folder is known.
    using Start = std::function<void()>;
    // Save and export run as local jobs that must be waited for. The two fetch actions go through
    // runAction with freshly queued dialog scripts, because each run uses them up.
    const Start save = [&] {
        part<QAction>(window, "FileSaveAs1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
    };
    const Start exportCsv = [&] {
        part<QAction>(window, "acFileExport")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
    };
    const Start documents = [&] {
        dialogs.dialogScripts = {choosePeriod(), confirmLogin};
        runAction(window, "acGetDocuments");
    };
    const Start showLog = [&] {
        // The selected row decides whose log book is fetched, so the row found above is selected
        // before every preview case.
        part<QTreeView>(window, "vst_Daten")
            ->selectionModel()
            ->select(model->index(logRow, 0),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        dialogs.dialogScripts = {confirmLogin};
        runAction(window, "acShowLogFile");
    };
    // Each case seeds target with "alter Inhalt", answers the chooser with chosen, and then either
    // marks protect read-only or, when protect is empty, sets a size limit.
    const struct
    {
        const char *what;
        Start start;
        QString chosen;  // the answer to the file or folder chooser; empty: none asked
        QString target;  // the file that must stay as it was
        QString protect; // made read-only; empty: a size limit instead
        QString heading;
        QString reason;
    } cases[] = {
        {"save into a read-only folder", save, out + u"/alt.vrq"_qs, out + u"/alt.vrq"_qs, out,
         u"Fehler"_qs, u"keine Berechtigung"_qs},
        {"save over a read-only file", save, out + u"/alt.vrq"_qs, out + u"/alt.vrq"_qs,
         out + u"/alt.vrq"_qs, u"Fehler"_qs, u"schreibgeschützt"_qs},
        {"save beyond the size limit", save, out + u"/alt.vrq"_qs, out + u"/alt.vrq"_qs, QString(),
         u"Fehler"_qs, u"Dateigrößen-Grenze"_qs},
        {"export into a read-only folder", exportCsv, out + u"/alt.csv"_qs, out + u"/alt.csv"_qs,
         out, u"Fehler"_qs, u"keine Berechtigung"_qs},
        {"export beyond the size limit", exportCsv, out + u"/alt.csv"_qs, out + u"/alt.csv"_qs,
         QString(), u"Fehler"_qs, u"Dateigrößen-Grenze"_qs},
        {"documents into a read-only folder", documents, out, out + u"/alt.pdf"_qs, out,
         u"Fehler beim Abrufen der Dokumente"_qs, u"keine Berechtigung"_qs},
        {"preview over a read-only file", showLog, QString(), preview, preview,
         u"Fehler beim Abrufen des Dokuments"_qs, u"schreibgeschützt"_qs},
        {"preview beyond the size limit", showLog, QString(), preview, QString(),
         u"Fehler beim Abrufen des Dokuments"_qs, u"Dateigrößen-Grenze"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Seeding comes before the folder listing, so the listing already holds a target inside
        // out and only changes the action makes are caught.
        writeFile(c.target, "alter Inhalt");
        const QStringList before = entries(out);
        dialogs.messages.clear();
        dialogs.fileNames = {c.chosen};
        // The seeded target exists, so the overwrite question comes up and is answered yes. That
        // lets the write actually reach the fault.
        dialogs.yesNoAnswers = {true}; // overwrite the existing file
        {
            // The guards live only in this block. The read-only mark or the limit ends before the
            // checks read the target and before the next case rewrites it.
            std::unique_ptr<ReadOnly> readOnly;
            std::unique_ptr<FileSizeLimit> limit;
            if (c.protect.isEmpty()) {
                // The limit is set after the seeding, so the old content is in place and only the
                // action's own write runs into it.
                limit = std::make_unique<FileSizeLimit>(64);
            } else {
                readOnly = std::make_unique<ReadOnly>(c.protect);
                // If the mark did not take hold, the case would test nothing, so it stops here.
                ASSERT_TRUE(readOnly->active());
            }
            c.start();
        }
        // Exactly one message: the fault must neither pass in silence nor be reported twice.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
        EXPECT_EQ(dialogs.messages[0].heading, c.heading);
        const QString text = dialogs.messages[0].text;
        // The message must name the file or, for the documents case whose chooser gives a folder,
        // the folder. Either way it uses the German opening quote and native separators.
        EXPECT_TRUE(text.contains(u"„"_qs + QDir::toNativeSeparators(c.target))
                    || text.contains(u"„"_qs + QDir::toNativeSeparators(out)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        // The failed write must neither truncate nor replace the old file.
        EXPECT_EQ(contents(c.target), QByteArray("alter Inhalt"));
        // No entry may be added to or removed from the output folder.
        EXPECT_EQ(entries(out), before);

        // The window goes on as before.
        EXPECT_EQ(part<QTreeView>(window, "vst_Daten")->model()->rowCount(), shown);
        // The busy state must be fully undone: no download flag, no wait dialog and no override
        // cursor.
        EXPECT_FALSE(window.downloading());
        EXPECT_EQ(WaitDlg, nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The main file and server actions must all be usable again after the failure.
        for (QAction *a :
             {part<QAction>(window, "FileOpen1"), part<QAction>(window, "FileSaveAs1"),
              part<QAction>(window, "acFileExport"), part<QAction>(window, "acGetDaten"),
              part<QAction>(window, "acGetDocuments")})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        // Clickable header sections mean the tree can be sorted again.
        EXPECT_TRUE(part<QTreeView>(window, "vst_Daten")->header()->sectionsClickable());
        // Removing the target keeps the next case's target and the final save starting from a
        // known folder.
        QFile::remove(c.target);
    }
    // With the fault gone the same window saves.
    dialogs.messages.clear();
    // A new file name in the same folder, now without any guard, shows that the failures left
    // nothing behind that blocks saving. The file must hold every shown declaration.
    dialogs.fileNames = {out + u"/neu.vrq"_qs};
    part<QAction>(window, "FileSaveAs1")->trigger();
    EXPECT_TRUE(finishLocalJob(window));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(readDeclarationFile(out + u"/neu.vrq"_qs).declarations.size(), size_t(shown));
}

} // namespace

#endif // Q_OS_LINUX
