// Registration of the declaration file type: the option that asks for it, the Windows
// entries, and the freedesktop files in a temporary data folder.

#include "config/options.h"
#include "desktop/appicon.h"
#include "desktop/filetyperegistration.h"
#include "support/filebytes.h"
#include "support/testutil.h"
#include "support/updatetestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>
#endif

namespace {

class RecordingRegistrar : public FileTypeRegistrar
{
public:
    enum class Answer { Success, Failure, Throw };
    bool install(const FileTypeRegistration &registration) override
    {
        // The registration is recorded before the answer is acted on, so an attempt that fails or
        // throws still shows up in calls and the count check below still sees it.
        calls.push_back(registration);
        if (answer == Answer::Throw)
            throw std::runtime_error("Registrierung kaputt");
        return answer == Answer::Success;
    }
    std::vector<FileTypeRegistration> calls;
    Answer answer = Answer::Success;
};

TEST(FileTypeRegistration, OnlyAnExactFalseAsksAndTheOptionThenSaysTrue)
{
    using Answer = RecordingRegistrar::Answer;
    struct Case
    {
        const char *stored; // nullptr: the option is missing
        Answer answer;
        bool registers;
        const char *after;
    };
    // Only the exact text "False" leads to a registration. Lower-case "false", "True", an empty
    // value and a missing option are all left alone. After a registration the option reads "True"
    // whatever the registrar answered, so a failure or exception is not retried on the next start.
    const Case cases[] = {
        {"False", Answer::Success, true, "True"},
        {"False", Answer::Failure, true, "True"}, // not retried after a failure
        {"False", Answer::Throw, true, "True"},
        {"false", Answer::Success, false, "false"},
        {"True", Answer::Success, false, "True"},
        {"", Answer::Success, false, ""},
        {nullptr, Answer::Success, false, ""},
    };
    // Each case gets its own home folder and a fresh options file, so one case's stored "True"
    // cannot leak into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        IsolatedHome home;
        ASSERT_TRUE(initOptionsFile());
        if (c.stored)
            WriteOption(OptionKeys::Registered.name, QString::fromUtf8(c.stored));
        RecordingRegistrar registrar;
        registrar.answer = c.answer;
        // The expected return value is c.registers even for the Failure and Throw answers, so the
        // result says whether registration was attempted, not whether it worked. The exception
        // from install must be caught before it reaches this call.
        EXPECT_EQ(registerFileTypeOnRequest(registrar, u"/opt/velmaro/bin/velmaro"_qs),
                  c.registers);
        // For the missing option the read gives an empty string, so "" in after covers both the
        // empty and the absent case.
        EXPECT_EQ(ReadOption(OptionKeys::Registered.name), QString::fromUtf8(c.after));
        ASSERT_EQ(registrar.calls.size(), c.registers ? 1u : 0u);
        if (c.registers) {
            const FileTypeRegistration &r = registrar.calls[0];
            EXPECT_EQ(r.extension, u".vrq"_qs);
            EXPECT_EQ(r.typeName, u"Velmaro-Datei"_qs);
            EXPECT_EQ(r.description, u"Velmaro"_qs);
            EXPECT_EQ(r.programPath, u"/opt/velmaro/bin/velmaro"_qs);
            EXPECT_EQ(r.placeholder, u"%1"_qs);
            // An icon index of 0 becomes the ",0" suffix of the DefaultIcon entry in the Windows
            // test below.
            EXPECT_EQ(r.iconIndex, 0);
        }
    }
}

TEST(FileTypeRegistration, AnUnreadableOptionsFileSkipsTheStepSilently)
{
    IsolatedHome home;
    RecordingRegistrar registrar;
    // No options file exists yet in the fresh home, so the first call must return false without
    // asking the registrar.
    EXPECT_FALSE(registerFileTypeOnRequest(registrar, u"/opt/velmaro/bin/velmaro"_qs));
    ASSERT_TRUE(QDir().mkpath(home.path(u"velmaro"_qs)));
    // The file breaks off inside the closing tag. Even though it holds "False", a file that does
    // not parse must not trigger a registration.
    writeBytes(optionsFileName(), "<Velmaro><Program><Registered>False</Regis");
    EXPECT_FALSE(registerFileTypeOnRequest(registrar, u"/opt/velmaro/bin/velmaro"_qs));
    EXPECT_TRUE(registrar.calls.empty());
}

