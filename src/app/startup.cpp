/*
 * Runs the program's start in a fixed order and returns the main window, or nothing when the
 * program should end before its message loop. Failures in the data folder, the migration or the
 * server preparation are shown as error messages, and the start carries on. endProgram undoes the
 * per-run state afterwards.
 */
#include "app/startup.h"

#include "app/mainwindow.h"
#include "app/serverprompts.h"
#include "app/userdialogs.h"
#include "config/datafolders.h"
#include "config/optionsmigration.h"
#include "server/documents.h"
#include "util/velmaroerror.h"

#include <QFile>

std::unique_ptr<TMainFrm> startProgram(const QStringList &arguments)
{
    try {
        // A data folder that cannot be created is reported, but the start goes on.
        createDataFolder();
    } catch (const VelmaroError &e) {
        userDialogs().message(nullptr, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
    }
    // With "-SetupProxy", the program ends before any main window is created.
    if (runSetupProxy(arguments))
        return nullptr;

    // The files named on the command line are read once the window shows, beside it.
    auto window = std::make_unique<TMainFrm>();
    // The window can ask to end while it is being created; it is then dropped without ever being
    // shown.
    if (window->quitRequested())
        return nullptr;
    window->show();

    // The migration runs after the window shows, so its error message has the window as its
    // parent.
    const OptionsMigration migration = doSpecialUpdate();
    if (migration.outcome == OptionsMigrationOutcome::Failed)
        userDialogs().message(window.get(), UserDialogs::Kind::Error, u"Fehler"_qs,
                              migration.errorText);
    // The proxy is applied before the server questions, whose host dialog may test the connection.
    window->applyProxySettings();
    DialogServerPrompts prompts(loginValues(), window.get());
    try {
        PrepareServerAccess(loginValues(), prompts);
    } catch (const VelmaroError &e) {
        userDialogs().message(window.get(), UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
    }
    // Runs after PrepareServerAccess, so it sees the customer number and login that the start-up
    // dialogs filled in.
    window->showSession();
    window->openCommandLineFiles(arguments);
    window->CheckUpdate();
    return window;
}

void endProgram()
{
    clearLoginValues();
    // The preview of the last shown document is not kept.
    QFile::remove(previewFilePath(DatenPath()));
}
