/*
 * Refreshes the customs status of held declarations from the server's export overview.
 * statusRefreshWanted picks the headers to ask about, and statusQueryOf snapshots them.
 * refreshStatuses skips queries without a creation day or process id, asks the overview once for
 * the span of days covered, matches its records by id and keeps those whose three fields differ.
 * Each kept change is classified by statusChangeKind, and statusRefreshSummary turns the counts
 * per kind into one German sentence.
 */
#include "server/statusrefresh.h"

#include "server/soapservices.h"
#include "server/valueconversion.h"

#include <QHash>
#include <QStringList>

OverviewStatus statusFromOverview(const UebersichtVorgangExpDto &overview)
{
    OverviewStatus s;
    s.zollStatus = CheckifStrNil(overview.zollStatus);
    // Status "10" with description "Text" gives the comment "10 - Text"; a nil description is
    // passed through CheckifStrNil like the code.
    s.kommentar = s.zollStatus + u" - "_qs + CheckifStrNil(overview.zollStatusDescription);
    // Two characters, the first for expRelPdf and the second for expNotPdf; a missing flag counts
    // as false, so only a release PDF gives "10".
    s.referenz = QString(QChar(overview.expRelPdf.valueOr(false) ? u'1' : u'0'))
                 + QChar(overview.expNotPdf.valueOr(false) ? u'1' : u'0');
    return s;
}

bool statusRefreshWanted(const TKopf &kopf)
{
    const ExportClass klasse = exportClassOf(kopf.ZollStatus, kopf.Referenz);
    return klasse == ExportClass::Offen || klasse == ExportClass::VorUeberlassung;
}

StatusQuery statusQueryOf(const TKopf &kopf)
{
    return {kopf.VorgangsID, kopf.erstellt, {kopf.ZollStatus, kopf.Kommentar, kopf.Referenz}};
}

namespace {

bool isFollowUp(const QString &zollStatus)
{
    // A code shorter than two characters is compared whole, so "4" is not a follow-up.
    return QStringView(zollStatus).left(2) == u"40";
}

} // namespace

StatusChangeKind statusChangeKind(const OverviewStatus &before, const OverviewStatus &after)
{
    // The order of the checks sets the kind. A move from vor_ueberlassung to offen whose new code
    // starts with "40" (and the old one did not) is counted as Nachforschung, not Ueberlassen.
    const ExportClass was = exportClassOf(before.zollStatus, before.referenz);
    const ExportClass is = exportClassOf(after.zollStatus, after.referenz);
    if (is == ExportClass::Bestaetigt && was != ExportClass::Bestaetigt)
        return StatusChangeKind::Bestaetigt;
    if (is == ExportClass::OhneAusgang && was != ExportClass::OhneAusgang)
        return StatusChangeKind::OhneAusgang;
    if (is == ExportClass::Offen && isFollowUp(after.zollStatus) && !isFollowUp(before.zollStatus))
        return StatusChangeKind::Nachforschung;
    if (is == ExportClass::Offen && was == ExportClass::VorUeberlassung)
        return StatusChangeKind::Ueberlassen;
    return StatusChangeKind::Sonstige;
}

StatusRefreshResult refreshStatuses(IDataAccessServicePortType &service,
                                    const std::vector<StatusQuery> &queries)
{
    StatusRefreshResult result;
    std::vector<int> asked;
    // First pass: counts the skipped queries, collects the indices of the rest in ascending order,
    // and widens the span of days.
    for (int i = 0; i < int(queries.size()); ++i) {
        const StatusQuery &q = queries[size_t(i)];
        const QDate day = creationDayOf(q.erstellt);
        if (!day.isValid()) {
            ++result.withoutDate;
            continue;
        }
        // Without an id no overview record can be told to be this declaration.
        if (q.vorgangsId == 0) {
            ++result.withoutId;
            continue;
        }
        asked.push_back(i);
        // firstDay and lastDay stay invalid until the first query that is asked.
        if (!result.firstDay.isValid() || day < result.firstDay)
            result.firstDay = day;
        if (!result.lastDay.isValid() || day > result.lastDay)
            result.lastDay = day;
    }
    result.asked = int(asked.size());
    if (asked.empty())
        return result;

    // `erstellt` is the local time of the machine that wrote it; the server's days are UTC.
    const QList<UebersichtVorgangExpDto> overview = service.getUebersichtVorgangExpByCriteria(
        {periodCriteria(result.firstDay.addDays(-1), result.lastDay.addDays(1))}, {});
    // The pointers point into `overview`, which lives until the return. With a duplicate id,
    // insert keeps the later record.
    QHash<qint64, const UebersichtVorgangExpDto *> byId;
    for (const UebersichtVorgangExpDto &o : overview)
        if (o.id.hasValue())
            byId.insert(o.id.value(), &o);
    for (const int i : asked) {
        const StatusQuery &q = queries[size_t(i)];
        const auto it = byId.constFind(q.vorgangsId);
        if (it == byId.constEnd()) {
            ++result.notFound;
            continue;
        }
        const OverviewStatus now = statusFromOverview(**it);
        // An unchanged record adds nothing; `changes` keeps query order because `asked` is
        // ascending.
        if (now == q.old)
            continue;
        result.changes.push_back({i, now, statusChangeKind(q.old, now)});
    }
    return result;
}

QString statusRefreshSummary(const StatusRefreshResult &result)
{
    // One counter per enumerator, indexed by the enum's value.
    int counts[5] = {};
    for (const StatusChange &c : result.changes)
        ++counts[int(c.kind)];
    QStringList parts;
    const auto add = [&](StatusChangeKind kind, const QString &one, const QString &many) {
        const int n = counts[int(kind)];
        if (n > 0)
            parts << (n == 1 ? one : many.arg(n));
    };
    add(StatusChangeKind::Bestaetigt, u"1 Ausgang bestätigt"_qs, u"%1 Ausgänge bestätigt"_qs);
    add(StatusChangeKind::Nachforschung, u"1 neu in Nachforschung"_qs,
        u"%1 neu in Nachforschung"_qs);
    add(StatusChangeKind::OhneAusgang, u"1 ohne Ausgang (ungültig, storniert o. Ä.)"_qs,
        u"%1 ohne Ausgang (ungültig, storniert o. Ä.)"_qs);
    add(StatusChangeKind::Ueberlassen, u"1 überlassen"_qs, u"%1 überlassen"_qs);
    add(StatusChangeKind::Sonstige, u"1 weitere Statusänderung"_qs,
        u"%1 weitere Statusänderungen"_qs);
    // Two confirmed and one other change, with five asked, give "2 Ausgänge bestätigt, 1 weitere
    // Statusänderung (5 Meldungen abgefragt)."
    QString text = parts.isEmpty() ? u"Keine Änderungen"_qs : parts.join(u", "_qs);
    text += result.asked == 1 ? u" (1 Meldung abgefragt)."_qs
                              : u" (%1 Meldungen abgefragt)."_qs.arg(result.asked);
    QStringList unchanged;
    if (result.notFound > 0)
        unchanged << u"%1 nicht in der Antwort des Servers"_qs.arg(result.notFound);
    if (result.withoutDate > 0)
        unchanged << u"%1 ohne Erstelldatum"_qs.arg(result.withoutDate);
    if (result.withoutId > 0)
        unchanged << u"%1 ohne Vorgangs-ID"_qs.arg(result.withoutId);
    if (!unchanged.isEmpty())
        text += u" Unverändert gelassen: "_qs + unchanged.join(u", "_qs) + u'.';
    return text;
}