TEST(FileTypeRegistration, WindowsEntriesQuoteProgramAndPlaceholder)
{
    // The expected list fixes both the order and the content of the four entries: extension to
    // type name, type name to description, icon as "path,index", and the open command.
    const QList<ClassRegistryEntry> entries =
        classRegistryEntries(declarationFileType(u"C:\\Program Files\\Velmaro\\velmaro.exe"_qs));
    const QList<ClassRegistryEntry> expected = {
        {u"Software\\Classes\\.vrq"_qs, u"Velmaro-Datei"_qs},
        {u"Software\\Classes\\Velmaro-Datei"_qs, u"Velmaro"_qs},
        {u"Software\\Classes\\Velmaro-Datei\\DefaultIcon"_qs,
         u"C:\\Program Files\\Velmaro\\velmaro.exe,0"_qs},
        {u"Software\\Classes\\Velmaro-Datei\\Shell\\Open\\Command"_qs,
         u"\"C:\\Program Files\\Velmaro\\velmaro.exe\" \"%1\""_qs},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].key, expected[i].key);
        EXPECT_EQ(entries[i].value, expected[i].value);
    }
}

#ifndef Q_OS_WIN

// Returns the first line that starts with key, or a null QString if there is none. Lines are split
// on '\n' only, so a carriage return would stay at the end of the result.
QString line(const QByteArray &text, const char *key)
{
    for (const QByteArray &l : text.split('\n')) {
        if (l.startsWith(key))
            return QString::fromUtf8(l);
    }
    return QString();
}

TEST(FileTypeRegistration, FreedesktopFilesInTheUsersDataFolder)
{
    IsolatedHome home;
    // The assertions below expect the registrar to write under this data folder of the isolated
    // home.
    const QString dataHome = home.path(u"data"_qs);
    const QString program = home.path(u"Mein Programm/velmaro"_qs);
    const std::unique_ptr<FileTypeRegistrar> registrar = systemFileTypeRegistrar();
    const FileTypeRegistration type = declarationFileType(program);
    const bool haveMimeTool = !QStandardPaths::findExecutable(u"update-mime-database"_qs).isEmpty();
    const bool haveDesktopTools =
        !QStandardPaths::findExecutable(u"desktop-file-validate"_qs).isEmpty()
        && !QStandardPaths::findExecutable(u"update-desktop-database"_qs).isEmpty();
    // The registrar runs update-mime-database and the desktop file tools, and without them the
    // cache files checked below would not exist. The test is therefore skipped rather than failed.
    if (!haveMimeTool || !haveDesktopTools)
        GTEST_SKIP() << "shared-mime-info and desktop-file-utils are needed (install-deps.sh)";

    ASSERT_TRUE(registrar->install(type));

    const QString desktop = dataHome + u"/applications/velmaro.desktop"_qs;
    const QByteArray entry = fileBytes(desktop);
    // The program path contains a blank ("Mein Programm"), so the Exec key must quote it. %f stays
    // outside the quotes as the desktop-entry field code for one file.
    EXPECT_EQ(line(entry, "Exec="), u"Exec=\"%1\" %f"_qs.arg(program));
    EXPECT_EQ(line(entry, "MimeType="), u"MimeType=application/x-velmaro;"_qs);
    EXPECT_EQ(line(entry, "Icon="), u"Icon=velmaro"_qs);
    QProcess validate;
    validate.start(u"desktop-file-validate"_qs, {desktop});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

    // What the MIME database answers for "*.vrq", from the files update-mime-database wrote.
    const QByteArray globs = fileBytes(dataHome + u"/mime/globs2"_qs);
    // In globs2 each line is weight, type, pattern and flags separated by colons. "cs" marks *.vrq
    // as case-sensitive at weight 50.
    EXPECT_TRUE(globs.contains("50:application/x-velmaro:*.vrq:cs\n")) << globs.toStdString();
    const QByteArray cache = fileBytes(dataHome + u"/applications/mimeinfo.cache"_qs);
    EXPECT_TRUE(cache.contains("application/x-velmaro=velmaro.desktop;")) << cache.toStdString();

    const QImage icon(dataHome + u"/icons/hicolor/256x256/apps/velmaro.png"_qs);
    EXPECT_EQ(icon.size(), QSize(256, 256));

    // A second registration writes the same files again.
    const QByteArray package = fileBytes(dataHome + u"/mime/packages/velmaro.xml"_qs);
    // Installing twice must give byte-identical files, so repeated registrations leave no
    // duplicate or changed lines.
    ASSERT_TRUE(registrar->install(type));
    EXPECT_TRUE(sameBytes(fileBytes(desktop), entry));
    EXPECT_TRUE(sameBytes(fileBytes(dataHome + u"/mime/packages/velmaro.xml"_qs), package));
}

