#include "app/progresspanel.h"

#include "app/formwidgets.h"
#include "app/runtexts.h"
#include "util/velmaroerror.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

QString waitingText()
{
    return u"Der Vorgang wird ausgeführt. Bitte haben Sie etwas Geduld..."_qs;
}

// Runs before the frame is constructed, so a wrong owner leaves nothing behind.
QWidget *requireWindow(QWidget *owner)
{
    if (!owner || !owner->isWindow())
        throw VelmaroError(u"Owner must be a Form!"_qs);
    return owner;
}

} // namespace

TWaitDlg::TWaitDlg(QWidget *owner)
    : QFrame(requireWindow(owner))
{
    setFont(windowFont());
    setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    // The panel lies over the tree: without a background of its own the rows below show
    // through and its texts cannot be read.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // Centred on the owner's outer size; the integer division halves toward zero, also for a
    // window smaller than the panel.
    const QRect outer = owner->frameGeometry();
    setGeometry((outer.width() - PanelWidth) / 2, (outer.height() - PanelHeight) / 2, PanelWidth,
                PanelHeight);

    m_messageLabel = new QLabel(waitingText(), this);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setObjectName(u"Lbl"_qs);
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setGeometry(0, 10, PanelWidth, m_messageLabel->fontMetrics().height());

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(u"Progress"_qs);
    m_progressBar->setGeometry(50, 35, 400, 13);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    m_countLabel = new QLabel(this);
    m_countLabel->setTextFormat(Qt::PlainText);
    m_countLabel->setObjectName(u"LblCount"_qs);
    m_countLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_countLabel->setGeometry(50, PanelHeight - 41, 330, 21);

    m_abortButton = new QPushButton(u"Abbrechen"_qs, this);
    m_abortButton->setObjectName(u"btnAbort"_qs);
    m_abortButton->setGeometry(PanelWidth - 100, PanelHeight - 41, 80, 21);
    connect(m_abortButton, &QPushButton::clicked, this, &TWaitDlg::abortClicked);

    show();
}

void TWaitDlg::ShowCount(int done, int total)
{
    m_countLabel->setText(progressCountText(done, total));
}

void TWaitDlg::ShowCountText(const QString &text)
{
    m_countLabel->setText(text);
}

void TWaitDlg::ShowStopNotice(const QString &notice)
{
    m_messageLabel->setText(notice.isEmpty() ? waitingText() : notice);
}

void TWaitDlg::Inc()
{
    m_progressBar->setValue(std::min(m_progressBar->value() + 1, m_progressBar->maximum()));
}

void TWaitDlg::SetPosition(int done)
{
    m_progressBar->setValue(std::min(done, m_progressBar->maximum()));
}

void TWaitDlg::SetMax(int value)
{
    const int maximum = std::max(value, 0);
    const int position = std::min(m_progressBar->value(), maximum);
    // QProgressBar resets the position to "none" when it falls outside the new range; keep it
    // at the new maximum instead, as the bar would be drawn full.
    m_progressBar->setMaximum(maximum);
    m_progressBar->setValue(position);
}
