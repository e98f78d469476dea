#pragma once

#include "config/optionkeys.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QHeaderView;
class QMainWindow;
class QWidget;

// What the windows remember between starts, kept in the options file: the main window's
// place, size and columns, the status filter, the statistics window's place and size, and
// the folders last used in the file dialogs. All of it is a convenience: an options file
// that cannot be read or written, or a value that makes no sense, leaves the window as it
// opens the first time and never stops the user.

// "x,y,Breite,Höhe" of a window.
QString rectOptionText(const QRect &rect);
// The rectangle of such a text; none when it is malformed or its size is not positive.
std::optional<QRect> rectFromOptionText(const QString &text);

// Where a window that wants `wanted` can be seen: unchanged when it lies within one of the
// work areas; otherwise on the work area it overlaps most (the first when it overlaps none),
// no larger than that area and moved only as far as needed to lie inside it.
QRect placeOnWorkAreas(const QRect &wanted, const QList<QRect> &workAreas);

// The work areas of the connected screens, the primary screen's first.
QList<QRect> screenWorkAreas();

// Column widths by column and the columns in the order shown, each as a comma list.
QString columnWidthsText(const QHeaderView &header);
QString columnOrderText(const QHeaderView &header);
// Applies both lists; a list that does not fit the header (wrong count, a width out of
// range, an order that is not a permutation of the columns) is ignored.
void applyColumnLayout(QHeaderView &header, const QString &widths, const QString &order);
// The hidden columns as a comma list, and applying such a list; a list naming an unknown
// column or every column shows them all.
QString hiddenColumnsText(const QHeaderView &header);
void applyHiddenColumns(QHeaderView &header, const QString &hidden);

// The folder last remembered under `key` while it still exists; otherwise the documents
// folder, or the home folder when there is none.
QString lastFolder(const OptionKey &key);
// Remembers the folder that holds `fileName`.
void rememberFolderOf(const OptionKey &key, const QString &fileName);
// The file a save writes: the save dialog starts in the folder last used under `folderKey`; an
// existing file is replaced only after "Ja", and the chosen folder is remembered. Empty when
// the user cancels either question.
QString chooseSaveTarget(QWidget *parent, const QString &caption, const QString &filter,
                         const QString &suffix, const OptionKey &folderKey);

// Puts `window` where it was last left (see placeOnWorkAreas), when a place is stored; never
// smaller than the window's minimum.
void restoreWindowGeometry(QWidget &window, const OptionKey &key);
void saveWindowGeometry(const QWidget &window, const OptionKey &key);

// The main window's remembered layout: restored when made, saved whenever the window is
// closed or hidden.
class MainWindowLayout : public QObject
{
public:
    // `applyFilter` runs after the status list was set to its remembered entry.
    MainWindowLayout(QMainWindow &window, QHeaderView &header, QComboBox &statusFilter,
                     std::function<void()> applyFilter);

    void restore();
    void save() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMainWindow &m_window;
    // Guarded: the window's destruction hides it after its tree has gone.
    QPointer<QHeaderView> m_header;
    QPointer<QComboBox> m_statusFilter;
    std::function<void()> m_applyFilter;
};
