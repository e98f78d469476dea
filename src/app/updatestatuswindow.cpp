/*
 * Shows a fixed-size, white, borderless update window with a title, a message and a progress bar
 * at fixed pixel places, centred on the primary screen. Execute keeps one instance in the QPointer
 * UpdateStatusFrm, which becomes null once the window is deleted. followUpdate ties the window to
 * an UpdateCheck: the first find creates it and connects the download progress, and a failed
 * outcome closes it. barValue fits the 64-bit byte counts into the bar's int range.
 */
#include "app/updatestatuswindow.h"

#include "update/updatecheck.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>
#include <limits>

QPointer<TUpdateStatusFrm> UpdateStatusFrm;

namespace {

// Negative counts become 0 and counts beyond the int range become INT_MAX.
int barValue(qint64 bytes)
{
    return int(std::clamp<qint64>(bytes, 0, std::numeric_limits<int>::max()));
}

} // namespace

TUpdateStatusFrm::TUpdateStatusFrm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(u"UpdateStatusFrm"_qs);
    setWindowTitle(u"Velmaro - Update"_qs);
    QFont font(u"Tahoma"_qs);
    font.setPointSize(8);
    setFont(font);
    setFixedSize(ClientWidth, ClientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // The leading newline pushes the title down one line within its 50-pixel strip.
    m_titleLabel = new QLabel(u"\nVelmaro - Update"_qs, this);
    m_titleLabel->setObjectName(u"lbl1"_qs);
    QFont heading(u"Tahoma"_qs);
    heading.setPointSize(16);
    heading.setBold(true);
    heading.setUnderline(true);
    m_titleLabel->setFont(heading);
    QPalette blue = m_titleLabel->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    m_titleLabel->setPalette(blue);
    m_titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_titleLabel->setGeometry(0, 0, ClientWidth, 50);

    m_messageLabel =
        new QLabel(u"\nBitte haben Sie etwas geduld, bis das Update auf den Rechner geladen "
                   "wurde... \nAnschließend wird das Programm neu gestartet."_qs,
                   this);
    m_messageLabel->setObjectName(u"lbl2"_qs);
    QFont text(u"Tahoma"_qs);
    text.setPointSize(10);
    m_messageLabel->setFont(text);
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setGeometry(0, 50, ClientWidth, 48);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(u"pb1"_qs);
    // A 464-pixel bar at x 43 leaves 43 pixels on each side of the 550-pixel window.
    m_progressBar->setGeometry(43, 112, 464, 17);
    m_progressBar->setTextVisible(false);
    // Shows 0 of 100 until IdHTTP1WorkBegin sets the real range.
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    // Without a primary screen, the window stays wherever it was created.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}

TUpdateStatusFrm *TUpdateStatusFrm::Execute()
{
    // A second call raises the existing window instead of making another.
    if (UpdateStatusFrm) {
        UpdateStatusFrm->raise();
        return UpdateStatusFrm;
    }
    // Created without a parent, so the window is top-level and outlives no other window.
    UpdateStatusFrm = new TUpdateStatusFrm;
    UpdateStatusFrm->show();
    return UpdateStatusFrm;
}

void TUpdateStatusFrm::followUpdate(UpdateCheck &check)
{
    // `check` is the context object, so the lambda's captured reference is used only while `check`
    // exists.
    QObject::connect(&check, &UpdateCheck::updateFound, &check, [&check] {
        TUpdateStatusFrm *window = Execute();
        // UniqueConnection keeps a repeated updateFound from delivering each progress signal twice
        // to the same window.
        QObject::connect(&check, &UpdateCheck::WorkBegin, window,
                         &TUpdateStatusFrm::IdHTTP1WorkBegin, Qt::UniqueConnection);
        QObject::connect(&check, &UpdateCheck::Work, window, &TUpdateStatusFrm::IdHTTP1Work,
                         Qt::UniqueConnection);
        // The download answers through the event loop, which draws the window first.
    });
    QObject::connect(&check, &UpdateCheck::finished, &check, [](const UpdateResult &result) {
        // Only a failure closes the window; every other outcome leaves it open.
        if (result.outcome == UpdateOutcome::Failed && UpdateStatusFrm) {
            UpdateStatusFrm->close();
            // After the deletion UpdateStatusFrm is null, so a later Execute builds a new window.
            UpdateStatusFrm->deleteLater();
        }
    });
}

void TUpdateStatusFrm::IdHTTP1WorkBegin(qint64 expectedBytes)
{
    m_progressBar->setRange(0, barValue(expectedBytes));
    m_progressBar->setValue(0);
}

void TUpdateStatusFrm::IdHTTP1Work(qint64 receivedBytes)
{
    // Counts beyond the announced size keep the bar at full. With a maximum of 0 the value stays
    // 0.
    m_progressBar->setValue(std::min(barValue(receivedBytes), m_progressBar->maximum()));
}
