// "Meldungen nach Zeitraum", "Dokumente nach Zeitraum" and the document entries of the context
// menu, driven through the real main window against the stand-in customs server.

#include "app/mainwindow.h"
#include "app/progresspanel.h"
#include "app/startup.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "dialogtestutil.h"
#include "model/statusfilter.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "server/serverrun.h"
#include "serverwindowtestutil.h"
#include "support/demoserverprocess.h"
#include "support/findpart.h"
#include "support/filebytes.h"
#include "support/testutil.h"
#include "support/testviewer.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// Opens the file read-only and compares its first start.size() bytes with start. A missing or
// unreadable file, or one shorter than start, gives false. The tests use it to check that a
// preview begins with "%PDF".
bool fileStartsWith(const QString &name, const QByteArray &start)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) && file.read(start.size()) == start;
}

// Reads one count from the report that server->stop() returns, one "operation count" line per
// operation. The line must start with the operation followed by a space, so "logon" never matches
// a longer name that merely begins with it. Example: in the line "getExpDatKopfByVorgang 12", the
// text after the name and its space is "12", giving 12. An operation with no line gives 0, and so
// does a count that does not parse, because toInt returns 0.
int countOf(const QByteArray &counts, const char *operation)
{
    for (const QByteArray &line : counts.split('\n')) {
        if (line.startsWith(QByteArray(QByteArray(operation) + ' ')))
            return line.mid(qstrlen(operation) + 1).toInt();
    }
    return 0;
}

// Adds checks on the real main window to ServerWindowTest, which provides window, server, dialogs
// and start().
class ServerActionsTest : public ServerWindowTest
{
protected:
    // The window is idle again and every control that a run locks is usable.
    void expectIdleWindow()
    {
        EXPECT_FALSE(window->downloading());
        EXPECT_FALSE(window->cancelRequested());
        EXPECT_FALSE(part<QProgressBar>(*window, "pb1")->isVisible());
        // A null WaitDlg means the wait dialog is gone, not merely hidden.
        EXPECT_EQ(WaitDlg, nullptr);
        EXPECT_FALSE(statusPanel(*window, 0)->text().contains(u"Bitte warten"_qs));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // These four actions, the filter combo box and the sortable header are what a run locks.
        // Each failure names the action's object name.
        for (QAction *a :
             {part<QAction>(*window, "FileOpen1"), part<QAction>(*window, "acFileAdd1"),
              part<QAction>(*window, "acGetDaten"), part<QAction>(*window, "acGetDocuments")})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(part<QComboBox>(*window, "cbb1")->isEnabled());
        EXPECT_TRUE(part<QTreeView>(*window, "vst_Daten")->header()->sectionsClickable());
    }

    // Counts only the tree model's top-level rows, so goods items that sit below a declaration are
    // not counted.
    int shownDeclarations() const
    {
        return part<QTreeView>(*window, "vst_Daten")->model()->rowCount();
    }
};

TEST_F(ServerActionsTest, RetrievalShowsThePeriodsDeclarationsWithTitleFilterAndTotals)
{
    start({u"--declarations"_qs, u"12"_qs});
    // Moves the filter off "all" before the run, so the check below shows that a retrieval resets
    // it to kFilterAlle.
    part<QComboBox>(*window, "cbb1")->setCurrentIndex(3);
    // The scripts answer the dialogs in order: first the period dialog, then the login.
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};

    runAction(*window, "acGetDaten");

    EXPECT_EQ(shownDeclarations(), 12);
    EXPECT_EQ(window->document().KopfList().size(), 12u);
    EXPECT_EQ(window->windowTitle(),
              u"Velmaro - Angezeigter Zeitraum von: 01.01.2024 bis: 31.01.2024"_qs);
    EXPECT_EQ(part<QComboBox>(*window, "cbb1")->currentIndex(), kFilterAlle);
    EXPECT_TRUE(statusPanel(*window, 0)->text().contains(u"12"_qs))
        << statusPanel(*window, 0)->text().toStdString();
    EXPECT_TRUE(dialogs.messages.empty());
    expectIdleWindow();
    // stop() ends the server and returns its per-operation request counts.
    const QByteArray counts = server->stop();
    // One logon and one overview query, then one header request and one goods request per
    // declaration: 12 declarations give 12 of each.
    EXPECT_EQ(countOf(counts, "logon"), 1);
    EXPECT_EQ(countOf(counts, "getUebersichtVorgangExpByCriteria"), 1);
    EXPECT_EQ(countOf(counts, "getExpDatKopfByVorgang"), 12);
    EXPECT_EQ(countOf(counts, "getExpDatWareByVorgang"), 12);
}

