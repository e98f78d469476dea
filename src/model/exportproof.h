#pragma once

#include <QDate>
#include <QString>

#include <optional>

class TKopf;

// Where an export stands on its way to the exit note that proves it (the "Ausfuhrnachweis"):
// the class follows from the customs status and the proof flag, and for exports that are
// released but not yet confirmed, the stage follows from their age against the deadlines.

enum class ExportClass {
    Bestaetigt,      // exit confirmed
    Offen,           // released, exit not yet confirmed
    VorUeberlassung, // not yet released
    OhneAusgang,     // no exit to expect here (refused, prohibited, invalid, ended by hand, ...)
};
inline constexpr int kExportClassCount = 4;

enum class ExportStage {
    Wartet,                     // 0 to 19 days
    AlternativnachweisMoeglich, // 20 to 89 days
    Nachforschung,              // 90 to 149 days, or status 40 at any age
    FristAbgelaufen,            // 150 days and more
};
inline constexpr int kExportStageCount = 4;

// Days from which a stage begins; the age is counted in whole calendar days.
inline constexpr int kAlternativeProofDay = 20;
inline constexpr int kFollowUpDay = 90;
inline constexpr int kExpiryDay = 150;

struct ExportProofState
{
    ExportClass klasse = ExportClass::OhneAusgang;
    std::optional<int> tage;          // unknown when the creation date is missing
    std::optional<ExportStage> stufe; // only for ExportClass::Offen
};

// The class from the status code (its first two characters, as the status filter reads it)
// and the proof flag (second character of `referenz`).
ExportClass exportClassOf(const QString &zollStatus, const QString &referenz);

// The calendar day of `erstellt` ("16.10.2008 10:11", also without the time or year first as
// "2008-10-16 10:11"); invalid for "0", an empty text or anything that is not a date.
QDate creationDayOf(const QString &erstellt);

// Class, age and stage of one declaration on `stichtag`. A declaration created after the
// reference day has a negative age and, when open, waits.
ExportProofState exportProofState(const TKopf &kopf, QDate stichtag);

// The words the command line's JSON uses: "bestaetigt", "offen", "vor_ueberlassung",
// "ohne_ausgang"; "wartet", "alternativnachweis_moeglich", "nachforschung", "frist_abgelaufen".
QString exportClassWord(ExportClass klasse);
QString exportStageWord(ExportStage stufe);

// The German texts of the window and the table: "Ausgang bestätigt", "Offen",
// "Vor Überlassung", "Ohne Ausgang"; "Wartet", "Alternativnachweis möglich",
// "Nachforschung", "Frist abgelaufen".
QString exportClassText(ExportClass klasse);
QString exportStageText(ExportStage stufe);

// Whether a stage asks for action (follow-up running or deadline passed).
inline bool exportStageIsUrgent(ExportStage stufe)
{
    return stufe == ExportStage::Nachforschung || stufe == ExportStage::FristAbgelaufen;
}
