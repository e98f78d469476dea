// "Fehlende Nachweise abrufen" in the window "Ausfuhrnachweise", driven through the real widgets
// against the stand-in customs server: only the proofs missing from the proof folder are
// fetched, the column and the button follow, Esc and "Abbrechen" stop the run, and a folder
// that has gone starts nothing.

#include "app/exportproofwindow.h"
#include "app/mainwindow.h"
#include "app/progresspanel.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "model/exportproof.h"
#include "server/proofarchive.h"
#include "serverwindowtestutil.h"

#include <QDir>

#include <ostream>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <ostream>

namespace {

constexpr int kNachweisColumn = 8;
const QString kCancelQuestion = u"Möchten Sie den Vorgang wirklich abbrechen?"_qs;

int countOf(const QByteArray &counts, const char *operation)
{
    for (const QByteArray &line : counts.split('\n')) {
        if (line.startsWith(QByteArray(QByteArray(operation) + ' ')))
            return line.mid(qstrlen(operation) + 1).toInt();
    }
    return 0;
}

void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class MissingProofsTest : public ServerWindowTest
{
protected:
    // The stand-in server with `serverArgs`, its declarations of January 2024 in the main
    // window, and the proof window on the folder "archiv".
    void openWithDeclarations(const QStringList &serverArgs,
                              const std::function<void()> &beforeOpening = {})
    {
        start(serverArgs);
        archive = home.path(u"archiv"_qs);
        ASSERT_TRUE(QDir().mkpath(archive));
        WriteOption(OptionKeys::NachweisPath.name, archive);
        dialogs.dialogScripts = {choosePeriod(), confirmLogin};
        runAction(*window, "acGetDaten");
        ASSERT_GT(window->document().count(), 0);
        for (const auto &node : window->document().nodes()) {
            const TKopf &k = node->rec;
            if (exportProofState(k, QDate::currentDate()).klasse == ExportClass::Bestaetigt
                && QString(k.Referenz).mid(1, 1) == u"1")
                withProof << &k;
        }
        ASSERT_GE(withProof.size(), 3) << "the sample lacks confirmed exports with proof";
        if (beforeOpening)
            beforeOpening();
        part<QAction>(*window, "acAusfuhrnachweise")->trigger();
        proofs = window->findChild<ExportProofWindow *>(u"ExportProofWindow"_qs);
        ASSERT_NE(proofs, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(proofs));
        click(part<QToolButton>(*proofs, "figureBestaetigt"));
    }

    QPushButton *fetchButton() const
    {
        return part<QPushButton>(*proofs, "fetchMissingProofsButton");
    }

    // Clicks "Fehlende Nachweise abrufen" and waits for the run's end.
    void fetch()
    {
        QSignalSpy finished(window.get(), &TMainFrm::serverRunFinished);
        click(fetchButton());
        ASSERT_TRUE(window->serverRunActive());
        EXPECT_FALSE(fetchButton()->isEnabled());
        ASSERT_TRUE(finished.wait(60000));
    }

    // The "Nachweis im Archiv" cells of the confirmed declarations, by process.
    QMap<qint64, QString> archiveColumn() const
    {
        QMap<qint64, QString> cells;
        const auto *list = part<QTreeWidget>(*proofs, "openList");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            for (const TKopf *k : withProof) {
                if (list->topLevelItem(i)->text(0) == k->Bezugsnr)
                    cells.insert(k->VorgangsID, list->topLevelItem(i)->text(kNachweisColumn));
            }
        }
        return cells;
    }

    QStringList proofFiles() const
    {
        return QDir(archive).entryList({u"Ausfuhrnachweis vom *.pdf"_qs}, QDir::Files);
    }

    // The proof of the first declaration with proof, as a clerk saved it by hand.
    QString placeOneProof()
    {
        const QString minute = proofNameTime(withProof.first()->erstellt);
        const QString path =
            QDir(archive).filePath(u"Ausfuhrnachweis vom "_qs + minute + u"_33.pdf"_qs);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("von Hand");
        return path;
    }

    QString archive;
    QList<const TKopf *> withProof;
    ExportProofWindow *proofs = nullptr;
};

