#pragma once

#include "server/serveraccess.h"

#include <QString>

class QWidget;
class TfrmHilfsForm;

// The run-wide login values are held by the caller and passed in.

// Takes the typed entries into `runWide` in the order customer number, user name, password,
// each as soon as it passes; stops at the first that is empty or still reads "Kunde",
// "Benutzer" or "Passwort", so the later values keep what they held. True when all passed.
bool CheckEingaben(const KorvanLogin &typed, KorvanLogin &runWide);

// Stores the login in the options (KorvanKdNr plain, KorvanUser and KorvanPass scrambled) and
// sets `runWide` to it. Throws VelmaroError, before anything is written, when the user name or
// password cannot be stored unchanged; options file errors pass on as VelmaroError too.
void SaveEingaben(const KorvanLogin &typed, KorvanLogin &runWide);

// Builds the login dialog's controls on `form` (as its buildControls), the edits showing
// `prefill`.
void doMakeLoginDialog(TfrmHilfsForm &form, const KorvanLogin &prefill);

// The login dialog, its edits prefilled (the current run-wide values or three empty texts).
// On OK the entries that pass CheckEingaben go into `runWide`, and with "Anmeldedaten
// speichern" ticked a fully accepted login is stored as well. True when closed with OK,
// whether or not the entries were accepted. A login that cannot be stored is refused while
// the dialog is open; a failing options file is reported in a German message.
bool ExecuteKorvanLogin(QWidget *parent, KorvanLogin prefill, KorvanLogin &runWide);
