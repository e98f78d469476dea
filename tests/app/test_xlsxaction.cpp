/*
 * Checks the main window's Excel export from the menu through to the written workbook: where the
 * entry sits, that every declaration is written in the shown order with the country name beside
 * its code, and how the export reacts to an existing file, a missing folder and hidden
 * declarations. Each test gets its own isolated home folder and scripted dialogs that supply file
 * names and answers and record messages and questions. SetUp must succeed in creating the options
 * file before the window is built.
 */
#include "app/mainwindow.h"
#include "config/options.h"
#include "files/declarationfile.h"
#include "model/codenames.h"
#include "samplegen/sampledata.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "support/filebytes.h"
#include "support/findpart.h"
#include "support/testutil.h"
#include "support/xlsxread.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTreeView>

namespace {

class XlsxActionTest : public ::testing::Test
{
protected:
    // ASSERT in SetUp skips the test body when the options file cannot be written.
    void SetUp() override { ASSERT_TRUE(initOptionsFile()); }

    // The fixed seed makes the six sample declarations the same on every run.
    QString sampleFile()
    {
        SampleOptions o;
        o.declarations = 6;
        o.seed = 5;
        DeclarationDocument doc;
        doc.replaceWith(makeSampleBatch(o));
        const QString path = home.path(u"a.vrq"_qs);
        saveDeclarationFile(doc, path);
        return path;
    }

    IsolatedHome home;
    ScriptedDialogs dialogs;
};

TEST_F(XlsxActionTest, MenuEntrySitsBesideTheCsvExport)
{
    TMainFrm w;
    QStringList entries;
    for (QAction *a : part<QMenu>(w, "menuDatenExportieren")->actions())
        entries << a->objectName();
    // Exactly two entries, the CSV export first and the Excel export after it.
    EXPECT_EQ(entries, (QStringList{u"acFileExport"_qs, u"acXlsxExport"_qs}));
    EXPECT_EQ(part<QAction>(w, "acXlsxExport")->text(), u"&Excel-Datei (.xlsx)…"_qs);
    EXPECT_EQ(part<QAction>(w, "acXlsxExport")->property("category").toString(), u"Bearbeiten"_qs);
}

TEST_F(XlsxActionTest, WritesEveryDeclarationInDisplayOrder)
{
    TMainFrm w({sampleFile()});
    auto *tree = part<QTreeView>(w, "vst_Daten");
    w.model().vst_DatenHeaderClick(0);
    w.model().vst_DatenHeaderClick(0); // descending
    // Row 1 of the now descending tree is selected and hidden, so the export below covers a hidden
    // declaration.
    tree->setCurrentIndex(tree->model()->index(1, 0));
    w.acHideNodeExecute(); // hidden declarations are exported as well

    const QString folder = home.path(u"export"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(u"meldungen.xlsx"_qs);
    dialogs.fileNames = {file};
    part<QAction>(w, "acXlsxExport")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    // The streamed message is built only on failure, so messages[0] is read only when the list is
    // not empty.
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();

    const QJsonObject book = readXlsx(file);
    const QJsonArray rows = xlsxRows(book, u"Meldungen"_qs);
    const DeclarationDocument &doc = w.document();
    // One header row plus one row per declaration: 6 declarations give 7 rows, the hidden one
    // included.
    ASSERT_EQ(rows.size(), doc.count() + 1);
    for (int i = 0; i < doc.count(); ++i) {
        const TKopf &k = doc.node(i)->rec;
        // i + 1 skips the header row.
        const QJsonArray row = rows[i + 1].toArray();
        EXPECT_EQ(row[0].toObject()[u"v"].toString(), k.Bezugsnr);
        // The country's German name beside its code.
        const QString name = countryName(k.Bestimmungsland);
        EXPECT_EQ(row[4].toObject()[u"v"].toString(), k.Bestimmungsland);
        const QString code = k.Bestimmungsland;
        // Where countryName has no entry for a code, the code itself is expected in the name
        // column.
        EXPECT_EQ(row[5].toObject()[u"v"].toString(), name.isEmpty() ? code : name);
    }
    EXPECT_EQ(xlsxCell(book, u"Auswertung"_qs, 0, 1)[u"v"].toString(), u"Rechnungspreis"_qs);

    // Again: the chooser starts in the folder used last; Nein to the overwrite question keeps
    // the file as it is.
    const QByteArray before = fileBytes(file);
    dialogs.fileNames = {file};
    part<QAction>(w, "acXlsxExport")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    // One start folder is recorded per export run; the second is the one chosen after the first
    // export.
    ASSERT_EQ(dialogs.startFolders.size(), 2u);
    // The folder, with a name for the shown period suggested in it.
    EXPECT_EQ(QFileInfo(dialogs.startFolders[1]).absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(QFileInfo(dialogs.startFolders[1]).fileName().startsWith(u"Meldungen_"_qs))
        << dialogs.startFolders[1].toStdString();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0],
              u"Die Datei existiert bereits. Soll die Datei überschrieben werden?"_qs);
    // The file keeps the exact bytes of the first export.
    EXPECT_EQ(fileBytes(file), before);

    // A folder that does not exist: a German message, no file, the window stays usable.
    dialogs.fileNames = {home.path(u"nicht/da/x.xlsx"_qs)};
    part<QAction>(w, "acXlsxExport")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    EXPECT_TRUE(dialogs.messages[0].text.contains(u"x.xlsx"_qs));
    EXPECT_TRUE(dialogs.messages[0].text.contains(u"nicht vorhanden"_qs));
    EXPECT_FALSE(QFile::exists(home.path(u"nicht/da/x.xlsx"_qs)));
    // After the failure the action is enabled again for another try.
    EXPECT_TRUE(part<QAction>(w, "acXlsxExport")->isEnabled());

    // With a declaration hidden the export asks; Ja writes only the shown ones, Abbrechen
    // writes nothing.
    const QString shownFile = QDir(folder).filePath(u"angezeigt.xlsx"_qs);
    // Cleared so the count below covers only this run.
    dialogs.threeWayQuestions.clear();
    dialogs.fileNames = {shownFile};
    dialogs.threeWayAnswers = {UserDialogs::Answer::Yes};
    part<QAction>(w, "acXlsxExport")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    ASSERT_EQ(dialogs.threeWayQuestions.size(), 1u);
    const QJsonArray shownRows = xlsxRows(readXlsx(shownFile), u"Meldungen"_qs);
    // With one of six declarations hidden, Ja gives the header plus 5 rows, which is 6 =
    // doc.count().
    ASSERT_EQ(shownRows.size(), doc.count());
    // The loop above showed that node order matches display order, so node 1 is the declaration
    // hidden earlier.
    const QString hiddenReference = doc.node(1)->rec.Bezugsnr;
    for (const QJsonValue &row : shownRows)
        EXPECT_NE(row.toArray()[0].toObject()[u"v"].toString(), hiddenReference);

    const QString cancelledFile = QDir(folder).filePath(u"abgebrochen.xlsx"_qs);
    dialogs.fileNames = {cancelledFile};
    dialogs.threeWayAnswers = {UserDialogs::Answer::Cancel};
    part<QAction>(w, "acXlsxExport")->trigger();
    EXPECT_TRUE(finishLocalJob(w));
    // Abbrechen leaves no file at the chosen path.
    EXPECT_FALSE(QFile::exists(cancelledFile));
}

} // namespace
