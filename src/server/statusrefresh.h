#pragma once

#include "model/declarations.h"
#include "model/exportproof.h"
#include "server/soaprecords.h"

#include <QDate>
#include <QString>

#include <vector>

class IDataAccessServicePortType;

// "Status aktualisieren": the customs status of held declarations asked for anew. The header
// record carries no status, no comment and no document flags; only the overview does, so the
// refresh asks for the overview of the creation days of the declarations still waiting for
// their exit and matches its records by process id. Runs on any thread and touches no window.

// The three fields of a declaration that come from its overview record, as a retrieval sets
// them: the status code, the comment "code - description" and the two document flags.
struct OverviewStatus
{
    QString zollStatus;
    QString kommentar;
    QString referenz;
    bool operator==(const OverviewStatus &) const = default;
};
OverviewStatus statusFromOverview(const UebersichtVorgangExpDto &overview);

// One held declaration to ask about: a snapshot, so the run never reads the window's records.
struct StatusQuery
{
    qint64 vorgangsId = 0;
    QString erstellt;
    OverviewStatus old;
};

// Whether a declaration is still waiting for its exit (`offen` or `vor_ueberlassung`), the
// ones a refresh asks about.
bool statusRefreshWanted(const TKopf &kopf);
StatusQuery statusQueryOf(const TKopf &kopf);

// What a change means for the summary, judged from the class and status code before and after.
enum class StatusChangeKind {
    Bestaetigt,    // now exit confirmed
    Nachforschung, // now customs' follow-up (code 40)
    OhneAusgang,   // now no exit to expect (invalid, cancelled, prohibited, ...)
    Ueberlassen,   // released since: from vor_ueberlassung to offen
    Sonstige,      // any other change of the three fields
};

struct StatusChange
{
    int query = 0; // index into the queries
    OverviewStatus now;
    StatusChangeKind kind = StatusChangeKind::Sonstige;
};

struct StatusRefreshResult
{
    std::vector<StatusChange> changes; // in the order of the queries
    int asked = 0;                     // queries with a readable creation day and a process id
    int withoutDate = 0;               // left as they are: no creation day to ask for
    int withoutId = 0;                 // left as they are: no process id to match
    int notFound = 0;                  // asked, but not in the server's answer: left as they are
    QDate firstDay;                    // the days asked for (invalid when nothing was asked)
    QDate lastDay;
};

StatusChangeKind statusChangeKind(const OverviewStatus &before, const OverviewStatus &after);

// Asks the overview once for the creation days of all queries (a day more on each side, as the
// server counts days in UTC), and returns the changes of the records found. Nothing is asked
// when no query has a creation day and a process id. Service errors propagate as VelmaroError.
StatusRefreshResult refreshStatuses(IDataAccessServicePortType &service,
                                    const std::vector<StatusQuery> &queries);

// "12 Ausgänge bestätigt, 3 neu in Nachforschung, 1 ohne Ausgang" or "Keine Änderungen", with
// what was left unasked or not found.
QString statusRefreshSummary(const StatusRefreshResult &result);