TEST_F(MissingProofsTest, OnlyMissingProofsAreFetchedAndTheColumnFollows)
{
#ifdef Q_OS_WIN
    // Under Wine the test program does not end after such a run (every test passes, the
    // process stays); the cause is not found yet.
    GTEST_SKIP() << "after a fetch run the program hangs at its end under Wine";
#endif
    QString byHand;
    openWithDeclarations({u"--declarations"_qs, u"30"_qs}, [&] { byHand = placeOneProof(); });
    const int missing = int(withProof.size()) - 1;
    QMap<qint64, QString> before = archiveColumn();
    ASSERT_EQ(before.size(), withProof.size());
    EXPECT_EQ(before.take(withProof.first()->VorgangsID), u"ja"_qs);
    for (const QString &cell : before)
        EXPECT_EQ(cell, u"nein"_qs);
    ASSERT_TRUE(fetchButton()->isEnabled());
    // The login comes over the proof window, not behind it under the main window.
    QWidget *loginOver = nullptr;
    dialogs.dialogScripts = {[&](QDialog &dialog) {
        loginOver = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
        return confirmLogin(dialog);
    }};

    fetch();

    EXPECT_EQ(loginOver, proofs);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Information);
    EXPECT_EQ(dialogs.messages[0].text, u"%1 Nachweise gespeichert in „%2“."_qs.arg(missing).arg(
                                            QDir::toNativeSeparators(archive)));
    EXPECT_EQ(proofFiles().size(), missing + 1);
    QFile kept(byHand);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("von Hand"));
    for (const QString &cell : archiveColumn())
        EXPECT_EQ(cell, u"ja"_qs);
    EXPECT_FALSE(fetchButton()->isEnabled());
    EXPECT_EQ(WaitDlg, nullptr);
    EXPECT_TRUE(proofs->isVisible());
    // Only the missing proofs were asked for, each after its header.
    const QByteArray counts = server->stop();
    EXPECT_EQ(countOf(counts, "getExpNotKopfByVorgang"), missing);
    EXPECT_EQ(countOf(counts, "getExpDatKopfByVorgang"), window->document().count() + missing);
}

TEST_F(MissingProofsTest, EscAndClosingAskAndAbbrechenStopsTheFetchBetweenTwoProofs)
{
#ifdef Q_OS_WIN
    // Under Wine the test program does not end after such a run (every test passes, the
    // process stays); the cause is not found yet.
    GTEST_SKIP() << "after a fetch run the program hangs at its end under Wine";
#endif
    openWithDeclarations({u"--declarations"_qs, u"40"_qs, u"--delay-ms"_qs, u"100"_qs});
    dialogs.dialogScripts = {confirmLogin};
    // Esc in the proof window, then closing it: Nein goes on, and the window stays; then
    // "Abbrechen": Ja.
    dialogs.yesNoAnswers = {false, false, true};
    int step = 0;
    QWidget *panelOver = nullptr;
    QString count;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, window.get(), [&] {
        if (!WaitDlg || window->cancelRequested())
            return;
        if (step == 0) {
            ++step;
            panelOver = WaitDlg->window();
            count = part<QLabel>(*WaitDlg, "LblCount")->text();
            QTest::keyClick(part<QTreeWidget>(*proofs, "openList"), Qt::Key_Escape);
        } else if (step == 1 && dialogs.questions.size() == 1) {
            ++step;
            click(part<QPushButton>(*proofs, "closeButton"));
        } else if (step == 2 && dialogs.questions.size() == 2) {
            ++step;
            click(part<QPushButton>(*WaitDlg, "btnAbort"));
        }
    });
    user.start(60);

    fetch();
    user.stop();

    EXPECT_EQ(dialogs.questions,
              (std::vector<QString>{kCancelQuestion, kCancelQuestion, kCancelQuestion}));
    // The panel lay over the proof window, counting the proofs asked for.
    EXPECT_EQ(panelOver, proofs);
    EXPECT_TRUE(count.endsWith(u" von %1"_qs.arg(withProof.size()))) << count.toStdString();
    EXPECT_TRUE(proofs->isVisible());
    const int saved = int(proofFiles().size());
    EXPECT_LT(saved, withProof.size());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(u"Der Vorgang wurde abgebrochen. "_qs))
        << dialogs.messages[0].text.toStdString();
    // The column shows what was saved; the rest can be fetched later.
    const QMap<qint64, QString> cells = archiveColumn();
    EXPECT_EQ(cells.values().count(u"ja"_qs), saved);
    EXPECT_EQ(fetchButton()->isEnabled(), saved < withProof.size());
    EXPECT_EQ(WaitDlg, nullptr);
    EXPECT_FALSE(window->downloading());
}

