/*
 * Builds the German sentences that the window shows while a server run goes and when it has ended.
 * Counts are formatted with the German locale. Folders are shown with native separators and
 * without trailing separators. Each count picks its own singular or plural wording. The public
 * functions are independent of one another and share only the helpers in the anonymous namespace.
 */
#include "app/runtexts.h"

#include <QDir>
#include <QLocale>

namespace {

QString number(int n)
{
    // The German locale groups thousands with a dot, so 1234 becomes "1.234" and 300 stays "300".
    return QLocale(QLocale::German).toString(n);
}

// The folder as the user chose it, without the separator the run appends.
QString shownFolder(const QString &folder)
{
    QString shown = QDir::toNativeSeparators(folder);
    // This strips every trailing separator but keeps a single-character root and a drive root
    // ending in ":\". On Windows, "C:/Daten/" becomes "C:\Daten" while "C:/" stays "C:\".
    while (shown.size() > 1 && shown.endsWith(QDir::separator()) && !shown.endsWith(u":\\"_qs))
        shown.chop(1);
    return shown;
}

QString savedSentence(int saved, const QString &folder)
{
    // The singular writes the literal "1", so number() is needed only for the plural.
    if (saved == 1)
        return u"1 Dokument wurde in „%1“ gespeichert."_qs.arg(shownFolder(folder));
    return u"%1 Dokumente wurden in „%2“ gespeichert."_qs.arg(number(saved), shownFolder(folder));
}

} // namespace

QString progressCountText(int done, int total)
{
    return u"%1 von %2"_qs.arg(number(done), number(total));
}

QString stopNoticeText()
{
    return u"Abbruch angefordert – der Abruf hält nach der laufenden Meldung an."_qs;
}

QString jobStopNoticeText()
{
    return u"Abbruch angefordert – die Datei bleibt, wie sie war."_qs;
}

QString documentsSummaryText(int saved, const QString &folder, bool cancelled)
{
    // A cancelled run always starts with the cancel sentence. If nothing was saved, it does not
    // name the folder.
    if (cancelled)
        return u"Der Vorgang wurde abgebrochen. "_qs
               + (saved > 0 ? savedSentence(saved, folder)
                            : u"Es wurden keine Dokumente gespeichert."_qs);
    // A run that finished with nothing saved still names the folder, so the user sees where the
    // files would have gone.
    if (saved == 0)
        return u"Für den gewählten Zeitraum liegen keine Dokumente vor; in „%1“ wurde nichts "
               "gespeichert."_qs.arg(shownFolder(folder));
    return savedSentence(saved, folder);
}

QString documentsSavedBeforeErrorText(int saved, const QString &folder)
{
    if (saved == 0)
        return u"Es wurden keine Dokumente gespeichert."_qs;
    if (saved == 1)
        return u"Bis zum Fehler wurde 1 Dokument in „%1“ gespeichert; es bleibt erhalten."_qs.arg(
            shownFolder(folder));
    return u"Bis zum Fehler wurden %1 Dokumente in „%2“ gespeichert; sie bleiben erhalten."_qs.arg(
        number(saved), shownFolder(folder));
}

QString missingProofsSummaryText(int saved, int missingAtServer, int alreadyThere,
                                 const QString &folder, bool cancelled)
{
    // The sentences are joined into one text. Each optional line starts with "\n" and appears only
    // when its count is above zero. For example, saved 3, missing 1 and already 0 give "3
    // Nachweise gespeichert in „X“.\nFür 1 Vorgang hatte der Server keinen Nachweis."
    QString text = cancelled ? u"Der Vorgang wurde abgebrochen. "_qs : QString();
    if (saved == 0)
        text += u"Keine Nachweise gespeichert in „%1“."_qs.arg(shownFolder(folder));
    else
        text += u"%1 %2 gespeichert in „%3“."_qs.arg(
            number(saved), saved == 1 ? u"Nachweis"_qs : u"Nachweise"_qs, shownFolder(folder));
    if (missingAtServer > 0)
        text += u"\nFür %1 hatte der Server keinen Nachweis."_qs.arg(
            missingAtServer == 1 ? u"1 Vorgang"_qs : number(missingAtServer) + u" Vorgänge"_qs);
    if (alreadyThere > 0)
        text += alreadyThere == 1
                    ? u"\n1 Nachweis lag schon im Ordner."_qs
                    : u"\n%1 Nachweise lagen schon im Ordner."_qs.arg(number(alreadyThere));
    return text;
}

QString proofsSavedBeforeErrorText(int saved, const QString &folder)
{
    // With nothing saved, no folder is named, the same as for documents.
    if (saved == 0)
        return u"Es wurden keine Nachweise gespeichert."_qs;
    if (saved == 1)
        return u"Bis zum Fehler wurde 1 Nachweis in „%1“ gespeichert; er bleibt erhalten."_qs.arg(
            shownFolder(folder));
    return u"Bis zum Fehler wurden %1 Nachweise in „%2“ gespeichert; sie bleiben erhalten."_qs.arg(
        number(saved), shownFolder(folder));
}
