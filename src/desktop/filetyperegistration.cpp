#include "desktop/filetyperegistration.h"

#include "config/options.h"
#include "util/velmaroerror.h"

#include <QDir>

bool InstallExt(const QString &extension, const QString &typeName, const QString &description,
                const QString &programPath, const QString &placeholder, int iconIndex)
{
    return systemFileTypeRegistrar()->install(
        {extension, typeName, description, programPath, placeholder, iconIndex});
}

FileTypeRegistration declarationFileType(const QString &programPath)
{
    return {u".vrq"_qs, u"Velmaro-Datei"_qs, u"Velmaro"_qs, programPath, u"%1"_qs, 0};
}

QList<ClassRegistryEntry> classRegistryEntries(const FileTypeRegistration &registration)
{
    const QString program = QDir::toNativeSeparators(registration.programPath);
    const QString type = u"Software\\Classes\\"_qs + registration.typeName;
    return {
        {u"Software\\Classes\\"_qs + registration.extension, registration.typeName},
        {type, registration.description},
        {type + u"\\DefaultIcon"_qs, program + u","_qs + QString::number(registration.iconIndex)},
        // Both quoted, so paths with blanks reach the program as one argument.
        {type + u"\\Shell\\Open\\Command"_qs,
         u"\""_qs + program + u"\" \""_qs + registration.placeholder + u"\""_qs},
    };
}

bool registerFileTypeOnRequest(FileTypeRegistrar &registrar, const QString &programPath)
{
    bool attempted = false;
    try {
        if (ReadOption(OptionKeys::Registered.name) != u"False")
            return false;
        attempted = true;
        try {
            registrar.install(declarationFileType(programPath));
        } catch (...) {
            // A failed registration is not retried: the option below ends the request.
        }
        WriteOption(OptionKeys::Registered.name, u"True");
    } catch (...) {
        // An unreadable or unwritable options file skips the step without a message.
    }
    return attempted;
}
