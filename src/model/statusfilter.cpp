/*
 * Holds the fixed entries of the status filter list and decides per entry whether a declaration's
 * status is shown. An entry's code is read back from its own text, and the entries without a code
 * are handled by their position in the list.
 */
#include "model/statusfilter.h"

const QStringList &statusFilterEntries()
{
    // Built once on first use and shared; the entries at index 0, 1 and 36 are handled by
    // position, and every other entry carries its code before the first blank.
    static const QStringList entries = {
        u"       Alle"_qs,
        u"       Nicht Erledigt"_qs,
        u"00   Neuer Vorgang"_qs,
        u"10   Vorankündigung entgegengenommen"_qs,
        u"11   Entgegengenommen, Antrag nach §9 AWV abgelehnt"_qs,
        u"12   Entgegengenommen"_qs,
        u"13   Nicht angenommen"_qs,
        u"14a Angenommen"_qs,
        u"14b Angenommen/Änderung"_qs,
        u"15   Nicht Überlassen"_qs,
        u"16a Angenommen, erg. AM wird erwartet"_qs,
        u"16b Angenommen/Änderung"_qs,
        u"17a Angenommen, erg./vollst. AM liegt vor"_qs,
        u"17b Angenommen/Änderung"_qs,
        u"18   Vorankündigung abgewiesen"_qs,
        u"19i   Überlassen"_qs,
        u"21   Gestellung mitgeteilt"_qs,
        u"22   Gestellung qualifiziert"_qs,
        u"23   Kontrollmaßnahme angeordnet"_qs,
        u"24a Ausgang freigegeben"_qs,
        u"24b Ausgang freigegeben"_qs,
        u"25   Ausgang abgeschlossen"_qs,
        u"26   Ausgang untersagt"_qs,
        u"27   Berbeitung außerhalb AES"_qs,
        u"30   Überlassen (erg./vollst. AM wird erwartet)"_qs,
        u"31   Überlassen (erg./vollst. AM liegt vor)"_qs,
        u"32   Ausgang ganz/ teilweise bestätigt"_qs,
        u"33   Ausgang ganz/ teilweise bestätigt"_qs,
        u"35   Erledigt"_qs,
        u"36   Ausgang untersagt"_qs,
        u"37   Berbeitung außerhalb AES"_qs,
        u"38   Ungültig/ Storniert"_qs,
        u"39   Vorgang unter Klärung"_qs,
        u"40i   Wiedervorlage"_qs,
        u"98   Im Notfallverfahren abgewickelt"_qs,
        u"99   manuelle beendet"_qs,
        u"       Individuell"_qs,
    };
    return entries;
}

QString statusFilterCode(const QString &entryText)
{
    // Example: "14a Angenommen" keeps "14a " and trims it to "14a", and "00   Neuer Vorgang" gives
    // "00". Entries that start with blanks, such as "Alle", give an empty code.
    const qsizetype blank = entryText.indexOf(u' ');
    return (blank < 0 ? entryText : entryText.left(blank + 1)).trimmed();
}

bool statusFilterShows(int index, const QString &zollStatus)
{
    const QStringList &entries = statusFilterEntries();
    // An index outside the list shows every declaration.
    if (index <= kFilterAlle || index >= entries.size())
        return true;
    // Only a status exactly equal to "35" is hidden by this entry.
    if (index == kFilterNichtErledigt)
        return zollStatus != u"35";
    if (index == kFilterIndividuell)
        return true;
    const QString code = statusFilterCode(entries[index]);
    // A status shorter than the code is compared as it is, and so cannot match.
    return zollStatus.left(code.size()).compare(code, Qt::CaseInsensitive) == 0;
}