// Each case on a server of its own: from the third proof on, the server has none ("nil") or
// fails.
struct FaultCase
{
    const char *fault;
    UserDialogs::Kind kind;
    const char16_t *heading;
};

// Named by its fault in the test list, not by the bytes of the case.
void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.fault;
}

class MissingProofsFaultTest : public MissingProofsTest,
                               public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(MissingProofsFaultTest, ProofsTheServerLacksAreCountedAndAFailureKeepsWhatWasSaved)
{
#ifdef Q_OS_WIN
    // Under Wine the test program does not end after such a run (every test passes, the
    // process stays); the cause is not found yet.
    GTEST_SKIP() << "after a fetch run the program hangs at its end under Wine";
#endif
    const FaultCase &c = GetParam();
    openWithDeclarations(
        {u"--declarations"_qs, u"30"_qs, u"--fault"_qs, QString::fromLatin1(c.fault)});
    dialogs.dialogScripts = {confirmLogin};

    fetch();

    const int saved = int(proofFiles().size());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, c.kind);
    EXPECT_EQ(dialogs.messages[0].heading, QString::fromUtf16(c.heading));
    const QString folder = QDir::toNativeSeparators(archive);
    if (c.kind == UserDialogs::Kind::Information) {
        EXPECT_EQ(saved, 2);
        EXPECT_EQ(dialogs.messages[0].text,
                  u"2 Nachweise gespeichert in „%1“.\nFür %2 Vorgänge hatte der Server keinen "
                  "Nachweis."_qs.arg(folder)
                      .arg(withProof.size() - 2));
    } else {
        EXPECT_LE(saved, 2);
        const QString kept =
            saved == 0 ? u"Es wurden keine Nachweise gespeichert."_qs
            : saved == 1
                ? u"Bis zum Fehler wurde 1 Nachweis in „%1“ gespeichert; er bleibt erhalten."_qs
                      .arg(folder)
                : u"Bis zum Fehler wurden 2 Nachweise in „%1“ gespeichert; sie bleiben "
                  "erhalten."_qs.arg(folder);
        EXPECT_TRUE(dialogs.messages[0].text.endsWith(u"\n\n"_qs + kept))
            << dialogs.messages[0].text.toStdString();
    }
    // What was saved shows in the column; the rest can still be fetched.
    EXPECT_EQ(archiveColumn().values().count(u"ja"_qs), saved);
    EXPECT_TRUE(fetchButton()->isEnabled());
    EXPECT_EQ(WaitDlg, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    ServerFaults, MissingProofsFaultTest,
    ::testing::Values(FaultCase{"nil:getExpNotKopfByVorgang:2", UserDialogs::Kind::Information,
                                u"Fehlende Nachweise abrufen"},
                      FaultCase{"fail-after:getExpNotKopfByVorgang:2", UserDialogs::Kind::Error,
                                u"Fehler beim Abrufen der Nachweise"}));

TEST_F(MissingProofsTest, AFolderThatHasGoneGivesAMessageAndNoRun)
{
    openWithDeclarations({u"--declarations"_qs, u"20"_qs});
    ASSERT_TRUE(fetchButton()->isEnabled());
    ASSERT_TRUE(QDir(archive).removeRecursively());

    click(fetchButton());

    EXPECT_FALSE(window->serverRunActive());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    EXPECT_EQ(dialogs.messages[0].text,
              u"Der Nachweis-Ordner „%1“ existiert nicht. Bitte wählen Sie mit „Nachweis-Ordner…“ "
              "einen vorhandenen Ordner; es wurde nichts abgerufen."_qs.arg(
                  QDir::toNativeSeparators(archive)));
    EXPECT_FALSE(fetchButton()->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(archive));
    const QByteArray counts = server->stop();
    EXPECT_EQ(countOf(counts, "getExpNotKopfByVorgang"), 0);
}

} // namespace
