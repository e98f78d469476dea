// The find bar above the tree, driven through its controls in the real main window: what each
// search and filter shows, what the status bar then counts, and what "nur angezeigte
// Meldungen" hands to the CSV export and the list printout.

#include "app/mainwindow.h"
#include "config/options.h"
#include "files/csvexport.h"
#include "files/declarationfile.h"
#include "model/statusfilter.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "support/filebytes.h"
#include "support/findpart.h"
#include "support/pdftext.h"
#include "support/testutil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// Every declaration has the same weight and invoice price. With a goods number it gets one goods
// line with one package of two pieces; without one, like ABC-1, it has no goods line and counts
// zero positions.
std::unique_ptr<KopfNode> decl(const QString &bezug, const QString &mrn, const QString &kunde,
                               const QString &land, const QString &erstellt, const QString &status,
                               const QString &warennummer = {}, const QString &bezeichnung = {})
{
    auto node = std::make_unique<KopfNode>();
    node->rec.Bezugsnr = bezug;
    node->rec.MRN = mrn;
    node->rec.Kunde = kunde;
    node->rec.Bestimmungsland = land;
    node->rec.erstellt = erstellt;
    node->rec.ZollStatus = status;
    node->rec.Rohmasse = 1.5;
    node->rec.Rechnungspreis = 1000;
    if (!warennummer.isEmpty()) {
        TWare ware;
        ware.Warennummer = warennummer;
        ware.Bezeichnung = bezeichnung;
        WareNode *w = node->appendWare(ware);
        TPackSt pack;
        pack.Anzahl = 2;
        w->appendPack(pack);
    }
    return node;
}

class FindBarTest : public ::testing::Test
{
protected:
    // Four declarations from March 2024. ABC-1 has no MRN and no goods line, XYZ-9 is dated on the
    // last minute of the month, and REF-0815 has status 35. The window is opened on the saved
    // file.
    void SetUp() override
    {
        ASSERT_TRUE(initOptionsFile());
        DeclarationBatch batch;
        batch.fromDate = QDate(2024, 3, 1);
        batch.toDate = QDate(2024, 3, 31);
        batch.declarations.push_back(decl(u"REF-4711"_qs, u"24DE1234567890"_qs, u"Müller GmbH"_qs,
                                          u"CH"_qs, u"05.03.2024 10:00"_qs, u"10"_qs,
                                          u"84713000"_qs, u"Tragbare Rechner"_qs));
        batch.declarations.push_back(decl(u"REF-0815"_qs, u"24DE9990000000"_qs, u"Straßenbau AG"_qs,
                                          u"US"_qs, u"20.03.2024 09:30"_qs, u"35"_qs,
                                          u"39269097"_qs, u"Kunststoffwaren"_qs));
        batch.declarations.push_back(decl(u"ABC-1"_qs, QString(), u"MUELLER KG"_qs, u"AT"_qs,
                                          u"12.03.2024 08:00"_qs, u"10"_qs));
        batch.declarations.push_back(decl(u"XYZ-9"_qs, u"24DE7770000000"_qs, u"Überseehandel"_qs,
                                          u"CH"_qs, u"31.03.2024 23:59"_qs, u"10"_qs,
                                          u"61091000"_qs, u"T-Shirts aus Baumwolle"_qs));
        DeclarationDocument doc;
        doc.replaceWith(std::move(batch));
        vrq = home.path(u"suche.vrq"_qs);
        saveDeclarationFile(doc, vrq);
        window = std::make_unique<TMainFrm>(QStringList{vrq});
        search = part<QLineEdit>(*window, "edSearch");
        ASSERT_NE(search, nullptr);
    }

    // Column 0 of the tree, in display order, gives the reference numbers of the declarations
    // shown.
    QStringList shown() const
    {
        QStringList out;
        const QAbstractItemModel *m = part<QTreeView>(*window, "vst_Daten")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }

    QString counts() const { return statusPanel(*window, 0)->text(); }

    // Picks an entry of a list the way the keyboard does, which reports it as chosen.
    static void choose(QComboBox *combo, const QString &text)
    {
        // Home goes to the first entry and Down steps on until the text matches or the last entry
        // is reached. A text that is not there fails the assertion.
        QTest::keyClick(combo, Qt::Key_Home);
        while (combo->currentText() != text && combo->currentIndex() < combo->count() - 1)
            QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), text);
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
    QString vrq;
    std::unique_ptr<TMainFrm> window;
    QLineEdit *search = nullptr;
};

// The order in which the fixture file holds the declarations and the unfiltered tree shows them.
const QStringList kAll = {u"REF-4711"_qs, u"REF-0815"_qs, u"ABC-1"_qs, u"XYZ-9"_qs};

