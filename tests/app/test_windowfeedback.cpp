// What the main window tells the user while it works and when something is wrong: the progress
// panel and its counts, which Esc asks to stop, the end of a documents run, damaged files, the
// status filter's list and the tree's sort arrow.

#include "app/mainwindow.h"
#include "app/progresspanel.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"
#include "server/serveraccess.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "serverwindowtestutil.h"
#include "support/demoserverprocess.h"
#include "support/filebytes.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

const QString kWaiting = u"Der Vorgang wird ausgeführt. Bitte haben Sie etwas Geduld..."_qs;
const QString kStopNotice =
    u"Abbruch angefordert – der Abruf hält nach der laufenden Meldung an."_qs;

QString writeSample(const IsolatedHome &home, const QString &name, int count)
{
    SampleOptions o;
    o.declarations = count;
    o.seed = 7;
    o.from = QDate(2024, 3, 1);
    o.to = QDate(2024, 3, 31);
    DeclarationDocument doc;
    doc.replaceWith(makeSampleBatch(o));
    const QString path = home.path(name);
    saveDeclarationFile(doc, path);
    return path;
}

QString writeBytes(const IsolatedHome &home, const QString &name, const QByteArray &bytes)
{
    const QString path = home.path(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

QString damagedText(const QString &file, const QString &fault)
{
    return u"Die Datei „"_qs + QDir::toNativeSeparators(file)
           + u"“ ist beschädigt oder unvollständig und kann nicht geöffnet werden. Die "
             "angezeigten Daten bleiben unverändert.\n\nEinzelheiten: "_qs
           + fault;
}

int shownDeclarations(const TMainFrm &window)
{
    return part<QTreeView>(window, "vst_Daten")->model()->rowCount();
}

} // namespace

// The panel lies over the tree: what it covers must not show through.
TEST(ProgressPanelLook, PaintsItsOwnBackgroundOverWhatLiesBelow)
{
    QWidget owner;
    owner.resize(800, 600);
    auto *below = new QWidget(&owner);
    below->setGeometry(owner.rect());
    QPalette red = below->palette();
    red.setColor(QPalette::Window, Qt::red);
    below->setPalette(red);
    below->setAutoFillBackground(true);
    TWaitDlg panel(&owner);
    const QImage shot = owner.grab().toImage();
    const QColor own = panel.palette().color(QPalette::Window);
    ASSERT_NE(own, QColor(Qt::red));

    // Points of the panel where none of its controls lies.
    const QPoint empty[] = {{10, 30}, {470, 40}, {25, 90}, {250, 52}};
    for (const QPoint &p : empty) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        EXPECT_EQ(shot.pixelColor(panel.geometry().topLeft() + p), own);
    }
    // Outside the panel the layer below is seen as before.
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
}

// Its texts are read in full: the count in its largest form and the stop notice fit.
TEST(ProgressPanelLook, CountAndStopNoticeFitAndGoBack)
{
    QWidget owner;
    owner.resize(800, 600);
    TWaitDlg panel(&owner);
    auto *lbl = child<QLabel>(panel, u"Lbl"_qs);
    auto *count = child<QLabel>(panel, u"LblCount"_qs);
    ASSERT_TRUE(lbl && count);
    EXPECT_TRUE(count->text().isEmpty());
    EXPECT_FALSE(count->geometry().intersects(child<QWidget>(panel, u"btnAbort"_qs)->geometry()));

    const struct
    {
        int done, total;
        QString text;
    } counts[] = {{0, 0, u"0 von 0"_qs},
                  {123, 300, u"123 von 300"_qs},
                  {99999, 100000, u"99.999 von 100.000"_qs}};
    for (const auto &c : counts) {
        panel.ShowCount(c.done, c.total);
        EXPECT_EQ(count->text(), c.text);
        EXPECT_LE(count->fontMetrics().horizontalAdvance(count->text()), count->width());
    }

    panel.ShowStopNotice(kStopNotice);
    EXPECT_EQ(lbl->text(), kStopNotice);
    EXPECT_LE(lbl->fontMetrics().horizontalAdvance(lbl->text()), lbl->width());
    panel.ShowStopNotice(QString());
    EXPECT_EQ(lbl->text(), kWaiting);
}

