#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class UpdateCheck;

// The borderless window that asks for patience while the updater is downloaded. It belongs
// to the application, not to the main window, and stays until the program ends for the
// update; when the update fails it closes and the program goes on.
class TUpdateStatusFrm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 550;
    static constexpr int ClientHeight = 160;

    explicit TUpdateStatusFrm(QWidget *parent = nullptr);

    // Creates the window once, keeps it in UpdateStatusFrm and shows it without waiting.
    static TUpdateStatusFrm *Execute();

    // Lets the window follow `check`: shown (and drawn) when a newer version is found, its bar
    // moved by the download, closed when the update fails.
    static void followUpdate(UpdateCheck &check);

public slots:
    // The download begins: the bar starts at 0 with the announced size as its maximum (0 when
    // unknown, which shows a busy bar).
    void IdHTTP1WorkBegin(qint64 expectedBytes);
    // Bytes received so far.
    void IdHTTP1Work(qint64 receivedBytes);

private:
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
};

// The update window while it exists.
extern QPointer<TUpdateStatusFrm> UpdateStatusFrm;
