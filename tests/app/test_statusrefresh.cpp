// "Status aktualisieren" through the real main window and the "Ausfuhrnachweise" window, against
// the stand-in server whose statuses move on with every overview request after the first.

#include "app/exportproofwindow.h"
#include "app/mainwindow.h"
#include "app/progresspanel.h"
#include "jobtestutil.h"
#include "model/exportproof.h"
#include "model/statusfilter.h"
#include "serverwindowtestutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <map>

namespace {

// The three fields a refresh may change, and what it must leave, per process id.
struct Held
{
    QString status;
    QString kommentar;
    QString referenz;
    QStringList rest; // every other column's text, and the goods items
};

std::map<qint64, Held> heldOf(const DeclarationDocument &doc)
{
    std::map<qint64, Held> held;
    for (const auto &node : doc.nodes()) {
        Held h{node->rec.ZollStatus, node->rec.Kommentar, node->rec.Referenz, {}};
        for (int c = 0; c < DeclarationModel::ColumnCount; ++c)
            if (c != DeclarationModel::ColKommentar)
                h.rest << DeclarationModel::vst_DatenGetText(node->rec, c);
        h.rest << QString::number(node->children.size());
        held[node->rec.VorgangsID] = h;
    }
    return held;
}

class StatusRefreshTest : public ServerWindowTest
{
protected:
    QTreeView *tree() const { return part<QTreeView>(*window, "vst_Daten"); }

    // "Daten abrufen" → "Status aktualisieren" clicked with the mouse, then the run's end.
    void refreshFromMenu()
    {
        dialogs.dialogScripts = {confirmLogin};
        auto *menu = part<QMenu>(*window, "menuDatenAbrufen");
        QSignalSpy finished(window.get(), &TMainFrm::serverRunFinished);
        menu->popup(window->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QTest::mouseClick(
            menu, Qt::LeftButton, {},
            menu->actionGeometry(part<QAction>(*window, "statusRefreshAction")).center());
        ASSERT_TRUE(window->serverRunActive());
        ASSERT_TRUE(finished.wait(60000));
    }

    // The status entry whose code is `code`, chosen with the keyboard as a user does.
    void chooseStatusEntry(const QString &code)
    {
        auto *combo = part<QComboBox>(*window, "cbb1");
        const int at = int(statusFilterEntries().indexOf([&] {
            for (const QString &e : statusFilterEntries())
                if (e.startsWith(code + u' '))
                    return e;
            return QString();
        }()));
        ASSERT_GT(at, 0);
        combo->setCurrentIndex(at - 1);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), at);
    }

    bool marked(const KopfNode *node) const
    {
        const QModelIndex at =
            window->model().indexOfDeclaration(node, DeclarationModel::ColKommentar);
        return at.isValid() && at.data(Qt::FontRole).value<QFont>().bold()
               && at.data(Qt::ToolTipRole)
                      .toString()
                      .contains(u"Status geändert bei der letzten Aktualisierung"_qs);
    }
};

} // namespace