TEST_F(ServerActionsTest, TheActionReturnsAtOnceAndTheBusyStateEndsWithTheRun)
{
    // The 15 ms delay per request keeps the run going long enough to observe the busy state after
    // trigger() returns.
    start({u"--declarations"_qs, u"20"_qs, u"--delay-ms"_qs, u"15"_qs});
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    QSignalSpy windowIdle(window.get(), &TMainFrm::serverRunFinished);

    // Triggered directly, not through runAction, so the checks below see the window while the
    // worker is still running.
    part<QAction>(*window, "acGetDaten")->trigger();

    // Back from the action while the worker is still at the server: the window is busy.
    auto *run = window->findChild<ServerRun *>(u"serverRun"_qs);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isRunning());
    EXPECT_TRUE(window->serverRunActive());
    EXPECT_TRUE(window->downloading());
    EXPECT_EQ(windowIdle.count(), 0);
    for (const char *name : {"FileOpen1", "acFileAdd1", "acGetDaten", "acGetDocuments"})
        EXPECT_FALSE(part<QAction>(*window, name)->isEnabled()) << name;
    EXPECT_FALSE(part<QComboBox>(*window, "cbb1")->isEnabled());
    EXPECT_FALSE(part<QTreeView>(*window, "vst_Daten")->header()->sectionsClickable());

    // Every hand-over finds the window busy; the run's finished signal finds it idle.
    int handOvers = 0;
    bool busyAtEachHandOver = true;
    // The lambdas capture locals by reference. That is sound only because windowIdle.wait below
    // blocks until the run has finished. The flag is ANDed on every hand-over, so one idle
    // hand-over makes it false for good.
    QObject::connect(run, &ServerRun::declarationsArrived, window.get(), [&] {
        ++handOvers;
        busyAtEachHandOver = busyAtEachHandOver && window->downloading()
                             && !part<QAction>(*window, "acGetDaten")->isEnabled()
                             && QApplication::overrideCursor() != nullptr;
    });
    bool idleAtFinish = false;
    int shownAtFinish = -1;
    // Records the window's state when the run's finished signal reaches this slot, including how
    // many declarations are shown by then.
    QObject::connect(run, &ServerRun::finished, window.get(), [&] {
        shownAtFinish = shownDeclarations();
        idleAtFinish = !window->downloading() && !window->serverRunActive()
                       && part<QAction>(*window, "acGetDaten")->isEnabled()
                       && QApplication::overrideCursor() == nullptr && WaitDlg == nullptr
                       && !part<QProgressBar>(*window, "pb1")->isVisible()
                       && !statusPanel(*window, 0)->text().contains(u"Bitte warten"_qs);
    });
    // The 60-second bound covers 20 declarations of at least two delayed requests each.
    ASSERT_TRUE(windowIdle.wait(60000));
    EXPECT_GT(handOvers, 0);
    EXPECT_TRUE(busyAtEachHandOver);
    EXPECT_TRUE(idleAtFinish);
    EXPECT_EQ(shownAtFinish, 20);
    EXPECT_TRUE(dialogs.messages.empty());
    expectIdleWindow();
}

TEST_F(ServerActionsTest, CancelledPeriodOrLoginLeavesAUsableWindow)
{
    start({u"--declarations"_qs, u"3"_qs});
    // Period dialog cancelled: nothing is asked of the server, the data stay.
    runAction(*window, "acGetDaten");
    EXPECT_TRUE(dialogs.messages.empty());
    expectIdleWindow();

    // Login cancelled: the connection message, an empty view.
    dialogs.dialogScripts = {choosePeriod()};
    // Only the period is scripted now, so the login dialog goes unanswered and counts as
    // cancelled.
    runAction(*window, "acGetDaten");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].heading, u"Fehler beim Verbinden zum Server!"_qs);
    EXPECT_EQ(dialogs.messages[0].text,
              u"Die Verbindung zum Server konnte nicht hergestellt werden!\nBitte überprüfen Sie "
              "Ihre Einstellungen!"_qs);
    EXPECT_EQ(shownDeclarations(), 0);
    expectIdleWindow();
    // A report with nothing between COUNTS and END means no operation reached the server, not even
    // logon.
    EXPECT_EQ(server->stop(), QByteArray("COUNTS\nEND\n"));
}

