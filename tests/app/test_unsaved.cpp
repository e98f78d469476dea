// Declarations that no file holds are never dropped without a question, a refused login keeps
// what is shown, and the active account and client show and can be changed.

#include "app/mainwindow.h"
#include "app/unsavedguard.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "serverwindowtestutil.h"
#include "support/demoserverprocess.h"
#include "support/filebytes.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTreeView>

namespace {

using Answer = UserDialogs::Answer;

// Writes a sample file of count declarations, all dated within March 2024, into the isolated home
// and returns its path, so a test can open or add it by name; seed is passed through to the sample
// generator.
QString writeSample(const IsolatedHome &home, const QString &name, int count, uint64_t seed)
{
    SampleOptions o;
    o.declarations = count;
    o.seed = seed;
    o.from = QDate(2024, 3, 1);
    o.to = QDate(2024, 3, 31);
    DeclarationDocument doc;
    doc.replaceWith(makeSampleBatch(o));
    const QString path = home.path(name);
    saveDeclarationFile(doc, path);
    return path;
}

// The number of rows the main window's declaration tree shows, which the tests compare after each
// open, add or retrieval; a.vrq with 3 plus b.vrq with 2 gives 5.
int shown(const TMainFrm &window)
{
    return part<QTreeView>(window, "vst_Daten")->model()->rowCount();
}

class UnsavedTest : public ::testing::Test
{
protected:
    void TearDown() override { clearLoginValues(); }
    IsolatedHome home;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(UnsavedTest, ClosingAfterAddingAFileAsksAndOnlyASavedOrDroppedListCloses)
{
    const QString a = writeSample(home, u"a.vrq"_qs, 3, 1);
    const QString b = writeSample(home, u"b.vrq"_qs, 2, 2);
    const QString out = home.path(u"out.vrq"_qs);
    // Yes closes only once the save dialog gives a name and the file is written; Yes with a
    // cancelled save dialog, like Abbrechen, keeps the window open; No drops the list and closes.
    const struct
    {
        const char *name;
        Answer answer;
        QString saveAs; // the save dialog's answer; empty: cancelled
        bool closed;
    } cases[] = {
        {"Ja, gespeichert", Answer::Yes, out, true},
        {"Ja, Speichern abgebrochen", Answer::Yes, QString(), false},
        {"Nein", Answer::No, QString(), true},
        {"Abbrechen", Answer::Cancel, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case so the existence check at the end reflects only this case's
        // save.
        QFile::remove(out);
        dialogs.threeWayQuestions.clear();
        TMainFrm window;
        window.show();
        dialogs.fileNames = {a};
        part<QAction>(window, "FileOpen1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
        // A file opened as it is needs no question.
        EXPECT_TRUE(window.close());
        EXPECT_TRUE(dialogs.threeWayQuestions.empty());
        // Shown again because the check above closed it; adding b to the 3 opened declarations
        // gives 3 + 2 = 5 that no file holds.
        window.show();
        dialogs.fileNames = {b};
        part<QAction>(window, "acFileAdd1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
        ASSERT_EQ(shown(window), 5);

        // One answer for the question and one name for the save dialog; an empty name makes that
        // dialog count as cancelled.
        dialogs.threeWayAnswers = {c.answer};
        dialogs.fileNames = {c.saveAs};
        window.close();
        // A save runs beside the window; the window closes once the file is written.
        ASSERT_TRUE(finishLocalJob(window));

        // Exactly one question for this close, whatever the answer.
        EXPECT_EQ(dialogs.threeWayQuestions, std::vector<QString>{UnsavedGuard::question()});
        EXPECT_EQ(window.isVisible(), !c.closed);
        EXPECT_EQ(QFileInfo::exists(out), !c.saveAs.isEmpty());
        if (!c.saveAs.isEmpty()) {
            // The saved file holds exactly the bytes the window's document builds.
            EXPECT_EQ(fileBytes(out), buildDeclarationFile(window.document()));
        }
        // No answer changes the list; even after No the closed window's document still shows 5
        // rows.
        EXPECT_EQ(shown(window), 5);
        // Once saved, or still unsaved after Abbrechen.
        dialogs.threeWayQuestions.clear();
        window.show();
        window.close();
        // A second close asks nothing only after Yes wrote the file; after No, a cancelled save or
        // Abbrechen the 5 rows are still unsaved, so it asks once more.
        EXPECT_EQ(dialogs.threeWayQuestions.size(), c.answer == Answer::Yes && c.closed ? 0u : 1u);
    }
}

TEST_F(UnsavedTest, OpeningOverUnsavedDeclarationsAsksFirst)
{
    const QString a = writeSample(home, u"a.vrq"_qs, 3, 1);
    const QString b = writeSample(home, u"b.vrq"_qs, 2, 2);
    const struct
    {
        const char *name;
        Answer answer;
        int shownAfter;
    } cases[] = {{"Abbrechen", Answer::Cancel, 5}, {"Nein", Answer::No, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMainFrm window;
        // Both names are queued: FileOpen1 takes a and acFileAdd1 takes b, leaving 5 unsaved rows
        // before the open under test.
        dialogs.fileNames = {a, b};
        part<QAction>(window, "FileOpen1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
        part<QAction>(window, "acFileAdd1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
        dialogs.threeWayQuestions.clear();
        dialogs.threeWayAnswers = {c.answer};
        dialogs.fileNames = {a};

        part<QAction>(window, "FileOpen1")->trigger();

        EXPECT_TRUE(finishLocalJob(window));

        EXPECT_EQ(dialogs.threeWayQuestions, std::vector<QString>{UnsavedGuard::question()});
        // Abbrechen keeps the 5 rows; Nein drops them and a's 3 rows take their place.
        EXPECT_EQ(shown(window), c.shownAfter);
        // Abbrechen ends the action before the file dialog.
        EXPECT_EQ(dialogs.fileNames.size(), c.answer == Answer::Cancel ? 1u : 0u);
        // Cleared so a name left over after Abbrechen is not handed to the next case.
        dialogs.fileNames.clear();
    }
}

TEST_F(UnsavedTest, ARefusedLoginOfASecondRetrievalKeepsTheShownDeclarations)
{
    // The overview of the second retrieval is refused with 401.
    DemoServerProcess server({u"--declarations"_qs, u"12"_qs, u"--fault"_qs,
                              u"401:getUebersichtVorgangExpByCriteria:1"_qs});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(storeDemoAccount(server.baseUrl()));
    TMainFrm window;
    window.show();
    // The first retrieval uses the default period and confirms the login, filling 12 rows while
    // nothing is there to lose.
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(window, "acGetDaten");
    ASSERT_EQ(shown(window), 12);
    const QString title = window.windowTitle();
    EXPECT_TRUE(dialogs.threeWayQuestions.empty()) << "nothing shown before";

    dialogs.dialogScripts = {choosePeriod(QDate(2024, 1, 1), QDate(2024, 1, 15)), confirmLogin};
    // Nein lets the second retrieval go on to the login, which the server then refuses.
    dialogs.threeWayAnswers = {Answer::No};
    runAction(window, "acGetDaten");

    EXPECT_EQ(dialogs.threeWayQuestions, std::vector<QString>{UnsavedGuard::question()});
    // The refused login is reported in exactly one message.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(shown(window), 12);
    EXPECT_EQ(window.document().KopfList().size(), 12u);
    // Rows, document and title all stay those of the first retrieval.
    EXPECT_EQ(window.windowTitle(), title);
    // Still unsaved: closing asks, Abbrechen keeps the window.
    dialogs.threeWayAnswers = {Answer::Cancel};
    window.close();
    // Two questions in all: one from the refused retrieval and one from this close.
    EXPECT_EQ(dialogs.threeWayQuestions.size(), 2u);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(UnsavedTest, AnotherClientIsChosenWithoutRestartingAndShown)
{
    DemoServerProcess server({u"--declarations"_qs, u"3"_qs});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(storeDemoAccount(server.baseUrl()));
    setOptionValue(OptionKeys::KorvanKdNr, u"10002"_qs);
    setOptionValue(OptionKeys::KorvanUser, u"multi"_qs);
    setOptionValue(OptionKeys::KorvanPass, u"multi"_qs);
    // Builds a dialog script that selects the single entry of lb_Mandanten starting with name and
    // presses Return in the list; the size check fails when the name matches none or several
    // entries.
    const auto choose = [](const QString &name) {
        return [name](QDialog &dialog) {
            dialog.open();
            auto *list = dialog.findChild<QListWidget *>(u"lb_Mandanten"_qs);
            const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchStartsWith);
            EXPECT_EQ(items.size(), 1);
            if (!items.isEmpty())
                list->setCurrentItem(items.first());
            QTest::keyClick(list, Qt::Key_Return);
            return dialog.result();
        };
    };
    TMainFrm window;
    window.show();
    auto *session = part<QLabel>(window, "sessionPanel");
    // Before any retrieval the session panel names no client and its tooltip says one is chosen at
    // the next retrieval.
    EXPECT_TRUE(session->text().contains(u"kein"_qs)) << session->text().toStdString();
    EXPECT_TRUE(session->toolTip().contains(u"wird beim nächsten Abruf gewählt"_qs));

    // A retrieval runs period, login and client choice in that order, so the scripts are queued in
    // that order.
    dialogs.dialogScripts = {choosePeriod(), confirmLogin, choose(u"zoll Nord"_qs)};
    runAction(window, "acGetDaten");
    // Choosing zoll Nord stores client number 11 in the login values.
    EXPECT_EQ(loginValues().KorvanMndant, u"11"_qs);
    EXPECT_TRUE(session->text().endsWith(u"zoll Nord"_qs)) << session->text().toStdString();
    EXPECT_TRUE(session->toolTip().contains(u"10002/multi"_qs));

    dialogs.dialogScripts = {confirmLogin, choose(u"Export Süd"_qs)};
    // Changing the client asks only for the login and the choice, with no period and no retrieval.
    runAction(window, "acMandantWechseln");

    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(loginValues().KorvanMndant, u"12"_qs);
    EXPECT_TRUE(session->text().endsWith(u"Export Süd"_qs)) << session->text().toStdString();
    EXPECT_TRUE(session->toolTip().contains(u"Nr. 12"_qs));
    // The declarations of the first client stay until the next retrieval.
    EXPECT_EQ(shown(window), 3);
    // Every queued script was used.
    EXPECT_TRUE(dialogs.dialogScripts.empty());
    const QByteArray counts = server.stop();
    // The server counted two logons: one for the retrieval and one for the change of client.
    EXPECT_TRUE(counts.contains("logon 2")) << counts.toStdString();
}
