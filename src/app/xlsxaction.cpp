/*
 * Provides the action that exports declarations to an Excel workbook together with the default
 * statistics sheet. run() asks for the file name, confirms an overwrite and only then asks the
 * injected Source for the declarations. Under Windows it writes on the window's thread with a wait
 * cursor; elsewhere it hands the work and a completion handler to the injected StartJob. A
 * successful write emits written with the file name and the declaration count.
 */
#include "app/xlsxaction.h"

#include "app/userdialogs.h"
#include "app/windowlayout.h"
#include "config/optionkeys.h"
#include "files/xlsxexport.h"
#include "stats/statsheet.h"
#include "util/velmaroerror.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

#include <new>

// The object and its action are both parented to the window, so they share its lifetime.
XlsxExportAction::XlsxExportAction(QWidget *window, Source declarations, StartJob startJob)
    : QObject(window)
    , m_window(window)
    , m_declarations(std::move(declarations))
    , m_startJob(std::move(startJob))
    , m_action(new QAction(u"&Excel-Datei (.xlsx)…"_qs, window))
{
    m_action->setObjectName(u"acXlsxExport"_qs);
    m_action->setProperty("category", u"Bearbeiten"_qs);
    m_action->setToolTip(u"Excel-Export"_qs);
    m_action->setStatusTip(
        u"Meldungen, Positionen, Packstücke und Auswertung als Excel-Datei speichern."_qs);
    connect(m_action, &QAction::triggered, this, &XlsxExportAction::run);
}

namespace {

// The workbook of the chosen declarations with the statistics sheet.
void writeWorkbook(const std::vector<TKopf *> &declarations, const QString &name)
{
    // A default StatSelection gives the measure and grouping the statistics window opens with.
    const StatSelection selection;
    const XlsxStatistics statistics = statisticsForXlsx(
        computeStatistics(declarations, selection.measure, selection.grouping), selection);
    writeXlsxFile(std::vector<const TKopf *>(declarations.begin(), declarations.end()), &statistics,
                  name);
}

} // namespace

void XlsxExportAction::run()
{
    // When a suggested name is set, the dialog starts on that name inside the last folder;
    // otherwise on the folder alone.
    const QString name = userDialogs().saveFileName(
        m_window, u"Daten exportieren nach..."_qs, u"Excel-Dateien (*.xlsx);;Alle Dateien (*)"_qs,
        u"xlsx"_qs,
        m_suggestedName ? QDir(lastFolder(OptionKeys::LastXlsxFolder)).filePath(m_suggestedName())
                        : lastFolder(OptionKeys::LastXlsxFolder));
    if (name.isEmpty())
        return;
    if (QFileInfo::exists(name)
        && !userDialogs().askYesNo(
            m_window, u"Warnung!"_qs,
            u"Die Datei existiert bereits. Soll die Datei überschrieben werden?"_qs))
        return;
    // The declarations are asked for only after the file is settled, so a cancel here writes
    // nothing and remembers no folder.
    std::optional<std::vector<TKopf *>> chosen = m_declarations();
    if (!chosen)
        return;
    rememberFolderOf(OptionKeys::LastXlsxFolder, name);

#ifdef Q_OS_WIN
    // Run beside the window, the Excel library left the program hanging at its very end under
    // Windows' C runtime (seen under Wine); there the export stays on the window's thread.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Only VelmaroError and std::bad_alloc become a message; the cursor is restored before any
    // dialog opens.
    QString failure;
    try {
        writeWorkbook(*chosen, name);
    } catch (const VelmaroError &e) {
        failure = e.message();
    } catch (const std::bad_alloc &) {
        failure = u"Für diesen Vorgang reicht der Arbeitsspeicher nicht aus."_qs;
    }
    QGuiApplication::restoreOverrideCursor();
    if (!failure.isEmpty())
        userDialogs().message(m_window, UserDialogs::Kind::Error, u"Fehler"_qs, failure);
    else
        emit written(name, int(chosen->size()));
#else
    // Each sheet of declarations, goods items and packages is one pass over the declarations.
    const qint64 total = 3 * qint64(chosen->size());
    // The count is taken before the declarations are moved into the work lambda.
    const int count = int(chosen->size());
    m_startJob(
        u"Die Excel-Datei wird geschrieben. Bitte warten..."_qs, total,
        [declarations = std::move(*chosen), name](JobControl &) {
            writeWorkbook(declarations, name);
        },
        [this, name, count](LocalJob &job) {
            // Outcomes other than Failed and Done show nothing and emit nothing.
            if (job.outcome() == LocalJob::Outcome::Failed)
                userDialogs().message(m_window, UserDialogs::Kind::Error, u"Fehler"_qs,
                                      job.errorText());
            else if (job.outcome() == LocalJob::Outcome::Done)
                emit written(name, count);
        });
#endif
}
