// velmaro: the desktop program.
#include "datafolders.h"
#include "documents.h"
#include "mainwindow.h"
#include "optionsmigration.h"
#include "serverprompts.h"
#include "userdialogs.h"
#include "velmaroerror.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Velmaro"_qs);
    QApplication::setApplicationDisplayName(u"Dravon Velmaro"_qs);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // Qt's own dialogs and shortcut names in German, as the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), u"qtbase"_qs, u"_"_qs,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    try {
        createDataFolder();
    } catch (const VelmaroError &e) {
        userDialogs().message(nullptr, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
    }

    QStringList arguments = app.arguments();
    arguments.removeFirst();

    if (runSetupProxy(arguments))
        return 0;

    int status = 0;
    {
        TMainFrm window(arguments);
        if (window.quitRequested())
            return 0;
        window.show();

        const OptionsMigration migration = doSpecialUpdate();
        if (migration.outcome == OptionsMigrationOutcome::Failed)
            userDialogs().message(&window, UserDialogs::Kind::Error, u"Fehler"_qs,
                                  migration.errorText);
        window.applyProxySettings();
        DialogServerPrompts prompts(loginValues(), &window);
        try {
            PrepareServerAccess(loginValues(), prompts);
        } catch (const VelmaroError &e) {
            userDialogs().message(&window, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
        }
        window.CheckUpdate();
        status = app.exec();
    }
    clearLoginValues();
    // The preview of the last shown document is not kept.
    QFile::remove(previewFilePath(DatenPath()));
    return status;
}
