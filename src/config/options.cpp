#include "config/options.h"

#include "config/datafolders.h"
#include "config/keystring.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <pugixml.hpp>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// No parse_eol, so CR LF stays as the file has it. parse_fragment keeps the white space between
// the top-level nodes (pugixml drops it otherwise); checkDocumentShape() then rejects what a
// fragment may hold but a document may not.
constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_escapes
                                 | pugi::parse_wconv_attribute | pugi::parse_ws_pcdata
                                 | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi
                                 | pugi::parse_doctype | pugi::parse_fragment;

constexpr char kProgramElement[] = "Program";

const QByteArray kMinimalFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Velmaro>\n"
                                "  <Program/>\n"
                                "</Velmaro>\n";

QString shown(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

VelmaroError missingFile(const QString &fileName)
{
    return VelmaroError(u"Die Optionsdatei „%1“ ist nicht vorhanden."_qs.arg(shown(fileName)));
}

VelmaroError notWellFormed(const QString &fileName, const QString &reason)
{
    return VelmaroError(
        u"Die Optionsdatei „%1“ ist kein gültiges XML: %2."_qs.arg(shown(fileName), reason));
}

QString parseErrorText(const pugi::xml_parse_result &result)
{
    QString reason;
    switch (result.status) {
    case pugi::status_unrecognized_tag:
        reason = u"unbekanntes Tag"_qs;
        break;
    case pugi::status_bad_pi:
        reason = u"fehlerhafte XML-Deklaration oder Verarbeitungsanweisung"_qs;
        break;
    case pugi::status_bad_comment:
        reason = u"fehlerhafter Kommentar"_qs;
        break;
    case pugi::status_bad_cdata:
        reason = u"fehlerhafter CDATA-Abschnitt"_qs;
        break;
    case pugi::status_bad_doctype:
        reason = u"fehlerhafte Dokumenttyp-Deklaration"_qs;
        break;
    case pugi::status_bad_pcdata:
        reason = u"fehlerhafter Text"_qs;
        break;
    case pugi::status_bad_start_element:
        reason = u"fehlerhaftes Start-Tag"_qs;
        break;
    case pugi::status_bad_attribute:
        reason = u"fehlerhaftes Attribut"_qs;
        break;
    case pugi::status_bad_end_element:
        reason = u"fehlerhaftes End-Tag"_qs;
        break;
    case pugi::status_end_element_mismatch:
        reason = u"Start- und End-Tag passen nicht zusammen"_qs;
        break;
    case pugi::status_no_document_element:
        reason = u"kein Wurzelelement"_qs;
        break;
    default:
        reason = u"Fehler beim Zerlegen"_qs;
        break;
    }
    return reason + u" an Position %1"_qs.arg(result.offset);
}

bool isXmlWhiteSpace(const char *text)
{
    return std::strspn(text, " \t\r\n") == std::strlen(text);
}

// What parse_fragment lets through but a document must not have.
void checkDocumentShape(const pugi::xml_document &doc, const QString &fileName)
{
    int elements = 0;
    bool doctypeSeen = false;
    for (const pugi::xml_node node : doc.children()) {
        switch (node.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (node.type() == pugi::node_cdata || !isXmlWhiteSpace(node.value()))
                throw notWellFormed(fileName, u"Text außerhalb des Wurzelelements"_qs);
            break;
        case pugi::node_declaration:
            if (node != doc.first_child())
                throw notWellFormed(fileName,
                                    u"die XML-Deklaration steht nicht am Anfang der Datei"_qs);
            break;
        case pugi::node_doctype:
            if (doctypeSeen || elements > 0)
                throw notWellFormed(fileName, u"Dokumenttyp-Deklaration an falscher Stelle"_qs);
            doctypeSeen = true;
            break;
        default:
            break;
        }
    }
    if (elements == 0)
        throw notWellFormed(fileName, u"kein Wurzelelement"_qs);
    if (elements > 1)
        throw notWellFormed(fileName, u"mehr als ein Wurzelelement"_qs);
}

bool startsWithByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF")
           || bytes.startsWith("\xFF\xFE") || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4));
}

class ByteWriter final : public pugi::xml_writer
{
public:
    void write(const void *data, size_t size) override
    {
        bytes.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    }
    QByteArray bytes;
};

