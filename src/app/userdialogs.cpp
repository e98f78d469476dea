#include "app/userdialogs.h"

#include "desktop/shellopen.h"
#include "util/displaytext.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// Messages often quote a server's or a file's text: shown plain (never as rich text with
// links), cut to what fits on a screen, so the box always has room for its buttons.
void showPlain(QMessageBox &box, const QString &heading, const QString &text)
{
    box.setWindowTitle(readableText(heading, 120, 1));
    box.setTextFormat(Qt::PlainText);
    box.setText(readableText(text));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// A box over a window that is not shown yet (a message during the start) would be placed
// over where that window will be; such a box goes to the middle of the screen instead.
QWidget *shownParent(QWidget *parent)
{
    return parent && parent->window()->isVisible() ? parent : nullptr;
}

// Once the box has its final size: a message box sizes itself only as it is shown.
void centreOnScreenWhenShown(QMessageBox &box)
{
    QTimer::singleShot(0, &box, [&box] {
        QRect frame = box.frameGeometry();
        frame.moveCenter(box.screen()->availableGeometry().center());
        box.move(frame.topLeft());
    });
}

class RealDialogs final : public UserDialogs
{
public:
    void message(QWidget *parent, Kind kind, const QString &heading, const QString &text) override
    {
        const auto icon = kind == Kind::Error     ? QMessageBox::Critical
                          : kind == Kind::Warning ? QMessageBox::Warning
                                                  : QMessageBox::Information;
        QWidget *owner = shownParent(parent);
        QMessageBox box(icon, QString(), QString(), QMessageBox::Ok, owner);
        if (!owner)
            centreOnScreenWhenShown(box);
        showPlain(box, heading, text);
        box.exec();
    }

    bool askYesNo(QWidget *parent, const QString &heading, const QString &text) override
    {
        QWidget *owner = shownParent(parent);
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::NoButton, owner);
        if (!owner)
            centreOnScreenWhenShown(box);
        showPlain(box, heading, text);
        QPushButton *yes = box.addButton(u"&Ja"_qs, QMessageBox::YesRole);
        box.addButton(u"&Nein"_qs, QMessageBox::NoRole);
        box.exec();
        return box.clickedButton() == static_cast<QAbstractButton *>(yes);
    }

    QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &startFolder) override
    {
        return QFileDialog::getOpenFileName(parent, title, startFolder, filter);
    }

    QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &defaultSuffix, const QString &startFolder) override
    {
        QFileDialog dialog(parent, title, startFolder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        // The program asks its own overwrite question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }

    QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder) override
    {
        return QFileDialog::getExistingDirectory(parent, title, startFolder);
    }

    int exec(QDialog &dialog) override { return dialog.exec(); }

    bool printDialog(QWidget *parent, QPrinter &printer, bool setupOnly) override
    {
        return systemPrintDialog(parent, printer, setupOnly);
    }
    bool openDocument(const QString &fileName) override { return openInShell(fileName); }
};

#ifdef Q_OS_WIN
// The PDF file to print to, asked by name; false when cancelled or an existing file is to stay.
bool choosePdfFile(QWidget *parent, QPrinter &printer)
{
    const QString file =
        userDialogs().saveFileName(parent, u"Als PDF-Datei drucken"_qs, u"PDF-Dateien (*.pdf)"_qs,
                                   u"pdf"_qs, printer.outputFileName());
    if (file.isEmpty())
        return false;
    if (QFileInfo::exists(file)
        && !userDialogs().askYesNo(
            parent, u"Drucken"_qs,
            u"Die Datei „%1“ existiert bereits. Soll sie überschrieben werden?"_qs.arg(
                QDir::toNativeSeparators(file))))
        return false;
    printer.setOutputFileName(file);
    return true;
}
#endif

RealDialogs g_real;
UserDialogs *g_current = &g_real;

} // namespace

UserDialogs::Answer UserDialogs::askYesNoCancel(QWidget *parent, const QString &heading,
                                                const QString &text)
{
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::NoButton, parent);
    showPlain(box, heading, text);
    QPushButton *yes = box.addButton(u"&Ja"_qs, QMessageBox::YesRole);
    QPushButton *no = box.addButton(u"&Nein"_qs, QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(u"Abbrechen"_qs, QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == static_cast<QAbstractButton *>(yes))
        return Answer::Yes;
    if (box.clickedButton() == static_cast<QAbstractButton *>(no))
        return Answer::No;
    return Answer::Cancel;
}

bool UserDialogs::informOfferingFolder(QWidget *parent, const QString &heading, const QString &text)
{
    QMessageBox box(QMessageBox::Information, QString(), QString(), QMessageBox::NoButton, parent);
    showPlain(box, heading, text);
    QPushButton *folder = box.addButton(u"&Ordner öffnen"_qs, QMessageBox::ActionRole);
    folder->setObjectName(u"openFolderButton"_qs);
    folder->setAccessibleDescription(u"Zeigt den Ordner mit den gespeicherten Dokumenten"_qs);
    QPushButton *ok = box.addButton(u"OK"_qs, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton *>(folder);
}

bool systemPrintDialog(QWidget *parent, QPrinter &printer, bool setupOnly)
{
#ifdef Q_OS_WIN
    // Windows' print dialog takes the system's printers only and refuses a PDF printer without
    // showing anything. Without a printer the PDF file is asked for by name, as Qt's print
    // preview does there; with printers the dialog offers them (a PDF printer among them).
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            return choosePdfFile(parent, printer);
        printer.setOutputFormat(QPrinter::NativeFormat);
    }
#endif
    // The set-up variant chooses the printer and its settings only: no page range.
    QPrintDialog dialog(&printer, parent);
    // Printing to a PDF file is always offered: without a printer it is the only way.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (setupOnly)
        dialog.setOptions(dialog.options() & ~QAbstractPrintDialog::PrintPageRange);
    return dialog.exec() == QDialog::Accepted;
}

void systemMessage(QWidget *parent, UserDialogs::Kind kind, const QString &heading,
                   const QString &text)
{
    g_real.message(parent, kind, heading, text);
}

UserDialogs &userDialogs()
{
    return *g_current;
}

void setUserDialogs(UserDialogs *dialogs)
{
    g_current = dialogs ? dialogs : &g_real;
}