TEST_F(StatusRefreshTest, TheMenuEntryUpdatesTheStatusMarksTheChangedAndLeavesTheListUnsaved)
{
    start({u"--declarations"_qs, u"24"_qs, u"--status-fortschritt"_qs});
    // Nothing held: nothing to refresh.
    EXPECT_FALSE(part<QAction>(*window, "statusRefreshAction")->isEnabled());
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(*window, "acGetDaten");
    ASSERT_EQ(window->document().count(), 24);
    EXPECT_TRUE(part<QAction>(*window, "statusRefreshAction")->isEnabled());
    // Saved as a file: the list then holds no unsaved changes.
    const QString file = home.path(u"januar.vrq"_qs);
    dialogs.fileNames = {file};
    part<QAction>(*window, "FileSaveAs1")->trigger();
    ASSERT_TRUE(finishLocalJob(*window));
    ASSERT_FALSE(window->windowHandle()->title().contains(u'*'));
    chooseStatusEntry(u"25"_qs);
    const std::map<qint64, Held> before = heldOf(window->document());
    int confirmedBefore = 0;
    for (const auto &[id, h] : before)
        confirmedBefore += h.status == u"25" ? 1 : 0;
    ASSERT_EQ(tree()->model()->rowCount(), confirmedBefore);
    dialogs.messages.clear();

    refreshFromMenu();

    // What the stand-in server moved on: three exits confirmed, one to follow-up, one invalid.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Information);
    EXPECT_EQ(dialogs.messages[0].heading, u"Status aktualisieren"_qs);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(
        u"3 Ausgänge bestätigt, 1 neu in Nachforschung, 1 ohne Ausgang (ungültig, storniert o. "
        "Ä.) ("_qs))
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(part<QStatusBar>(*window, "stat1")->currentMessage(), dialogs.messages[0].text);

    const std::map<qint64, Held> after = heldOf(window->document());
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (const auto &node : window->document().nodes()) {
        const Held &was = before.at(node->rec.VorgangsID);
        const Held &is = after.at(node->rec.VorgangsID);
        SCOPED_TRACE(node->rec.VorgangsID);
        EXPECT_EQ(is.rest, was.rest);
        const bool differs = is.status != was.status || is.referenz != was.referenz;
        changed += differs ? 1 : 0;
        EXPECT_EQ(window->model().statusMarked(node.get()), differs);
        if (differs) {
            EXPECT_EQ(is.kommentar.left(is.status.size() + 3), is.status + u" - "_qs);
        }
        // Shown rows carry the mark in bold with its tool tip; the others none.
        if (node->shown()) {
            EXPECT_EQ(marked(node.get()), differs);
        }
    }
    EXPECT_EQ(changed, 5);
    // The status filter judges by the new codes: the three confirmed ones now show too.
    EXPECT_EQ(tree()->model()->rowCount(), confirmedBefore + 3);
    EXPECT_TRUE(statusPanel(*window, 0)->text().contains(QString::number(confirmedBefore + 3)))
        << statusPanel(*window, 0)->text().toStdString();
    EXPECT_TRUE(window->windowHandle()->title().startsWith(u"januar.vrq* — "_qs))
        << window->windowHandle()->title().toStdString();

    // Closing asks about the changes; Abbrechen keeps the window.
    dialogs.threeWayAnswers = {ScriptedDialogs::Answer::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_EQ(dialogs.threeWayQuestions, std::vector<QString>{UnsavedGuard::question()});
    const QByteArray counts = server->stop();
    EXPECT_TRUE(counts.contains("getUebersichtVorgangExpByCriteria 2\n")) << counts.constData();
    // The header carries no status: the refresh asks no header again.
    EXPECT_TRUE(counts.contains("getExpDatKopfByVorgang 24\n")) << counts.constData();
}

TEST_F(StatusRefreshTest, TheProofWindowsButtonRefreshesItsFiguresAndTheMarksMoveOn)
{
    start({u"--declarations"_qs, u"24"_qs, u"--status-fortschritt"_qs});
    part<QAction>(*window, "acAusfuhrnachweise")->trigger();
    auto *proofs = part<ExportProofWindow>(*window, "ExportProofWindow");
    auto *button = part<QPushButton>(*proofs, "statusRefreshButton");
    EXPECT_FALSE(button->isEnabled());
    dialogs.dialogScripts = {choosePeriod(), confirmLogin};
    runAction(*window, "acGetDaten");
    ASSERT_TRUE(button->isEnabled());
    const auto figure = [&](const char *name) {
        return part<QToolButton>(*proofs, name)->text().section(u'\n', 0, 0).toInt();
    };
    std::vector<const KopfNode *> markedFirst;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int confirmed = figure("figureBestaetigt");
        const int invalid = figure("figureOhneAusgang");
        const std::map<qint64, Held> before = heldOf(window->document());
        dialogs.dialogScripts = {confirmLogin};
        dialogs.messages.clear();
        QSignalSpy finished(window.get(), &TMainFrm::serverRunFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        // Neither the button nor the menu entry starts a second run meanwhile.
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(part<QAction>(*window, "statusRefreshAction")->isEnabled());
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_TRUE(button->isEnabled());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(figure("figureBestaetigt"), confirmed + 3);
        EXPECT_EQ(figure("figureOhneAusgang"), invalid + 1);
        // Marked are exactly the declarations this refresh changed; those of the first
        // refresh that it left (the confirmed and the invalid ones) lose their mark.
        const std::map<qint64, Held> now = heldOf(window->document());
        std::vector<const KopfNode *> marks;
        for (const auto &node : window->document().nodes()) {
            const bool differs =
                now.at(node->rec.VorgangsID).status != before.at(node->rec.VorgangsID).status
                || now.at(node->rec.VorgangsID).referenz
                       != before.at(node->rec.VorgangsID).referenz;
            EXPECT_EQ(window->model().statusMarked(node.get()), differs);
            if (differs)
                marks.push_back(node.get());
        }
        EXPECT_EQ(marks.size(), 5u);
        int unmarked = 0;
        for (const KopfNode *node : markedFirst)
            unmarked += window->model().statusMarked(node) ? 0 : 1;
        if (round == 1) {
            EXPECT_GE(unmarked, 4);
        }
        markedFirst = marks;
    }
}

