#include "app/mainwindow.h"
#include "app/printactions.h"
#include "app/statswindow.h"
#include "app/windowlayout.h"
#include "config/datafolders.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "samplegen/sampledata.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "support/filebytes.h"
#include "support/findpart.h"
#include "support/pdfpages.h"
#include "support/pdftext.h"
#include "support/testutil.h"
#include "testpaths.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

namespace {

QString writeSample(const IsolatedHome &home, const QString &name, int count)
{
    SampleOptions o;
    o.declarations = count;
    o.seed = 17;
    o.from = QDate(2024, 5, 1);
    o.to = QDate(2024, 5, 31);
    DeclarationDocument doc;
    doc.replaceWith(makeSampleBatch(o));
    const QString path = home.path(name);
    saveDeclarationFile(doc, path);
    return path;
}

// The command line's PDF of the same input, as a user would make it.
QByteArray cliPdf(const QStringList &arguments, const QString &pdf)
{
    QProcess cli;
    cli.start(QString::fromUtf8(VELMARO_CLI), arguments);
    EXPECT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    return fileBytes(pdf);
}

void expectSamePages(const QByteArray &window, const QByteArray &cli, const QString &title)
{
    ASSERT_TRUE(window.startsWith("%PDF-"));
    ASSERT_TRUE(cli.startsWith("%PDF-"));
    EXPECT_EQ(pdfPageCount(window), pdfPageCount(cli));
    const QStringList windowTexts = pdfPageTexts(window);
    const QStringList cliTexts = pdfPageTexts(cli);
    ASSERT_EQ(windowTexts.size(), cliTexts.size());
    for (qsizetype p = 0; p < windowTexts.size(); ++p) {
        SCOPED_TRACE(p + 1);
        // Qt's text map gives the space glyph as a tab.
        EXPECT_TRUE(QString(windowTexts[p]).replace(u'\t', u' ').contains(title))
            << windowTexts[p].left(200).toStdString();
        EXPECT_EQ(windowTexts[p], cliTexts[p]);
    }
}

int previewPages(QDialog &dialog)
{
    auto *preview = dialog.findChild<QPrintPreviewWidget *>();
    EXPECT_NE(preview, nullptr);
    if (!preview)
        return -1;
    preview->updatePreview();
    return preview->pageCount();
}

// Presses "Drucken" in the system's print dialog once it is shown (polls for about ten
// seconds), as a user would who takes the file offered; notes that file in `offered`.
void acceptPrintDialogWhenShown(QStringList &offered, int attempts = 200)
{
    QTimer::singleShot(50, [&offered, attempts] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            offered << dialog->printer()->outputFileName();
            dialog->accept();
        } else if (attempts > 0) {
            acceptPrintDialogWhenShown(offered, attempts - 1);
        }
    });
}

class PrintFromWindow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(initOptionsFile()); }
    IsolatedHome home;
    ScriptedDialogs dialogs;
};

} // namespace

TEST(PrintOutput, PdfIsPresetOnlyWhereNoPrinterCanBeChosen)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    const QString documents = UserPath();
    QDir().mkpath(documents);
    const QString chosen = home.path(u"gewählt.pdf"_qs);
    struct Case
    {
        const char *what;
        bool hasPrinters;
        bool startsAsPdf;
        QString fileBefore;
        QPrinter::OutputFormat format;
        QString fileAfter;
    } cases[] = {
        {"no printer: a PDF in the documents folder",
         false,
         false,
         {},
         QPrinter::PdfFormat,
         documents + u"/Listendruck.pdf"_qs},
        {"no printer, a file chosen before stays", false, true, chosen, QPrinter::PdfFormat,
         chosen},
        {"printers: the system's printer stays", true, false, {}, QPrinter::NativeFormat, {}},
        {"printers, PDF chosen before: its file stays", true, true, chosen, QPrinter::PdfFormat,
         chosen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QPrinter printer;
        if (c.startsAsPdf) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(c.fileBefore);
        } else {
            printer.setOutputFormat(QPrinter::NativeFormat);
            // Without any printer on this machine a QPrinter stays on PDF: nothing to test.
            if (c.hasPrinters && printer.outputFormat() != QPrinter::NativeFormat)
                continue;
        }
        presetPdfOutput(printer, u"Listendruck"_qs, c.hasPrinters);
        EXPECT_EQ(printer.outputFormat(), c.format);
        EXPECT_EQ(printer.outputFileName(), c.fileAfter);
    }

    // The folder of a PDF printed through the dialog is offered the next time.
    ScriptedDialogs dialogs;
    QDir().mkpath(home.path(u"ablage"_qs));
    dialogs.printScripts.push_back([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home.path(u"ablage/liste.pdf"_qs));
    });
    dialogs.printAnswers = {true};
    QPrinter printer;
    ASSERT_TRUE(askForPrinter(nullptr, printer, false, u"Listendruck"_qs));
    QPrinter next;
    presetPdfOutput(next, u"Auswertung"_qs, false);
    EXPECT_EQ(next.outputFileName(), home.path(u"ablage/Auswertung.pdf"_qs));
}

