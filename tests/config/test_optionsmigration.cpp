// The options file of the data folder, copied once from where an installation left one.

#include "config/options.h"
#include "config/optionsmigration.h"
#include "support/filebytes.h"
#include "support/testutil.h"
#include "support/updatetestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Shows that the copy is byte for byte: a byte-order mark, CR LF and a comment that names
// the source.
QByteArray supplied(int source)
{
    // The number inside the XML comment gives each source different bytes, so a later byte
    // comparison shows which one was copied: supplied(2) differs from supplied(1) only in that
    // digit.
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<Velmaro><!-- Quelle "
           + QByteArray::number(source)
           + " -->\r\n"
             "  <Program><Registered>False</Registered></Program>\r\n"
             "</Velmaro>\r\n";
}

// Each case builds a fresh home with two candidate source paths, each a file, a directory or
// nothing, and may place an options file first. It then checks the outcome, which source was used,
// the copied bytes and what is left in the data folder.
TEST(OptionsMigration, TheFirstReadableSourceIsCopiedOnlyWhenNoFileExists)
{
    // Missing leaves only the parent folder. File writes supplied(i + 1). Folder puts a directory
    // where the file would be, so a path that exists but is no regular file has to be passed over.
    enum Source { Missing, File, Folder };
    struct Case
    {
        const char *what;
        bool targetExists;
        Source first, second;
        OptionsMigrationOutcome outcome;
        // Counting from 1 lets the check use sources[copiedFrom - 1] and keeps 0 free for "no copy
        // expected".
        int copiedFrom; // 0: none, 1 or 2
    };
    // Reading "a folder is no source": the first path is a directory, so the second file is copied
    // and copiedFrom is 2. Only when both are missing is a minimal file written instead.
    const Case cases[] = {
        {"file already there", true, File, File, OptionsMigrationOutcome::AlreadyPresent, 0},
        {"first source", false, File, File, OptionsMigrationOutcome::Copied, 1},
        {"second source", false, Missing, File, OptionsMigrationOutcome::Copied, 2},
        {"a folder is no source", false, Folder, File, OptionsMigrationOutcome::Copied, 2},
        {"nothing anywhere", false, Missing, Missing, OptionsMigrationOutcome::CreatedMinimal, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Constructed inside the loop, so each case starts from its own home and all paths below
        // hang off it.
        IsolatedHome home;
        const QString sources[] = {home.path(u"etc/Velmaro/options.xml"_qs),
                                   home.path(u"share/velmaro/options.xml"_qs)};
        const Source kinds[] = {c.first, c.second};
        for (int i = 0; i < 2; ++i) {
            // The parent folder is made for every kind, even Missing, so the cases differ only in
            // what sits at the file's own path.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(sources[i]).absolutePath()));
            if (kinds[i] == File) {
                writeBytes(sources[i], supplied(i + 1));
            } else if (kinds[i] == Folder) {
                ASSERT_TRUE(QDir().mkpath(sources[i]));
            }
        }
        // These bytes match neither supplied() version, so an untouched target can be told from a
        // copied one.
        const QByteArray existing =
            "<Velmaro><Program><UseProxy>True</UseProxy></Program></Velmaro>";
        if (c.targetExists) {
            // The target's folder is made first; the test expects optionsFileName() to lie in
            // home's velmaro folder, as the final check on that folder's entries shows.
            ASSERT_TRUE(QDir().mkpath(home.path(u"velmaro"_qs)));
            writeBytes(optionsFileName(), existing);
        }

        // Sources are passed in order; the first one that is a readable file wins.
        const OptionsMigration result = migrateOptionsFile({sources[0], sources[1]});
        // The error text is streamed with the outcome, so an unexpected Failed shows its reason.
        EXPECT_EQ(result.outcome, c.outcome) << result.errorText.toStdString();
        EXPECT_EQ(result.errorText, QString());
        if (c.copiedFrom > 0) {
            EXPECT_EQ(result.source, sources[c.copiedFrom - 1]);
            // Compared byte for byte, so a rewrite that dropped the byte-order mark or turned CR
            // LF into LF would fail here.
            EXPECT_TRUE(sameBytes(fileBytes(optionsFileName()), supplied(c.copiedFrom)));
#ifdef Q_OS_UNIX
            // Windows has no such bits; the data folder's access list decides there.
            EXPECT_EQ(QFileInfo(optionsFileName()).permissions()
                          & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                      QFileDevice::Permissions());
#endif
            // Read back through the normal options reader, so the copy must also be usable as
            // options, not just identical.
            EXPECT_EQ(ReadOption(u"Registered"), u"False"_qs);
        } else if (c.targetExists) {
            // AlreadyPresent must leave the existing file exactly as written, not merged with a
            // source.
            EXPECT_TRUE(sameBytes(fileBytes(optionsFileName()), existing));
        } else {
            // The minimal file reads as "no options set".
            EXPECT_EQ(ReadOption(u"Registered"), QString());
        }
        // The sources stay where they are.
        EXPECT_EQ(QFileInfo(sources[1]).isFile(), c.second == File);
        // Exactly one file, options.xml, may remain in the data folder: no temporary or backup
        // files.
        EXPECT_EQ(QDir(home.path(u"velmaro"_qs)).entryList(QDir::Files),
                  QStringList{u"options.xml"_qs});
    }
}

// A plain file named datei sits where the data folder's parent should be, so the folder below it
// cannot be created.
TEST(OptionsMigration, AnUncreatableDataFolderIsReportedNotThrown)
{
    IsolatedHome home;
    writeBytes(home.path(u"datei"_qs), "kein Ordner");
    // The override makes the data folder datei/velmaro, whose parent is a file.
    qputenv("VELMARO_DATA_DIR", home.path(u"datei/velmaro"_qs).toLocal8Bit());
    // No sources are given, so the failure can only come from creating the data folder.
    const OptionsMigration result = migrateOptionsFile({});
    EXPECT_EQ(result.outcome, OptionsMigrationOutcome::Failed);
    // The message names the folder in native separators, trailing separator included.
    EXPECT_EQ(result.errorText, u"Der Datenordner „%1“ konnte nicht angelegt werden."_qs.arg(
                                    QDir::toNativeSeparators(home.path(u"datei/velmaro/"_qs))));
}

#ifndef Q_OS_WIN
// The sources on Windows (APPDATA, the program folder) are tested in test_windowsfolders.cpp.
TEST(OptionsMigration, SourcesAreTheConfigFoldersThenTheInstallation)
{
    // applicationDirPath below needs an application object.
    ensureApplication();
    IsolatedHome home;
    // cleanPath resolves the "..": a program in /usr/bin gives /usr/share/velmaro/options.xml.
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                              + u"/../share/velmaro/options.xml"_qs);

    // A colon-separated list with one relative entry and one trailing slash: the relative entry is
    // dropped, /opt/b/ gains no double slash, and the installation's file comes last.
    qputenv("XDG_CONFIG_DIRS", "/opt/a:relativ:/opt/b/");
    EXPECT_EQ(optionsMigrationSources(),
              (QStringList{u"/opt/a/Velmaro/options.xml"_qs, u"/opt/b/Velmaro/options.xml"_qs,
                           installed}));
    // Unset, the list falls back to /etc/xdg alone, still followed by the installation.
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(optionsMigrationSources(),
              (QStringList{u"/etc/xdg/Velmaro/options.xml"_qs, installed}));

    // doSpecialUpdate takes the administrator's file from the config folders.
    const QString admin = home.path(u"xdg"_qs);
    // An administrator's file in a config folder inside the home, found through XDG_CONFIG_DIRS.
    ASSERT_TRUE(QDir().mkpath(admin + u"/Velmaro"_qs));
    writeBytes(admin + u"/Velmaro/options.xml"_qs, supplied(1));
    // Set only around the call and unset at once, so later checks see the default list again.
    qputenv("XDG_CONFIG_DIRS", admin.toLocal8Bit());
    const OptionsMigration result = doSpecialUpdate();
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(result.outcome, OptionsMigrationOutcome::Copied);
    EXPECT_TRUE(sameBytes(fileBytes(optionsFileName()), supplied(1)));
    // The second call finds the copied file and copies nothing, so the migration happens once.
    EXPECT_EQ(doSpecialUpdate().outcome, OptionsMigrationOutcome::AlreadyPresent);
}
#endif

} // namespace