TEST_F(StatusRefreshTest, ACancelledOrFailedRefreshChangesNothing)
{
    const struct
    {
        QStringList server; // besides the declarations and their progress
        bool cancel;
        QString error; // the error box's heading; empty: none
    } cases[] = {
        // The overview of the refresh never answers: the cancel aborts the call.
        {{u"--fault"_qs, u"silent:getUebersichtVorgangExpByCriteria:1"_qs}, true, QString()},
        // It answers while the question is open: the answer is dropped.
        {{u"--delay-ms"_qs, u"300"_qs}, true, QString()},
        {{u"--fault"_qs, u"500-soap:getUebersichtVorgangExpByCriteria:1"_qs},
         false,
         u"Fehler beim Aktualisieren des Status"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server.join(u' ').toStdString());
        clearLoginValues();
        IsolatedHome caseHome;
        ASSERT_NO_FATAL_FAILURE(start(
            QStringList{u"--declarations"_qs, u"8"_qs, u"--status-fortschritt"_qs} + c.server));
        dialogs.dialogScripts = {choosePeriod(), confirmLogin};
        runAction(*window, "acGetDaten");
        ASSERT_EQ(window->document().count(), 8);
        const QString file = caseHome.path(u"saved.vrq"_qs);
        dialogs.fileNames = {file};
        part<QAction>(*window, "FileSaveAs1")->trigger();
        ASSERT_TRUE(finishLocalJob(*window));
        const std::map<qint64, Held> before = heldOf(window->document());
        dialogs.messages.clear();
        dialogs.questions.clear();
        dialogs.yesNoAnswers = {true};
        dialogs.dialogScripts = {confirmLogin};
        QSignalSpy finished(window.get(), &TMainFrm::serverRunFinished);

        part<QAction>(*window, "statusRefreshAction")->trigger();
        if (c.cancel) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return WaitDlg != nullptr; }, 30000));
            QTest::keyClick(tree(), Qt::Key_Escape);
        }
        ASSERT_TRUE(finished.wait(30000));

        if (c.cancel) {
            EXPECT_EQ(dialogs.questions,
                      std::vector<QString>{u"Möchten Sie den Vorgang wirklich abbrechen?"_qs});
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].heading, c.error);
            EXPECT_TRUE(
                dialogs.messages[0].text.endsWith(u"An den Meldungen wurde nichts geändert."_qs))
                << dialogs.messages[0].text.toStdString();
        }
        const std::map<qint64, Held> after = heldOf(window->document());
        for (const auto &[id, h] : before) {
            EXPECT_EQ(after.at(id).status, h.status);
            EXPECT_EQ(after.at(id).kommentar, h.kommentar);
            EXPECT_EQ(after.at(id).referenz, h.referenz);
        }
        EXPECT_EQ(window->model().statusMarkCount(), 0);
        EXPECT_FALSE(window->windowHandle()->title().contains(u'*'));
        EXPECT_FALSE(window->downloading());
        EXPECT_EQ(WaitDlg, nullptr);
        EXPECT_TRUE(part<QAction>(*window, "statusRefreshAction")->isEnabled());
        window.reset();
        server.reset();
    }
}
