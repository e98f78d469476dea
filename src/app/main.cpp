// velmaro: the desktop program.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    VelmaroApplication app(argc, argv);

    QStringList arguments = app.arguments();
    // The first argument names the program itself; startProgram gets only the rest.
    arguments.removeFirst();
    std::unique_ptr<TMainFrm> window = startProgram(arguments);
    if (!window)
        return 0;
    const int status = app.exec();
    // The window goes first, so its destructor waits for running jobs before endProgram.
    window.reset();
    endProgram();
    return status;
}