TEST_F(PrintFromWindow, ListThroughTheDialogAndThePreviewMatchesTheCommandLine)
{
    // 40 declarations fill several landscape pages.
    const QString vrq = writeSample(home, u"liste.vrq"_qs, 40);
    TMainFrm w({vrq});
    const QString pdf = home.path(u"fenster.pdf"_qs);
    QString offered;
    dialogs.printScripts.push_back([&](QPrinter &printer) {
        offered = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName()
                                                                : u"(Drucker)"_qs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    });
    dialogs.printAnswers = {true};
    part<QAction>(w, "acPrint")->trigger();
    ASSERT_TRUE(finishLocalJob(w));
    ASSERT_EQ(dialogs.printDialogs, 1);
    if (!systemHasPrinters()) {
#ifdef Q_OS_WIN
        // Windows makes the documents folder on first use: the PDF is offered there.
        EXPECT_EQ(offered, QDir(UserPath()).filePath(u"Listendruck.pdf"_qs));
#else
        // This home has no documents folder: the PDF is offered where it can be written.
        ASSERT_FALSE(QFileInfo(UserPath()).isDir());
        EXPECT_EQ(offered, QDir::home().filePath(u"Listendruck.pdf"_qs));
#endif
    }
    EXPECT_TRUE(dialogs.messages.empty());

    const QString cli = home.path(u"cli.pdf"_qs);
    const QByteArray expected = cliPdf({u"print"_qs, cli, vrq}, cli);
    expectSamePages(fileBytes(pdf), expected,
                    u"Listendruck der Korvanmeldungen vom: 01.05.2024"_qs);
    EXPECT_GT(pdfPageCount(expected), 1);

    int shown = -1;
    dialogs.dialogScripts.push_back([&](QDialog &dialog) {
        EXPECT_NE(qobject_cast<QPrintPreviewDialog *>(&dialog), nullptr);
        EXPECT_EQ(dialog.windowTitle(), u"Seitenansicht – Listendruck"_qs);
        shown = previewPages(dialog);
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "acPrintPreview")->trigger();
    EXPECT_EQ(shown, pdfPageCount(expected));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PrintFromWindow, StatisticsThroughTheDialogAndThePreviewMatchTheCommandLine)
{
    const QString vrq = writeSample(home, u"statistik.vrq"_qs, 90);
    TMainFrm w({vrq});
    const QString pdf = home.path(u"auswertung.pdf"_qs);
    int shown = -1;
    dialogs.dialogScripts.push_back([&](QDialog &stats) {
        stats.show(); // the rows are built when the window first shows
        auto *measure = part<QComboBox>(stats, "cbbAnzeige");
        measure->setCurrentIndex(measure->findText(u"Rechnungspreis"_qs));
        auto *grouping = part<QComboBox>(stats, "ComboBox1");
        grouping->setCurrentIndex(grouping->findText(u"Kunde"_qs));
        dialogs.printScripts.push_back([&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        });
        dialogs.printAnswers = {true};
        QTest::mouseClick(part<QPushButton>(stats, "btnPrint"), Qt::LeftButton);
        EXPECT_TRUE(finishStatsPrint(static_cast<TStatsFrm &>(stats)));
        dialogs.dialogScripts.push_back([&](QDialog &preview) {
            EXPECT_EQ(preview.windowTitle(), u"Seitenansicht – Auswertung"_qs);
            shown = previewPages(preview);
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(part<QPushButton>(stats, "btnPreview"), Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "acAuswertung")->trigger();
    EXPECT_TRUE(dialogs.messages.empty());

    const QString cli = home.path(u"cli.pdf"_qs);
    const QByteArray expected = cliPdf({u"stats"_qs, u"--measure"_qs, u"Rechnungspreis"_qs,
                                        u"--group"_qs, u"Kunde"_qs, u"--pdf"_qs, cli, vrq},
                                       cli);
    expectSamePages(fileBytes(pdf), expected, u"Rechnungspreis"_qs);
    EXPECT_EQ(shown, pdfPageCount(expected));
}

// Grouped by currency every group has customers below it. "Seitenansicht" shows, and its own
// print button prints, the same pages as "Drucken" and the command line: details included,
// whether the groups were opened in the tree or not.
TEST_F(PrintFromWindow, StatisticsPreviewAndItsPrintHoldTheDetailRows)
{
    if (systemHasPrinters())
        GTEST_SKIP() << "the preview's print dialog would offer a real printer";
#ifdef Q_OS_WIN
    // There the preview's print button asks for a PDF file's name instead of showing the print
    // dialog this test answers; the preview's pages are still compared below on Linux.
    GTEST_SKIP() << "the preview prints to PDF through a file dialog on Windows";
#endif
    const QString vrq = writeSample(home, u"details.vrq"_qs, 200);
    const QString cli = home.path(u"cli.pdf"_qs);
    const QByteArray expected = cliPdf({u"stats"_qs, u"--measure"_qs, u"Rechnungspreis"_qs,
                                        u"--group"_qs, u"Währung"_qs, u"--pdf"_qs, cli, vrq},
                                       cli);
    ASSERT_GT(pdfPageCount(expected), 1);
    TMainFrm w({vrq});
    const QString printed = home.path(u"drucken.pdf"_qs);
    int shown = -1;
    QStringList offered;
    dialogs.dialogScripts.push_back([&](QDialog &stats) {
        stats.show(); // opens with "Rechnungspreis" and "Währung", every group closed
        dialogs.dialogScripts.push_back([&](QDialog &preview) {
            preview.show();
            shown = previewPages(preview);
            // The preview's own print button, then "Drucken" in the print dialog it opens.
            QAction *print = nullptr;
            for (QAction *action : preview.findChildren<QAction *>())
                if (action->text() == u"Drucken"_qs)
                    print = action;
            EXPECT_NE(print, nullptr);
            auto *toolBar = preview.findChild<QToolBar *>();
            if (!print || !toolBar)
                return int(QDialog::Rejected);
            acceptPrintDialogWhenShown(offered);
            QTest::mouseClick(toolBar->widgetForAction(print), Qt::LeftButton);
            return int(QDialog::Rejected);
        });
        // The preview first: "Drucken" must not be what fills in the details.
        QTest::mouseClick(part<QPushButton>(stats, "btnPreview"), Qt::LeftButton);
        dialogs.printScripts.push_back([&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
        });
        dialogs.printAnswers = {true};
        QTest::mouseClick(part<QPushButton>(stats, "btnPrint"), Qt::LeftButton);
        EXPECT_TRUE(finishStatsPrint(static_cast<TStatsFrm &>(stats)));
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "acAuswertung")->trigger();
    EXPECT_TRUE(dialogs.messages.empty());

    expectSamePages(fileBytes(printed), expected, u"Rechnungspreis"_qs);
    EXPECT_EQ(shown, pdfPageCount(expected));
    ASSERT_EQ(offered.size(), 1);
    expectSamePages(fileBytes(offered[0]), expected, u"Rechnungspreis"_qs);
}

// The print dialog a user gets instead of a script: without a printer it leads to a PDF file
// (on Windows, whose print dialog takes printers only, by asking for its name), offered in the
// folder last printed to, and the PDF holds the command line's pages, for the list and for the
// statistics.
TEST_F(PrintFromWindow, WithoutAPrinterTheSystemsPrintDialogWritesAPdf)
{
    if (systemHasPrinters())
        GTEST_SKIP() << "the system's dialog of a real printer needs a person";
    dialogs.realPrintDialog = true;
    const QString vrq = writeSample(home, u"druck.vrq"_qs, 90);
    TMainFrm w({vrq});
#ifdef Q_OS_WIN
    // The user names the files; an existing one is overwritten only when the user agrees.
    const QString list = home.path(u"liste.pdf"_qs);
    const QString stats = home.path(u"auswertung.pdf"_qs);
    writeBytes(list, "alt");
    dialogs.fileNames = {list, list};
    dialogs.yesNoAnswers = {false};
    part<QAction>(w, "acPrint")->trigger();
    ASSERT_TRUE(finishLocalJob(w));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
              u"Die Datei „%1“ existiert bereits. Soll sie überschrieben werden?"_qs.arg(
                  QDir::toNativeSeparators(list)));
    EXPECT_EQ(fileBytes(list), "alt");
    dialogs.yesNoAnswers = {true};
    part<QAction>(w, "acPrint")->trigger();
    ASSERT_TRUE(finishLocalJob(w));
#else
    // The user takes the file the dialog offers.
    QStringList offered;
    acceptPrintDialogWhenShown(offered);
    part<QAction>(w, "acPrint")->trigger();
    ASSERT_TRUE(finishLocalJob(w));
    ASSERT_EQ(offered.size(), 1);
    const QString list = offered[0];
#endif
    const QString cli = home.path(u"cli.pdf"_qs);
    const QByteArray expectedList = cliPdf({u"print"_qs, cli, vrq}, cli);
    expectSamePages(fileBytes(list), expectedList,
                    u"Listendruck der Korvanmeldungen vom: 01.05.2024"_qs);
    EXPECT_GT(pdfPageCount(expectedList), 1);

#ifdef Q_OS_WIN
    dialogs.fileNames = {stats};
#else
    acceptPrintDialogWhenShown(offered);
#endif
    dialogs.dialogScripts.push_back([&](QDialog &window) {
        window.show();
        auto *measure = part<QComboBox>(window, "cbbAnzeige");
        measure->setCurrentIndex(measure->findText(u"Rechnungspreis"_qs));
        auto *grouping = part<QComboBox>(window, "ComboBox1");
        grouping->setCurrentIndex(grouping->findText(u"Kunde"_qs));
        QTest::mouseClick(part<QPushButton>(window, "btnPrint"), Qt::LeftButton);
        EXPECT_TRUE(finishStatsPrint(static_cast<TStatsFrm &>(window)));
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "acAuswertung")->trigger();
#ifdef Q_OS_WIN
    const QStringList asked(dialogs.startFolders.begin(), dialogs.startFolders.end());
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[0].endsWith(u"/Listendruck.pdf"_qs)) << asked[0].toStdString();
    EXPECT_EQ(asked[1], asked[0]);
#else
    ASSERT_EQ(offered.size(), 2);
    EXPECT_TRUE(list.endsWith(u"/Listendruck.pdf"_qs)) << list.toStdString();
    const QStringList asked = offered;
    const QString &stats = offered[1];
#endif
    EXPECT_EQ(asked.back(), QFileInfo(list).path() + u"/Auswertung.pdf"_qs);
    expectSamePages(fileBytes(stats),
                    cliPdf({u"stats"_qs, u"--measure"_qs, u"Rechnungspreis"_qs, u"--group"_qs,
                            u"Kunde"_qs, u"--pdf"_qs, cli, vrq},
                           cli),
                    u"Rechnungspreis"_qs);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
}

TEST(WindowPlacement, OffScreenWindowsComeBackOntoAWorkArea)
{
    const QList<QRect> one{QRect(0, 0, 1600, 1000)};
    const QList<QRect> two{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1024, 768)};
    struct Case
    {
        const char *what;
        QList<QRect> areas;
        QRect wanted;
        QRect placed;
    } cases[] = {
        {"inside stays", one, {100, 50, 1200, 800}, {100, 50, 1200, 800}},
        {"on the second screen stays", two, {1700, 10, 800, 600}, {1700, 10, 800, 600}},
        {"far right and below comes back", one, {5000, 4000, 800, 600}, {800, 400, 800, 600}},
        {"above and left comes back", one, {-900, -700, 800, 600}, {0, 0, 800, 600}},
        {"half over the edge moves in", one, {1200, 100, 800, 600}, {800, 100, 800, 600}},
        {"larger than the screen shrinks", one, {-10, -10, 2000, 1400}, {0, 0, 1600, 1000}},
        {"a screen gone: onto the one that overlaps most",
         two,
         {2000, 500, 1000, 700},
         {1624, 68, 1000, 700}},
        {"no screen reported: unchanged", {}, {5000, 4000, 800, 600}, {5000, 4000, 800, 600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placeOnWorkAreas(c.wanted, c.areas), c.placed);
    }
}

TEST(WindowPlacement, OptionTextsRoundTripAndBadOnesAreIgnored)
{
    EXPECT_EQ(rectFromOptionText(rectOptionText(QRect(-5, 7, 640, 480))), QRect(-5, 7, 640, 480));
    for (const QString &bad :
         {u""_qs, u"1,2,3"_qs, u"1,2,3,4,5"_qs, u"a,b,c,d"_qs, u"0,0,0,10"_qs, u"0,0,10,-1"_qs})
        EXPECT_FALSE(rectFromOptionText(bad).has_value()) << bad.toStdString();
}

class RememberedLayout : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(initOptionsFile()); }
    IsolatedHome home;
    ScriptedDialogs dialogs;
};

TEST_F(RememberedLayout, MainWindowComesBackAsItWasLeft)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(screen.x() + 20, screen.y() + 30, screen.width() / 2, screen.height() / 2);
    QString widths, order;
    QRect left;
    {
        TMainFrm w;
        w.show();
        w.setGeometry(place);
        QHeaderView *header = part<QTreeView>(w, "vst_Daten")->header();
        header->resizeSection(1, 333);
        header->resizeSection(14, 77);
        header->moveSection(header->visualIndex(5), 0); // column 5 shown first
        auto *filter = part<QComboBox>(w, "cbb1");
        filter->setCurrentIndex(kFilterNichtErledigt); // its text starts with spaces
        widths = columnWidthsText(*header);
        order = columnOrderText(*header);
        left = w.geometry(); // no narrower than the menu bar and status bar need
        w.close();
    }
    EXPECT_EQ(ReadOption(OptionKeys::MainWindowGeometry.name), rectOptionText(left));
    // 30 declarations, some of them settled ("Erledigt"), which the filter leaves out.
    const QString vrq = writeSample(home, u"gefiltert.vrq"_qs, 30);
    const auto shownRows = [](TMainFrm &window) {
        return part<QTreeView>(window, "vst_Daten")->model()->rowCount();
    };
    TMainFrm again({vrq});
    QHeaderView *header = part<QTreeView>(again, "vst_Daten")->header();
    // The test screen is narrower than the window can be: the height and the place from the
    // top come back exactly, the width as far as the screen allows.
    EXPECT_EQ(again.geometry().top(), place.top());
    EXPECT_EQ(again.geometry().height(), place.height());
    if (left.width() <= screen.width()) {
        EXPECT_EQ(again.geometry(), left);
    }
    EXPECT_EQ(header->sectionSize(1), 333);
    EXPECT_EQ(header->sectionSize(14), 77);
    EXPECT_EQ(header->logicalIndex(0), 5);
    EXPECT_EQ(columnWidthsText(*header), widths);
    EXPECT_EQ(columnOrderText(*header), order);
    EXPECT_EQ(part<QComboBox>(again, "cbb1")->currentIndex(), kFilterNichtErledigt);
    // The remembered filter is applied to the declarations loaded at start.
    EXPECT_LT(shownRows(again), 30);
    EXPECT_GT(shownRows(again), 0);

    // A maximized window comes back maximized, over the place it had before.
    again.show();
    again.setWindowState(Qt::WindowMaximized);
    again.close();
    EXPECT_EQ(ReadOption(OptionKeys::MainWindowMaximized.name), u"True"_qs);
    {
        TMainFrm maximized;
        EXPECT_TRUE(maximized.windowState() & Qt::WindowMaximized);
    }

    // A place off every screen, or layouts that do not fit, are not taken as they are.
    WriteOption(OptionKeys::MainWindowGeometry.name, u"9000,8000,700,500");
    WriteOption(OptionKeys::TreeColumnWidths.name, u"10,20");
    WriteOption(OptionKeys::TreeColumnOrder.name, u"0,0,1,2,3,4,5,6,7,8,9,10,11,12,13");
    WriteOption(OptionKeys::StatusFilter.name, u"gibt es nicht");
    WriteOption(OptionKeys::MainWindowMaximized.name, u"False");
    TMainFrm moved;
    EXPECT_TRUE(screen.contains(moved.geometry())) << moved.geometry().x();
    EXPECT_EQ(moved.geometry().size(), QSize(700, 500));
    QHeaderView *fresh = part<QTreeView>(moved, "vst_Daten")->header();
    EXPECT_EQ(fresh->sectionSize(1), 120);
    EXPECT_EQ(fresh->logicalIndex(0), 0);
    EXPECT_EQ(part<QComboBox>(moved, "cbb1")->currentIndex(), -1);
    TMainFrm unfiltered({vrq});
    EXPECT_EQ(shownRows(unfiltered), 30);
}

TEST_F(RememberedLayout, StatisticsWindowKeepsItsSize)
{
    TMainFrm w;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(screen.width() - 40, screen.height() - 50);
    dialogs.dialogScripts.push_back([&](QDialog &stats) {
        stats.resize(size);
        return int(QDialog::Rejected);
    });
    QSize reopened;
    dialogs.dialogScripts.push_back([&](QDialog &stats) {
        reopened = stats.size();
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "acAuswertung")->trigger();
    part<QAction>(w, "acAuswertung")->trigger();
    EXPECT_EQ(reopened, size);
}

// A stored size below the window's minimum (seen: 291 x 70) comes back at the minimum, where
// the buttons at the bottom leave the lists and switches of the panel free.
TEST_F(RememberedLayout, AStatisticsSizeBelowTheMinimumIsRaisedToIt)
{
    TMainFrm w;
    WriteOption(OptionKeys::StatsWindowGeometry.name, u"40,30,291,70"_qs);
    QSize opened, minimum;
    dialogs.dialogScripts.push_back([&](QDialog &stats) {
        stats.show();
        opened = stats.size();
        minimum = stats.minimumSize();
        const QRect printChart = part<QCheckBox>(stats, "cbPrintChart")->geometry();
        for (const char *name : {"btnPreview", "btnClose", "btnPrint"}) {
            SCOPED_TRACE(name);
            const QRect button = part<QPushButton>(stats, name)->geometry();
            EXPECT_GT(button.top(), printChart.bottom());
            EXPECT_LE(button.bottom(), stats.height());
        }
        EXPECT_GT(part<QTreeView>(stats, "VirtualStringTree1")->width(), 200);
        return int(QDialog::Rejected);
    });
    part<QAction>(w, "acAuswertung")->trigger();
    EXPECT_GE(opened.width(), minimum.width());
    EXPECT_GE(opened.height(), minimum.height());
    EXPECT_GT(opened.height(), 70);
}

TEST_F(RememberedLayout, FileDialogsStartInTheFolderLastUsedForTheirKind)
{
    const QString vrq = writeSample(home, u"daten.vrq"_qs, 3);
    for (const char *folder : {"offen", "gespeichert", "csv"})
        QDir().mkpath(home.path(QString::fromLatin1(folder)));
    QFile::copy(vrq, home.path(u"offen/a.vrq"_qs));
    TMainFrm w;
    const QString documents = UserPath();
    QDir().mkpath(documents);
    struct Step
    {
        const char *action;
        QString answer;
        QString offered;   // where the dialog starts
        QString suggested; // the file name a save dialog suggests there
    } steps[] = {
        {"FileOpen1", home.path(u"offen/a.vrq"_qs), documents, {}},
        {"FileSaveAs1", home.path(u"gespeichert/b.vrq"_qs), documents,
         u"Meldungen_2024-05-01_bis_2024-05-31.vrq"_qs},
        {"acFileExport", home.path(u"csv/c.csv"_qs), documents,
         u"Meldungen_2024-05-01_bis_2024-05-31.csv"_qs},
        // Each kind now starts where it was used last, independent of the others.
        {"FileOpen1", QString(), home.path(u"offen"_qs), {}},
        {"FileSaveAs1", QString(), home.path(u"gespeichert"_qs),
         u"Meldungen_2024-05-01_bis_2024-05-31.vrq"_qs},
        {"acFileExport", QString(), home.path(u"csv"_qs),
         u"Meldungen_2024-05-01_bis_2024-05-31.csv"_qs},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.action);
        dialogs.startFolders.clear();
        dialogs.fileNames = {s.answer};
        part<QAction>(w, s.action)->trigger();
        ASSERT_TRUE(finishLocalJob(w));
        ASSERT_EQ(dialogs.startFolders.size(), 1u);
        const QFileInfo start(dialogs.startFolders[0]);
        EXPECT_EQ(s.suggested.isEmpty() ? start.absoluteFilePath() : start.absolutePath(),
                  QDir(s.offered).absolutePath());
        if (!s.suggested.isEmpty()) {
            EXPECT_EQ(start.fileName(), s.suggested);
        }
    }
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(QFile::exists(home.path(u"csv/c.csv"_qs)));
}
