#pragma once

#include "server/documents.h"
#include "server/runsettings.h"

#include <QList>
#include <QString>

class IDataAccessServicePortType;

// A confirmed export whose proof ("Ausfuhrnachweis") the server holds but the proof folder
// lacks: its process and its creation time as the declaration carries it (`erstellt`).
struct MissingProof
{
    qint64 processId = 0;
    QString erstellt;
};

struct ProofFetchResult
{
    int requested = 0;       // processes asked for, after those found in the folder meanwhile
    int saved = 0;           // proofs written
    int missingAtServer = 0; // the server had no header or no proof for the process after all
    int alreadyThere = 0;    // in the folder already when the run began or came to it
    bool cancelled = false;  // stopped between two processes
};

// Fetches the proofs of `proofs` into `folder` (which must exist), named exactly as
// "Dokumente nach Zeitraum" names them: each process's header is asked for its creation time
// with seconds, as the declaration's `erstellt` has minutes only, then its proof. A process
// whose proof the folder holds by the time the run begins or reaches it is left alone: an
// existing non-empty file is never replaced. A process without header or proof at the server
// is counted, not an error. Files are written atomically, in the order of `proofs`, also with
// several connections (`settings`). The callbacks see the count of processes asked for, each
// file saved, the progress and the stop requests as in documents by period. `result` is kept
// up to date as the run goes, so it tells what was done also when a service or file error
// ends the run (thrown as VelmaroError; the files written before stay).
void fetchMissingProofs(IDataAccessServicePortType &service, const QList<MissingProof> &proofs,
                        const QString &folder, const DocumentsCallbacks &callbacks,
                        const RunSettings &settings, ProofFetchResult &result);