class RunFeedbackTest : public ServerWindowTest
{
};

// While declarations arrive the panel and the status bar say how far the run is; Esc and
// "Abbrechen" are answered on the panel at once, "Nein" takes the notice back.
TEST_F(RunFeedbackTest, RetrievalCountsAndAcknowledgesACancelAtOnce)
{
    start({u"--declarations"_qs, u"30"_qs, u"--delay-ms"_qs, u"20"_qs});
    window->resize(1149, 758); // the design size, wider than the test screen
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    dialogs.yesNoAnswers = {false, true};
    QSignalSpy finished(window.get(), &TMainFrm::serverRunFinished);
    part<QAction>(*window, "acGetDaten")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return WaitDlg && shownDeclarations(*window) >= 3; }, 30000));

    // The count follows the declarations shown (a declaration may be shown just before it is
    // counted), in the panel and in the status bar alike.
    const QString count = part<QLabel>(*WaitDlg, "LblCount")->text();
    const int done = count.section(u' ', 0, 0).toInt();
    EXPECT_EQ(count, u"%1 von 30"_qs.arg(done));
    EXPECT_GE(done, shownDeclarations(*window) - 1);
    EXPECT_LE(done, shownDeclarations(*window));
    auto *pb1 = part<QProgressBar>(*window, "pb1");
    EXPECT_TRUE(pb1->isTextVisible());
    EXPECT_EQ(pb1->text(), count);
    EXPECT_TRUE(pb1->isVisible());
    EXPECT_LE(pb1->fontMetrics().horizontalAdvance(u"30 von 30"_qs), pb1->width());

    QTest::keyClick(part<QTreeView>(*window, "vst_Daten"), Qt::Key_Escape);
    EXPECT_TRUE(window->cancelRequested());
    EXPECT_EQ(part<QLabel>(*WaitDlg, "Lbl")->text(), kStopNotice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.questions.size() == 1; }, 30000));
    EXPECT_FALSE(window->cancelRequested());
    ASSERT_NE(WaitDlg, nullptr);
    EXPECT_EQ(part<QLabel>(*WaitDlg, "Lbl")->text(), kWaiting);

    QTest::mouseClick(part<QPushButton>(*WaitDlg, "btnAbort"), Qt::LeftButton);
    EXPECT_EQ(part<QLabel>(*WaitDlg, "Lbl")->text(), kStopNotice);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_LT(shownDeclarations(*window), 30);
    EXPECT_FALSE(pb1->isVisible());
}

// Only an Esc meant for the window counts: one that closes a menu does not, although its
// release reaches the tree after the menu has gone.
TEST_F(RunFeedbackTest, EscClosingAMenuIsNoCancelRequest)
{
    window = std::make_unique<TMainFrm>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto *tree = part<QTreeView>(*window, "vst_Daten");
    auto *contextMenu = part<QMenu>(*window, "PopupActionBar1");
    auto *dateiMenu = part<QMenu>(*window, "menuDatei");
    const QPoint inTree = tree->viewport()->mapToGlobal(QPoint(20, 20));
    const struct
    {
        const char *what;
        std::function<QWidget *()> open; // what is open when Esc goes down; nullptr: nothing
        bool counts;
    } cases[] = {
        {"Esc in the tree", [] { return nullptr; }, true},
        {"Esc closing the context menu",
         [&]() -> QWidget * {
             contextMenu->popup(inTree);
             return contextMenu;
         },
         false},
        {"Esc closing a menu of the menu bar",
         [&]() -> QWidget * {
             part<QMenuBar>(*window, "ActionMainMenuBar1")
                 ->setActiveAction(dateiMenu->menuAction());
             return dateiMenu;
         },
         false},
    };
    window->setDownloadingForTest(true); // as during a run
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window->resetCancelRequest();
        QWidget *open = c.open();
        if (open) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return open->isVisible(); }));
            ASSERT_EQ(QApplication::activePopupWidget(), open);
        }
        QTest::keyPress(open ? open : tree, Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        QTest::keyRelease(tree, Qt::Key_Escape);
        EXPECT_EQ(window->cancelRequested(), c.counts);
    }
    window->setDownloadingForTest(false);
    window->resetCancelRequest();
}

