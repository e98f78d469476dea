#pragma once

#include <QString>

class QDialog;
class QPrinter;
class QWidget;

// Everything that waits for a person goes through here: message boxes, file and folder
// choosers, modal dialogs and the print dialog. The program uses the real widgets; tests
// install scripted answers, so no test ever waits for a human.
class UserDialogs
{
public:
    enum class Kind { Error, Warning, Information };

    virtual ~UserDialogs() = default;

    virtual void message(QWidget *parent, Kind kind, const QString &heading,
                         const QString &text) = 0;
    // Buttons Ja and Nein; true for Ja.
    virtual bool askYesNo(QWidget *parent, const QString &heading, const QString &text) = 0;
    enum class Answer { Yes, No, Cancel };
    // Buttons Ja, Nein and Abbrechen; Esc and the close box count as Abbrechen.
    virtual Answer askYesNoCancel(QWidget *parent, const QString &heading, const QString &text);
    // An information with the buttons "Ordner öffnen" and OK; true for "Ordner öffnen".
    virtual bool informOfferingFolder(QWidget *parent, const QString &heading, const QString &text);
    // An empty result means cancelled. `filter` uses Qt's "Name (*.ext);;..." form; the
    // dialog starts in `startFolder`.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &startFolder) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &defaultSuffix, const QString &startFolder) = 0;
    virtual QString chooseFolder(QWidget *parent, const QString &title,
                                 const QString &startFolder) = 0;
    // Runs a modal dialog and returns its result code (QDialog::Accepted or Rejected).
    virtual int exec(QDialog &dialog) = 0;
    // The system's print dialog, offering a PDF file besides the printers; false when
    // cancelled.
    virtual bool printDialog(QWidget *parent, QPrinter &printer, bool setupOnly) = 0;
    // Opens a file with the program the system associates with it; false when none opened.
    virtual bool openDocument(const QString &fileName) = 0;
};

// The system's print dialog as the real dialogs show it; tests that let a real print dialog
// appear call it from their own implementation.
bool systemPrintDialog(QWidget *parent, QPrinter &printer, bool setupOnly);

// The message box as the real dialogs show it, for tests that let one appear.
void systemMessage(QWidget *parent, UserDialogs::Kind kind, const QString &heading,
                   const QString &text);

// The installed implementation; the real dialogs unless a test installed its own.
UserDialogs &userDialogs();
// Installs `dialogs` (not owned); nullptr restores the real dialogs.
void setUserDialogs(UserDialogs *dialogs);
