// Where the program keeps its files on Windows: the machine-wide application data folder,
// the options copied from the user's roaming folder, native paths with backslashes.

#include "config/datafolders.h"
#include "config/options.h"
#include "config/optionsmigration.h"
#include "server/documents.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets (or removes) one environment variable for the lifetime of the object.
class EnvVar
{
public:
    // The old value is kept as nullopt when the variable is unset, which differs from one that is
    // set but empty, so the destructor can tell the two apart.
    EnvVar(const char *name, const std::optional<QString> &value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                : std::nullopt)
    {
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    // Puts back the old value or removes the variable again. Several EnvVars in one scope undo
    // their changes in reverse order of construction.
    ~EnvVar()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    // Copying is deleted, since a copy would restore the variable a second time.
    EnvVar(const EnvVar &) = delete;
    EnvVar &operator=(const EnvVar &) = delete;

private:
    // Only the pointer is kept; every caller here passes a string literal.
    const char *m_name;
    std::optional<QByteArray> m_old;
};

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

TEST(WindowsDataFolder, VelmaroBelowProgramDataCreatedWhenMissing)
{
    QTemporaryDir dir;
    // Without the override, DatenPath falls back to ProgramData.
    const EnvVar noOverride("VELMARO_DATA_DIR", std::nullopt);
    {
        // The system's own value, as Windows (and Wine) set it for every process.
        const QString programData = qEnvironmentVariable("ProgramData");
        ASSERT_FALSE(programData.isEmpty());
        // Forward slashes, with Velmaro added and a trailing slash.
        EXPECT_EQ(DatenPath(), QDir::fromNativeSeparators(programData) + u"/Velmaro/"_qs);
    }
    // ProgramData is pointed at a temporary folder and written with backslashes; DatenPath must
    // return it with forward slashes.
    const EnvVar machine("ProgramData", native(dir.path() + u"/Maschine"_qs));
    const QString expected = dir.path() + u"/Maschine/Velmaro/"_qs;
    EXPECT_EQ(DatenPath(), expected);
    // DatenPath only computes the path; the folder does not exist until createDataFolder runs.
    ASSERT_FALSE(QFileInfo::exists(expected));
    createDataFolder();
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(optionsFileName(), expected + u"options.xml"_qs);
    // Compared in native form, so every separator of the preview path must come out as a
    // backslash.
    EXPECT_EQ(native(previewFilePath(DatenPath())),
              native(dir.path()) + u"\\Maschine\\Velmaro\\Logtemp.pdf"_qs);
}

TEST(WindowsDataFolder, NativeAndDriveRootOverrides)
{
    QTemporaryDir dir;
    struct Case
    {
        QString setting, expected;
    };
    const Case cases[] = {
        {native(dir.path() + u"/Daten"_qs), dir.path() + u"/Daten/"_qs},
        {native(dir.path() + u"/Daten/"_qs), dir.path() + u"/Daten/"_qs},
        {u"C:\\"_qs, u"C:/"_qs},
        {u"C:/"_qs, u"C:/"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        // Declared inside the loop, so the override is undone at the end of each case.
        const EnvVar data("VELMARO_DATA_DIR", c.setting);
        EXPECT_EQ(DatenPath(), c.expected);
        // The preview file is just the folder with Logtemp.pdf added.
        EXPECT_EQ(previewFilePath(DatenPath()), c.expected + u"Logtemp.pdf"_qs);
    }
}

TEST(WindowsDataFolder, OptionsMigrateFromTheRoamingFolder)
{
    QTemporaryDir dir;
    const EnvVar noOverride("VELMARO_DATA_DIR", std::nullopt);
    // Both ProgramData and APPDATA point into the temporary folder, so the test reads no real
    // roaming file and writes nothing into the real machine folder.
    const EnvVar machine("ProgramData", native(dir.path() + u"/Maschine"_qs));
    const EnvVar roaming("APPDATA", native(dir.path() + u"/Roaming"_qs));
    // A byte-order mark and CR LF, so the copy can be checked byte for byte.
    const QByteArray old =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Velmaro><Program><Registered>True</Registered></Program></Velmaro>\r\n";
    ASSERT_TRUE(QDir().mkpath(dir.path() + u"/Roaming/Velmaro"_qs));
    QFile source(dir.path() + u"/Roaming/Velmaro/options.xml"_qs);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    ASSERT_EQ(source.write(old), old.size());
    source.close();

    // The roaming file has to come first among the candidates.
    const QStringList sources = optionsMigrationSources();
    ASSERT_FALSE(sources.isEmpty());
    EXPECT_EQ(sources.constFirst(), source.fileName());

    // The Maschine folder was never created here, so this call has to create the data folder
    // before it copies.
    const OptionsMigration result = doSpecialUpdate();
    EXPECT_EQ(result.outcome, OptionsMigrationOutcome::Copied) << result.errorText.toStdString();
    EXPECT_EQ(result.source, source.fileName());
    QFile copied(dir.path() + u"/Maschine/Velmaro/options.xml"_qs);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // readAll gives the raw bytes, so any change to encoding or line ends would show.
    EXPECT_TRUE(sameBytes(copied.readAll(), old));

    // A second start finds the file and reads nothing.
    EXPECT_EQ(doSpecialUpdate().outcome, OptionsMigrationOutcome::AlreadyPresent);
}

} // namespace
