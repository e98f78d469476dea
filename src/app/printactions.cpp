/*
 * Sets up printers for the windows' printouts and draws the printouts. presetPdfOutput points a
 * printer at a PDF file in the remembered print folder when there are no printers, or when PDF is
 * already selected. askForPrinter and showPrintPreview call it before their dialogs, and
 * afterwards remember the folder of any PDF file chosen. printoutWork wraps drawing into job work:
 * a real printer is drawn on directly and a cancel aborts its job, while PDF output goes through a
 * QSaveFile that is committed only after the whole drawing returns.
 */
#include "app/printactions.h"

#include "app/userdialogs.h"
#include "app/windowlayout.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

#include <cerrno>

bool systemHasPrinters()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void presetPdfOutput(QPrinter &printer, const QString &baseName, bool hasPrinters)
{
    // When printers exist, only a printer already set to PDF is touched; one aimed at a real
    // printer keeps its format and file.
    if (hasPrinters && printer.outputFormat() != QPrinter::PdfFormat)
        return;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // A file name set earlier, e.g. in a previous dialog, is kept; only an empty one gets
    // baseName.pdf in the last print folder.
    if (printer.outputFileName().isEmpty())
        printer.setOutputFileName(
            QDir(lastFolder(OptionKeys::LastPrintFolder)).filePath(baseName + u".pdf"_qs));
}

bool askForPrinter(QWidget *parent, QPrinter &printer, bool setupOnly, const QString &baseName)
{
    presetPdfOutput(printer, baseName, systemHasPrinters());
    if (!userDialogs().printDialog(parent, printer, setupOnly))
        return false;
    // Only PDF output has a folder to remember; choosing a real printer leaves the stored folder
    // as it is.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        rememberFolderOf(OptionKeys::LastPrintFolder, printer.outputFileName());
    return true;
}

void showPrintPreview(QWidget *parent, QPrinter &printer, const QString &title,
                      const std::function<void(QPrinter &)> &paint)
{
    presetPdfOutput(printer, title, systemHasPrinters());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(u"dlgPreview"_qs);
    dialog.setWindowTitle(u"Seitenansicht – "_qs + title);
    // Pages are read on screen: start large, not at the dialog's small default.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Example: an available area of 1920×1040 gives a dialog of 1536×936.
        dialog.resize(area.width() * 4 / 5, area.height() * 9 / 10);
    }
    QString error;
    // An exception must not escape the signal handler, so a VelmaroError is caught and its message
    // is kept; if paint fails again, the later message replaces the earlier one. The reference
    // capture is valid because the dialog ends within this function.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter *target) {
        try {
            paint(*target);
        } catch (const VelmaroError &e) {
            error = e.message();
        }
    });
    userDialogs().exec(dialog);
    // The user may have printed to a PDF file from the preview, so its folder is remembered just
    // as after the print dialog.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        rememberFolderOf(OptionKeys::LastPrintFolder, printer.outputFileName());
    // The error is shown over the parent after exec returns, when the preview is already closed.
    if (!error.isEmpty())
        userDialogs().message(parent, UserDialogs::Kind::Error, u"Fehler"_qs, error);
}

LocalJob::Work printoutWork(QPrinter &printer, std::function<void(QPagedPaintDevice &)> draw)
{
    // The printer is captured by reference and must stay alive until the work has run; draw is
    // moved into the closure.
    return [&printer, draw = std::move(draw)](JobControl &job) {
        if (printer.outputFormat() != QPrinter::PdfFormat) {
            job.setBeforeCancel([&printer] { printer.abort(); });
            draw(printer);
            return;
        }
        // The same PDF the printer would write, but into a file that only a complete printout
        // turns into the chosen one.
        const QString fileName = printer.outputFileName();
        QSaveFile file(fileName);
        // A file that cannot be opened throws before anything is drawn, and errno supplies the
        // system's reason.
        if (!file.open(QIODevice::WriteOnly))
            throw VelmaroError(fileOpenFailure(fileName, file, errno));
        {
            // The writer's scope ends before commit, so the writer is gone before the file is
            // closed and renamed.
            QPdfWriter writer(&file);
            writer.setPageLayout(printer.pageLayout());
            writer.setResolution(printer.resolution());
            writer.setCreator(printer.creator());
            writer.setTitle(printer.docName());
            draw(writer);
        }
        // If draw throws, commit is never reached and QSaveFile's destructor discards the
        // temporary file, so the chosen file stays unchanged.
        if (!file.commit())
            throw VelmaroError(fileSaveFailure(fileName, file, errno));
    };
}
