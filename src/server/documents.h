#pragma once

#include "server/runsettings.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class IDataAccessServicePortType;

// The PDF documents the server keeps per export process: saving all documents of a period
// into a folder, and fetching one document into the preview file. Both run without a window;
// the by-period run is meant for a worker thread.

enum class DocumentKind {
    Logbuch,         // log book, "getLogbuchReport"
    ABD,             // export accompanying document, "pdf" of "getExpRelKopfByVorgang"
    Ausfuhrnachweis, // proof of export, "pdf" of "getExpNotKopfByVorgang"
};

// "Logbuch vom ", "ABD vom ", "Ausfuhrnachweis vom ".
QString documentPrefix(DocumentKind kind);

// What the documents by period report, called on the thread that runs them. Every member may
// be left empty: nothing is reported then, and an empty question answers "no".
struct DocumentsCallbacks
{
    // The number of export processes, before the first document.
    std::function<void(int count)> overviewCounted;
    // A document file has been written completely.
    std::function<void(const QString &path)> documentWritten;
    // After every export process, whether or not it had documents.
    std::function<void(int done, int count)> recordsDone;
    // Asked between two export processes only, never after the last; true ends the run.
    std::function<bool()> stopWanted;
    // Asked before a further process is begun ahead of the one taken next: while true none is
    // begun, so a cancel that waits for its answer sends nothing new. Any thread.
    std::function<bool()> newRequestsHeld;
};

struct DocumentsResult
{
    int processes = 0; // export processes finished
    int saved = 0;     // files written
    bool cancelled = false;
};

// The file name of a document without the folder: prefix, the creation time (local) as
// "dd_MM_yyyy HH_mm_ss", ".pdf". A declaration without creation time is named by its
// process id instead ("Logbuch vom Vorgang 4711.pdf").
QString documentBaseName(DocumentKind kind, const std::optional<QDateTime> &localCreated,
                         qint64 processId);

// The names handed out during one run. A name already used in the run gets " (2)", " (3)", …
// before ".pdf", so two documents of one run never overwrite each other; files that were
// there before the run are replaced, as a newer copy of the same document.
class DocumentNames
{
public:
    QString claim(const QString &baseName);

private:
    QSet<QString> m_used; // compared case-insensitively, as on Windows
};

// Saves every document of every export process created in the days `firstDay` to `lastDay`
// into `folder` (which must exist; a trailing separator is optional). Per process the header
// is fetched for the creation time, then the documents whose overview flags are set, in the
// order log book, ABD, proof of export; a process without header is skipped. Each file is
// written atomically. A document without content gives an empty file but never replaces an
// existing one. Service and file errors propagate as VelmaroError; files written before stay.
// With several connections (`settings`) later processes are fetched while earlier ones are
// awaited, but files are named and written in the processes' order, so the names and the
// files are those of one connection; a stop also saves the processes already fetched in full
// that follow without a gap.
DocumentsResult fetchDocumentsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                       QDate lastDay, const QString &folder,
                                       const DocumentsCallbacks &callbacks);
DocumentsResult fetchDocumentsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                       QDate lastDay, const QString &folder,
                                       const DocumentsCallbacks &callbacks,
                                       const RunSettings &settings);

// The content of one document of a process; empty when the server has none.
QByteArray fetchDocumentBytes(IDataAccessServicePortType &service, DocumentKind kind,
                              qint64 processId);

inline constexpr QStringView PreviewFileName = u"Logtemp.pdf";

// `folder` + "Logtemp.pdf"; the app passes DatenPath().
QString previewFilePath(const QString &folder);

// Fetches one document of the process into the preview file in `folder`, replacing it
// atomically (a document without content gives an empty file), and returns its path for
// opening. Throws VelmaroError when the call or the write fails; the old preview then stays.
QString fetchDocumentToPreview(IDataAccessServicePortType &service, DocumentKind kind,
                               qint64 processId, const QString &folder);