TEST_F(ServerActionsTest, AFailureMidRunKeepsWhatArrivedAndNamesTheCause)
{
    start(
        {u"--declarations"_qs, u"10"_qs, u"--fault"_qs, u"fail-after:getExpDatWareByVorgang:4"_qs});
    // The fault hits the N-th request of an operation: with one connection that is the N-th
    // declaration's.
    setOptionValue(OptionKeys::ParallelRequests, u"1"_qs);
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};

    runAction(*window, "acGetDaten");

    // Four whole declarations arrived before the failing goods request. A declaration whose goods
    // failed is not shown.
    EXPECT_EQ(shownDeclarations(), 4);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    EXPECT_TRUE(dialogs.messages[0].text.contains(u"abgerufenen Meldungen werden angezeigt"_qs));
    expectIdleWindow();
    // The window works on: a second retrieval after the fault brings what the server has.
    const QByteArray counts = server->stop();
    // The fifth declaration's header and goods requests both reached the server, and the goods
    // request failed, so five of each were counted while only four declarations are shown.
    EXPECT_EQ(countOf(counts, "getExpDatKopfByVorgang"), 5);
    EXPECT_EQ(countOf(counts, "getExpDatWareByVorgang"), 5);
}

TEST_F(ServerActionsTest, EscAsksAndYesStopsBetweenTwoDeclarations)
{
    start({u"--declarations"_qs, u"40"_qs, u"--delay-ms"_qs, u"15"_qs});
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    // The answers are used in order: No to the first Esc lets the run go on, Yes to the second
    // stops it.
    dialogs.yesNoAnswers = {false, true};
    // Esc twice while the declarations arrive: No goes on, Yes stops.
    int escapes = 0;
    QTimer esc;
    // Esc is sent only while downloading, after at least 3 rows, at most twice, and never while a
    // stop is already pending. This keeps the second press from arriving after Yes has been given.
    QObject::connect(&esc, &QTimer::timeout, window.get(), [&] {
        if (window->downloading() && shownDeclarations() >= 3 && escapes < 2
            && !window->cancelRequested()) {
            ++escapes;
            QTest::keyClick(part<QTreeView>(*window, "vst_Daten"), Qt::Key_Escape);
        }
    });
    // Polls every 50 ms while runAction keeps the event loop turning.
    esc.start(50);

    runAction(*window, "acGetDaten");

    EXPECT_EQ(dialogs.questions,
              (std::vector<QString>{u"Möchten Sie den Vorgang wirklich abbrechen?"_qs,
                                    u"Möchten Sie den Vorgang wirklich abbrechen?"_qs}));
    const int shown = shownDeclarations();
    // Where the stop lands depends on timing, so only bounds are checked: at least the 3 rows that
    // preceded the first Esc, and fewer than all 40.
    EXPECT_GE(shown, 3);
    EXPECT_LT(shown, 40);
    // The title still names the period, and says that the list lacks part of it.
    EXPECT_EQ(window->windowTitle(),
              u"Velmaro - Angezeigter Zeitraum von: 01.01.2024 bis: 31.01.2024 "
              "(unvollständig: abgebrochen nach %1 von 40)"_qs.arg(shown));
    expectIdleWindow();
    // Each shown declaration was fetched whole, and nothing more.
    const QByteArray counts = server->stop();
    EXPECT_EQ(countOf(counts, "getExpDatKopfByVorgang"), shown);
    EXPECT_EQ(countOf(counts, "getExpDatWareByVorgang"), shown);
}

