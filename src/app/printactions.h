#pragma once

#include "app/localjob.h"

#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

// Printing from the windows. The print dialog offers the system's printers and a PDF file;
// on a system without any printer it starts on a PDF file in the folder last used for one,
// so "Drucken" always leads to a printout.

// True when the system knows at least one printer.
bool systemHasPrinters();

// Turns `printer` to a PDF file `baseName`.pdf in the folder last used for printouts when
// there is no printer to choose, or when it writes PDF and has no file yet. A file chosen
// before is kept.
void presetPdfOutput(QPrinter &printer, const QString &baseName, bool hasPrinters);

// The print dialog after presetPdfOutput; false when cancelled. The folder of a PDF file
// chosen is remembered for the next printout.
bool askForPrinter(QWidget *parent, QPrinter &printer, bool setupOnly, const QString &baseName);

// "Seitenansicht": shows the pages `paint` draws and lets the user print them from there.
// `paint` may throw VelmaroError; its text ends in a German message once the view closes.
void showPrintPreview(QWidget *parent, QPrinter &printer, const QString &title,
                      const std::function<void(QPrinter &)> &paint);

// The work of a printout drawn beside the window on `printer` as the print dialog left it. A
// PDF file is written through a temporary file in its folder that replaces the chosen one only
// when the whole printout is drawn; a cancel abandons a printer's job instead of letting it
// print the pages drawn so far. The printer is the job's until it has ended.
LocalJob::Work printoutWork(QPrinter &printer, std::function<void(QPagedPaintDevice &)> draw);
