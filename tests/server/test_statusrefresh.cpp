// "Status aktualisieren" over the service: which declarations are asked about, the one overview
// request over their creation days, the fields it changes and leaves, and the summary.

#include "server/statusrefresh.h"

#include "server/retrieval.h"
#include "support/fakedataaccess.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

namespace {

// Only id, status code, description and the two PDF flags are set. Per the expectations below, the
// flags become the referenz: both set gives "11", ABD only "10", proof only "01", neither "00".
UebersichtVorgangExpDto overview(qint64 id, const QString &status, const QString &description,
                                 bool abd = false, bool proof = false)
{
    UebersichtVorgangExpDto o;
    o.id = id;
    o.zollStatus = status;
    o.zollStatusDescription = description;
    o.expRelPdf = abd;
    o.expNotPdf = proof;
    return o;
}

// The held record gets `status`, the comment `status + " - alt"` and a referenz of "00" by
// default. A query therefore equals an overview answer only when the code, the description "alt"
// and the flags all match, as for id 15.
StatusQuery query(qint64 id, const QString &erstellt, const QString &status,
                  const QString &referenz = u"00"_qs)
{
    return {id, erstellt, {status, status + u" - alt"_qs, referenz}};
}

} // namespace

TEST(StatusRefresh, ChangesExactlyTheThreeFieldsOfTheRecordsFoundAndSaysWhatChanged)
{
    // The fake records each service call in `calls` and each set of request criteria in
    // `criteria`, and answers from `overview`.
    FakeDataAccess service;
    service.overview = {
        overview(11, u"25"_qs, u"Ausgang abgeschlossen"_qs, true, true), // confirmed
        overview(12, u"40i"_qs, u"Wiedervorlage"_qs),                    // follow-up
        overview(13, u"38"_qs, u"Ungültig/ Storniert"_qs),               // invalid
        overview(14, u"19i"_qs, u"Überlassen"_qs),                       // released
        overview(15, u"24a"_qs, u"alt"_qs),                              // as held
        overview(16, u"30"_qs, u"alt"_qs, true),                         // ABD flag only
        overview(99, u"25"_qs, u"Ausgang abgeschlossen"_qs),             // not held
    };
    // Ids 17 and 19 have no overview entry, so notFound is 2. Id 18 has the creation day "0",
    // counted as withoutDate, and id 0 counts as withoutId. That leaves 10 - 2 = 8 asked. Overview
    // 99 matches no query and is ignored.
    const std::vector<StatusQuery> queries = {
        query(11, u"03.01.2024 10:00"_qs, u"24a"_qs),
        query(12, u"10.01.2024 11:00"_qs, u"30"_qs),
        query(13, u"05.01.2024 09:30"_qs, u"14a"_qs),
        query(14, u"07.01.2024 08:00"_qs, u"12"_qs),
        query(15, u"08.01.2024 08:00"_qs, u"24a"_qs),
        query(16, u"09.01.2024 08:00"_qs, u"30"_qs),
        query(17, u"06.01.2024 08:00"_qs, u"30"_qs),  // not in the answer
        query(18, u"0"_qs, u"30"_qs),                 // no creation day
        query(0, u"04.01.2024 08:00"_qs, u"30"_qs),   // no id to match
        query(19, u"20.02.2023 08:00"_qs, u"40i"_qs), // already in follow-up, found nowhere
    };

    const StatusRefreshResult result = refreshStatuses(service, queries);

    // One request, from the earliest to the latest creation day, a day more on each side.
    EXPECT_EQ(service.calls, QStringList{u"overview"_qs});
    ASSERT_EQ(service.criteria.size(), 2);
    ASSERT_EQ(service.criteria[0].size(), 1);
    // The earliest day is 20.02.2023 (id 19), one day earlier is 19.02. The latest is 10.01.2024
    // (id 12), one day later is 11.01, so the upper bound is midnight starting 12.01, which takes
    // in the whole of 11.01.
    EXPECT_EQ(service.criteria[0][0].valueTimestamp1.value().text(), u"2023-02-19T00:00:00.000Z");
    EXPECT_EQ(service.criteria[0][0].valueTimestamp2.value().text(), u"2024-01-12T00:00:00.000Z");

    // `query` indexes into `queries`, `now` holds the three new fields, and `kind` is the class of
    // change counted in the summary.
    struct Expected
    {
        int query;
        OverviewStatus now;
        StatusChangeKind kind;
    };
    // Index 4 (id 15) is missing because its fields already equal the answer. Index 5 (id 16)
    // keeps status 30 and comment "30 - alt", and only its referenz moves from "00" to "10", which
    // counts as Sonstige. The comment is built as code + " - " + description.
    const Expected expected[] = {
        {0, {u"25"_qs, u"25 - Ausgang abgeschlossen"_qs, u"11"_qs}, StatusChangeKind::Bestaetigt},
        {1, {u"40i"_qs, u"40i - Wiedervorlage"_qs, u"00"_qs}, StatusChangeKind::Nachforschung},
        {2, {u"38"_qs, u"38 - Ungültig/ Storniert"_qs, u"00"_qs}, StatusChangeKind::OhneAusgang},
        {3, {u"19i"_qs, u"19i - Überlassen"_qs, u"00"_qs}, StatusChangeKind::Ueberlassen},
        {5, {u"30"_qs, u"30 - alt"_qs, u"10"_qs}, StatusChangeKind::Sonstige},
    };
    ASSERT_EQ(result.changes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result.changes[i].query, expected[i].query);
        EXPECT_EQ(result.changes[i].now, expected[i].now);
        EXPECT_EQ(result.changes[i].kind, expected[i].kind);
    }
    EXPECT_EQ(result.asked, 8);
    EXPECT_EQ(result.notFound, 2);
    EXPECT_EQ(result.withoutDate, 1);
    EXPECT_EQ(result.withoutId, 1);
    // The kinds appear in a fixed order with counts, then the asked total, then a tail listing
    // each reason a query was left unchanged.
    EXPECT_EQ(statusRefreshSummary(result),
              u"1 Ausgang bestätigt, 1 neu in Nachforschung, 1 ohne Ausgang (ungültig, storniert "
              "o. Ä.), 1 überlassen, 1 weitere Statusänderung (8 Meldungen abgefragt). "
              "Unverändert gelassen: 2 nicht in der Antwort des Servers, 1 ohne Erstelldatum, "
              "1 ohne Vorgangs-ID."_qs);
}