TEST(FileTypeRegistration, ExecQuotesWhatTheShellWouldTakeApart)
{
    IsolatedHome home;
    struct Case
    {
        QString program;
        QString exec;
    };
    // Following the desktop-entry rules, a plain path stays bare and a blank forces quotes. "%" is
    // doubled so it is not read as a field code. Inside quotes "$" and a double quote each get a
    // backslash, and that backslash is itself doubled by the general string escaping, so the file
    // holds two backslashes before each.
    const Case cases[] = {
        {u"/opt/velmaro/velmaro"_qs, u"Exec=/opt/velmaro/velmaro %f"_qs},
        {u"/opt/a b/velmaro"_qs, u"Exec=\"/opt/a b/velmaro\" %f"_qs},
        {u"/opt/100%/velmaro"_qs, u"Exec=/opt/100%%/velmaro %f"_qs},
        {u"/opt/$HOME/velmaro"_qs, u"Exec=\"/opt/\\\\$HOME/velmaro\" %f"_qs},
        {u"/opt/\"x\"/velmaro"_qs, u"Exec=\"/opt/\\\\\"x\\\\\"/velmaro\" %f"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        // The return value is ignored here. Every case rewrites the same velmaro.desktop in the
        // shared home, so each check reads only the latest write.
        systemFileTypeRegistrar()->install(declarationFileType(c.program));
        EXPECT_EQ(line(fileBytes(home.path(u"data/applications/velmaro.desktop"_qs)), "Exec="),
                  c.exec);
    }
}

TEST(FileTypeRegistration, AnUnwritableDataFolderGivesFalse)
{
    IsolatedHome home;
    // A regular file stands where the data folder should be, so no subfolder can be created below
    // it and install has to report false instead of throwing.
    writeBytes(home.path(u"datei"_qs), "kein Ordner");
    qputenv("XDG_DATA_HOME", home.path(u"datei"_qs).toLocal8Bit());
    EXPECT_FALSE(systemFileTypeRegistrar()->install(declarationFileType(u"/opt/velmaro"_qs)));
}

#else // Windows: the registry below HKEY_CURRENT_USER

// The default value of a key below HKEY_CURRENT_USER, read through the registry API; an empty
// optional when the key or its value is missing.
std::optional<QString> registryDefault(const QString &keyPath)
{
    const std::wstring key = keyPath.toStdWString();
    DWORD bytes = 0;
    // The first call passes no buffer and only asks for the size in bytes, which includes the
    // terminating NUL. RRF_RT_REG_SZ makes a value of any other type count as missing.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(),
                     &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    // bytes now holds what the second call actually wrote. The trailing NULs it counted are
    // stripped so the result compares equal to a plain QString.
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return QString::fromStdWString(value);
}

// The order of this list matches m_values in SavedClassKeys, which restores by index.
const wchar_t *const kClassKeys[] = {
    L"Software\\Classes\\.vrq",
    L"Software\\Classes\\Velmaro-Datei",
    L"Software\\Classes\\Velmaro-Datei\\DefaultIcon",
    L"Software\\Classes\\Velmaro-Datei\\shell\\open\\command",
};

// Keeps an existing registration of this user (an installed Velmaro) away from the test and
// puts it back afterwards.
class SavedClassKeys
{
public:
    SavedClassKeys()
    {
        // Each default value is saved, or nullopt when the key is absent, before anything is
        // deleted, so the test starts without any existing registration.
        for (const wchar_t *key : kClassKeys)
            m_values.push_back(registryDefault(QString::fromWCharArray(key)));
        deleteKeys();
    }
    ~SavedClassKeys()
    {
        // The test's own keys are removed first, so keys that did not exist before the test stay
        // absent afterwards.
        deleteKeys();
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (!m_values[i])
                continue;
            const std::wstring value = m_values[i]->toStdWString();
            // RegSetKeyValueW creates missing keys along the path. The size passed includes the
            // terminating NUL.
            RegSetKeyValueW(HKEY_CURRENT_USER, kClassKeys[i], nullptr, REG_SZ, value.c_str(),
                            DWORD((value.size() + 1) * sizeof(wchar_t)));
        }
    }
    // Deleting the two trees is enough, because DefaultIcon and the command key lie below the
    // type-name key.
    static void deleteKeys()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kClassKeys[0]);
        RegDeleteTreeW(HKEY_CURRENT_USER, kClassKeys[1]);
    }

