#pragma once

#include <QApplication>
#include <QTranslator>

// The program's application object: Qt's own texts (standard buttons, file and print dialogs,
// shortcut names) in German like the rest of the program. Running out of memory in any user action
// (a huge file, a huge answer) ends that action with a German message instead of ending the
// program: the failed event is dropped and the window stays usable.
class VelmaroApplication : public QApplication
{
    Q_OBJECT

public:
    VelmaroApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    QTranslator m_qtTranslator;
};