// The end of "Dokumente nach Zeitraum" names the count and the folder, also for an empty period
// and after the user stopped it.
TEST_F(RunFeedbackTest, DocumentsByPeriodEndWithASummary)
{
    const QString folder = home.path(u"dokumente"_qs);
    const QString shown = QDir::toNativeSeparators(folder);
    const struct
    {
        const char *what;
        QDate from;
        bool cancel;
        std::function<QString(int files)> text;
    } cases[] = {
        // Before the stand-in server's first declaration (a future period is refused).
        {"nothing in the period", QDate(2001, 1, 1), false,
         [&](int) -> QString {
             return u"Für den gewählten Zeitraum liegen keine Dokumente vor; in „"_qs + shown
                    + u"“ wurde nichts gespeichert."_qs;
         }},
        {"stopped by the user", QDate(2024, 1, 1), true,
         [&](int files) -> QString {
             return u"Der Vorgang wurde abgebrochen. %1 Dokumente wurden in „%2“ gespeichert."_qs
                 .arg(files)
                 .arg(shown);
         }},
    };
    start({u"--declarations"_qs, u"40"_qs, u"--delay-ms"_qs, u"20"_qs});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        dialogs.messages.clear();
        dialogs.fileNames = {folder};
        dialogs.dialogScripts = {choosePeriod(c.from, c.from.addDays(30)), confirmLogin};
        dialogs.yesNoAnswers = {true};
        QSignalSpy finished(window.get(), &TMainFrm::serverRunFinished);
        part<QAction>(*window, "acGetDocuments")->trigger();
        if (c.cancel) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return WaitDlg && QDir(folder).entryList(QDir::Files).size() >= 2; }, 30000));
            QTest::mouseClick(part<QPushButton>(*WaitDlg, "btnAbort"), Qt::LeftButton);
        }
        ASSERT_TRUE(finished.wait(30000));
        const int files = int(QDir(folder).entryList(QDir::Files).size());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Information);
        EXPECT_EQ(dialogs.messages[0].heading, u"Dokumente nach Zeitraum"_qs);
        EXPECT_EQ(dialogs.messages[0].text, c.text(files));
    }
}

// A damaged file is named and called damaged, with the fault as a detail, on every way in;
// what is shown stays.
TEST(DamagedFileMessage, NamesTheFileOnEveryWayIn)
{
    IsolatedHome home;
    ScriptedDialogs dialogs;
    const QString good = writeSample(home, u"gut.vrq"_qs, 4);
    const QByteArray bytes = fileBytes(good);
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString fault;
    } cases[] = {
        {"last record cut short", bytes.chopped(1), u"Stream-Lesefehler"_qs},
        {"period damaged", bytes.left(11) + "31.02.2024" + bytes.mid(21),
         u"'31.02.2024' ist kein gültiges Datum"_qs},
        {"record start damaged", bytes.left(31) + "XPF0" + bytes.mid(35),
         u"Ungültiges Stream-Format"_qs},
    };
    TMainFrm window({good});
    ASSERT_EQ(shownDeclarations(window), 4);
    const QString title = window.windowTitle();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString bad = writeBytes(home, u"kaputt.vrq"_qs, c.bytes);
        dialogs.messages.clear();
        dialogs.fileNames = {bad, bad};
        part<QAction>(window, "FileOpen1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
        part<QAction>(window, "acFileAdd1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
        EXPECT_FALSE(window.loadFile(bad, false, false)); // a drop or the command line
        ASSERT_EQ(dialogs.messages.size(), 3u);
        for (const auto &m : dialogs.messages) {
            EXPECT_EQ(m.kind, UserDialogs::Kind::Error);
            EXPECT_EQ(m.heading, u"Fehler"_qs);
            EXPECT_EQ(m.text, damagedText(bad, c.fault));
        }
        EXPECT_EQ(shownDeclarations(window), 4);
        EXPECT_EQ(window.windowTitle(), title);
    }
    // A file that is no declaration file at all keeps its own message and is not called damaged.
    dialogs.messages.clear();
    dialogs.fileNames = {writeBytes(home, u"fremd.vrq"_qs, "Hallo")};
    part<QAction>(window, "FileOpen1")->trigger();
    EXPECT_TRUE(finishLocalJob(window));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              u"Die ausgewählte Datei hat eine unfültige Datei-Signatur!"_qs);
}

