// velmaro: the desktop program.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    VelmaroApplication app(argc, argv);
    QApplication::setApplicationName(u"Velmaro"_qs);
    QApplication::setApplicationDisplayName(u"Dravon Velmaro"_qs);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    // Qt's own dialogs and shortcut names in German, as the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German), u"qtbase"_qs, u"_"_qs,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QStringList arguments = app.arguments();
    arguments.removeFirst();
    std::unique_ptr<TMainFrm> window = startProgram(arguments);
    if (!window)
        return 0;
    const int status = app.exec();
    window.reset();
    endProgram();
    return status;
}
