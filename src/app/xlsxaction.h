#pragma once

#include "app/localjob.h"
#include "model/declarations.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QWidget;
class TKopf;

// "Daten Exportieren → Excel-Datei (.xlsx)…": asks for a file name and writes the declarations
// the source gives, with the statistics the window "Auswertungen" opens with (invoice price
// by currency) over the same declarations.
class XlsxExportAction : public QObject
{
    Q_OBJECT

public:
    // The declarations to write, in display order, asked for once the file is chosen;
    // std::nullopt when the user cancelled.
    using Source = std::function<std::optional<std::vector<TKopf *>>()>;
    // Runs the export beside the window: the busy text, the number of steps, the work, and
    // what follows its end.
    using StartJob = std::function<void(const QString &, qint64, LocalJob::Work,
                                        std::function<void(LocalJob &)>)>;

    XlsxExportAction(QWidget *window, Source declarations, StartJob startJob);

    QAction *action() const { return m_action; }
    void run();
    // The file name the save dialog suggests in the last folder used.
    void setSuggestedName(std::function<QString()> name) { m_suggestedName = std::move(name); }

signals:
    // The file is written with `declarations` declarations.
    void written(const QString &fileName, int declarations);

private:
    QWidget *m_window;
    Source m_declarations;
    std::function<QString()> m_suggestedName;
    StartJob m_startJob;
    QAction *m_action;
};
