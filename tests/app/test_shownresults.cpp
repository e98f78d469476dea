// What the window shows matches what it holds: a cancelled retrieval says that its list is
// incomplete, an added file does not silently double what is shown, the find bar's days follow
// the period, the counts come back after a documents run, a remembered status filter says what it
// hides, and a started updater never leaves the program running.

#include "app/mainwindow.h"
#include "app/updatestatuswindow.h"
#include "config/datafolders.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "serverwindowtestutil.h"
#include "support/demoserverprocess.h"
#include "support/findpart.h"
#include "support/recordinglauncher.h"
#include "support/testutil.h"
#include "update/updatesignature.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

std::unique_ptr<KopfNode> decl(qint64 id, const QString &mrn, const QString &bezug,
                               const QString &status = u"10"_qs)
{
    auto node = std::make_unique<KopfNode>();
    node->rec.VorgangsID = id;
    node->rec.MRN = mrn;
    node->rec.Bezugsnr = bezug;
    node->rec.ZollStatus = status;
    node->rec.Rechnungspreis = 100;
    return node;
}

QString writeFile(const IsolatedHome &home, const QString &name,
                  std::vector<std::unique_ptr<KopfNode>> nodes)
{
    DeclarationBatch batch;
    batch.fromDate = QDate(2024, 3, 1);
    batch.toDate = QDate(2024, 3, 31);
    batch.declarations = std::move(nodes);
    DeclarationDocument doc;
    doc.replaceWith(std::move(batch));
    const QString path = home.path(name);
    saveDeclarationFile(doc, path);
    return path;
}

int shownRows(const TMainFrm &window)
{
    return part<QTreeView>(window, "vst_Daten")->model()->rowCount();
}

void activate(TMainFrm &window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

class ShownResultsTest : public ServerWindowTest
{
};

// Esc and "Ja" stop a retrieval part way: the title and the status bar say how far it came, and
// saving such a list asks once, before the file is chosen.
TEST_F(ShownResultsTest, ACancelledRetrievalSaysItsListIsIncompleteAndSavingAsks)
{
    start({u"--declarations"_qs, u"40"_qs, u"--delay-ms"_qs, u"15"_qs});
    activate(*window);
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    dialogs.yesNoAnswers = {true};
    QTimer esc;
    QObject::connect(&esc, &QTimer::timeout, window.get(), [&] {
        if (window->downloading() && shownRows(*window) >= 3 && !window->cancelRequested())
            QTest::keyClick(part<QTreeView>(*window, "vst_Daten"), Qt::Key_Escape);
    });
    esc.start(50);
    runAction(*window, "acGetDaten");
    esc.stop();

    const int shown = shownRows(*window);
    ASSERT_GE(shown, 3);
    ASSERT_LT(shown, 40);
    const QString note = u"abgebrochen nach %1 von 40"_qs.arg(shown);
    EXPECT_EQ(window->windowTitle(),
              u"Velmaro - Angezeigter Zeitraum von: 01.01.2024 bis: 31.01.2024 (unvollständig: "_qs
                  + note + u')');
    EXPECT_TRUE(statusPanel(*window, 0)->text().endsWith(u"Liste unvollständig: "_qs + note))
        << statusPanel(*window, 0)->text().toStdString();

    // Strg+S: "Nein" keeps the list unsaved without a file dialog; "Ja" goes on to the file.
    const QString out = home.path(u"teil.vrq"_qs);
    const QString question =
        u"Die Liste ist unvollständig (%1 Meldungen). Die Datei nennt trotzdem den ganzen Zeitraum "
        "vom 01.01.2024 bis 31.01.2024; wer sie später öffnet, sieht nicht, dass Meldungen "
        "fehlen.\n\nTrotzdem speichern?"_qs.arg(note);
    activate(*window);
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        dialogs.questions.clear();
        dialogs.startFolders.clear();
        dialogs.yesNoAnswers = {answer};
        dialogs.fileNames = {out};
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(finishLocalJob(*window));
        EXPECT_EQ(dialogs.questions, std::vector<QString>{question});
        EXPECT_EQ(dialogs.startFolders.size(), answer ? 1u : 0u); // the file dialog
        EXPECT_EQ(QFileInfo::exists(out), answer);
    }
    // The file format stays: it holds the shown declarations and the chosen period.
    const DeclarationBatch saved = readDeclarationFile(out);
    EXPECT_EQ(int(saved.declarations.size()), shown);
    EXPECT_EQ(saved.fromDate, QDate(2024, 1, 1));
    EXPECT_EQ(saved.toDate, QDate(2024, 1, 31));

    // Opening a whole file ends the note.
    dialogs.fileNames = {out};
    part<QAction>(*window, "FileOpen1")->trigger();
    EXPECT_TRUE(finishLocalJob(*window));
    EXPECT_FALSE(window->windowTitle().contains(u"unvollständig"_qs));
    EXPECT_FALSE(statusPanel(*window, 0)->text().contains(u"unvollständig"_qs));
}

