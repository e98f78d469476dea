#pragma once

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

    XlsxExportAction(QWidget *window, Source declarations);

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
    QAction *m_action;
};
