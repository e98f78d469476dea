/*
 * Keeps the recent-files list in a single option and mirrors it into a menu. Each change reads the
 * list from the options, edits it, writes it back and rebuilds the menu. The menu also rebuilds
 * itself just before it shows, so no copy of the list is held in memory. Names are percent-encoded
 * and joined with "|", so a "|" inside a name cannot split it. Failures to read or write are
 * swallowed, which gives an empty list or leaves the stored one unchanged.
 */
#include "app/recentfiles.h"

#include "config/options.h"
#include "util/displaytext.h"
#include "util/velmaroerror.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

namespace {

// A file name is compared as the system compares it.
bool sameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    // On Windows, "C:\Data\a.txt" and "c:/data/A.TXT" count as the same file, because cleanPath
    // turns the separators into "/" and case is ignored.
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
#else
    return QDir::cleanPath(a) == QDir::cleanPath(b);
#endif
}

QString readQuietly(const OptionKey &key)
{
    try {
        // An options file that cannot be read gives an empty text, which parses to an empty list.
        return ReadOption(key.name);
    } catch (const VelmaroError &) {
        return QString();
    }
}

void writeQuietly(const OptionKey &key, const QString &value)
{
    try {
        WriteOption(key.name, value);
    } catch (const VelmaroError &) {
        // A list that cannot be kept is no reason to bother the user.
    }
}

} // namespace

QString recentFilesOptionText(const QStringList &files)
{
    QStringList parts;
    for (const QString &file : files)
        parts << QString::fromLatin1(file.toUtf8().toPercentEncoding("/\\:._- ()"));
    return parts.join(u'|');
}

QStringList recentFilesFromOptionText(const QString &text)
{
    QStringList files;
    // Empty parts are skipped, so an empty option gives an empty list.
    for (const QString &part : text.split(u'|', Qt::SkipEmptyParts)) {
        const QString file = QString::fromUtf8(QByteArray::fromPercentEncoding(part.toLatin1()));
        // A stored text with more than kMaxEntries names keeps only the first eight.
        if (!file.isEmpty() && files.size() < RecentFiles::kMaxEntries)
            files << file;
    }
    return files;
}

RecentFiles::RecentFiles(QWidget *window, std::function<void(const QString &)> open)
    : QObject(window)
    , m_open(std::move(open))
    , m_menu(new QMenu(u"&Zuletzt geöffnet"_qs, window))
{
    m_menu->setObjectName(u"menuRecentFiles"_qs);
    m_menu->setAccessibleDescription(u"Die zuletzt geöffneten oder gespeicherten Dateien"_qs);
    // The list may have changed in another window of the program since the last look.
    connect(m_menu, &QMenu::aboutToShow, this, &RecentFiles::rebuild);
    // Fills the menu once here, so it has entries before its first aboutToShow.
    rebuild();
}

QStringList RecentFiles::files() const
{
    return recentFilesFromOptionText(readQuietly(OptionKeys::RecentFiles));
}

void RecentFiles::store(const QStringList &files)
{
    writeQuietly(OptionKeys::RecentFiles, recentFilesOptionText(files));
    rebuild();
}

void RecentFiles::add(const QString &fileName)
{
    // The path is stored absolute, so the same file added from different working folders ends up
    // as one entry.
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    QStringList list = files();
    // Removing any earlier copy before prepending keeps each file once: with eight entries, adding
    // the fourth again moves it to the front and the list stays at eight.
    list.removeIf([&](const QString &f) { return sameFile(f, absolute); });
    list.prepend(absolute);
    // A new ninth file pushes the oldest entry off the end.
    while (list.size() > kMaxEntries)
        list.removeLast();
    store(list);
}

void RecentFiles::remove(const QString &fileName)
{
    QStringList list = files();
    // fileName is compared as given, not made absolute as in add, so it matches only an entry
    // stored in that same form.
    list.removeIf([&](const QString &f) { return sameFile(f, fileName); });
    store(list);
}

void RecentFiles::rebuild()
{
    m_menu->clear();
    const QStringList list = files();
    for (int i = 0; i < list.size(); ++i) {
        const QString &file = list[i];
        // A single "&" would mark a mnemonic in the menu text; doubling it shows it literally.
        const QString name = QFileInfo(file).fileName().replace(u'&', u"&&"_qs);
        // The number in front, 1 to 8, serves as the entry's mnemonic.
        QAction *entry = m_menu->addAction(u"&%1 %2"_qs.arg(i + 1).arg(readableText(name, 80, 1)));
        entry->setObjectName(u"recentFile%1"_qs.arg(i + 1));
        const QString shown = QDir::toNativeSeparators(file);
        entry->setToolTip(shown);
        entry->setStatusTip(shown);
        // The file is captured by value, because list is gone by the time the action fires.
        connect(entry, &QAction::triggered, this, [this, file] { m_open(file); });
    }
    if (list.isEmpty()) {
        QAction *none = m_menu->addAction(u"(keine)"_qs);
        none->setEnabled(false);
        return;
    }
    m_menu->addSeparator();
    QAction *clear = m_menu->addAction(u"&Liste leeren"_qs);
    clear->setObjectName(u"clearRecentFiles"_qs);
    // Clearing stores an empty list, and the rebuild then leaves only the disabled "(keine)"
    // entry.
    connect(clear, &QAction::triggered, this, [this] { store({}); });
}
