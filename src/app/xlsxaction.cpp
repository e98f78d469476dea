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

XlsxExportAction::XlsxExportAction(QWidget *window, Source declarations)
    : QObject(window)
    , m_window(window)
    , m_declarations(std::move(declarations))
    , m_action(new QAction(u"&Excel-Datei (.xlsx)…"_qs, window))
{
    m_action->setObjectName(u"acXlsxExport"_qs);
    m_action->setProperty("category", u"Bearbeiten"_qs);
    m_action->setToolTip(u"Excel-Export"_qs);
    m_action->setStatusTip(
        u"Meldungen, Positionen, Packstücke und Auswertung als Excel-Datei speichern."_qs);
    connect(m_action, &QAction::triggered, this, &XlsxExportAction::run);
}

void XlsxExportAction::run()
{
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
    const std::optional<std::vector<TKopf *>> chosen = m_declarations();
    if (!chosen)
        return;
    rememberFolderOf(OptionKeys::LastXlsxFolder, name);

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        const std::vector<TKopf *> &declarations = *chosen;
        const StatSelection selection;
        const XlsxStatistics statistics = statisticsForXlsx(
            computeStatistics(declarations, selection.measure, selection.grouping), selection);
        writeXlsxFile(std::vector<const TKopf *>(declarations.begin(), declarations.end()),
                      &statistics, name);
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
}
