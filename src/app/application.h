#pragma once

#include <QApplication>

// The program's application object. Running out of memory in any user action (a huge file,
// a huge answer) ends that action with a German message instead of ending the program: the
// failed event is dropped and the window stays usable.
class VelmaroApplication : public QApplication
{
    Q_OBJECT

public:
    VelmaroApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