TEST_F(FindBarTest, SearchFindsEachFieldAndTheStatusBarCountsWhatIsShown)
{
    EXPECT_EQ(search->placeholderText(), u"Suchen: Bezugsnummer, MRN, Kunde …"_qs);
    // From the cases: case does not matter, and "strasse" finds "Straßenbau". "MÜLLER" and
    // "mueller" do not find each other's customer. Goods numbers and descriptions are searched as
    // well. Positions count goods lines among the shown ones, so ABC-1 alone gives 0.
    const struct
    {
        const char16_t *typed;
        QStringList shown;
        const char16_t *counts;
    } cases[] = {
        {u"ref-4711", {u"REF-4711"_qs}, u"Anzahl Meldungen: 1     Anzahl Positionen: 1"},
        {u"DE999", {u"REF-0815"_qs}, u"Anzahl Meldungen: 1     Anzahl Positionen: 1"},
        {u"MÜLLER", {u"REF-4711"_qs}, u"Anzahl Meldungen: 1     Anzahl Positionen: 1"},
        {u"mueller", {u"ABC-1"_qs}, u"Anzahl Meldungen: 1     Anzahl Positionen: 0"},
        {u"strasse", {u"REF-0815"_qs}, u"Anzahl Meldungen: 1     Anzahl Positionen: 1"},
        {u"ch", {u"REF-4711"_qs, u"XYZ-9"_qs}, u"Anzahl Meldungen: 2     Anzahl Positionen: 2"},
        {u"8471", {u"REF-4711"_qs}, u"Anzahl Meldungen: 1     Anzahl Positionen: 1"},
        {u"baumWOLLE", {u"XYZ-9"_qs}, u"Anzahl Meldungen: 1     Anzahl Positionen: 1"},
        {u"gibt es nicht", {}, u"Anzahl Meldungen: 0     Anzahl Positionen: 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        search->clear();
        search->insert(QString::fromUtf16(c.typed));
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(counts(), QString::fromUtf16(c.counts));
    }
    // Typed key by key, the list narrows with each key.
    search->clear();
    // After "re" both REF- declarations match. The added "f-0" leaves only REF-0815.
    QTest::keyClicks(search, u"re"_qs);
    EXPECT_EQ(shown(), (QStringList{u"REF-4711"_qs, u"REF-0815"_qs}));
    QTest::keyClicks(search, u"f-0"_qs);
    EXPECT_EQ(shown(), QStringList{u"REF-0815"_qs});
    // The totals cover only the shown declaration: 1.5 and 1000, in German number format.
    EXPECT_EQ(statusPanel(*window, 1)->text(),
              u"Gesamtgewicht: 1,50     Gesamter Rechnungspreis: 1.000,00"_qs);
}

TEST_F(FindBarTest, FiltersCombineWithTheSearchAndTheStatusList)
{
    auto *country = part<QComboBox>(*window, "cbCountryFilter");
    auto *customer = part<QComboBox>(*window, "cbCustomerFilter");
    auto *byDate = part<QCheckBox>(*window, "chkDateFilter");
    auto *from = part<QDateEdit>(*window, "deFrom");
    auto *to = part<QDateEdit>(*window, "deTo");
    QStringList countries, customers;
    for (int i = 0; i < country->count(); ++i)
        countries << country->itemText(i);
    for (int i = 0; i < customer->count(); ++i)
        customers << customer->itemText(i);
    // Each country with its German name beside the code.
    EXPECT_EQ(countries, (QStringList{u"Alle"_qs, u"AT – Österreich"_qs, u"CH – Schweiz"_qs,
                                      u"US – Vereinigte Staaten"_qs}));
    EXPECT_EQ(customers, (QStringList{u"Alle"_qs, u"MUELLER KG"_qs, u"Müller GmbH"_qs,
                                      u"Straßenbau AG"_qs, u"Überseehandel"_qs}));
    // The day range starts at the loaded period and is off.
    EXPECT_EQ(from->date(), QDate(2024, 3, 1));
    EXPECT_EQ(to->date(), QDate(2024, 3, 31));
    EXPECT_FALSE(from->isEnabled());

    // The country list holds only countries present in the loaded declarations, and the customer
    // list only their customers.
    choose(country, u"CH – Schweiz"_qs);
    EXPECT_EQ(shown(), (QStringList{u"REF-4711"_qs, u"XYZ-9"_qs}));
    choose(customer, u"Überseehandel"_qs);
    EXPECT_EQ(shown(), QStringList{u"XYZ-9"_qs});
    choose(customer, u"Alle"_qs);
    // The check box switches the day range on. Ending it on 30 March drops XYZ-9 (31 March), which
    // leaves REF-4711 from the two CH declarations.
    QTest::mouseClick(byDate, Qt::LeftButton);
    EXPECT_TRUE(from->isEnabled());
    to->setDate(QDate(2024, 3, 30));
    EXPECT_EQ(shown(), QStringList{u"REF-4711"_qs});
    EXPECT_EQ(counts(), u"Anzahl Meldungen: 1     Anzahl Positionen: 1"_qs);

    choose(country, u"Alle"_qs);
    // From 6 to 30 March: REF-4711 (5 March) and XYZ-9 (31 March) drop out, while REF-0815 (20
    // March) and ABC-1 (12 March) stay.
    from->setDate(QDate(2024, 3, 6));
    EXPECT_EQ(shown(), (QStringList{u"REF-0815"_qs, u"ABC-1"_qs}));
    // The status list narrows further; "Alle" there does not lift the bar's filters.
    auto *status = part<QComboBox>(*window, "cbb1");
    // setCurrentIndex does not report a user's choice, so cbb1Change is called directly. The
    // "nicht erledigt" entry then drops REF-0815 with status 35.
    status->setCurrentIndex(kFilterNichtErledigt);
    window->cbb1Change();
    EXPECT_EQ(shown(), QStringList{u"ABC-1"_qs});
    // Among what is left only ABC-1 is shown, and it does not contain "ref".
    search->insert(u"ref"_qs);
    EXPECT_EQ(shown(), QStringList());
    // The status list's share is named; what the bar leaves out shows in the bar itself.
    EXPECT_EQ(counts(),
              u"Anzahl Meldungen: 0     Anzahl Positionen: 0     Ausgeblendet: 1 von 4"_qs);
    status->setCurrentIndex(kFilterAlle);
    window->cbb1Change();
    // Status "Alle" brings REF-0815 back, because it passes the search, the day range and the
    // country.
    EXPECT_EQ(shown(), QStringList{u"REF-0815"_qs});

    // "Zurücksetzen" empties the bar; the status list stays as chosen.
    QTest::mouseClick(part<QPushButton>(*window, "btnResetFilter"), Qt::LeftButton);
    EXPECT_EQ(shown(), kAll);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(byDate->isChecked());

    // Opening a file starts unfiltered, like the status list.
    choose(country, u"US – Vereinigte Staaten"_qs);
    ASSERT_EQ(shown(), QStringList{u"REF-0815"_qs});
    // Reloading the file resets the bar: the country goes back to "Alle" and all four rows show.
    ASSERT_TRUE(window->loadFile(vrq, false, false));
    EXPECT_EQ(country->currentText(), u"Alle"_qs);
    EXPECT_EQ(shown(), kAll);
}

// Declarations added while the filters hide all of them still bring their values into the
// lists, and the filter in force decides whether they are shown.
TEST_F(FindBarTest, AddedDeclarationsReachTheListsWhenHidden)
{
    auto *country = part<QComboBox>(*window, "cbCountryFilter");
    choose(country, u"CH – Schweiz"_qs);
    DeclarationBatch more;
    more.fromDate = QDate(2024, 3, 1);
    more.toDate = QDate(2024, 3, 31);
    more.declarations.push_back(
        decl(u"NEU-FR"_qs, QString(), u"Neukunde"_qs, u"FR"_qs, u"02.03.2024 12:00"_qs, u"10"_qs));
    DeclarationDocument doc;
    doc.replaceWith(std::move(more));
    const QString added = home.path(u"dazu.vrq"_qs);
    saveDeclarationFile(doc, added);
    // REF-4711 and XYZ-9 still show after the load, so the CH filter and the earlier declarations
    // survive it, while the new FR one is hidden.
    ASSERT_TRUE(window->loadFile(added, false, true));
    EXPECT_EQ(shown(), (QStringList{u"REF-4711"_qs, u"XYZ-9"_qs}));

    // Opening and closing the popup must keep the chosen entry, while the new country must already
    // be in the list.
    country->showPopup();
    country->hidePopup();
    EXPECT_EQ(country->currentText(), u"CH – Schweiz"_qs);
    EXPECT_GE(country->findText(u"FR – Frankreich"_qs), 0);
    choose(country, u"FR – Frankreich"_qs);
    EXPECT_EQ(shown(), QStringList{u"NEU-FR"_qs});
}

TEST_F(FindBarTest, StrgFFocusesAndEscClears)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    part<QTreeView>(*window, "vst_Daten")->setFocus();
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    // Ctrl+F moves the focus from the tree into the search field.
    EXPECT_EQ(QApplication::focusWidget(), search);

    QTest::keyClicks(search, u"4711"_qs);
    ASSERT_EQ(shown(), QStringList{u"REF-4711"_qs});
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(shown(), kAll);
    // All four are shown again, three of them with one goods line each.
    EXPECT_EQ(counts(), u"Anzahl Meldungen: 4     Anzahl Positionen: 3"_qs);
}

