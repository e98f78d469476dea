/*
 * Saves and restores what the windows remember as comma-list text in the options file: window
 * rectangles, column widths, order and hidden columns, the status filter entry and the folders of
 * the file dialogs. All option access goes through readQuietly and writeQuietly, which swallow
 * VelmaroError, and each parser answers malformed text by leaving the widget as it is.
 * MainWindowLayout holds the main window, its tree header and its status combo box; restore()
 * applies every stored value, and save() runs from its event filter whenever the window is hidden.
 */
#include "app/windowlayout.h"

#include "app/userdialogs.h"
#include "config/datafolders.h"
#include "config/options.h"
#include "model/statusfilter.h"
#include "util/velmaroerror.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kMaxColumnWidth = 5000;

// An unreadable option gives an empty text, which every parser here treats as no stored value.
QString readQuietly(const OptionKey &key)
{
    try {
        return ReadOption(key.name);
    } catch (const VelmaroError &) {
        return QString();
    }
}

// Reading first means an unchanged value causes no write; when the read throws, nothing is written
// either.
void writeQuietly(const OptionKey &key, const QString &value)
{
    try {
        if (ReadOption(key.name) != value)
            WriteOption(key.name, value);
    } catch (const VelmaroError &) {
        // Losing a remembered layout is no reason to bother the user.
    }
}

// Any part that is not an integer rejects the whole text: " 10, 20" gives [10, 20], while "10,x"
// gives none. Empty text splits into one empty part and so also gives none.
std::optional<QList<int>> numberList(const QString &text)
{
    QList<int> numbers;
    for (const QString &part : text.split(u',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        numbers.append(n);
    }
    return numbers;
}

QString joined(const QList<int> &numbers)
{
    QStringList parts;
    for (int n : numbers)
        parts.append(QString::number(n));
    return parts.join(u',');
}

// Rectangles that do not meet intersect in an invalid rectangle, which counts as no overlap.
int overlapArea(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isValid() ? common.width() * common.height() : 0;
}

} // namespace

QString rectOptionText(const QRect &rect)
{
    return joined({rect.x(), rect.y(), rect.width(), rect.height()});
}