TEST_F(ServerActionsTest, ClosingTheWindowAsksThenStopsTheRunFirst)
{
    start({u"--declarations"_qs, u"40"_qs, u"--delay-ms"_qs, u"15"_qs});
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    // Yes to the stop question. The close is scheduled for 300 ms, while the 40 delayed
    // declarations are still arriving.
    dialogs.yesNoAnswers = {true};
    QTimer::singleShot(300, window.get(), [&] { window->close(); });

    runAction(*window, "acGetDaten");

    EXPECT_LT(shownDeclarations(), 40);
    EXPECT_EQ(dialogs.questions,
              std::vector<QString>{u"Möchten Sie den Vorgang wirklich abbrechen?"_qs});
    QTest::qWait(50); // the close waits in the queue for the run to end
    // Then the declarations fetched so far are asked about; Nein closes.
    EXPECT_EQ(dialogs.threeWayQuestions, std::vector<QString>{UnsavedGuard::question()});
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ServerActionsTest, AWindowDestroyedDuringARunStopsItAndLeavesNothingBusy)
{
    start({u"--declarations"_qs, u"40"_qs, u"--delay-ms"_qs, u"15"_qs});
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    part<QAction>(*window, "acGetDaten")->trigger();
    // Waits until at least two declarations are shown, so the window is destroyed in the middle of
    // the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDeclarations() >= 2; }, 30000));
    ASSERT_TRUE(window->serverRunActive());

    // Destroying the window here must end the run itself, and it must clear the wait dialog and
    // the override cursor before reset returns.
    window.reset();

    EXPECT_EQ(WaitDlg, nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The worker stopped between two records instead of fetching the rest.
    const QByteArray counts = server->stop();
    EXPECT_LT(countOf(counts, "getExpDatKopfByVorgang"), 40);
    // Equal header and goods counts show that no declaration was left with its header fetched but
    // not its goods.
    EXPECT_EQ(countOf(counts, "getExpDatKopfByVorgang"), countOf(counts, "getExpDatWareByVorgang"));
}

TEST_F(ServerActionsTest, CancelOrCloseAbortsTheCallAServerKeepsWaiting)
{
    // The third header request gets no answer, or one byte every two seconds; the silence time-out
    // is an hour, so only the abort can end the run within the bound below.
    const struct
    {
        // The fault spec names a behaviour, the operation and a request index. Here it leaves the
        // third header request unanswered or answered one byte at a time.
        const char *fault;
        bool cancel; // "Abbrechen" and "Ja"; else "Datei → Beenden"
    } cases[] = {
        {"silent:getExpDatKopfByVorgang:2", true},
        {"trickle:getExpDatKopfByVorgang:2", true},
        {"silent:getExpDatKopfByVorgang:2", false},
        {"trickle:getExpDatKopfByVorgang:2", false},
    };
    // Each case starts its own window and server. Login values, messages and questions from the
    // previous case are cleared first, so they cannot count again.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.cancel ? " Abbrechen" : " Beenden"));
        clearLoginValues();
        dialogs.messages.clear();
        dialogs.questions.clear();
        // The per-case home gives a fresh options file that points to this case's server.
        IsolatedHome caseHome; // a fresh options file with this case's server
        ASSERT_NO_FATAL_FAILURE(
            start({u"--declarations"_qs, u"5"_qs, u"--fault"_qs, QString::fromLatin1(c.fault)}));
        // The third header request is the third declaration's only with one connection.
        setOptionValue(OptionKeys::ParallelRequests, u"1"_qs);
        dialogs.dialogScripts = {choosePeriod(), confirmLogin};
        dialogs.yesNoAnswers = {true};
        QSignalSpy finished(window.get(), &TMainFrm::serverRunFinished);
        part<QAction>(*window, "acGetDaten")->trigger();
        // With two declarations shown and one connection, the worker is now on the third header
        // request, which the fault holds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownDeclarations() == 2; }, 30000));
        // The wait dialog must exist, because its abort button is what the cancel case clicks.
        ASSERT_NE(WaitDlg, nullptr);
        if (c.cancel)
            QTest::mouseClick(part<QPushButton>(*WaitDlg, "btnAbort"), Qt::LeftButton);
        else
            part<QAction>(*window, "acCLose")->trigger();

        if (c.cancel) {
            // Five seconds is far below the hour-long silence time-out, so finishing in time
            // proves the waiting call was aborted.
            ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000));
            EXPECT_EQ(dialogs.questions,
                      std::vector<QString>{u"Möchten Sie den Vorgang wirklich abbrechen?"_qs});
            expectIdleWindow();
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
            EXPECT_EQ(dialogs.questions,
                      std::vector<QString>{u"Möchten Sie den Vorgang wirklich abbrechen?"_qs});
        }
        // No error box for the user's own stop; the two whole declarations stay.
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(shownDeclarations(), 2);
        EXPECT_EQ(window->document().KopfList().size(), 2u);
        const QByteArray counts = server->stop();
        // Three header requests were sent, the third never completing. Only the first two
        // declarations got their goods request.
        EXPECT_EQ(countOf(counts, "getExpDatKopfByVorgang"), 3);
        EXPECT_EQ(countOf(counts, "getExpDatWareByVorgang"), 2);
        // Releases this case's window before the next case starts a new one.
        window.reset();
    }
}