// The loaded file, remembering how to write it back as it was.
class OptionsDocument
{
public:
    explicit OptionsDocument(const QString &fileName)
    {
        // Open first, ask why only on failure: while another program replaces the file,
        // QFile::exists() may see the replaced inode as deleted and report a missing file.
        QFile file(fileName);
        bool opened = file.open(QIODevice::ReadOnly);
#ifdef Q_OS_WIN
        // While another program replaces the file, Windows refuses to open it for a moment
        // (sharing violation): short retries wait for the new file.
        const QDeadlineTimer deadline(std::chrono::seconds(2));
        while (!opened && !deadline.hasExpired() && QFileInfo::exists(fileName)
               && !QFileInfo(fileName).isDir()) {
            QThread::msleep(2);
            opened = file.open(QIODevice::ReadOnly);
        }
#endif
        if (!opened) {
            if (!QFileInfo::exists(fileName))
                throw missingFile(fileName);
            if (QFileInfo(fileName).isDir())
                throw VelmaroError(u"Die Optionsdatei „%1“ konnte nicht gelesen werden: an "
                                   "dieser Stelle steht ein Ordner."_qs.arg(shown(fileName)));
            throw VelmaroError(u"Die Optionsdatei „%1“ konnte nicht gelesen werden: %2"_qs.arg(
                shown(fileName), germanFileError(file)));
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw VelmaroError(u"Die Optionsdatei „%1“ konnte nicht gelesen werden: %2"_qs.arg(
                shown(fileName), germanFileError(file)));

        const pugi::xml_parse_result result = m_doc.load_buffer(
            bytes.constData(), static_cast<size_t>(bytes.size()), kParseFlags, pugi::encoding_auto);
        if (!result)
            throw notWellFormed(fileName, parseErrorText(result));
        checkDocumentShape(m_doc, fileName);
        m_encoding = result.encoding;
        m_byteOrderMark = startsWithByteOrderMark(bytes);

        // A descendant of the root, never the root itself.
        m_program = m_doc.document_element().find_node([](pugi::xml_node node) {
            return node.type() == pugi::node_element
                   && std::strcmp(node.name(), kProgramElement) == 0;
        });
        if (!m_program)
            throw VelmaroError(u"Die Optionsdatei „%1“ enthält kein Element „Program“ "
                               "unterhalb des Wurzelelements."_qs.arg(shown(fileName)));
    }

    pugi::xml_node program() const
    {
        return m_program;
    }

    // Latin-1 is the only encoding pugixml loads that cannot hold every character; it would
    // write "?" for the others.
    bool canEncode(QStringView text) const
    {
        if (m_encoding != pugi::encoding_latin1)
            return true;
        for (const QChar c : text) {
            if (c.unicode() > 0xFF)
                return false;
        }
        return true;
    }

    QByteArray serialize() const
    {
        ByteWriter writer;
        unsigned flags = pugi::format_raw | pugi::format_no_declaration;
        if (m_byteOrderMark)
            flags |= pugi::format_write_bom;
        m_doc.save(writer, "", flags, m_encoding);
        return writer.bytes;
    }

private:
    pugi::xml_document m_doc;
    pugi::xml_encoding m_encoding = pugi::encoding_utf8;
    bool m_byteOrderMark = false;
    pugi::xml_node m_program;
};

pugi::xml_node findOption(pugi::xml_node program, QStringView key)
{
    for (const pugi::xml_node child : program.children()) {
        if (child.type() == pugi::node_element
            && optionNamesMatch(QString::fromUtf8(child.name()), key))
            return child;
    }
    return {};
}

// All text below the element in document order, as a DOM's text content. Walks without
// recursion so that deep nesting in a damaged file cannot exhaust the stack.
QString textContent(pugi::xml_node element)
{
    std::string text;
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling())
            node = node.parent();
        node = node == element ? pugi::xml_node() : node.next_sibling();
    }
    return QString::fromStdString(text);
}

// A name the file can hold as an element without a namespace prefix.
bool isValidOptionName(QStringView key)
{
    if (key.isEmpty())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        const bool start = c.isLetter() || c == u'_';
        if (!(start || (i > 0 && (c.isDigit() || c == u'-' || c == u'.'))))
            return false;
    }
    return true;
}

// XML 1.0 allows no other control characters, and a NUL would cut the value short.
bool isValidXmlText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i;
                continue;
            }
            return false;
        }
        if (QChar::isLowSurrogate(u) || u == 0xFFFE || u == 0xFFFF)
            return false;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            return false;
    }
    return true;
}