// The message about a file named on the command line comes before the window is shown: it is
// centred on the screen, not over where the window will be.
TEST(DamagedFileMessage, AtTheStartItIsCentredOnTheScreen)
{
    IsolatedHome home;
    const QString good = writeSample(home, u"gut.vrq"_qs, 3);
    const QString bad = writeBytes(home, u"kaputt.vrq"_qs, fileBytes(good).chopped(1));
    QRect boxGeometry;
    QString boxText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxGeometry = box->frameGeometry();
            boxText = box->text();
            box->accept();
        }
    });
    poll.start(20);
    TMainFrm window({bad});
    poll.stop();

    EXPECT_EQ(boxText, damagedText(bad, u"Stream-Lesefehler"_qs));
    ASSERT_TRUE(boxGeometry.isValid());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((boxGeometry.center() - screen.center()).manhattanLength(), 2)
        << boxGeometry.center().x() << "," << boxGeometry.center().y() << " statt "
        << screen.center().x() << "," << screen.center().y();
}

// The status filter's list drops down with a dozen rows and scrolls, inside the screen.
TEST(StatusFilterList, ShowsADozenRowsAndScrolls)
{
    IsolatedHome home;
    ScriptedDialogs dialogs;
    TMainFrm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *cbb1 = part<QComboBox>(window, "cbb1");
    ASSERT_EQ(cbb1->count(), 37);
    cbb1->setCurrentIndex(20);
    cbb1->showPopup();
    QAbstractItemView *list = cbb1->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    const int rowsSeen = list->viewport()->height() / list->sizeHintForRow(0);
    EXPECT_GE(rowsSeen, 10);
    EXPECT_LE(rowsSeen, 15);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    const QRect screen = cbb1->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(list->window()->frameGeometry()))
        << list->window()->frameGeometry().height();
    cbb1->hidePopup();
}

// The header's arrow shows the column and direction the model sorted by, for left and other
// clicks, also when the model's first sort is descending.
TEST(TreeHeader, SortArrowFollowsTheModel)
{
    IsolatedHome home;
    ScriptedDialogs dialogs;
    TMainFrm window({writeSample(home, u"s.vrq"_qs, 5)});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QHeaderView *header = part<QTreeView>(window, "vst_Daten")->header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), -1); // nothing sorted yet

    const struct
    {
        Qt::MouseButton button;
        int section;
        Qt::SortOrder order;
    } clicks[] = {
        {Qt::LeftButton, 0, Qt::DescendingOrder}, // column 0 is the sort column from the start
        {Qt::LeftButton, 0, Qt::AscendingOrder},    {Qt::LeftButton, 3, Qt::AscendingOrder},
        {Qt::MiddleButton, 3, Qt::DescendingOrder}, {Qt::MiddleButton, 4, Qt::AscendingOrder},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(testing::Message() << c.section << " " << int(c.button));
        const QPoint at(header->sectionViewportPosition(c.section)
                            + header->sectionSize(c.section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), c.button, {}, at);
        EXPECT_EQ(window.model().SortColumn, c.section);
        EXPECT_EQ(window.model().Sortierung, c.order);
        EXPECT_EQ(header->sortIndicatorSection(), c.section);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order);
    }
}
