#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

// "Zuletzt geöffnet" in the Datei menu: the declaration files last opened or saved, newest
// first, at most eight, kept in the options file. An entry opens its file again.
class RecentFiles : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxEntries = 8;

    // `open` opens a chosen file; it reports a file that is gone.
    // The menu is a child of `window`.
    RecentFiles(QWidget *window, std::function<void(const QString &)> open);

    QMenu *menu() const { return m_menu; }
    QStringList files() const;
    // Puts `fileName` first (once only); the ninth and later entries fall off.
    void add(const QString &fileName);
    void remove(const QString &fileName);

private:
    void rebuild();
    void store(const QStringList &files);

    std::function<void(const QString &)> m_open;
    QMenu *m_menu = nullptr;
};

// The option text of a list of files and back: each name percent-encoded, joined by "|".
QString recentFilesOptionText(const QStringList &files);
QStringList recentFilesFromOptionText(const QString &text);
