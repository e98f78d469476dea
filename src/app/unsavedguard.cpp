/*
 * Asks through the installed UserDialogs whether unsaved declarations may be dropped, and turns
 * the three answers into a flag that says whether the caller may go on.
 */
#include "app/unsavedguard.h"

#include "app/userdialogs.h"

QString UnsavedGuard::question()
{
    return u"Die abgerufenen Meldungen wurden nicht gespeichert. Jetzt speichern?"_qs;
}

bool UnsavedGuard::confirmDrop(QWidget *parent, bool holdsDeclarations,
                               const std::function<bool()> &save)
{
    if (!m_unsaved || !holdsDeclarations)
        return true;
    switch (userDialogs().askYesNoCancel(parent, u"Nicht gespeichert"_qs, question())) {
    case UserDialogs::Answer::Yes:
        // A save cancelled or failed keeps the declarations, and the caller waits.
        return save && save();
    case UserDialogs::Answer::No:
        return true;
    case UserDialogs::Answer::Cancel:
        break;
    }
    return false;
}
