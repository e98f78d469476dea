#pragma once

#include "model/declarationdocument.h"
#include "util/velmaroerror.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Declaration files (".vrq"): the signature "VelmaroFile", the period as two "dd.mm.yyyy"
// texts, then one self-contained object record per declaration, goods item and package.

inline constexpr char FileSignatur[] = "VelmaroFile";

// Raised when a file does not start with the signature; the start-up ends the program then.
class BadSignatureError : public VelmaroError
{
public:
    BadSignatureError()
        : VelmaroError(u"Die ausgewählte Datei hat eine unfültige Datei-Signatur!"_qs)
    {
    }
};

// Raised when the bytes after the signature are not a complete, well-formed declaration file
// (cut short, a broken record, an invalid date); the message names the fault found first.
class DamagedFileError : public VelmaroError
{
public:
    using VelmaroError::VelmaroError;
};

// The message for a damaged file: it names the file, says that it is damaged or incomplete,
// and keeps the fault as a detail.
QString damagedFileMessage(const QString &fileName, const QString &fault);

// Raised when the user stops a save through its progress: nothing was written in the file's
// place, an existing file is unchanged.
class SaveCancelledError : public VelmaroError
{
public:
    SaveCancelledError()
        : VelmaroError(u"Das Speichern wurde abgebrochen."_qs)
    {
    }
};

// Told after each part of a save how many declarations of how many are written; returning
// false stops the save. Called on the thread that saves.
using SaveProgress = std::function<bool(qint64 done, qint64 total)>;

// The whole file for the document: every top-level node in display order, hidden ones
// included, each followed by its goods items (in `Waren` order) and their packages.
QByteArray buildDeclarationFile(const DeclarationDocument &doc);
// The same bytes, written as they are built: only a few megabytes are held at a time.
// A stop through `progress` throws SaveCancelledError after the bytes written so far.
void writeDeclarationFile(const DeclarationDocument &doc, QIODevice &device,
                          const SaveProgress &progress = {});
// Atomic: an existing file is replaced only when the new one is complete; a failure or a stop
// through `progress` leaves the old file as it was and no part of the new one.
void saveDeclarationFile(const DeclarationDocument &doc, const QString &fileName,
                         const SaveProgress &progress = {});

// Reads and checks a whole file before anything is shown; throws BadSignatureError,
// DamagedFileError or VelmaroError (the device fails) with the German text of the first fault, also
// when the file is too large for the memory. Nothing partial is returned. The signature and the
// period are checked before more than the file's first bytes is read.
DeclarationBatch parseDeclarationFile(const QByteArray &bytes);
DeclarationBatch readDeclarationFile(QIODevice &device);
DeclarationBatch readDeclarationFile(const QString &fileName);

// The caption that shows the document's period.
QString periodCaption(const DeclarationDocument &doc);

// Reads a file the user named for "Öffnen..." or "Datei hinzufügen...": a missing file is
// reported as "Die angegebene Datei ist nicht vorhanden!".
DeclarationBatch readNamedDeclarationFile(const QString &fileName);
