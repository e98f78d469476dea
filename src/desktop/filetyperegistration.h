#pragma once

#include <QList>
#include <QString>

#include <memory>

// What InstallExt registers: the declaration files open the program on a double click.
struct FileTypeRegistration
{
    QString extension;   // with its dot: ".vrq"
    QString typeName;    // "Velmaro-Datei"
    QString description; // "Velmaro"
    QString programPath; // the program file that opens the files
    QString placeholder; // "%1": where the file name goes in the shell's command (Windows)
    int iconIndex = 0;   // icon of the program file (Windows)
};

// One implementation per system. Returns true when every entry was written; entries written
// before a failure stay. Never throws.
class FileTypeRegistrar
{
public:
    virtual ~FileTypeRegistrar() = default;
    virtual bool install(const FileTypeRegistration &registration) = 0;
};

// Windows: the class entries below HKEY_CURRENT_USER\Software\Classes, which need no
// administrator rights and win over the machine's. Linux: a freedesktop MIME package and a
// .desktop entry in the user's data folder, then the MIME and desktop databases are rebuilt
// when their tools are installed.
std::unique_ptr<FileTypeRegistrar> systemFileTypeRegistrar();

// The system registrar's install() with the arguments in the usual order.
bool InstallExt(const QString &extension, const QString &typeName, const QString &description,
                const QString &programPath, const QString &placeholder, int iconIndex);

// The declaration file type as the program registers itself: ".vrq", "Velmaro-Datei",
// "Velmaro", `programPath`, "%1", icon 0.
FileTypeRegistration declarationFileType(const QString &programPath);

// One default (unnamed) string value of the Windows registry, below HKEY_CURRENT_USER.
struct ClassRegistryEntry
{
    QString key; // for example Software\Classes\.vrq
    QString value;
    friend bool operator==(const ClassRegistryEntry &, const ClassRegistryEntry &) = default;
};

// The four entries the Windows registrar writes, in order: the extension's type name, the
// type's description, its icon (C:\Prog\P.exe,0) and its open command ("C:\Prog\P.exe" "%1").
QList<ClassRegistryEntry> classRegistryEntries(const FileTypeRegistration &registration);

// The registration step of the main window's creation: only when option "Registered" reads
// exactly "False" the file type is registered through `registrar` and "Registered" becomes
// "True", whatever the registration returned. Every error (an unreadable options file among
// them) is swallowed. True when a registration was attempted.
bool registerFileTypeOnRequest(FileTypeRegistrar &registrar, const QString &programPath);
