// Class, age and stage of an export on its way to the exit note.

#include "model/declarations.h"
#include "model/exportproof.h"

#include <gtest/gtest.h>

namespace {

// Status and reference are passed as separate strings, and the reference alone can decide. "01"
// and "11" give Bestaetigt even for status 23 or an empty status, while "10" and "00" leave it to
// the status (23 with "10" is Offen). The final rows expect the status to be read as given: a
// leading blank, a single digit or an empty code all fall to OhneAusgang, so nothing is trimmed or
// padded.
TEST(ExportProof, ClassOfEveryStatusCode)
{
    struct Case
    {
        const char16_t *status;
        const char16_t *referenz;
        ExportClass klasse;
    } cases[] = {
        // Exit confirmed by status, or by the proof PDF whatever the status says.
        {u"25", u"00", ExportClass::Bestaetigt},
        {u"32", u"10", ExportClass::Bestaetigt},
        {u"33", u"", ExportClass::Bestaetigt},
        {u"35", u"00", ExportClass::Bestaetigt},
        {u"23", u"01", ExportClass::Bestaetigt},
        {u"", u"11", ExportClass::Bestaetigt},
        // Released, exit still to come; a suffix letter does not change the code.
        {u"19i", u"10", ExportClass::Offen},
        {u"21", u"00", ExportClass::Offen},
        {u"22", u"00", ExportClass::Offen},
        {u"23", u"10", ExportClass::Offen},
        {u"24a", u"00", ExportClass::Offen},
        {u"24b", u"00", ExportClass::Offen},
        {u"30", u"00", ExportClass::Offen},
        {u"31", u"00", ExportClass::Offen},
        {u"39", u"00", ExportClass::Offen},
        {u"40i", u"00", ExportClass::Offen},
        {u"40", u"", ExportClass::Offen},
        // Not yet released.
        {u"00", u"00", ExportClass::VorUeberlassung},
        {u"10", u"00", ExportClass::VorUeberlassung},
        {u"12", u"00", ExportClass::VorUeberlassung},
        {u"14a", u"00", ExportClass::VorUeberlassung},
        {u"16b", u"00", ExportClass::VorUeberlassung},
        {u"17a", u"00", ExportClass::VorUeberlassung},
        // Everything else: refused, prohibited, outside the system, invalid, by hand, unknown.
        {u"11", u"00", ExportClass::OhneAusgang},
        {u"13", u"00", ExportClass::OhneAusgang},
        {u"15", u"00", ExportClass::OhneAusgang},
        {u"18", u"00", ExportClass::OhneAusgang},
        {u"26", u"00", ExportClass::OhneAusgang},
        {u"27", u"00", ExportClass::OhneAusgang},
        {u"36", u"00", ExportClass::OhneAusgang},
        {u"37", u"00", ExportClass::OhneAusgang},
        {u"38", u"00", ExportClass::OhneAusgang},
        {u"98", u"00", ExportClass::OhneAusgang},
        {u"99", u"00", ExportClass::OhneAusgang},
        {u"", u"00", ExportClass::OhneAusgang},
        {u"2", u"10", ExportClass::OhneAusgang},
        {u"0", u"0", ExportClass::OhneAusgang},
        {u" 25", u"00", ExportClass::OhneAusgang},
    };
    for (const Case &c : cases) {
        // Both inputs go into the trace, because the same status appears with different references
        // and a failure has to name its row.
        SCOPED_TRACE(QString::fromUtf16(c.status).toStdString() + " / "
                     + QString::fromUtf16(c.referenz).toStdString());
        EXPECT_EQ(exportClassOf(QString::fromUtf16(c.status), QString::fromUtf16(c.referenz)),
                  c.klasse);
    }
}

TEST(ExportProof, AgeAndStageAtTheDeadlines)
{
    const QDate stichtag(2026, 3, 31);
    // An empty stage is spelled once here, so the rows read like the std::nullopt used for the
    // age.
    const auto none = std::optional<ExportStage>();
    struct Case
    {
        const char16_t *status;
        const char16_t *referenz;
        const char16_t *erstellt;
        // The age is empty when the creation text is not a full date with a four-digit year, or
        // names a day that does not exist, such as 31.02.
        std::optional<int> tage;
        // The stage is empty for every class but Offen. It is also empty for Offen when the age is
        // unknown, apart from the 40i rows.
        std::optional<ExportStage> stufe;
    } cases[] = {
        {u"21", u"00", u"31.03.2026 23:59", 0, ExportStage::Wartet},
        {u"21", u"00", u"12.03.2026 00:00", 19, ExportStage::Wartet},
        {u"21", u"00", u"11.03.2026 23:59", 20, ExportStage::AlternativnachweisMoeglich},
        // Across a year end: 89 and 90 whole calendar days.
        {u"30", u"00", u"02.01.2026 08:00", 88, ExportStage::AlternativnachweisMoeglich},
        {u"30", u"00", u"01.01.2026 08:00", 89, ExportStage::AlternativnachweisMoeglich},
        {u"30", u"00", u"31.12.2025 08:00", 90, ExportStage::Nachforschung},
        {u"24a", u"10", u"02.11.2025 10:11", 149, ExportStage::Nachforschung},
        {u"24a", u"10", u"01.11.2025 10:11", 150, ExportStage::FristAbgelaufen},
        {u"39", u"00", u"01.01.2020 10:11", 2281, ExportStage::FristAbgelaufen},
        // Customs' follow-up is running whatever the age, even with the date missing.
        {u"40i", u"00", u"30.03.2026 10:11", 1, ExportStage::Nachforschung},
        {u"40i", u"00", u"01.01.2025 10:11", 454, ExportStage::Nachforschung},
        {u"40i", u"00", u"0", std::nullopt, ExportStage::Nachforschung},
        // Unknown date: no age and no stage.
        {u"21", u"00", u"0", std::nullopt, none},
        {u"21", u"00", u"", std::nullopt, none},
        {u"21", u"00", u"31.02.2026 10:00", std::nullopt, none},
        {u"21", u"00", u"kein Datum", std::nullopt, none},
        // Date only, with seconds, year first: still the same day; a two-digit year is unknown.
        {u"21", u"00", u"01.03.2026", 30, ExportStage::AlternativnachweisMoeglich},
        {u"21", u"00", u"01.03.2026 13:14:15", 30, ExportStage::AlternativnachweisMoeglich},
        {u"21", u"00", u"2026-03-01 13:14", 30, ExportStage::AlternativnachweisMoeglich},
        {u"21", u"00", u"01.03.26 13:14", std::nullopt, none},
        // Created after the reference day: a negative age, still waiting.
        {u"21", u"00", u"02.04.2026 10:00", -2, ExportStage::Wartet},
        // Other classes keep their age but have no stage.
        {u"35", u"01", u"01.01.2025 10:11", 454, none},
        {u"21", u"01", u"01.01.2025 10:11", 454, none},
        {u"14a", u"00", u"01.01.2025 10:11", 454, none},
        {u"38", u"00", u"0", std::nullopt, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.status).toStdString() + " "
                     + QString::fromUtf16(c.erstellt).toStdString());
        // Only status, reference and creation text are set, and the rest of the record keeps its
        // defaults, so each expectation rests on these three fields.
        TKopf k;
        k.ZollStatus = QString::fromUtf16(c.status);
        k.Referenz = QString::fromUtf16(c.referenz);
        k.erstellt = QString::fromUtf16(c.erstellt);
        // The same reference day is passed for every row, so only the record varies between cases.
        const ExportProofState state = exportProofState(k, stichtag);
        // No class is listed per row; it must equal what exportClassOf gives for the same status
        // and reference, so the two functions cannot drift apart.
        EXPECT_EQ(state.klasse, exportClassOf(k.ZollStatus, k.Referenz));
        EXPECT_EQ(state.tage, c.tage);
        EXPECT_EQ(state.stufe, c.stufe);
    }
}