TEST_F(FindBarTest, CsvExportWritesTheShownOrAllDeclarations)
{
    const QString csv = home.path(u"export.csv"_qs);
    // Each run starts without an old file or recorded questions. Then it queues the file name and,
    // if given, the answer to the question about shown or all declarations.
    auto exportWith = [&](std::optional<UserDialogs::Answer> answer) {
        QFile::remove(csv);
        dialogs.threeWayQuestions.clear();
        dialogs.fileNames = {csv};
        if (answer)
            dialogs.threeWayAnswers = {*answer};
        part<QAction>(*window, "acFileExport")->trigger();
        EXPECT_TRUE(finishLocalJob(*window));
    };
    DeclarationDocument &doc = window->document();

    // Nothing left out: nothing to ask, the specified export.
    exportWith(std::nullopt);
    // With nothing hidden, no question is asked and the file must equal the export of the whole
    // document byte for byte.
    EXPECT_TRUE(dialogs.threeWayQuestions.empty());
    EXPECT_TRUE(sameBytes(fileBytes(csv), buildCsv(doc)));

    search->insert(u"ref"_qs);
    exportWith(UserDialogs::Answer::Yes);
    ASSERT_EQ(dialogs.threeWayQuestions.size(), 1u);
    EXPECT_EQ(dialogs.threeWayQuestions[0],
              u"Es werden nicht alle Meldungen angezeigt. Welche Meldungen sollen ausgegeben "
              "werden?\n\nJa: nur angezeigte Meldungen (2)\nNein: alle Meldungen (4)"_qs);
    // Nodes 0 and 1 are the two REF- declarations in file order, the two the search shows.
    EXPECT_TRUE(sameBytes(fileBytes(csv),
                          buildCsv(std::vector<const KopfNode *>{doc.node(0), doc.node(1)})));

    exportWith(UserDialogs::Answer::No);
    EXPECT_TRUE(sameBytes(fileBytes(csv), buildCsv(doc)));

    exportWith(UserDialogs::Answer::Cancel);
    // Cancel must stop the export before any file is written.
    EXPECT_FALSE(QFileInfo::exists(csv));
}

