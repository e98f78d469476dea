#pragma once

#include "util/jobcontrol.h"

#include <QObject>
#include <QString>

#include <functional>

class QThread;

// A long local job (export, save) that runs on a thread of its own beside the window. The work
// reads only data that the window leaves alone meanwhile; it counts its progress and polls the
// cancel request through control(). finished arrives on the window's thread once the work has
// returned, failed or stopped.
class LocalJob : public QObject
{
    Q_OBJECT

public:
    using Work = std::function<void(JobControl &)>;
    enum class Outcome { Running, Done, Cancelled, Failed };

    LocalJob(Work work, QObject *parent);
    // Waits for the work: a job still running is asked to stop first.
    ~LocalJob() override;

    void start();
    JobControl &control() { return m_control; }
    Outcome outcome() const { return m_outcome; }
    // The German text of a failure.
    const QString &errorText() const { return m_error; }

signals:
    void finished();

private:
    void run();

    Work m_work;
    JobControl m_control;
    QThread *m_thread = nullptr;
    Outcome m_outcome = Outcome::Running;
    QString m_error;
};
