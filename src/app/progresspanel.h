#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress panel laid over a window while a retrieval runs: a request for patience, a bar
// that advances by one per processed declaration, the count done so far, and "Abbrechen",
// which only reports the click through abortClicked; the running loop polls the resulting
// cancel request. The panel is a plain child of its window, paints its own background over
// whatever lies below, and owns its controls.
class TWaitDlg : public QFrame
{
    Q_OBJECT

public:
    static constexpr int PanelWidth = 500;
    static constexpr int PanelHeight = 100;

    // Builds the panel on `owner`, centred and shown. Throws VelmaroError("Owner must be a
    // Form!") and creates nothing when `owner` is not a top-level window.
    explicit TWaitDlg(QWidget *owner);

    // Advances the bar by one, never past its maximum.
    void Inc();
    // Sets the bar's maximum to `value`, or to 0 when `value` is negative.
    void SetMax(int value);
    // Puts the bar at `done`, never past its maximum.
    void SetPosition(int done);
    // "n von m" under the bar.
    void ShowCount(int done, int total);
    // Any count text under the bar, e.g. "12 von 110 MB".
    void ShowCountText(const QString &text);
    // Replaces the request for patience by `notice` (a cancel request was noticed), or puts
    // it back for an empty `notice`.
    void ShowStopNotice(const QString &notice);

signals:
    void abortClicked();

private:
    QLabel *m_messageLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_abortButton = nullptr;
    QLabel *m_countLabel = nullptr;
};
