#include "desktop/filetyperegistration.h"

#include "config/datafolders.h"
#include "desktop/appicon.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace {

// "Velmaro" gives "velmaro": the name of the MIME type, the MIME package, the desktop entry
// and the icon, the same names the installation uses.
QString baseName(const QString &description)
{
    QString name;
    for (const QChar c : description) {
        const char16_t u = c.unicode();
        // Lower-case ASCII letters, digits, '-' and '.' stay as they are, and upper-case ASCII
        // letters are lowered. Anything else becomes '-': "Velmaro Pro" gives "velmaro-pro", and
        // "Ä" gives "-".
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.')
            name += c;
        else if (u >= u'A' && u <= u'Z')
            name += QChar(char16_t(u - u'A' + u'a'));
        else
            name += u'-';
    }
    // Only an empty description gives an empty name, and the fallback keeps the file names from
    // being a bare extension.
    return name.isEmpty() ? u"velmaro"_qs : name;
}

QByteArray mimePackage(const FileTypeRegistration &reg, const QString &mimeType,
                       const QString &icon)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    const QString ns = u"http://www.freedesktop.org/standards/shared-mime-info"_qs;
    // With a default namespace, every element is written unprefixed in the shared-mime-info
    // namespace.
    w.writeDefaultNamespace(ns);
    w.writeStartElement(ns, u"mime-info"_qs);
    w.writeStartElement(ns, u"mime-type"_qs);
    w.writeAttribute(u"type"_qs, mimeType);
    w.writeTextElement(ns, u"comment"_qs, reg.typeName);
    w.writeStartElement(ns, u"icon"_qs);
    w.writeAttribute(u"name"_qs, icon);
    w.writeEndElement();
    w.writeStartElement(ns, u"glob"_qs);
    // ".vrq" gives the pattern "*.vrq".
    w.writeAttribute(u"pattern"_qs, u"*"_qs + reg.extension);
    // The program opens only files whose name ends exactly in the lower-case extension.
    w.writeAttribute(u"case-sensitive"_qs, u"true"_qs);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// The program path as one argument of a desktop entry's Exec key: quoted when it holds a
// reserved character, then escaped as the key's string value.
QString execArgument(const QString &path)
{
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_qs;
    QString arg = path;
    // In an Exec key '%' starts a field code, so a literal one is doubled before any quoting.
    arg.replace(u'%', u"%%"_qs);
    bool quote = false;
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    // Inside double quotes '"', '`', '$' and '\' each get a backslash: /opt/my app/velmaro becomes
    // "/opt/my app/velmaro" with its quotes.
    if (quote) {
        QString quoted = u"\""_qs;
        for (const QChar c : arg) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        arg = quoted + u'"';
    }
    // This second level doubles every backslash and writes newline, tab and carriage return as
    // escapes. A path /a$b is first quoted as "/a\$b" and then reaches the file as "/a\\$b".
    QString value;
    for (const QChar c : arg) {
        if (c == u'\\')
            value += u"\\\\"_qs;
        else if (c == u'\n')
            value += u"\\n"_qs;
        else if (c == u'\t')
            value += u"\\t"_qs;
        else if (c == u'\r')
            value += u"\\r"_qs;
        else
            value += c;
    }
    return value;
}

QByteArray desktopEntry(const FileTypeRegistration &reg, const QString &mimeType,
                        const QString &icon)
{
    // The path is made absolute and cleaned of "." and ".." parts, so the entry works from any
    // working folder; " %f" hands over one file.
    const QString text =
        u"[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.4\n"
        "Name="_qs
        + reg.description
        + u"\n"
          "GenericName=Ausfuhranmeldungen\n"
          "Comment=Ausfuhranmeldungen abrufen, anzeigen und auswerten\n"
          "Exec="_qs
        + execArgument(QDir::cleanPath(QFileInfo(reg.programPath).absoluteFilePath()))
        + u" %f\n"
          "Icon="_qs
        + icon
        + u"\n"
          "Terminal=false\n"
          "Categories=Office;\n"
          "MimeType="_qs
        + mimeType + u";\n"_qs;
    return text.toUtf8();
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed PNG encoding throws, and install turns that into false.
    if (!image.save(&buffer, "PNG"))
        throw VelmaroError(u"Das Symbol konnte nicht erzeugt werden."_qs);
    return bytes;
}

// Runs a database tool when it is installed; true when it is absent or succeeded.
bool runToolIfPresent(const QString &tool, const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return true;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {folder});
    // The wait is at most 30 seconds. A hung tool is killed and counts as a failure, while the
    // files already written stay.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // A crash or a nonzero exit code counts as a failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Writes the package, the icon and the desktop entry in that order, each through
// writeFileAtomically. Any exception, from a write or from the icon, becomes false, as
// FileTypeRegistrar requires.
class FreedesktopRegistrar final : public FileTypeRegistrar
{
public:
    bool install(const FileTypeRegistration &reg) override
    {
        try {
            const QDir dataHome(systemDataFolder());
            const QString name = baseName(reg.description);
            const QString mimeType = u"application/x-"_qs + name;
            const QString mimeDir = dataHome.filePath(u"mime"_qs);
            const QString appsDir = dataHome.filePath(u"applications"_qs);
            const QString iconDir = dataHome.filePath(u"icons/hicolor/256x256/apps"_qs);
            // All three folders are created before any file is written, so a folder that cannot be
            // made leaves nothing half registered.
            for (const QString &dir : {QString(mimeDir + u"/packages"_qs), appsDir, iconDir}) {
                if (!QDir().mkpath(dir))
                    return false;
            }
            writeFileAtomically(mimeDir + u"/packages/"_qs + name + u".xml"_qs,
                                mimePackage(reg, mimeType, name));
            // An installed program has its icon already; the user's copy serves a program run
            // from elsewhere and is never written over.
            const QString iconFile = iconDir + u"/"_qs + name + u".png"_qs;
            if (!QFileInfo::exists(iconFile))
                writeFileAtomically(iconFile, pngBytes(drawAppIcon(256)));
            writeFileAtomically(appsDir + u"/"_qs + name + u".desktop"_qs,
                                desktopEntry(reg, mimeType, name));
            // Both tools run even when the first fails. The result is true only when each one
            // either succeeded or is not installed.
            const bool mimeOk = runToolIfPresent(u"update-mime-database"_qs, mimeDir);
            const bool desktopOk = runToolIfPresent(u"update-desktop-database"_qs, appsDir);
            return mimeOk && desktopOk;
        } catch (...) {
            return false;
        }
    }
};

} // namespace

// Each call returns a new registrar owned by the caller.
std::unique_ptr<FileTypeRegistrar> systemFileTypeRegistrar()
{
    return std::make_unique<FreedesktopRegistrar>();
}