// "Datei hinzufügen..." with declarations already shown: they are named in a question; "Ja"
// skips them, "Nein" adds them anyway.
TEST_F(ShownResultsTest, AddingAFileNamesTheDeclarationsAlreadyShown)
{
    std::vector<std::unique_ptr<KopfNode>> held;
    held.push_back(decl(101, u"24DE01"_qs, u"R1"_qs));
    held.push_back(decl(0, u"24DE02"_qs, u"R2"_qs)); // no procedure id
    held.push_back(decl(103, u"24DE03"_qs, u"R3"_qs));
    const QString a = writeFile(home, u"a.vrq"_qs, std::move(held));
    std::vector<std::unique_ptr<KopfNode>> added;
    added.push_back(decl(101, u"24DE09"_qs, u"R9"_qs)); // same procedure id
    added.push_back(decl(555, u"24DE02"_qs, u"R2"_qs)); // the held one lacks an id
    added.push_back(decl(0, u"24DE03"_qs, u"R3"_qs));   // this one lacks an id
    added.push_back(decl(777, u"24DE03"_qs, u"R3"_qs)); // another procedure, same numbers
    added.push_back(decl(888, u"24DE08"_qs, u"R8"_qs)); // new
    const QString b = writeFile(home, u"b.vrq"_qs, std::move(added));
    const QString question =
        u"Die Datei „b.vrq“ enthält 3 Meldungen, die bereits angezeigt werden:\n"
        "  R9, MRN 24DE09\n  R2, MRN 24DE02\n  R3, MRN 24DE03\n\nSollen diese übersprungen "
        "werden?\n„Ja“: nur die übrigen Meldungen der Datei hinzufügen.\n„Nein“: trotzdem "
        "hinzufügen; sie stehen dann doppelt in der Liste und in den Summen."_qs;

    const struct
    {
        const char *name;
        QString file;
        bool skip;
        int shown;
        QString question;
    } cases[] = {
        {"Ja: übersprungen", b, true, 5, question},
        {"Nein: trotzdem hinzugefügt", b, false, 8, question},
        {"dieselbe Datei, Ja", a, true, 3,
         u"Die Datei „a.vrq“ enthält 3 Meldungen, die bereits angezeigt werden:\n"
         "  R1, MRN 24DE01\n  R2, MRN 24DE02\n  R3, MRN 24DE03\n\nSollen diese übersprungen "
         "werden?\n„Ja“: nur die übrigen Meldungen der Datei hinzufügen.\n„Nein“: trotzdem "
         "hinzufügen; sie stehen dann doppelt in der Liste und in den Summen."_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMainFrm window({a});
        window.show();
        dialogs.questions.clear();
        dialogs.yesNoAnswers = {c.skip};
        dialogs.fileNames = {c.file};
        part<QAction>(window, "acFileAdd1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
        EXPECT_EQ(dialogs.questions, std::vector<QString>{c.question});
        EXPECT_EQ(shownRows(window), c.shown);
        EXPECT_EQ(int(window.document().KopfList().size()), c.shown);
        EXPECT_TRUE(
            statusPanel(window, 0)->text().startsWith(u"Anzahl Meldungen: %1 "_qs.arg(c.shown)));
    }
}

// The find bar's "Erstellt von … bis" starts at the period shown, and "Zurücksetzen" puts it
// back there.
TEST_F(ShownResultsTest, TheFindBarsDaysFollowTheShownPeriod)
{
    start({u"--declarations"_qs, u"3"_qs});
    activate(*window);
    auto *from = part<QDateEdit>(*window, "deFrom");
    auto *to = part<QDateEdit>(*window, "deTo");
    const struct
    {
        QDate from, to;
    } periods[] = {{QDate(2024, 1, 1), QDate(2024, 1, 31)},
                   {QDate(2024, 2, 1), QDate(2024, 2, 29)}};
    for (const auto &p : periods) {
        SCOPED_TRACE(p.from.toString().toStdString());
        dialogs.dialogScripts = {choosePeriod(p.from, p.to), confirmLogin};
        runAction(*window, "acGetDaten");
        EXPECT_EQ(from->date(), p.from);
        EXPECT_EQ(to->date(), p.to);

        // The user narrows the days by keyboard, then resets.
        QTest::mouseClick(part<QCheckBox>(*window, "chkDateFilter"), Qt::LeftButton, {},
                          QPoint(4, part<QCheckBox>(*window, "chkDateFilter")->height() / 2));
        ASSERT_TRUE(from->isEnabled());
        from->setFocus();
        from->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClick(from, Qt::Key_Up);
        QTest::keyClick(from, Qt::Key_Up);
        ASSERT_EQ(from->date(), p.from.addDays(2));
        QTest::mouseClick(part<QPushButton>(*window, "btnResetFilter"), Qt::LeftButton);
        EXPECT_FALSE(part<QCheckBox>(*window, "chkDateFilter")->isChecked());
        EXPECT_EQ(from->date(), p.from);
        EXPECT_EQ(to->date(), p.to);
    }
}

// After "Dokumente nach Zeitraum" the counts stand in the status bar again.
TEST_F(ShownResultsTest, TheCountsComeBackAfterADocumentsRun)
{
    start({u"--declarations"_qs, u"4"_qs});
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(*window, "acGetDaten");
    const QString counts = statusPanel(*window, 0)->text();
    ASSERT_TRUE(counts.startsWith(u"Anzahl Meldungen: 4 "_qs)) << counts.toStdString();

    const QString folder = home.path(u"pdf"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    dialogs.fileNames = {folder};
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(*window, "acGetDocuments");
    ASSERT_FALSE(QDir(folder).isEmpty());
    EXPECT_EQ(statusPanel(*window, 0)->text(), counts);
}

// A status filter chosen in one session is back in the next; the status bar then says how
// many declarations it hides.
TEST_F(ShownResultsTest, ARememberedStatusFilterSaysWhatItHides)
{
    ASSERT_TRUE(initOptionsFile()); // where the window remembers the filter
    std::vector<std::unique_ptr<KopfNode>> nodes;
    nodes.push_back(decl(1, u"24DE01"_qs, u"R1"_qs, u"35"_qs));
    nodes.push_back(decl(2, u"24DE02"_qs, u"R2"_qs, u"10"_qs));
    nodes.push_back(decl(3, u"24DE03"_qs, u"R3"_qs, u"35"_qs));
    const QString file = writeFile(home, u"f.vrq"_qs, std::move(nodes));
    {
        TMainFrm first({file});
        activate(first);
        auto *combo = part<QComboBox>(first, "cbb1");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        while (!combo->currentText().startsWith(u"35"_qs)
               && combo->currentIndex() < combo->count() - 1)
            QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(shownRows(first), 2);
        EXPECT_EQ(statusPanel(first, 0)->text(),
                  u"Anzahl Meldungen: 2     Anzahl Positionen: 0     Ausgeblendet: 1 von 3"_qs);
        first.close();
    }
    // The next start opens the file from the command line, as a double click does.
    TMainFrm next({file});
    next.show();
    EXPECT_TRUE(part<QComboBox>(next, "cbb1")->currentText().startsWith(u"35"_qs));
    EXPECT_EQ(shownRows(next), 2);
    EXPECT_EQ(statusPanel(next, 0)->text(),
              u"Anzahl Meldungen: 2     Anzahl Positionen: 0     Ausgeblendet: 1 von 3"_qs);
}

// An update found while fetched declarations are unsaved: one question before the updater
// starts (save or discard); the save runs beside the window; once the updater runs, the
// program ends without asking again. A save that does not happen keeps the updater from
// starting.
TEST(UpdateWhileUnsaved, AskedOnceBeforeTheUpdaterStartsThenTheProgramEnds)
{
    if (!builtInUpdateKey().contains(
            "MCowBQYDK2VwAyEAhieDO2cGlUekfFl5rsothwRlfiCHbP107F0qc73QHC8="))
        GTEST_SKIP() << "built with another update key than the stand-in server's";
    IsolatedHome home;
    ScriptedDialogs dialogs;
    DemoServerProcess server({u"--update-version"_qs, u"9.0.0.0"_qs});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(initOptionsFile());
    setOptionValue(OptionKeys::UpdateServer, server.baseUrl());
    std::vector<std::unique_ptr<KopfNode>> first;
    first.push_back(decl(1, u"24DE01"_qs, u"R1"_qs));
    std::vector<std::unique_ptr<KopfNode>> second;
    second.push_back(decl(2, u"24DE02"_qs, u"R2"_qs));
    const QString a = writeFile(home, u"a.vrq"_qs, std::move(first));
    const QString b = writeFile(home, u"b.vrq"_qs, std::move(second));
    const QString out = home.path(u"vor-dem-update.vrq"_qs);
    const QString question =
        u"Für das Update wird Velmaro jetzt beendet. Die abgerufenen Meldungen wurden nicht "
        "gespeichert.\n\nJetzt speichern? Mit „Nein“ werden sie verworfen."_qs;

    const struct
    {
        const char *name;
        bool save;
        QString saveAs; // the file dialog's answer; empty: cancelled
        bool started;
    } cases[] = {
        {"Nein: verworfen", false, QString(), true},
        {"Ja, gespeichert", true, out, true},
        {"Ja, Speichern abgebrochen", true, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(out);
        dialogs.questions.clear();
        dialogs.threeWayQuestions.clear();
        TMainFrm window({a});
        window.show();
        dialogs.fileNames = {b};
        part<QAction>(window, "acFileAdd1")->trigger(); // two files together: unsaved
        EXPECT_TRUE(finishLocalJob(window));
        ASSERT_EQ(window.document().KopfList().size(), 2u);

        RecordingLauncher launcher;
        window.setUpdaterLauncher(&launcher);
        int jobs = 0; // the save runs beside the window, as "Speichern..." does
        QObject::connect(&window, &TMainFrm::localJobFinished, [&jobs] { ++jobs; });
        dialogs.yesNoAnswers = {c.save};
        dialogs.fileNames = {c.saveAs};
        // Were the window to ask on closing, "Abbrechen" would keep it open beside the updater.
        dialogs.threeWayAnswers = {UserDialogs::Answer::Cancel, UserDialogs::Answer::Cancel};
        window.CheckUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(!launcher.starts.isEmpty()
                                     || statusPanel(window, 0)->text().contains(u"Update"_qs),
                                 20000);
        // The check has ended: the update window is closed either way.
        QTRY_VERIFY_WITH_TIMEOUT(!UpdateStatusFrm || !UpdateStatusFrm->isVisible(), 5000);

        EXPECT_EQ(dialogs.questions, std::vector<QString>{question});
        EXPECT_TRUE(dialogs.threeWayQuestions.empty());
        EXPECT_EQ(launcher.starts.size(), c.started ? 1 : 0);
        EXPECT_EQ(window.isVisible(), !c.started);
        EXPECT_EQ(QFileInfo::exists(out), !c.saveAs.isEmpty());
        EXPECT_EQ(jobs, c.saveAs.isEmpty() ? 0 : 1);
        if (!c.started) {
            EXPECT_EQ(statusPanel(window, 0)->text(),
                      u"Update nicht installiert: Die Meldungen wurden nicht gespeichert; das "
                      "Update wird beim nächsten Start installiert."_qs);
            EXPECT_FALSE(QFileInfo::exists(DatenPath() + u"velmaroupdate.exe"_qs));
        }
        delete UpdateStatusFrm.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