// "10,20,800,600" gives QRect(10, 20, 800, 600); "10,20,0,600" gives none. Negative positions
// pass, since screens left of or above the primary have them.
std::optional<QRect> rectFromOptionText(const QString &text)
{
    const auto numbers = numberList(text);
    if (!numbers || numbers->size() != 4 || (*numbers)[2] <= 0 || (*numbers)[3] <= 0)
        return std::nullopt;
    return QRect((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

// With no screens known, the stored place is kept as it is.
QRect placeOnWorkAreas(const QRect &wanted, const QList<QRect> &workAreas)
{
    if (workAreas.isEmpty())
        return wanted;
    for (const QRect &area : workAreas)
        if (area.contains(wanted))
            return wanted;
    // Strict ">" keeps the earlier area on a tie, and the first area when nothing overlaps.
    // Example: one area (0,0,1920,1040) and wanted (1800,100,800,600) overlap by 120×600, so x is
    // clamped into [0, 1120] and becomes 1120, y stays 100, giving (1120,100,800,600).
    QRect area = workAreas.first();
    int best = 0;
    for (const QRect &candidate : workAreas) {
        const int overlap = overlapArea(candidate, wanted);
        if (overlap > best) {
            best = overlap;
            area = candidate;
        }
    }
    // Shrinking to the area first keeps each clamp's upper bound at or above its lower bound.
    const int width = std::min(wanted.width(), area.width());
    const int height = std::min(wanted.height(), area.height());
    const int x = std::clamp(wanted.x(), area.x(), area.x() + area.width() - width);
    const int y = std::clamp(wanted.y(), area.y(), area.y() + area.height() - height);
    return QRect(x, y, width, height);
}

// QGuiApplication::screens() also lists the primary screen, so the comparison keeps it from
// appearing twice.
QList<QRect> screenWorkAreas()
{
    QList<QRect> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas.append(screen->availableGeometry());
    return areas;
}

QString columnWidthsText(const QHeaderView &header)
{
    QList<int> widths;
    // A hidden column reports no width; it comes back at the standard one.
    for (int logical = 0; logical < header.count(); ++logical)
        widths.append(header.isSectionHidden(logical) ? header.defaultSectionSize()
                                                      : header.sectionSize(logical));
    return joined(widths);
}

// Position i holds the logical column shown at place i, so "2,0,1" means column 2 is shown first.
QString columnOrderText(const QHeaderView &header)
{
    QList<int> order;
    for (int visual = 0; visual < header.count(); ++visual)
        order.append(header.logicalIndex(visual));
    return joined(order);
}

QString hiddenColumnsText(const QHeaderView &header)
{
    QList<int> hidden;
    for (int logical = 0; logical < header.count(); ++logical)
        if (header.isSectionHidden(logical))
            hidden.append(logical);
    return joined(hidden);
}

// Empty text means no hidden column, so it is made an empty list here because numberList("") would
// reject it. Every column is then explicitly shown.
void applyHiddenColumns(QHeaderView &header, const QString &hidden)
{
    const int count = header.count();
    const auto list =
        hidden.isEmpty() ? std::optional<QList<int>>(QList<int>()) : numberList(hidden);
    // Unknown columns, or all of them, leave every column shown.
    if (!list || list->size() >= count
        || std::any_of(list->begin(), list->end(), [count](int n) { return n < 0 || n >= count; }))
        return;
    for (int logical = 0; logical < count; ++logical)
        header.setSectionHidden(logical, list->contains(logical));
}

// The widths are indexed by logical column and must each lie between 1 and kMaxColumnWidth.
void applyColumnLayout(QHeaderView &header, const QString &widths, const QString &order)
{
    const int count = header.count();
    if (const auto w = numberList(widths);
        w && w->size() == count
        && std::all_of(w->begin(), w->end(), [](int n) { return n > 0 && n <= kMaxColumnWidth; })) {
        for (int logical = 0; logical < count; ++logical)
            header.resizeSection(logical, (*w)[logical]);
    }
    // The order is checked separately, so valid widths are applied even when the order is
    // rejected. "0,0,2" sorts to [0,0,2] and fails at position 1.
    if (auto o = numberList(order); o && o->size() == count) {
        QList<int> sorted = *o;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count; ++i)
            if (sorted[i] != i)
                return;
        // Each step moves the column wanted at place `visual` from wherever it now is, so later
        // moves leave earlier places settled. "2,0,1" is done in one move of column 2 to place 0.
        for (int visual = 0; visual < count; ++visual)
            header.moveSection(header.visualIndex((*o)[visual]), visual);
    }
}

QString lastFolder(const OptionKey &key)
{
    const QString stored = readQuietly(key);
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    // A dialog cannot write into a folder that is not there; not every home has documents.
    const QString documents = UserPath();
    // UserPath() is the documents folder; a missing one falls back to the home folder.
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberFolderOf(const OptionKey &key, const QString &fileName)
{
    // An empty name, as from a cancelled dialog, leaves the stored folder unchanged.
    if (!fileName.isEmpty())
        writeQuietly(key, QDir::toNativeSeparators(QFileInfo(fileName).absolutePath()));
}

QString chooseSaveTarget(QWidget *parent, const QString &caption, const QString &filter,
                         const QString &suffix, const OptionKey &folderKey)
{
    const QString name =
        userDialogs().saveFileName(parent, caption, filter, suffix, lastFolder(folderKey));
    if (name.isEmpty())
        return QString();
    // The folder is remembered only after any overwrite is confirmed, so a declined overwrite
    // stores nothing.
    if (QFileInfo::exists(name)
        && !userDialogs().askYesNo(
            parent, u"Warnung!"_qs,
            u"Die Datei existiert bereits. Soll die Datei überschrieben werden?"_qs))
        return QString();
    rememberFolderOf(folderKey, name);
    return name;
}

void restoreWindowGeometry(QWidget &window, const OptionKey &key)
{
    // Without a valid stored rectangle the window keeps the place it opened with.
    if (auto stored = rectFromOptionText(readQuietly(key))) {
        // A size below the window's minimum (an old or edited options file) would cut its
        // controls.
        stored->setSize(stored->size().expandedTo(window.minimumSize()));
        window.setGeometry(placeOnWorkAreas(*stored, screenWorkAreas()));
    }
}

void saveWindowGeometry(const QWidget &window, const OptionKey &key)
{
    // A maximized or minimized window comes back at the size it had before.
    const bool normal = !(window.windowState()
                          & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    // normalGeometry() is the place the window returns to when it leaves those states.
    const QRect rect = normal ? window.geometry() : window.normalGeometry();
    if (rect.isValid())
        writeQuietly(key, rectOptionText(rect));
}

// Parented to the window, the object lives exactly as long as the window; the filter watches it
// for Hide.
MainWindowLayout::MainWindowLayout(QMainWindow &window, QHeaderView &header,
                                   QComboBox &statusFilter, std::function<void()> applyFilter)
    : QObject(&window)
    , m_window(window)
    , m_header(&header)
    , m_statusFilter(&statusFilter)
    , m_applyFilter(std::move(applyFilter))
{
    window.installEventFilter(this);
}

void MainWindowLayout::restore()
{
    // The header or combo box may already be destroyed while the window is torn down.
    if (!m_header || !m_statusFilter)
        return;
    restoreWindowGeometry(m_window, OptionKeys::MainWindowGeometry);
    // Maximizing after setting the geometry keeps the stored rectangle as the place un-maximizing
    // returns to.
    if (readQuietly(OptionKeys::MainWindowMaximized) == u"True"_qs)
        m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
    // Widths and order come first; hidden columns are set last on the arranged header.
    applyColumnLayout(*m_header, readQuietly(OptionKeys::TreeColumnWidths),
                      readQuietly(OptionKeys::TreeColumnOrder));
    applyHiddenColumns(*m_header, readQuietly(OptionKeys::TreeHiddenColumns));
    const QString filter = readQuietly(OptionKeys::StatusFilter);
    // Empty text would be looked up as an entry, so it is mapped to "no entry" first.
    const int index = filter.isEmpty() ? -1 : m_statusFilter->findText(filter);
    // Hidden declarations are not remembered, so "Individuell" would mean nothing.
    if (index >= 0 && index != kFilterIndividuell) {
        m_statusFilter->setCurrentIndex(index);
        // The filter is applied only when an entry was actually selected.
        if (m_applyFilter)
            m_applyFilter();
    }
}

void MainWindowLayout::save() const
{
    if (!m_header || !m_statusFilter)
        return;
    saveWindowGeometry(m_window, OptionKeys::MainWindowGeometry);
    // Stored as "True" or "False", the form that restore() compares against.
    writeQuietly(OptionKeys::MainWindowMaximized,
                 m_window.isMaximized() ? u"True"_qs : u"False"_qs);
    writeQuietly(OptionKeys::TreeColumnWidths, columnWidthsText(*m_header));
    writeQuietly(OptionKeys::TreeColumnOrder, columnOrderText(*m_header));
    writeQuietly(OptionKeys::TreeHiddenColumns, hiddenColumnsText(*m_header));
    const int index = m_statusFilter->currentIndex();
    // Empty text for no selection or "Individuell" restores as no entry.
    writeQuietly(OptionKeys::StatusFilter, index < 0 || index == kFilterIndividuell
                                               ? QString()
                                               : m_statusFilter->currentText());
}

bool MainWindowLayout::eventFilter(QObject *watched, QEvent *event)
{
    // Closing hides the window; a minimized window keeps what it had.
    if (watched == &m_window && event->type() == QEvent::Hide && !m_window.isMinimized())
        save();
    // The event always passes on; saving never consumes it.
    return QObject::eventFilter(watched, event);
}