// The file holds credentials: it is made owner-only before the rename, so it is never
// readable by others, not even for a moment.
void saveOwnerOnly(const QString &fileName, const QByteArray &bytes)
{
    writeFileAtomically(fileName, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Serialises load-change-save across processes, so that two running programs never save over
// each other's changes.
class OptionsFileLock
{
public:
    explicit OptionsFileLock(const QString &optionsFile)
        : m_lock(optionsFile + u".lock"_qs)
    {
        // A folder under the lock's name can never become a lock: waiting for it would only
        // end in blaming another program. (One stat: a lock coming and going meanwhile is
        // never mistaken for it.)
        if (QFileInfo(optionsFile + u".lock"_qs).isDir())
            throw VelmaroError(
                u"Die Optionsdatei „%1“ kann nicht gespeichert werden: An der Stelle der "
                "Sperrdatei „%1.lock“ steht ein Ordner. Bitte entfernen Sie ihn."_qs.arg(
                    shown(optionsFile)));
        // Short retries of our own: QLockFile's waiting doubles its pause from 100 ms, far
        // longer than the few milliseconds another writer holds the lock.
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!m_lock.tryLock(0)) {
            if (m_lock.error() != QLockFile::LockFailedError) {
                // No lock file in a missing data folder: the missing file is the real fault.
                if (!QFileInfo(optionsFile).dir().exists())
                    throw missingFile(optionsFile);
                // QLockFile files a failed write of the lock (full disk) as an unknown error.
                const QString folder = QFileInfo(optionsFile).absolutePath();
                const QString reason =
                    QFileInfo(folder).isWritable()
                        ? u"nicht genügend Speicherplatz oder Dateigrößen-Grenze erreicht"_qs
                        : u"keine Berechtigung, im Ordner „%1“ zu schreiben"_qs.arg(shown(folder));
                throw VelmaroError(
                    u"Die Sperrdatei „%1.lock“ konnte nicht angelegt werden: %2."_qs.arg(
                        shown(optionsFile), reason));
            }
            // A writer killed between creating its lock and writing its process id leaves an
            // empty lock that QLockFile would honour for 30 s; no live writer keeps it empty
            // for a second, so QLockFile may clear it after that.
            m_lock.setStaleLockTime(QFileInfo(optionsFile + u".lock"_qs).size() == 0
                                        ? std::chrono::seconds(1)
                                        : std::chrono::seconds(30));
            if (deadline.hasExpired())
                throw VelmaroError(
                    u"Die Optionsdatei „%1“ wird gerade von einem anderen "
                    "Programm geändert. Bitte versuchen Sie es erneut."_qs.arg(shown(optionsFile)));
            QThread::msleep(2);
        }
    }

private:
    QLockFile m_lock;
};

} // namespace

QString optionsFileName()
{
    return DatenPath() + u"options.xml"_qs;
}

QString ReadOption(QStringView key)
{
    const OptionsDocument doc(optionsFileName());
    const pugi::xml_node option = findOption(doc.program(), key);
    return option ? textContent(option) : QString();
}

void WriteOption(QStringView key, QStringView value)
{
    const QString fileName = optionsFileName();
    if (!isValidOptionName(key))
        throw VelmaroError(u"„%1“ ist kein gültiger Name für eine Option."_qs.arg(key));
    // The value is never shown: it may be a credential.
    if (!isValidXmlText(value))
        throw VelmaroError(u"Der Wert der Option „%1“ enthält Zeichen, die in einer XML-Datei "
                           "nicht erlaubt sind."_qs.arg(key));
    const OptionsFileLock lock(fileName);
    const OptionsDocument doc(fileName);
    if (!doc.canEncode(key) || !doc.canEncode(value))
        throw VelmaroError(
            u"Die Option „%1“ enthält Zeichen, die sich in der Kodierung der "
            "Optionsdatei „%2“ (ISO-8859-1) nicht speichern lassen."_qs.arg(key, shown(fileName)));

    pugi::xml_node option = findOption(doc.program(), key);
    if (option) {
        option.remove_children();
    } else {
        option = doc.program().append_child(pugi::node_element);
        option.set_name(key.toUtf8().constData());
    }
    if (!value.isEmpty())
        option.append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
    saveOwnerOnly(fileName, doc.serialize());
}

bool initOptionsFile()
{
    createDataFolder();
    const QString fileName = optionsFileName();
    const OptionsFileLock lock(fileName);
    if (QFileInfo::exists(fileName))
        return false;
    saveOwnerOnly(fileName, kMinimalFile);
    return true;
}

QString optionValue(const OptionKey &key)
{
    const QString stored = ReadOption(key.name);
    if (stored.isEmpty())
        return key.defaultValue.toString();
    return key.storage == OptionStorage::Scrambled ? unscrambleCredential(stored) : stored;
}

void setOptionValue(const OptionKey &key, const QString &value)
{
    WriteOption(key.name,
                key.storage == OptionStorage::Scrambled ? scrambleCredential(value) : value);
}
