#pragma once

#include "model/declarationdocument.h"
#include "server/runsettings.h"
#include "server/soaprecords.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

class IDataAccessServicePortType;

// Retrieval of the declarations created in a period: one overview request, then per overview
// record its header and goods items, each turned into a finished declaration node. It runs on
// a worker thread and never touches a window; the caller's callbacks hand the nodes on.

// What the retrieval reports, called on the thread that runs it. Every member may be left
// empty: nothing is reported then, and an empty question answers "no".
struct RetrievalCallbacks
{
    // The number of overview records, before the first declaration.
    std::function<void(int count)> overviewCounted;
    // One finished declaration: header, goods nodes in server order, `Waren` sorted by
    // position, packages. The receiver owns it from here on, whatever happens later.
    std::function<void(std::unique_ptr<KopfNode> node)> declarationFinished;
    // After every overview record, whether or not it gave a declaration.
    std::function<void(int done, int count)> recordsDone;
    // Asked between two overview records only, never after the last; true ends the run.
    std::function<bool()> stopWanted;
    // Asked before a further record is begun ahead of the one taken next: while true none is
    // begun, so a cancel that waits for its answer sends nothing new. Any thread.
    std::function<bool()> newRequestsHeld;
};

struct RetrievalResult
{
    int fetched = 0; // declarations handed to declarationReady
    bool cancelled = false;
};

// Runs the retrieval for the whole days `firstDay` to `lastDay`. With several connections the
// header and goods requests of later declarations are sent while earlier ones are awaited,
// but the callbacks see exactly what one connection gives: the same declarations in the
// server's order. Service errors and values that cannot be read propagate as VelmaroError;
// the declarations before the failing one are delivered first and stay with the receiver.
// A stop delivers, besides those before it, the declarations already fetched in full that
// follow without a gap. The header and goods requests go through the service's asynchronous
// calls, which may end on any thread (several at once when `settings` asks for more than one
// connection). An invalid or reversed period throws before
// anything is requested.
RetrievalResult fetchDeclarationsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                          QDate lastDay, const RetrievalCallbacks &callbacks,
                                          const RunSettings &settings = {});

// Order of goods items in `Waren`: 1 when Item1's position number is greater, -1 when
// smaller, 0 when equal.
int ComparePos(const TWare *Item1, const TWare *Item2);

// A decimal text as CheckifNumNil gives it (decimal comma, no grouping) read as a number,
// whatever the machine's locale. Throws VelmaroError naming `element` and the text when it
// is no such number.
double serviceNumber(const QString &text, QStringView element);

// The header fields of a declaration from its overview record and header. `loadNiederlassung`
// is the option's value: exactly "0" takes the declarant's branch number, anything else
// (empty included) the location code.
TKopf kopfFromService(const UebersichtVorgangExpDto &overview, const ExpDatKopfDto &header,
                      int kopfIndex, QStringView loadNiederlassung);
// One goods item; its packages are left to packStFromService.
TWare wareFromService(const ExpDatWareDto &ware, int kopfIndex);
// One package; `wareIndex` is the 0-based position of its goods item in the server's list and
// `nr` its own position within that item.
TPackSt packStFromService(const ExpDatPackstueckDto &pack, int kopfIndex, int wareIndex, int nr);

// The whole declaration: goods nodes and their packages in server order, `Waren` sorted by
// position number.
std::unique_ptr<KopfNode> declarationFromService(const UebersichtVorgangExpDto &overview,
                                                 const ExpDatKopfDto &header,
                                                 const QList<ExpDatWareDto> &goods, int kopfIndex,
                                                 QStringView loadNiederlassung);
