/*
 * Exercises the options store: ReadOption and WriteOption against an XML file in the data folder,
 * the option-key table, data-folder resolution from the environment, and writers running at the
 * same time. The OptionsFile fixture writes raw bytes into the file and reads them back, so each
 * check compares whole files. That shows a write touches only one element and keeps the file's
 * encoding and layout, and listing the folder shows a failed call leaves no temporary or lock file
 * behind. The concurrency tests start the helper program as separate processes and keep reading
 * while those processes write.
 */
#include "config/datafolders.h"
#include "config/keystring.h"
#include "config/optionkeys.h"
#include "config/options.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"
#include "testpaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>

#include <chrono>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Runs `action` and returns the text of the VelmaroError it throws.
template<typename Action>
QString errorOf(Action action)
{
    // Only VelmaroError is caught; any other exception type propagates and fails the test.
    try {
        action();
    } catch (const VelmaroError &e) {
        return e.message();
    }
    // A sentinel text rather than an empty string, so that a missing error shows up readably in an
    // EXPECT_EQ mismatch.
    return u"(kein Fehler)"_qs;
}

QByteArray utf16le(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder(text);
}

class OptionsFile : public ::testing::Test
{
protected:
    // The home member is constructed before SetUp runs, so the data folder is created inside the
    // isolated home.
    void SetUp() override { createDataFolder(); }