private:
    std::vector<std::optional<QString>> m_values;
};

TEST(FileTypeRegistration, RegistryEntriesOfTheCurrentUserReadBack)
{
    const SavedClassKeys saved;
    const QString program = u"C:\\Program Files\\Mein Velmaro\\velmaro.exe"_qs;
    ASSERT_TRUE(systemFileTypeRegistrar()->install(declarationFileType(program)));
    const std::pair<const wchar_t *, QString> expected[] = {
        {L"Software\\Classes\\.vrq", u"Velmaro-Datei"_qs},
        {L"Software\\Classes\\Velmaro-Datei", u"Velmaro"_qs},
        {L"Software\\Classes\\Velmaro-Datei\\DefaultIcon", program + u",0"_qs},
        // Quoted, so that a path with blanks reaches the program as one argument.
        {L"Software\\Classes\\Velmaro-Datei\\shell\\open\\command",
         u"\"%1\" \"%2\""_qs.arg(program, u"%1"_qs)},
    };
    for (const auto &[key, value] : expected) {
        SCOPED_TRACE(QString::fromWCharArray(key).toStdString());
        EXPECT_EQ(registryDefault(QString::fromWCharArray(key)), std::optional<QString>(value));
    }

    // Registering again (another installation folder) replaces the command.
    const QString moved = u"D:\\Velmaro\\velmaro.exe"_qs;
    ASSERT_TRUE(systemFileTypeRegistrar()->install(declarationFileType(moved)));
    EXPECT_EQ(registryDefault(u"Software\\Classes\\Velmaro-Datei\\shell\\open\\command"_qs),
              std::optional<QString>(u"\"%1\" \"%2\""_qs.arg(moved, u"%1"_qs)));
}

#endif

TEST(AppIcon, PixelsAndSvgShowTheSameTile)
{
    for (const int size : {16, 48, 256}) {
        SCOPED_TRACE(size);
        const QImage icon = drawAppIcon(size);
        ASSERT_EQ(icon.size(), QSize(size, size));
        // At every size the corner pixel is fully transparent and the centre pixel fully opaque,
        // so the tile has a transparent margin around an opaque body.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0); // transparent corner
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
    QXmlStreamReader svg(appIconSvg());
    int elements = 0;
    // Only start elements are counted, so the total reflects the number of drawn parts and not
    // text or closing tags.
    while (!svg.atEnd()) {
        if (svg.readNext() == QXmlStreamReader::StartElement)
            ++elements;
    }
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_EQ(elements,
              13); // svg, defs, gradient, 2 stops, tile, page, fold, 3 lines, badge, arrow
}

} // namespace
