#pragma once

// Answers to the dialogs of a server action in the main window, for ScriptedDialogs.

#include "app/mainwindow.h"
#include "dialogtestutil.h"
#include "scripteddialogs.h"
#include "server/serveraccess.h"
#include "support/demoserverprocess.h"
#include "support/findpart.h"
#include "support/testutil.h"

#include <QDate>
#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// The period dialog set to `from` … `to` and confirmed; by default January 2024, where the
// stand-in server's sample data lies.
inline std::function<int(QDialog &)> choosePeriod(QDate from = QDate(2024, 1, 1),
                                                  QDate to = QDate(2024, 1, 31))
{
    return [from, to](QDialog &dialog) {
        dialog.open();
        child<QDateEdit>(dialog, u"DateTimePicker1"_qs)->setDate(from);
        child<QDateEdit>(dialog, u"DateTimePicker2"_qs)->setDate(to);
        QTest::mouseClick(child<QPushButton>(dialog, u"Button1"_qs), Qt::LeftButton);
        return dialog.result();
    };
}

// The prefilled login dialog, confirmed as it stands.
inline int confirmLogin(QDialog &dialog)
{
    dialog.open();
    QTest::mouseClick(child<QPushButton>(dialog, u"Button1"_qs), Qt::LeftButton);
    return dialog.result();
}

// Triggers the window's action `name` and, when it started a server run, waits for the run's
// end: the action itself returns at once.
inline void runAction(TMainFrm &window, const char *name)
{
    QSignalSpy finished(&window, &TMainFrm::serverRunFinished);
    part<QAction>(window, name)->trigger();
    if (window.serverRunActive()) {
        ASSERT_TRUE(finished.wait(60000)) << name << " endet nicht";
    }
}

// The main window against a stand-in server started by start(), with the demo account
// stored and every dialog scripted.
class ServerWindowTest : public ::testing::Test
{
protected:
    void start(const QStringList &serverArgs)
    {
        server = std::make_unique<DemoServerProcess>(serverArgs);
        ASSERT_GT(server->port(), 0);
        ASSERT_TRUE(storeDemoAccount(server->baseUrl()));
        window = std::make_unique<TMainFrm>();
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        clearLoginValues();
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
    std::unique_ptr<DemoServerProcess> server;
    std::unique_ptr<TMainFrm> window;
};