    static void put(const QByteArray &bytes)
    {
        QFile file(optionsFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray contents()
    {
        QFile file(optionsFileName());
        // The "(missing)" marker matches the value_or fallback in the broken-files test, so a file
        // that was never written compares equal to the marker.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Everything in the data folder, to see that a failed write left nothing behind.
    static QStringList dataFolderEntries()
    {
        // Hidden entries are listed too, so dot-named temporary or lock files would show up in the
        // comparison.
        return QDir(DatenPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QString shownFile() { return QDir::toNativeSeparators(optionsFileName()); }

    IsolatedHome home;
};

// Options are the children of the first Program element found below the root, at any depth. A
// Program that is the root's direct child but comes later is ignored, as is any same-named element
// that is itself a direct child of the root.
TEST_F(OptionsFile, ReadTakesTheFirstMatchingChildOfTheFirstProgram)
{
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Settings>\n"
        "  <UseProxy>not an option: a child of the root</UseProxy>\n"
        "  <Wrapper>\n"
        "    <Program>\n"
        "      <!-- <KorvanHost>in a comment</KorvanHost> -->\n"
        "      <useproxy>True</useproxy>\n"
        "      <KorvanHost>https://erster.example</KorvanHost>\n"
        "      <KORVANHOST>https://zweiter.example</KORVANHOST>\n"
        "      <Empty></Empty>\n"
        "      <Mixed>a<b>c</b><![CDATA[<d>]]><!-- x -->e</Mixed>\n"
        "      <Stra\xC3\x9F"
        "e>x</Stra\xC3\x9F"
        "e>\n"
        "      <\xC3\x96lpfad>y</\xC3\x96lpfad>\n"
        "      <Spaced>  zwei  Worte  </Spaced>\n"
        "      <Escaped>&lt;&amp;&gt;&#228;</Escaped>\n"
        "    </Program>\n"
        "  </Wrapper>\n"
        "  <Program><Later>only the first Program counts</Later></Program>\n"
        "</Settings>\n");
    const struct
    {
        QString key, value;
    } cases[] = {
        {u"UseProxy"_qs, u"True"_qs}, // the file spells it in lower case
        {u"USEPROXY"_qs, u"True"_qs},
        {u"korvanhost"_qs, u"https://erster.example"_qs}, // the first of two wins
        {u"Empty"_qs, u""_qs},
        {u"Missing"_qs, u""_qs},
        {u"Mixed"_qs, u"ac<d>e"_qs}, // the whole text content, comments left out
        {u"Later"_qs, u""_qs},
        {u"STRAßE"_qs, u"x"_qs}, // only A-Z are folded ...
        {u"STRASSE"_qs, u""_qs},
        {u"ölpfad"_qs, u""_qs}, // ... so Ö and ö differ
        {u"Ölpfad"_qs, u"y"_qs},
        {u"Spaced"_qs, u"  zwei  Worte  "_qs},
        {u"Escaped"_qs, u"<&>ä"_qs},
        {u"Wrapper"_qs, u""_qs},
        {u"Program"_qs, u""_qs},
    };
    // Each key is looked up independently; a key that is absent reads as an empty string rather
    // than an error.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(ReadOption(c.key), c.value);
    }
}

// Every broken file must give the same message from both ReadOption and WriteOption and must stay
// exactly as it was.
TEST_F(OptionsFile, BrokenOrMissingFilesAreReportedAndLeftAlone)
{
    const QString notXml = u"Die Optionsdatei „%1“ ist kein gültiges XML: %2."_qs;
    const QString noProgram =
        u"Die Optionsdatei „%1“ enthält kein Element „Program“ unterhalb des Wurzelelements."_qs;
    const struct
    {
        const char *name;
        std::optional<QByteArray> file;
        QString error; // %1 is the file, %2 the reason
    } cases[] = {
        {"missing", std::nullopt, u"Die Optionsdatei „%1“ ist nicht vorhanden."_qs},
        {"empty", QByteArray(""), notXml.arg(u"%1"_qs, u"kein Wurzelelement"_qs)},
        {"only a declaration", QByteArray("<?xml version=\"1.0\"?>\n"),
         notXml.arg(u"%1"_qs, u"kein Wurzelelement"_qs)},
        {"unclosed", QByteArray("<o><Program><A>1</A>"),
         notXml.arg(u"%1"_qs, u"Start- und End-Tag passen nicht zusammen an Position 19"_qs)},
        {"crossed tags", QByteArray("<o><Program></o></Program>"),
         notXml.arg(u"%1"_qs, u"Start- und End-Tag passen nicht zusammen an Position 14"_qs)},
        {"two roots", QByteArray("<o><Program/></o><p/>"),
         notXml.arg(u"%1"_qs, u"mehr als ein Wurzelelement"_qs)},
        {"text after the root", QByteArray("<o><Program/></o>\nRest"),
         notXml.arg(u"%1"_qs, u"Text außerhalb des Wurzelelements"_qs)},
        {"blank before the declaration", QByteArray(" <?xml version=\"1.0\"?><o><Program/></o>"),
         notXml.arg(u"%1"_qs, u"die XML-Deklaration steht nicht am Anfang der Datei"_qs)},
        {"root named Program", QByteArray("<Program><UseProxy>True</UseProxy></Program>"),
         noProgram},
        {"Program in other letters", QByteArray("<o><program/><PROGRAM/><Programm/></o>"),
         noProgram},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first so that the "missing" case has no file and every other case
        // starts from only the bytes it puts.
        QFile::remove(optionsFileName());
        if (c.file)
            put(*c.file);
        const QStringList entriesBefore = dataFolderEntries();
        // Each error text has its %1 filled with the native-separator file name, after any %2
        // reason was filled in the table.
        const QString expected = c.error.arg(shownFile());
        EXPECT_EQ(errorOf([] { ReadOption(OptionKeys::UseProxy.name); }), expected);
        EXPECT_EQ(errorOf([] { WriteOption(OptionKeys::UseProxy.name, u"True"); }), expected);
        // When no file was put, contents() returns its "(missing)" marker, which value_or supplies
        // for comparison.
        EXPECT_TRUE(sameBytes(contents(), c.file.value_or("(missing)")));
        EXPECT_EQ(dataFolderEntries(), entriesBefore); // no temporary or lock file left
    }

    // Without the data folder there is nothing to lock either; the file is what is missing.
    qputenv("VELMARO_DATA_DIR", home.path(u"fehlt"_qs).toLocal8Bit());
    // optionsFileName now follows the new VELMARO_DATA_DIR. The write reports that file as missing
    // and must not create the folder on the way.
    EXPECT_EQ(errorOf([] { WriteOption(OptionKeys::UseProxy.name, u"True"); }),
              u"Die Optionsdatei „%1“ ist nicht vorhanden."_qs.arg(shownFile()));
    EXPECT_FALSE(QFileInfo::exists(home.path(u"fehlt"_qs)));
}

TEST_F(OptionsFile, WriteChangesOnlyTheOptionAndKeepsTheRestByteForByte)
{
    const QByteArray latin1File =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Optionen>\r\n<Program>\r\n"
        "<PdfSavePath>C:\\Dokumente\\J\xFCrgen</PdfSavePath>\r\n</Program>\r\n</Optionen>\r\n";
    const QString utf16File =
        u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<o>\r\n<Program>\r\n"
        "<Pfad>Zürich</Pfad>\r\n</Program>\r\n</o>\r\n"_qs;
    // Each case gives the raw bytes before the write, the key and value, and the exact bytes
    // expected after it. A key is matched case-insensitively against the first child. A new key is
    // appended just before </Program> with no indentation, an empty value becomes a self-closed
    // element, attributes survive, and only <, & and > are escaped.
    const struct
    {
        const char *name;
        QByteArray before;
        QString key, value;
        QByteArray after;
    } cases[] = {
        {"first match replaced; BOM, declaration, comments, PI, tabs and CR LF kept",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Velmaro -->\r\n"
         "<Options>\r\n\t<Program>\r\n\t\t<UseProxy>False</UseProxy>\r\n\t\t<!-- Proxy -->\r\n"
         "\t\t<?marker x?>\r\n\t\t<useproxy>zweites</useproxy>\r\n\t</Program>\r\n</Options>\r\n",
         u"USEPROXY"_qs, u"True"_qs,
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Velmaro -->\r\n"
         "<Options>\r\n\t<Program>\r\n\t\t<UseProxy>True</UseProxy>\r\n\t\t<!-- Proxy -->\r\n"
         "\t\t<?marker x?>\r\n\t\t<useproxy>zweites</useproxy>\r\n\t</Program>\r\n</Options>\r\n"},
        {"new key with the caller's letters after the last child, unformatted",
         "<Options>\n  <Program>\n    <A>1</A>\n  </Program>\n</Options>\n", u"newKey"_qs,
         u"neu"_qs,
         "<Options>\n  <Program>\n    <A>1</A>\n  <newKey>neu</newKey></Program>\n</Options>\n"},
        {"new key in an empty Program", "<o><Program/></o>", u"K"_qs, u"v"_qs,
         "<o><Program><K>v</K></Program></o>"},
        {"empty value leaves an empty element", "<o><Program><A>1</A><B>2</B></Program></o>",
         u"a"_qs, u""_qs, "<o><Program><A/><B>2</B></Program></o>"},
        {"whole content replaced, attributes kept",
         "<o><Program><A id=\"7\">x<b>y</b><!--c--></A></Program></o>", u"A"_qs, u"neu"_qs,
         "<o><Program><A id=\"7\">neu</A></Program></o>"},
        {"markup characters escaped", "<o><Program><A/></Program></o>", u"A"_qs,
         u"a<b & \"c\" > d"_qs, "<o><Program><A>a&lt;b &amp; \"c\" &gt; d</A></Program></o>"},
        {"line breaks in a value kept as written", "<o><Program/></o>", u"A"_qs,
         u"Zeile 1\r\nZeile 2"_qs, "<o><Program><A>Zeile 1\r\nZeile 2</A></Program></o>"},
        {"DOCTYPE, PI and trailing comment kept",
         "<!DOCTYPE o>\n<?pi data?>\n<o><Program><A>1</A></Program></o>\n<!-- Ende -->\n", u"A"_qs,
         u"2"_qs, "<!DOCTYPE o>\n<?pi data?>\n<o><Program><A>2</A></Program></o>\n<!-- Ende -->\n"},
        {"ISO-8859-1 file stays ISO-8859-1", latin1File, u"Ort"_qs, u"Köln Straße"_qs,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Optionen>\r\n<Program>\r\n"
         "<PdfSavePath>C:\\Dokumente\\J\xFCrgen</PdfSavePath>\r\n"
         "<Ort>K\xF6ln Stra\xDF"
         "e</Ort></Program>\r\n</Optionen>\r\n"},
        {"UTF-16 file with BOM stays UTF-16", utf16le(utf16File), u"Pfad"_qs, u"Genf €"_qs,
         utf16le(QString(utf16File).replace(u"Zürich"_qs, u"Genf €"_qs))},
    };
    // Each case also reads its value back, so the written form must decode to the same text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.before);
        WriteOption(c.key, c.value);
        EXPECT_TRUE(sameBytes(contents(), c.after));
        EXPECT_EQ(ReadOption(c.key), c.value);
    }
    // Umlauts already in a Latin-1 file read as what they are.
    put(latin1File);
    // A Latin-1 byte such as \xFC in an existing file reads back as the matching Unicode letter.
    EXPECT_EQ(ReadOption(u"PdfSavePath"), u"C:\\Dokumente\\Jürgen"_qs);
}

// A write is refused for a key that is not a valid XML name (a leading digit, a blank, markup, a
// colon or an empty string), for a value with characters XML forbids, and for a value the file's
// declared encoding cannot hold.
TEST_F(OptionsFile, RefusedWritesChangeNothing)
{
    const QByteArray utf8File = "<o>\n<Program>\n<A>1</A>\n</Program>\n</o>\n";
    const QByteArray latin1File = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                  "<o><Program><A>J\xFCrgen</A></Program></o>\n";
    const QString badName = u"„%1“ ist kein gültiger Name für eine Option."_qs;
    const QString badEncoding = u"Die Option „A“ enthält Zeichen, die sich in der Kodierung der "
                                "Optionsdatei „%1“ (ISO-8859-1) nicht speichern lassen."_qs;
    const QString badText =
        u"Der Wert der Option „A“ enthält Zeichen, die in einer XML-Datei nicht erlaubt sind."_qs;
    const struct
    {
        const char *name;
        QByteArray file;
        QString key, value, error;
    } cases[] = {
        {"digit first", utf8File, u"1abc"_qs, u"x"_qs, badName.arg(u"1abc"_qs)},
        {"blank", utf8File, u"a b"_qs, u"x"_qs, badName.arg(u"a b"_qs)},
        {"markup", utf8File, u"<x>"_qs, u"x"_qs, badName.arg(u"<x>"_qs)},
        {"namespace prefix", utf8File, u"ns:Key"_qs, u"x"_qs, badName.arg(u"ns:Key"_qs)},
        {"empty name", utf8File, u""_qs, u"x"_qs, badName.arg(u""_qs)},
        {"control character", utf8File, u"A"_qs, u"a\u0001b"_qs, badText},
        {"NUL", utf8File, u"A"_qs, QStringView(u"a\0b", 3).toString(), badText},
        {"lone surrogate", utf8File, u"A"_qs, QString(QChar(0xD800)), badText},
        {"character beyond the file's encoding", latin1File, u"A"_qs, u"5 €"_qs,
         badEncoding.arg(shownFile())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.file);
        EXPECT_EQ(errorOf([&] { WriteOption(c.key, c.value); }), c.error);
        EXPECT_TRUE(sameBytes(contents(), c.file));
        // Only options.xml may remain, so a refused write left no temporary or lock file.
        EXPECT_EQ(dataFolderEntries(), QStringList{u"options.xml"_qs});
    }
}

#ifdef Q_OS_UNIX
// Returns the permission bits, including the setuid, setgid and sticky bits, or -1 when stat
// fails.
int modeOf(const QString &fileName)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                       : -1;
}

TEST_F(OptionsFile, SavedFileIsReadableByItsOwnerOnly)
{
    put("<o><Program/></o>");
    // The file is first made group- and world-readable, so the later 0600 shows the write itself
    // narrowed the mode.
    ASSERT_TRUE(QFile::setPermissions(optionsFileName(), QFile::ReadOwner | QFile::WriteOwner
                                                             | QFile::ReadGroup
                                                             | QFile::ReadOther));
    ASSERT_EQ(modeOf(optionsFileName()), 0644);
    WriteOption(OptionKeys::KorvanPass.name, scrambleCredential(u"Geheim!123"_qs));
    EXPECT_EQ(modeOf(optionsFileName()), 0600);

    QFile::remove(optionsFileName());
    // A freshly created options file must also start out owner-only.
    ASSERT_TRUE(initOptionsFile());
    EXPECT_EQ(modeOf(optionsFileName()), 0600);
}
#endif

// The two credential keys are stored in scrambled form and ProxyServer in plain text. Reading any
// of them through the table gives back the plain value.
TEST_F(OptionsFile, TableKeysAreStoredScrambledOrPlain)
{
    put("<o><Program/></o>");
    setOptionValue(OptionKeys::KorvanPass, u"Geheim!123"_qs);
    // An empty user is still scrambled; it is written as a non-empty stored form.
    setOptionValue(OptionKeys::KorvanUser, u""_qs); // stored in scrambled form all the same
    setOptionValue(OptionKeys::ProxyServer, u"proxy.example"_qs);
    EXPECT_TRUE(sameBytes(contents(), "<o><Program>"
                                      "<KorvanPass>62Q2KTG5F7RFLV5GL2WL19T6TQCR</KorvanPass>"
                                      "<KorvanUser>9GHXXVTXN59R</KorvanUser>"
                                      "<ProxyServer>proxy.example</ProxyServer>"
                                      "</Program></o>"));
    EXPECT_EQ(optionValue(OptionKeys::KorvanPass), u"Geheim!123"_qs);
    EXPECT_EQ(optionValue(OptionKeys::KorvanUser), u""_qs);
    EXPECT_EQ(optionValue(OptionKeys::ProxyServer), u"proxy.example"_qs);
    // UseProxy was never written, so optionValue falls back to the table's default.
    EXPECT_EQ(optionValue(OptionKeys::UseProxy), u"False"_qs); // missing: the table's default

    // A password that could not be stored unchanged is refused, not cut short or echoed.
    const QByteArray before = contents();
    // One character longer than the stored form can hold, so scrambling must refuse it.
    const QString tooLong(maxCredentialLength + 1, u'p');
    const QString error = errorOf([&] { setOptionValue(OptionKeys::ProxyPass, tooLong); });
    EXPECT_FALSE(error.contains(tooLong)) << error.toStdString();
    EXPECT_NE(error, u"(kein Fehler)"_qs);
    EXPECT_TRUE(sameBytes(contents(), before));
}

TEST(OptionKeyTable, NamesAreUniqueAndFoundInAnyLetterCase)
{
    for (const OptionKey &key : OptionKeys::all) {
        SCOPED_TRACE(key.name.toString().toStdString());
        // The lookup is made with the lower-cased name and must return the table's own entry by
        // address, which also shows that no two entries share a name.
        EXPECT_EQ(findOptionKey(key.name.toString().toLower()), &key);
    }
    EXPECT_EQ(findOptionKey(u"Unbekannt"), nullptr);
}

TEST(OptionsInit, CreatesAMinimalFileOnlyWhenNoneExists)
{
    IsolatedHome home;
    qputenv("VELMARO_DATA_DIR", home.path(u"neu/ordner"_qs).toLocal8Bit());
    // The nested data folder does not exist yet, so initOptionsFile must create it along with a
    // file that WriteOption accepts.
    ASSERT_TRUE(initOptionsFile());
    EXPECT_TRUE(QFile::exists(home.path(u"neu/ordner/options.xml"_qs)));
    WriteOption(OptionKeys::loadNiederlassung.name, u"0");
    EXPECT_EQ(ReadOption(OptionKeys::loadNiederlassung.name), u"0"_qs);

    QFile file(optionsFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    // A second call finds the file already there, returns false and leaves the written bytes
    // untouched.
    EXPECT_FALSE(initOptionsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sameBytes(file.readAll(), written));
}

// DatenPath uses VELMARO_DATA_DIR first, cleaned and with a trailing slash. Otherwise it uses an
// absolute XDG_DATA_HOME plus Velmaro, and otherwise .local/share/Velmaro in the home folder.
TEST(DataFolders, FollowTheEnvironment)
{
    IsolatedHome home;
    const QString h = home.dir.path();
    const struct
    {
        const char *name;
        std::optional<QString> dataDir, dataHome;
        QString expected;
    } cases[] = {
        {"override", h + u"/daten"_qs, h + u"/xdg"_qs, h + u"/daten/"_qs},
        {"override with slash", h + u"/daten/"_qs, std::nullopt, h + u"/daten/"_qs},
        {"override not clean", h + u"/a/..//daten"_qs, std::nullopt, h + u"/daten/"_qs},
#ifndef Q_OS_WIN
        // The XDG data home is Linux's; Windows' %ProgramData% is in test_windowsfolders.cpp.
        {"XDG data home", std::nullopt, h + u"/xdg"_qs, h + u"/xdg/Velmaro/"_qs},
        {"default", std::nullopt, std::nullopt, h + u"/.local/share/Velmaro/"_qs},
        {"relative XDG data home is ignored", std::nullopt, u"rel"_qs,
         h + u"/.local/share/Velmaro/"_qs},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A variable the case does not set is unset, so values from the previous case cannot leak
        // into this one.
        const auto set = [](const char *variable, const std::optional<QString> &value) {
            if (value)
                qputenv(variable, value->toLocal8Bit());
            else
                qunsetenv(variable);
        };
        set("VELMARO_DATA_DIR", c.dataDir);
        set("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(DatenPath(), c.expected);
        // Each resolved path must also be creatable as a folder.
        createDataFolder();
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
    }
}

// A folder in the lock file's place is named at once, not after waiting for another program.
TEST(OptionsConcurrency, AFolderInPlaceOfTheLockIsNamedAtOnce)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    // A directory, not a file, takes the lock's place.
    ASSERT_TRUE(QDir().mkpath(optionsFileName() + u".lock"_qs));
    const QString error = errorOf([] { WriteOption(u"KorvanHost", u"https://zoll.example"); });
    EXPECT_TRUE(error.contains(u"Sperrdatei"_qs)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"Ordner"_qs)) << error.toStdString();
    // The message must not be the one about the lock being held by another program.
    EXPECT_FALSE(error.contains(u"anderen Programm"_qs)) << error.toStdString();
}

// A writer killed between creating its lock and writing into it leaves an empty lock file.
TEST(OptionsConcurrency, AnAbandonedEmptyLockDoesNotBlockWriting)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    QFile lock(optionsFileName() + u".lock"_qs);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // An empty lock backdated by 5 s, as a writer that never wrote into its lock would leave it.
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-5),
                                 QFileDevice::FileModificationTime));
    lock.close();
    QElapsedTimer timer;
    timer.start();
    WriteOption(u"Nachher", u"geschrieben");
    EXPECT_EQ(ReadOption(u"Nachher"), u"geschrieben"_qs);
    // The write must get through in well under the time spent waiting on a held lock, and must
    // remove the stale lock.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(QFile::exists(lock.fileName()));
}

