#pragma once

class QEvent;
class QMainWindow;
class QObject;

// Tells which Esc keys ask a window's running job to stop: one pressed and released in the
// window while no menu, popup or dialog is open. An Esc that closes a menu does not count,
// and neither does its release, which reaches the window after the menu has gone.
class EscapeCancelKey
{
public:
    explicit EscapeCancelKey(const QMainWindow &window)
        : m_window(window)
    {
    }

    // Fed with every event the application delivers; true once for each Esc that counts, on
    // its release.
    bool counts(const QObject *receiver, const QEvent *event);

private:
    bool windowIsQuiet(const QObject *receiver) const;

    const QMainWindow &m_window;
    bool m_pressCounts = false;
};
