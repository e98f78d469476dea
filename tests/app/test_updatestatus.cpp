// The update window: its look, its progress bar, and how it follows an update check.
#include "app/updatestatuswindow.h"

#include "dialogtestutil.h"
#include "support/demoserverprocess.h"
#include "support/findpart.h"
#include "support/recordinglauncher.h"
#include "support/testutil.h"
#include "update/updatecheck.h"
#include "update/updatesignature.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Closes and frees the window the test made, so the next test starts without one.
struct WindowCleanup
{
    // Runs when the test's scope ends, even when an ASSERT has left the test early, so every test
    // below leaves no update window behind for the next one.
    ~WindowCleanup()
    {
        // Deleting a null pointer does nothing, so a test that never showed a window passes
        // through here unharmed.
        delete UpdateStatusFrm.data();
        // Flushes pending deleteLater calls, so a window already scheduled for deletion is really
        // gone before the next test looks at UpdateStatusFrm.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Execute creates the single global window on first call and shows it; later calls hand back the
// same object, which the test checks against UpdateStatusFrm.
TEST(UpdateStatusFrm, ExecuteShowsTheBorderlessWindowWithItsTexts)
{
    WindowCleanup cleanup;
    TUpdateStatusFrm *window = TUpdateStatusFrm::Execute();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(UpdateStatusFrm.data(), window);
    EXPECT_EQ(TUpdateStatusFrm::Execute(), window); // one window, however often asked
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The parts stack inside 550 x 160: lbl1 takes rows 0 to 49, lbl2 rows 50 to 97, and the bar
    // sits below at y 112.
    EXPECT_EQ(window->size(), QSize(550, 160));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(window->font().family(), u"Tahoma"_qs);

    auto *lbl1 = child<QLabel>(*window, u"lbl1"_qs);
    auto *lbl2 = child<QLabel>(*window, u"lbl2"_qs);
    auto *pb1 = child<QProgressBar>(*window, u"pb1"_qs);
    // ASSERT rather than EXPECT, so a missing child stops the test before it is dereferenced.
    ASSERT_TRUE(lbl1 && lbl2 && pb1);
    EXPECT_EQ(lbl1->text(), u"\nVelmaro - Update"_qs);
    EXPECT_EQ(lbl1->geometry(), QRect(0, 0, 550, 50));
    EXPECT_EQ(lbl1->font().pointSize(), 16);
    EXPECT_TRUE(lbl1->font().bold());
    EXPECT_TRUE(lbl1->font().underline());
    EXPECT_EQ(lbl1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(lbl2->text(), u"\nBitte haben Sie etwas geduld, bis das Update auf den Rechner "
                            "geladen wurde... \nAnschließend wird das Programm neu gestartet."_qs);
    EXPECT_EQ(lbl2->geometry(), QRect(0, 50, 550, 48));
    EXPECT_EQ(lbl2->font().pointSize(), 10);
    EXPECT_TRUE(lbl1->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_TRUE(lbl2->alignment().testFlag(Qt::AlignHCenter));
    // The bar is centred horizontally: 43 + 464 = 507, which leaves 550 - 507 = 43 on the right as
    // well.
    EXPECT_EQ(pb1->geometry(), QRect(43, 112, 464, 17));
}

// Each step calls either the begin or the progress handler, then reads the bar's range and value.
TEST(UpdateStatusFrm, TheBarFollowsTheDownload)
{
    WindowCleanup cleanup;
    TUpdateStatusFrm *window = TUpdateStatusFrm::Execute();
    struct Step
    {
        bool begin;
        qint64 bytes;
        int maximum, value;
    };
    // Begin sets the maximum to the total and resets the value; Work sets the value to the bytes
    // so far. A total of 0 gives a 0..0 range, which QProgressBar draws as a busy bar.
    // 5,000,000,000 exceeds int, so the maximum is expected to be capped at INT_MAX.
    const Step steps[] = {
        {true, 1000, 1000, 0},
        {false, 250, 1000, 250},
        {false, 1000, 1000, 1000},
        {true, 0, 0, 0}, // unknown size: a busy bar
        {true, 5'000'000'000LL, std::numeric_limits<int>::max(), 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.bytes);
        if (s.begin)
            window->IdHTTP1WorkBegin(s.bytes);
        else
            window->IdHTTP1Work(s.bytes);
        EXPECT_EQ(part<QProgressBar>(*window, "pb1")->maximum(), s.maximum);
        EXPECT_EQ(part<QProgressBar>(*window, "pb1")->value(), s.value);
    }
}

TEST(UpdateStatusFrm, FollowsTheCheckAndClosesWhenTheUpdateFails)
{
    WindowCleanup cleanup;
    // Failed must come first: the window it closes lets the next pass check again that nothing is
    // shown. If UpdaterStarted came first, its window would stay up and the check at the start of
    // the next pass would fail.
    for (const UpdateOutcome outcome : {UpdateOutcome::Failed, UpdateOutcome::UpdaterStarted}) {
        SCOPED_TRACE(int(outcome));
        // Default settings are enough, because the check is never started; its signals are emitted
        // by hand below.
        UpdateCheck check(UpdateCheckSettings{});
        TUpdateStatusFrm::followUpdate(check);
        EXPECT_TRUE(UpdateStatusFrm.isNull()); // nothing shown before a newer version is found

        emit check.updateFound(VersionNumbers{9, 0, 0, 0});
        ASSERT_FALSE(UpdateStatusFrm.isNull());
        EXPECT_TRUE(UpdateStatusFrm->isVisible());
        emit check.WorkBegin(400);
        emit check.Work(300);
        EXPECT_EQ(part<QProgressBar>(*UpdateStatusFrm, "pb1")->maximum(), 400);
        EXPECT_EQ(part<QProgressBar>(*UpdateStatusFrm, "pb1")->value(), 300);

        emit check.finished(UpdateResult{outcome, QString(), VersionNumbers{9, 0, 0, 0}});
        // Delivers the deferred deletion, so a window closed on failure is already null when it is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A failed update gives the start back; a started updater keeps the window up.
        EXPECT_EQ(UpdateStatusFrm.isNull(), outcome == UpdateOutcome::Failed);
    }
}

TEST(UpdateStatusFrm, ShowsTheRealDownloadFromTheStandInServer)
{
    WindowCleanup cleanup;
    DemoServerProcess server({u"--update-version"_qs, u"9.0.0.0"_qs});
    // A positive port shows the server process came up and is listening.
    ASSERT_GT(server.port(), 0);
    QTemporaryDir data;
    UpdateCheckSettings settings;
    settings.serverAddress = server.baseUrl();
    settings.dataFolder = data.path() + u"/"_qs;
    settings.publicKeyPem = builtInUpdateKey();
    UpdateCheck check(settings);
    RecordingLauncher launcher;
    // The recording launcher stores the path it was asked to start instead of running it.
    check.setLauncher(&launcher);
    TUpdateStatusFrm::followUpdate(check);

    std::optional<UpdateResult> result;
    int maximumWhenDone = -1;
    int valueWhenDone = -1;
    QEventLoop loop;
    // The bar is read inside the finished handler, because after a failure the window may already
    // be deleted once the loop returns. The lambda is tied to the loop, so it is disconnected when
    // the loop is destroyed.
    QObject::connect(&check, &UpdateCheck::finished, &loop, [&](const UpdateResult &r) {
        result = r;
        if (UpdateStatusFrm) {
            maximumWhenDone = part<QProgressBar>(*UpdateStatusFrm, "pb1")->maximum();
            valueWhenDone = part<QProgressBar>(*UpdateStatusFrm, "pb1")->value();
        }
        loop.quit();
    });
    // If finished never arrives, this quits the loop after 20 s, and the ASSERT below then fails
    // because no result was recorded.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    ASSERT_TRUE(result.has_value());

    // The served updater is signed with the test key; a build with another key refuses it.
    const bool testKeyBuiltIn =
        builtInUpdateKey().contains("MCowBQYDK2VwAyEAhieDO2cGlUekfFl5rsothwRlfiCHbP107F0qc73QHC8=");
    const qint64 size = QFileInfo(check.updaterFile()).size();
    if (testKeyBuiltIn) {
        EXPECT_EQ(result->outcome, UpdateOutcome::UpdaterStarted)
            << result->statusText.toStdString();
        EXPECT_EQ(launcher.programs(), QStringList{check.updaterFile()});
        EXPECT_GT(size, 0);
        // Maximum and value both equal the file size: the begin handler got the full size, and
        // progress reached it.
        EXPECT_EQ(maximumWhenDone, size);
        EXPECT_EQ(valueWhenDone, size);
        EXPECT_FALSE(UpdateStatusFrm.isNull());
    } else {
        EXPECT_EQ(result->outcome, UpdateOutcome::Failed);
        EXPECT_TRUE(launcher.programs().isEmpty());
    }
}

} // namespace