TEST(StatusRefresh, ARetrievalAndARefreshDeriveTheFieldsAlike)
{
    // The header record carries none of the three fields: both take them from the overview.
    const UebersichtVorgangExpDto o = overview(5, u"33"_qs, u"Ausgang bestätigt"_qs, false, true);
    // The detail record is empty, so the header's status, comment and referenz can only come from
    // the overview `o`.
    const TKopf k = kopfFromService(o, ExpDatKopfDto(), 0, u"1");
    const OverviewStatus s = statusFromOverview(o);
    EXPECT_EQ(k.ZollStatus, s.zollStatus);
    EXPECT_EQ(k.Kommentar, s.kommentar);
    EXPECT_EQ(k.Referenz, s.referenz);
    // With only the proof flag set, the referenz is "01".
    EXPECT_EQ(s, (OverviewStatus{u"33"_qs, u"33 - Ausgang bestätigt"_qs, u"01"_qs}));
}

TEST(StatusRefresh, SummaryCountsAndNothingIsAskedWithoutADayAndAnId)
{
    FakeDataAccess service;
    // The first query has the creation day "0" and the second the id 0. Neither is sent, and no
    // service call is made at all.
    const StatusRefreshResult none = refreshStatuses(
        service, {query(1, u"0"_qs, u"30"_qs), query(0, u"01.02.2024"_qs, u"30"_qs)});
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(none.asked, 0);
    // With no change of any kind, the summary opens with "Keine Änderungen" but still names the
    // skipped queries.
    EXPECT_EQ(statusRefreshSummary(none),
              u"Keine Änderungen (0 Meldungen abgefragt). Unverändert gelassen: 1 ohne "
              "Erstelldatum, 1 ohne Vorgangs-ID."_qs);

    // Many of one kind: plural forms; nothing left aside: no tail.
    service.overview = {overview(1, u"25"_qs, u"x"_qs), overview(2, u"32"_qs, u"x"_qs),
                        overview(3, u"40i"_qs, u"x"_qs), overview(4, u"40i"_qs, u"x"_qs)};
    // Statuses 25 and 32 both count as confirmed exits. 40i counts as follow-up whether the held
    // status was 24a or 10, so only two kinds appear, and both in plural.
    const StatusRefreshResult many = refreshStatuses(
        service, {query(1, u"01.02.2024"_qs, u"30"_qs), query(2, u"01.02.2024"_qs, u"19i"_qs),
                  query(3, u"01.02.2024"_qs, u"24a"_qs), query(4, u"01.02.2024"_qs, u"10"_qs)});
    EXPECT_EQ(statusRefreshSummary(many),
              u"2 Ausgänge bestätigt, 2 neu in Nachforschung (4 Meldungen abgefragt)."_qs);
}

// In these cases, a referenz of "01" keeps even status 30 out, while "10" does not. Statuses 25
// and 38 and an empty status are not asked.
TEST(StatusRefresh, OnlyDeclarationsWaitingForTheirExitAreAsked)
{
    const struct
    {
        const char16_t *status;
        const char16_t *referenz;
        bool wanted;
    } cases[] = {
        {u"30", u"00", true},  {u"40i", u"10", true}, {u"14a", u"00", true}, {u"00", u"00", true},
        {u"25", u"00", false}, {u"30", u"01", false}, {u"38", u"00", false}, {u"", u"00", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.status).toStdString());
        TKopf k;
        k.ZollStatus = QString::fromUtf16(c.status);
        k.Referenz = QString::fromUtf16(c.referenz);
        EXPECT_EQ(statusRefreshWanted(k), c.wanted);
    }
}
