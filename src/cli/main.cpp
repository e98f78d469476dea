// velmaro-cli: the program's core from the command line, for people who automate.
#include "commands.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Velmaro"_qs);
    QStringList args = app.arguments();
    args.removeFirst();
    return runCli(args);
}
