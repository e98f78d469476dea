// The main window's local jobs: exports and saving run on a thread beside the window, which
// keeps repainting, scrolling and answering while the progress panel counts and offers
// "Abbrechen". What could change the declarations in use is disabled until the job has ended.

#include "app/mainwindow.h"

#include "app/findbar.h"
#include "app/progresspanel.h"
#include "app/runtexts.h"
#include "app/xlsxaction.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// Progress is read from the job's counters at this pace: often enough to look smooth, rarely
// enough to cost the job nothing.
constexpr int kProgressInterval = 50;

int clampedCount(qint64 n)
{
    return int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max()));
}

} // namespace

void TMainFrm::setLocalJobActive(bool active)
{
    setServerRunActive(active);
    // One job at a time: the other jobs wait.
    for (QAction *action : {m_saveAsAction, m_csvExportAction, m_xlsxExport->action(),
                            m_printAction, m_printPreviewAction})
        action->setEnabled(!active);
}

void TMainFrm::startLocalJob(const QString &busyText, qint64 total, LocalJob::Work work,
                             std::function<void(LocalJob &)> done, const QString &unit)
{
    if (m_job || m_run)
        return;
    auto *job = new LocalJob(std::move(work), this);
    job->setObjectName(u"localJob"_qs);
    job->control().setTotal(total);
    m_job = job;
    m_jobDone = std::move(done);
    m_jobUnit = unit;
    setLocalJobActive(true);

    // The counts come back as they were: the declarations do not change meanwhile, and
    // counting 100,000 of them again would hold up the window at the end.
    m_jobSavedCounts = {m_statusPanels[MessagePanel]->text(),
                        m_statusPanels[MessagePanel]->toolTip()};
    m_statusPanels[MessagePanel]->setText(busyText);
    if (!WaitDlg) {
        WaitDlg = new TWaitDlg(this);
        connect(WaitDlg, &TWaitDlg::abortClicked, this, &TMainFrm::AbbrechenClick);
    }
    WaitDlg->raise();
    m_progressBar->setValue(0);
    // A confirmation still in the status bar would hide the panels and the bar.
    m_statusBar->clearMessage();
    m_progressBar->setVisible(true);
    if (!m_jobProgressTimer) {
        m_jobProgressTimer = new QTimer(this);
        m_jobProgressTimer->setInterval(kProgressInterval);
        connect(m_jobProgressTimer, &QTimer::timeout, this, &TMainFrm::showLocalJobProgress);
    }
    showLocalJobProgress();
    m_jobProgressTimer->start();
    connect(job, &LocalJob::finished, this, &TMainFrm::localJobEnded);
    job->start();
}

void TMainFrm::showLocalJobProgress()
{
    if (!m_job)
        return;
    // Bytes are counted in megabytes, rounded up, so a small file does not show "0 von 0".
    const qint64 scale = m_jobUnit.isEmpty() ? 1 : 1024 * 1024;
    const int total = clampedCount((m_job->control().total() + scale - 1) / scale);
    const int done = std::min(clampedCount(m_job->control().done() / scale), total);
    QString text = progressCountText(done, total);
    if (!m_jobUnit.isEmpty())
        text += u' ' + m_jobUnit;
    m_progressBar->setMaximum(total);
    m_progressBar->setValue(done);
    m_progressBar->setFormat(text);
    m_progressBar->setTextVisible(true);
    if (WaitDlg) {
        WaitDlg->SetMax(total);
        WaitDlg->SetPosition(done);
        WaitDlg->ShowCountText(text);
    }
}

void TMainFrm::localJobEnded()
{
    LocalJob *job = m_job;
    if (!job)
        return;
    m_job = nullptr;
    job->deleteLater();
    m_jobProgressTimer->stop();
    m_statusPanels[MessagePanel]->setText(m_jobSavedCounts.first);
    m_statusPanels[MessagePanel]->setToolTip(m_jobSavedCounts.second);
    setLocalJobActive(false);
    endBusyState();
    const std::function<void(LocalJob &)> done = std::exchange(m_jobDone, {});
    if (done)
        done(*job);
    emit localJobFinished();
    // A close asked for during the job comes now.
    if (std::exchange(m_closeAfterJob, false))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