TEST_F(FindBarTest, ListPrintoutCoversTheShownOrAllDeclarations)
{
    const QString pdf = home.path(u"liste.pdf"_qs);
    // Prints to a PDF file through the scripted print dialog, then reports which of the four
    // reference numbers appear in its text.
    auto printedReferences = [&] {
        QFile::remove(pdf);
        dialogs.printScripts.push_back([&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        });
        dialogs.printAnswers = {true};
        part<QAction>(*window, "acPrint")->trigger();
        EXPECT_TRUE(finishLocalJob(*window));
        QStringList found;
        const QString text = pdfPageTexts(fileBytes(pdf)).join(u'\n');
        for (const QString &ref : kAll)
            if (text.contains(ref))
                found << ref;
        return found;
    };
    search->insert(u"ref"_qs);

    // Only the bar leaves declarations out: its own question.
    dialogs.threeWayAnswers = {UserDialogs::Answer::Yes};
    // The question list is not cleared between prints, so these two prints leave it at one and
    // then two entries.
    EXPECT_EQ(printedReferences(), (QStringList{u"REF-4711"_qs, u"REF-0815"_qs}));
    EXPECT_EQ(dialogs.threeWayQuestions.size(), 1u);
    dialogs.threeWayAnswers = {UserDialogs::Answer::No};
    EXPECT_EQ(printedReferences(), kAll);

    // With a status chosen the printout's own question is asked, and "Ja" leaves out what
    // the status list and the bar leave out.
    auto *status = part<QComboBox>(*window, "cbb1");
    status->setCurrentIndex(kFilterNichtErledigt);
    window->cbb1Change();
    dialogs.yesNoAnswers = {true};
    // With "nicht erledigt" chosen and the search "ref", REF-0815 (status 35) drops out and only
    // REF-4711 is printed.
    EXPECT_EQ(printedReferences(), QStringList{u"REF-4711"_qs});
    EXPECT_EQ(dialogs.questions.back(),
              u"Sollen nur die angezeigten Meldungen gedruckt werden?"_qs);
    // Still two: this print asked its yes/no question instead of the three-way one.
    EXPECT_EQ(dialogs.threeWayQuestions.size(), 2u);
}

} // namespace
