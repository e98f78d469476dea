#include "config/optionsmigration.h"

#include "config/datafolders.h"
#include "config/options.h"
#include "util/velmaroerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Far above any real options file; a larger "options file" is something else.
constexpr qint64 kMaxOptionsFileBytes = 16 * 1024 * 1024;

QString programFolder()
{
#ifdef Q_OS_LINUX
    const QFileInfo self(u"/proc/self/exe"_qs);
    if (!self.canonicalFilePath().isEmpty())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
#endif
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Writes `bytes` as the options file unless one exists by then. False when one existed.
bool writeIfAbsent(const QString &target, const QByteArray &bytes)
{
    QTemporaryFile temp(QFileInfo(target).absolutePath() + u"/options-XXXXXX.tmp"_qs);
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush())
        throw VelmaroError(u"Die Optionsdatei „%1“ konnte nicht angelegt werden: %2"_qs.arg(
            QDir::toNativeSeparators(target), temp.errorString()));
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    temp.close();
    // QFile::rename never replaces an existing file, so a file that another start wrote in
    // the meantime wins.
    if (temp.rename(target)) {
        temp.setAutoRemove(false);
        return true;
    }
    if (QFileInfo::exists(target))
        return false;
    throw VelmaroError(u"Die Optionsdatei „%1“ konnte nicht angelegt werden: %2"_qs.arg(
        QDir::toNativeSeparators(target), temp.errorString()));
}

} // namespace

QStringList optionsMigrationSources()
{
    QStringList sources;
#ifdef Q_OS_WIN
    const QString roaming = qEnvironmentVariable("APPDATA");
    if (!roaming.isEmpty())
        sources << QDir(QDir::fromNativeSeparators(roaming)).filePath(u"Velmaro/options.xml"_qs);
    // The installer puts the supplied file beside the program.
    const QString folder = programFolder();
    if (!folder.isEmpty())
        sources << QDir(folder).filePath(u"options.xml"_qs);
#else
    QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (configDirs.isEmpty())
        configDirs = u"/etc/xdg"_qs;
    for (const QString &dir : configDirs.split(u':', Qt::SkipEmptyParts)) {
        // Relative entries are invalid under the XDG rules.
        if (QDir::isAbsolutePath(dir))
            sources << QDir(dir).filePath(u"Velmaro/options.xml"_qs);
    }
    const QString folder = programFolder();
    if (!folder.isEmpty())
        sources << QDir::cleanPath(folder + u"/../share/velmaro/options.xml"_qs);
#endif
    return sources;
}

OptionsMigration migrateOptionsFile(const QStringList &sources)
{
    OptionsMigration result;
    try {
        const QString target = optionsFileName();
        if (QFileInfo::exists(target)) {
            result.outcome = OptionsMigrationOutcome::AlreadyPresent;
            return result;
        }
        createDataFolder();
        for (const QString &source : sources) {
            QFile file(source);
            if (!QFileInfo(source).isFile() || file.size() > kMaxOptionsFileBytes
                || !file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                continue;
            result.outcome = writeIfAbsent(target, bytes) ? OptionsMigrationOutcome::Copied
                                                          : OptionsMigrationOutcome::AlreadyPresent;
            if (result.outcome == OptionsMigrationOutcome::Copied)
                result.source = source;
            return result;
        }
        // Nothing to start from: an empty options file instead of a start that fails on
        // every later read.
        result.outcome = initOptionsFile() ? OptionsMigrationOutcome::CreatedMinimal
                                           : OptionsMigrationOutcome::AlreadyPresent;
    } catch (const VelmaroError &e) {
        result.outcome = OptionsMigrationOutcome::Failed;
        result.errorText = e.message();
    }
    return result;
}

OptionsMigration doSpecialUpdate()
{
    return migrateOptionsFile(optionsMigrationSources());
}
