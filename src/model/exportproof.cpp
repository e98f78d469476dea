/*
 * Derives where an export stands: a class from the status code and the proof flag, a creation day
 * parsed from the free-form erstellt text, and from these an age in days and, for open exports, a
 * deadline stage. The word and text functions turn both enums into the JSON words and the German
 * labels.
 */
#include "model/exportproof.h"

#include "model/declarations.h"

#include <QStringView>

namespace {

// Exact comparison of the two-character code with each listed code.
bool codeIn(QStringView code, std::initializer_list<const char16_t *> codes)
{
    for (const char16_t *c : codes)
        if (code == QStringView(c))
            return true;
    return false;
}

} // namespace

ExportClass exportClassOf(const QString &zollStatus, const QString &referenz)
{
    // The proof flag overrides the status: a '1' as the second character of referenz confirms the
    // export whatever the status says.
    if (referenz.size() >= 2 && referenz[1] == u'1')
        return ExportClass::Bestaetigt;
    // A status shorter than two characters matches no code, as in the status filter.
    const QStringView code = QStringView(zollStatus).left(2);
    if (code.size() < 2)
        return ExportClass::OhneAusgang;
    // Only the first two characters count: status "14a" reads as "14" and is VorUeberlassung, and
    // a code in none of the lists ends as OhneAusgang.
    if (codeIn(code, {u"25", u"32", u"33", u"35"}))
        return ExportClass::Bestaetigt;
    if (codeIn(code, {u"19", u"21", u"22", u"23", u"24", u"30", u"31", u"39", u"40"}))
        return ExportClass::Offen;
    if (codeIn(code, {u"00", u"10", u"12", u"14", u"16", u"17"}))
        return ExportClass::VorUeberlassung;
    return ExportClass::OhneAusgang;
}

QDate creationDayOf(const QString &erstellt)
{
    // The date comes first, day before month, with the separator of the writing machine's
    // German setting (a dot); the time after the blank does not matter for whole days.
    QStringView text = QStringView(erstellt).trimmed();
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0)
        text = text.left(blank);
    int parts[3] = {0, 0, 0};
    int count = 0;
    qsizetype start = 0;
    // Running up to i equal to the size treats the end of the text as a last separator, so the
    // final part is checked too. Example: "16.10.2008" splits into 16, 10 and 2008.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'.' && text[i] != u'/' && text[i] != u'-')
            continue;
        const QStringView part = text.mid(start, i - start);
        bool ok = false;
        const int value = part.toInt(&ok);
        // A fourth part, an empty part as in "16..2008", a part longer than four characters or a
        // negative number means the text is no date.
        if (!ok || part.isEmpty() || part.size() > 4 || count == 3 || value < 0)
            return {};
        parts[count++] = value;
        start = i + 1;
    }
    if (count != 3)
        return {};
    // A date written year first (ISO) is read as such; otherwise the year must be whole.
    const bool yearFirst = parts[0] >= 1000 && parts[2] < 1000;
    if (!yearFirst && parts[2] < 1000)
        return {};
    const QDate day =
        yearFirst ? QDate(parts[0], parts[1], parts[2]) : QDate(parts[2], parts[1], parts[0]);
    // QDate rejects days that do not exist, such as 31.02.2008, and such a text yields an invalid
    // date.
    return day.isValid() ? day : QDate();
}

ExportProofState exportProofState(const TKopf &kopf, QDate stichtag)
{
    ExportProofState state;
    state.klasse = exportClassOf(kopf.ZollStatus, kopf.Referenz);
    const QDate created = creationDayOf(kopf.erstellt);
    // Example: created 01.03. with stichtag 21.03. gives 20 days and so AlternativnachweisMoeglich
    // below; a creation after stichtag gives a negative age, which falls through to Wartet.
    if (created.isValid() && stichtag.isValid())
        state.tage = int(created.daysTo(stichtag));
    if (state.klasse != ExportClass::Offen)
        return state;
    // Customs' own follow-up (status 40) holds whatever the age.
    const QString &status = kopf.ZollStatus;
    // Status 40 is tested before the age, so it gives Nachforschung even when the age is unknown;
    // any other open export without an age keeps no stage.
    if (QStringView(status).left(2) == u"40")
        state.stufe = ExportStage::Nachforschung;
    else if (!state.tage)
        state.stufe.reset();
    else if (*state.tage >= kExpiryDay)
        state.stufe = ExportStage::FristAbgelaufen;
    else if (*state.tage >= kFollowUpDay)
        state.stufe = ExportStage::Nachforschung;
    else if (*state.tage >= kAlternativeProofDay)
        state.stufe = ExportStage::AlternativnachweisMoeglich;
    else
        state.stufe = ExportStage::Wartet;
    return state;
}

QString exportClassWord(ExportClass klasse)
{
    // A value no case names leaves the switch and gets the OhneAusgang word, so a word is always
    // returned; the other three functions follow the same pattern.
    switch (klasse) {
    case ExportClass::Bestaetigt:
        return u"bestaetigt"_qs;
    case ExportClass::Offen:
        return u"offen"_qs;
    case ExportClass::VorUeberlassung:
        return u"vor_ueberlassung"_qs;
    case ExportClass::OhneAusgang:
        break;
    }
    return u"ohne_ausgang"_qs;
}

QString exportStageWord(ExportStage stufe)
{
    switch (stufe) {
    case ExportStage::Wartet:
        return u"wartet"_qs;
    case ExportStage::AlternativnachweisMoeglich:
        return u"alternativnachweis_moeglich"_qs;
    case ExportStage::Nachforschung:
        return u"nachforschung"_qs;
    case ExportStage::FristAbgelaufen:
        break;
    }
    return u"frist_abgelaufen"_qs;
}

QString exportClassText(ExportClass klasse)
{
    switch (klasse) {
    case ExportClass::Bestaetigt:
        return u"Ausgang bestätigt"_qs;
    case ExportClass::Offen:
        return u"Offen"_qs;
    case ExportClass::VorUeberlassung:
        return u"Vor Überlassung"_qs;
    case ExportClass::OhneAusgang:
        break;
    }
    return u"Ohne Ausgang"_qs;
}

QString exportStageText(ExportStage stufe)
{
    switch (stufe) {
    case ExportStage::Wartet:
        return u"Wartet"_qs;
    case ExportStage::AlternativnachweisMoeglich:
        return u"Alternativnachweis möglich"_qs;
    case ExportStage::Nachforschung:
        return u"Nachforschung"_qs;
    case ExportStage::FristAbgelaufen:
        break;
    }
    return u"Frist abgelaufen"_qs;
}