// Words are lowercase ASCII with underscores, with umlauts written as ae or ue. Texts are the
// readable forms with spaces, capitals and umlauts, and only one text of each kind is checked.
TEST(ExportProof, WordsAndTexts)
{
    EXPECT_EQ(exportClassWord(ExportClass::Bestaetigt), u"bestaetigt"_qs);
    EXPECT_EQ(exportClassWord(ExportClass::Offen), u"offen"_qs);
    EXPECT_EQ(exportClassWord(ExportClass::VorUeberlassung), u"vor_ueberlassung"_qs);
    EXPECT_EQ(exportClassWord(ExportClass::OhneAusgang), u"ohne_ausgang"_qs);
    EXPECT_EQ(exportStageWord(ExportStage::Wartet), u"wartet"_qs);
    EXPECT_EQ(exportStageWord(ExportStage::AlternativnachweisMoeglich),
              u"alternativnachweis_moeglich"_qs);
    EXPECT_EQ(exportStageWord(ExportStage::Nachforschung), u"nachforschung"_qs);
    EXPECT_EQ(exportStageWord(ExportStage::FristAbgelaufen), u"frist_abgelaufen"_qs);
    EXPECT_EQ(exportStageText(ExportStage::AlternativnachweisMoeglich),
              u"Alternativnachweis möglich"_qs);
    EXPECT_EQ(exportClassText(ExportClass::VorUeberlassung), u"Vor Überlassung"_qs);
}

} // namespace
