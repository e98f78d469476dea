// options.xml as the program reads and changes it. The input is the whole file; its size
// picks the key and value written. A file that cannot be read must stay byte for byte as it
// was, also after an attempt to write; a file that can must give back what was written,
// keep every other option, stay readable by its owner only and be stable on a second save.

#include "fuzzcheck.h"

#include "config/options.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

// Keys of the table and new ones, a case variant and the name of the options' parent.
constexpr QStringView kKeys[] = {u"KorvanHost",      u"korvanhost", u"KorvanPass",
                                 u"Neu_Schlüssel.1", u"Program",    u"x"};
// Markup characters, CR LF, a character beyond Latin-1 and one beyond the BMP.
constexpr QStringView kValues[] = {
    u"wert", u"", u"Müller & <Söhne> \"'", u"a]]>b", u"  zwei\r\nZeilen\t", u"€uro", u"\U0001D11E"};
// Read before and after a write: none of them may change unless it is the key written.
constexpr QStringView kProbes[] = {u"KorvanHost", u"ProxyUser", u"loadNiederlassung",
                                   u"Program",    u"a",         u"Neu_Schlüssel.1"};

const QString &dataFolder()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        if (!dir.isValid())
            fuzzFailure("no temporary folder");
        qputenv("VELMARO_DATA_DIR", QFile::encodeName(dir.path()));
        return true;
    }();
    Q_UNUSED(set);
    static const QString path = dir.path();
    return path;
}

QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fuzzFailure("the options file is gone", fileName);
    return file.readAll();
}

void checkOnlyOptionsFile()
{
    const QStringList entries =
        QDir(dataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    FUZZ_CHECK(entries == QStringList{u"options.xml"_qs}, entries.join(u", "_qs));
}

QStringList probe()
{
    QStringList values;
    for (const QStringView key : kProbes)
        values << visible(ReadOption(key));
    return values;
}

bool sameName(QStringView a, QStringView b)
{
    return optionNamesMatch(a, b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString fileName = dataFolder() + u"/options.xml"_qs;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile::remove(fileName);
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            fuzzFailure("cannot write the input file", fileName);
    }
    const QStringView key = kKeys[size % std::size(kKeys)];
    const QStringView value = kValues[(size / std::size(kKeys)) % std::size(kValues)];

    QStringList before;
    try {
        before = probe();
    } catch (const VelmaroError &) {
        bool written = true;
        try {
            WriteOption(key, value);
        } catch (const VelmaroError &) {
            written = false;
        }
        FUZZ_CHECK(!written, u"a file that cannot be read was written"_qs);
        FUZZ_CHECK(fileBytes(fileName) == input, u"a rejected file changed"_qs);
        checkOnlyOptionsFile();
        return 0;
    }

    try {
        WriteOption(key, value);
    } catch (const VelmaroError &e) {
        // Only a value the file's encoding cannot carry may be refused here.
        FUZZ_CHECK(fileBytes(fileName) == input, e.message());
        checkOnlyOptionsFile();
        return 0;
    }
    checkOnlyOptionsFile();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther;
    FUZZ_CHECK(!(QFile::permissions(fileName) & others), u"options file readable by others"_qs);

    QStringList after;
    try {
        FUZZ_CHECK(ReadOption(key) == value, visible(ReadOption(key)));
        after = probe();
    } catch (const VelmaroError &e) {
        fuzzFailure("a written file cannot be read", e.message());
    }
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!sameName(kProbes[i], key))
            FUZZ_CHECK(before[i] == after[i],
                       u"%1: [%2] became [%3]"_qs.arg(kProbes[i].toString(), before[i], after[i]));
    }

    // Markup is written in one form, so a second save of the same value changes nothing.
    const QByteArray once = fileBytes(fileName);
    WriteOption(key, value);
    FUZZ_CHECK(fileBytes(fileName) == once, u"a second save changed the file"_qs);
    return 0;
}