TEST(OptionsConcurrency, TwoProgramsWritingAtOnceLoseNoKey)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    // Each helper writes keys from its prefix plus 0 up to 199, one WriteOption each.
    constexpr int perProcess = 200;
    QProcess writers[2];
    const QString prefixes[2] = {u"A"_qs, u"B"_qs};
    for (int i = 0; i < 2; ++i) {
        // Each helper starts and then blocks on its stdin until a line arrives.
        writers[i].start(QString::fromLocal8Bit(OPTIONS_WRITE_HELPER),
                         {prefixes[i], QString::number(perProcess)});
        ASSERT_TRUE(writers[i].waitForStarted(10000));
    }
    // Both are loaded and waiting: one line each lets them write at the same moment.
    for (QProcess &writer : writers) {
        // One line per helper satisfies its fgets, so both begin writing almost together.
        writer.write("los\n");
        writer.waitForBytesWritten(5000);
        writer.closeWriteChannel();
    }
    // Meanwhile, reads must always find a whole file, old or new, never a missing one.
    const auto running = [&] {
        return writers[0].state() != QProcess::NotRunning
               || writers[1].state() != QProcess::NotRunning;
    };
    int reads = 0;
    QStringList readErrors;
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    // Reads continue for as long as either writer runs, bounded by the two-minute deadline. A
    // single failed read is recorded with its message.
    while (running() && !deadline.hasExpired()) {
        try {
            ReadOption(u"A0");
        } catch (const VelmaroError &e) {
            readErrors += e.message();
        }
        ++reads;
        for (QProcess &writer : writers)
            writer.waitForFinished(0); // lets QProcess notice the end without an event loop
    }
    ASSERT_FALSE(running()) << "writers still running after two minutes";
    EXPECT_TRUE(readErrors.isEmpty())
        << readErrors.size() << " of " << reads
        << " reads failed, first: " << readErrors.value(0).toStdString();
    for (QProcess &writer : writers) {
        EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }
    QFile file(optionsFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    for (const QString &prefix : prefixes) {
        // Each prefix must open exactly perProcess elements, so no key is lost or written twice.
        EXPECT_EQ(xml.count(QByteArray("<" + prefix.toLatin1())), perProcess);
        for (int n = 0; n < perProcess; ++n) {
            const QString key = prefix + QString::number(n);
            // Every key must also read back with its "wert-" value.
            ASSERT_EQ(ReadOption(key), u"wert-"_qs + key);
        }
    }
}

} // namespace
