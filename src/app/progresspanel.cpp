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

    Lbl = new QLabel(waitingText(), this);
    Lbl->setTextFormat(Qt::PlainText);
    Lbl->setObjectName(u"Lbl"_qs);
    Lbl->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Lbl->setGeometry(0, 10, PanelWidth, Lbl->fontMetrics().height());

    Progress = new QProgressBar(this);
    Progress->setObjectName(u"Progress"_qs);
    Progress->setGeometry(50, 35, 400, 13);
    Progress->setTextVisible(false);
    Progress->setRange(0, 100);
    Progress->setValue(0);

    LblCount = new QLabel(this);
    LblCount->setTextFormat(Qt::PlainText);
    LblCount->setObjectName(u"LblCount"_qs);
    LblCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LblCount->setGeometry(50, PanelHeight - 41, 330, 21);

    btnAbort = new QPushButton(u"Abbrechen"_qs, this);
    btnAbort->setObjectName(u"btnAbort"_qs);
    btnAbort->setGeometry(PanelWidth - 100, PanelHeight - 41, 80, 21);
    connect(btnAbort, &QPushButton::clicked, this, &TWaitDlg::abortClicked);

    show();
}

void TWaitDlg::ShowCount(int done, int total)
{
    LblCount->setText(progressCountText(done, total));
}

void TWaitDlg::ShowStopNotice(const QString &notice)
{
    Lbl->setText(notice.isEmpty() ? waitingText() : notice);
}

void TWaitDlg::Inc()
{
    Progress->setValue(std::min(Progress->value() + 1, Progress->maximum()));
}

void TWaitDlg::SetMax(int value)
{
    const int maximum = std::max(value, 0);
    const int position = std::min(Progress->value(), maximum);
    // QProgressBar resets the position to "none" when it falls outside the new range; keep it
    // at the new maximum instead, as the bar would be drawn full.
    Progress->setMaximum(maximum);
    Progress->setValue(position);
}