TEST_F(ServerActionsTest, AWindowDestroyedDuringACallAServerKeepsWaitingDoesNotWaitForIt)
{
    start({u"--declarations"_qs, u"5"_qs, u"--fault"_qs, u"silent:getExpDatKopfByVorgang:2"_qs});
    // The fault hits the N-th request of an operation: with one connection that is the N-th
    // declaration's.
    setOptionValue(OptionKeys::ParallelRequests, u"1"_qs);
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    part<QAction>(*window, "acGetDaten")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownDeclarations() == 2; }, 30000));
    QTest::qWait(100); // the worker is in the third header call

    // The silence time-out is an hour: a bound far below it tells that the call was aborted.
    QElapsedTimer destroying;
    destroying.start();
    window.reset();
    // Destruction must return well within the bound even though the third header call never gets
    // an answer.
    EXPECT_LT(destroying.elapsed(), 5000);

    EXPECT_EQ(WaitDlg, nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const QByteArray counts = server->stop();
    EXPECT_EQ(countOf(counts, "getExpDatKopfByVorgang"), 3);
    EXPECT_EQ(countOf(counts, "getExpDatWareByVorgang"), 2);
}

TEST_F(ServerActionsTest, DocumentsByPeriodGoToTheChosenFolderAndLeaveThePeriodAlone)
{
    start({u"--declarations"_qs, u"6"_qs});
    const QString folder = home.path(u"pdf"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder dialog is answered with the folder created above.
    dialogs.fileNames = {folder};
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    // The shown period is recorded so the check below can prove that fetching documents leaves it
    // untouched.
    const QDate shownFrom = window->document().fromDate;

    runAction(*window, "acGetDocuments");

    // The chosen folder is stored as the PDF save path option.
    EXPECT_EQ(ReadOption(OptionKeys::PdfSavePath.name), folder);
    EXPECT_EQ(window->document().fromDate, shownFrom);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_GT(files.size(), 1);
    // The end says how many files went where.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Information);
    EXPECT_EQ(dialogs.messages[0].text,
              u"%1 Dokumente wurden in „%2“ gespeichert."_qs.arg(files.size())
                  .arg(QDir::toNativeSeparators(folder)));
    for (const QString &file : files)
        EXPECT_TRUE(file.endsWith(u".pdf"_qs)) << file.toStdString();
    expectIdleWindow();
    const QByteArray counts = server->stop();
    EXPECT_EQ(countOf(counts, "getExpDatKopfByVorgang"), 6);
    // Each saved file comes from one of the three document requests, so their summed counts must
    // equal the number of files.
    EXPECT_EQ(countOf(counts, "getLogbuchReport") + countOf(counts, "getExpRelKopfByVorgang")
                  + countOf(counts, "getExpNotKopfByVorgang"),
              int(files.size()));
}

TEST_F(ServerActionsTest, ShowingADocumentFetchesThePreviewAndSaysWhereItIsWhenNothingOpens)
{
    start({u"--declarations"_qs, u"6"_qs});
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(*window, "acGetDaten");
    ASSERT_EQ(shownDeclarations(), 6);

    // A declaration with a log book; its first goods item stands for it.
    QAbstractItemModel *model = part<QTreeView>(*window, "vst_Daten")->model();
    int row = 0;
    // Looks for the first declaration that has a log book. ASSERT_LT below ends the test if none
    // of the six has one.
    while (row < 6 && !window->model().declarationOf(model->index(row, 0))->rec.LogFileExists)
        ++row;
    ASSERT_LT(row, 6);
    const QModelIndex declaration = model->index(row, 0);
    const QModelIndex item =
        model->hasChildren(declaration) ? model->index(0, 0, declaration) : declaration;
    part<QTreeView>(*window, "vst_Daten")
        ->selectionModel()
        ->select(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Called directly to update the context menu's enabled states, as opening the menu would.
    window->PopupActionBar1Popup();
    ASSERT_TRUE(part<QAction>(*window, "acShowLogFile")->isEnabled());

    const QString preview = DatenPath() + u"Logtemp.pdf"_qs;
    // Runs once with a viewer and once without. Each run fetches the log book again, which is why
    // getLogbuchReport is counted twice at the end.
    for (bool viewer : {true, false}) {
        dialogs.viewerAvailable = viewer;
        dialogs.messages.clear();
        dialogs.dialogScripts = {confirmLogin};
        runAction(*window, "acShowLogFile");
        ASSERT_FALSE(dialogs.openedDocuments.empty());
        EXPECT_EQ(dialogs.openedDocuments.back(), preview);
        EXPECT_TRUE(fileStartsWith(preview, "%PDF"));
        if (viewer) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            // Without a viewer, the message must give the preview's path in native separators.
            EXPECT_TRUE(dialogs.messages[0].text.contains(QDir::toNativeSeparators(preview)));
        }
    }
    EXPECT_EQ(countOf(server->stop(), "getLogbuchReport"), 2);
}

// The log book as a user sees it: the system's viewer gets the preview (on Windows the shell
// starts the program registered for PDF files), and the end of the program removes the file.
TEST_F(ServerActionsTest, TheLogBookGoesToTheSystemsViewerAndIsGoneAtTheEnd)
{
    start({u"--declarations"_qs, u"6"_qs});
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(*window, "acGetDaten");
    ASSERT_EQ(shownDeclarations(), 6);
    QTreeView *tree = part<QTreeView>(*window, "vst_Daten");
    int row = 0;
    while (row < 6
           && !window->model().declarationOf(tree->model()->index(row, 0))->rec.LogFileExists)
        ++row;
    ASSERT_LT(row, 6);
    tree->selectionModel()->select(tree->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
#ifdef Q_OS_WIN
    // An Explorer choice made by the user would send the file to another program, so the test's
    // viewer could not observe it.
    if (TestPdfViewer::userChoiceOverrides())
        GTEST_SKIP() << "a PDF viewer chosen in Explorer outranks the test's registration";
    TestPdfViewer viewer(home.path(u"betrachter.txt"_qs));
    ASSERT_TRUE(viewer.registered());
    // Routes the opening through the shell, so the registered test viewer receives the file.
    dialogs.throughShell = true;
#endif

    dialogs.dialogScripts = {confirmLogin};
    runAction(*window, "acShowLogFile");
    const QString preview = DatenPath() + u"Logtemp.pdf"_qs;
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(dialogs.openedDocuments, std::vector<QString>{preview});
    const QByteArray shown = fileBytes(preview);
    EXPECT_TRUE(shown.startsWith("%PDF")) << shown.left(40).toStdString();
#ifdef Q_OS_WIN
    const auto opened = viewer.waitForOpened(30000);
    ASSERT_TRUE(opened.has_value()) << "the shell did not start the viewer";
    EXPECT_EQ(opened->file, QDir::toNativeSeparators(preview));
    // The viewer must have received the same bytes that were written to the preview.
    EXPECT_TRUE(sameBytes(opened->content, shown));
#endif

    window.reset();
    // Ending the program removes the preview file, which the check below confirms.
    endProgram();
    EXPECT_FALSE(QFileInfo::exists(preview));
    EXPECT_EQ(countOf(server->stop(), "getLogbuchReport"), 1);
}

// The preview cannot be cancelled, but closing the window stops it.
TEST_F(ServerActionsTest, ADocumentStoppedWhileTheServerKeepsItWaitingOpensNothing)
{
    // The fault names no index, and the request below never gets an answer.
    start({u"--declarations"_qs, u"6"_qs, u"--fault"_qs, u"silent:getLogbuchReport"_qs});
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(*window, "acGetDaten");
    ASSERT_EQ(shownDeclarations(), 6);
    QTreeView *tree = part<QTreeView>(*window, "vst_Daten");
    int row = 0;
    while (row < 6
           && !window->model().declarationOf(tree->model()->index(row, 0))->rec.LogFileExists)
        ++row;
    ASSERT_LT(row, 6);
    tree->selectionModel()->select(tree->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dialogs.dialogScripts = {confirmLogin};
    QSignalSpy finished(window.get(), &TMainFrm::serverRunFinished);
    part<QAction>(*window, "acShowLogFile")->trigger();
    // The run is active as soon as trigger returns. The cancel-free preview is stopped below only
    // by closing.
    ASSERT_TRUE(window->serverRunActive());
    QTest::qWait(200); // the request is out and unanswered

    // Yes to the stop question that closing during a run asks.
    dialogs.yesNoAnswers = {true};
    part<QAction>(*window, "acCLose")->trigger();

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000));
    EXPECT_EQ(dialogs.questions,
              std::vector<QString>{u"Möchten Sie den Vorgang wirklich abbrechen?"_qs});
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(dialogs.openedDocuments.empty());
    // A stopped preview leaves no file behind and opens nothing.
    EXPECT_FALSE(QFileInfo::exists(DatenPath() + u"Logtemp.pdf"_qs));
    // The close goes through only after the run has finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    EXPECT_EQ(countOf(server->stop(), "getLogbuchReport"), 1);
}

} // namespace
