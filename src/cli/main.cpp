// velmaro-cli: the program's core from the command line, for people who automate.
#include "cli/commands.h"
#include "print/fontsetup.h"
#include "server/networkthread.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

int main(int argc, char **argv)
{
    // Printouts need fonts, which only a GUI application provides; it runs offscreen, so no
    // display is needed.
    std::unique_ptr<QCoreApplication> app;
    if (cliNeedsFonts(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        useSystemFontsOffscreen();
        app = std::make_unique<QGuiApplication>(argc, argv);
        insertFontStandIns();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(u"Velmaro"_qs);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int status = runCli(args);
    // The network thread ends while the application still exists.
    NetworkThread::shutdown();
    // Objects whose deletion was deferred go before the application does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
