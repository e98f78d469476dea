/*
 * Exercises the workbook export end to end. Each test builds declarations, and for some an
 * XlsxStatistics table, then writes them with writeXlsxFile into a folder of its own IsolatedHome
 * and reads the file back with readXlsx. That JSON gives the sheet names, each sheet's rows,
 * freeze cell, filter range and column widths, and for each cell its type "t", value "v", number
 * format "f" and indent "i". Tests that change a folder's rights, the environment, the locale or
 * the file-size limit undo it before their checks, so the next case or test starts unchanged.
 */
#include "files/xlsxexport.h"
#include "model/declarationdocument.h"
#include "support/testutil.h"
#include "support/xlsxread.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <clocale>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Header rows hold only text, so this yields their titles. A cell whose "v" is a number or null
// gives an empty string, because QJsonValue::toString returns an empty string for anything that is
// not a string.
QStringList rowTexts(const QJsonArray &row)
{
    QStringList out;
    for (const QJsonValue &cell : row)
        out << cell.toObject()[u"v"].toString();
    return out;
}

// Two declarations: one with a goods item with two packages and one without, one without
// goods items, creation time "0" and a price that is not a number (a damaged file).
DeclarationDocument sampleDocument()
{
    // Row counts follow from this build. "Meldungen" gets the header plus two declarations, 3
    // rows. "Positionen" gets the header plus the two goods items of a, 3 rows. "Packstücke" gets
    // the header plus w1's two packages, 3 rows; w2 has none.
    DeclarationDocument doc;
    auto a = std::make_unique<KopfNode>();
    a->rec.Bezugsnr = u"REF-4711"_qs;
    a->rec.MRN = u"24DE123456789012A1"_qs;
    a->rec.erstellt = u"16.10.2008 10:11"_qs;
    a->rec.Kunde = u"Müller & Söhne – Größe ÄÖÜß"_qs;
    a->rec.Rohmasse = 1234567.891;
    a->rec.Rechnungspreis = -12;
    a->rec.Waehrung = u"CHF"_qs;
    a->rec.Bestimmungsland = u"CH"_qs;
    a->rec.VerkehrszweigGrenze = u"3"_qs;
    a->hidden = true; // hidden declarations are exported as well
    TWare w1;
    w1.WareIndex = 3;
    w1.Warennummer = u"08040000"_qs; // a code, not a number: the leading zero stays
    // 40000 characters is more than Excel's 32767 per cell, so the long-text check further down
    // sees the cut.
    w1.Bezeichnung = QString(40000, u'x');
    w1.Eigenmasse = 0.125;
    w1.Menge = 2.5;
    // Above the 32-bit integer range; it must arrive as 9000000000 with the format "#,##0".
    w1.StatWert = 9000000000ll;
    WareNode *n1 = a->appendWare(w1);
    for (int i = 0; i < 2; ++i) {
        TPackSt p;
        // The package's own WareIndex is 0, yet the "Packstücke" rows show 3, the WareIndex of the
        // goods item they hang under.
        p.Nr = i;
        p.WareIndex = 0;
        p.Anzahl = 10 + i;
        p.Art = u"CT"_qs;
        // Quotes, a semicolon and an umlaut; package 1 must appear unchanged in row 2, column 6 of
        // "Packstücke".
        p.Zeichen = u"Zeichen \"%1\"; Ölfass"_qs.arg(i);
        n1->appendPack(p);
    }
    TWare w2;
    w2.WareIndex = 7;
    // A goods item with no packages still gets its "Positionen" row (row 2, number 7) but adds
    // nothing to "Packstücke".
    a->appendWare(w2);
    doc.append(std::move(a));

    auto b = std::make_unique<KopfNode>();
    b->rec.Bezugsnr = u"B"_qs;
    // "0" must give an empty cell in the "Erstellt" column, not a date.
    b->rec.erstellt = u"0"_qs;
    // NaN must give an empty cell, not a number.
    b->rec.Rechnungspreis = std::numeric_limits<double>::quiet_NaN();
    b->rec.Bestimmungsland = u"XK"_qs; // codes without a name
    // "XK" and "6" have no name, so their name columns repeat the code.
    b->rec.VerkehrszweigGrenze = u"6"_qs;
    doc.append(std::move(b));
    return doc;
}

class XlsxExportTest : public ::testing::Test
{
protected:
    IsolatedHome home;
};

TEST_F(XlsxExportTest, CellsAreTypedAndFormattedForTheReader)
{
    const DeclarationDocument doc = sampleDocument();
    XlsxStatistics stats;
    stats.labelTitle = u"Währung / Kunde"_qs;
    stats.valueTitle = u"Rechnungspreis"_qs;
    stats.withCurrency = true;
    // Two rows with the same value; the fourth field is false in the first and true in the second,
    // which the indent check expects at levels 0 and 1.
    stats.rows = {{u"CHF"_qs, 1500.5, u"CHF"_qs, false}, {u"Müller"_qs, 1500.5, u"CHF"_qs, true}};
    const QString file = home.path(u"export.xlsx"_qs);
    writeXlsxFile(allDeclarations(doc), &stats, file);
    const QJsonObject book = readXlsx(file);

    // "Auswertung" exists here only because statistics were passed; the empty-document test passes
    // none and gets three sheets.
    EXPECT_EQ(
        book[u"sheets"].toArray().toVariantList(),
        (QVariantList{u"Meldungen"_qs, u"Positionen"_qs, u"Packstücke"_qs, u"Auswertung"_qs}));
    EXPECT_EQ(
        rowTexts(xlsxRows(book, u"Positionen"_qs)[0].toArray()),
        (QStringList{u"Bezugsnummer"_qs, u"MRN"_qs, u"WarenPos."_qs, u"Warennummer"_qs,
                     u"Waren-Bezeichnung"_qs, u"Ursprungsbundesland"_qs, u"Eigenmasse"_qs,
                     u"Rohmasse"_qs, u"Verfahren"_qs, u"Menge"_qs, u"Statistischer Wert"_qs}));
    // Country and mode of transport each have a column with their name beside the code.
    EXPECT_EQ(rowTexts(xlsxRows(book, u"Meldungen"_qs)[0].toArray()),
              (QStringList{u"Bezugsnummer"_qs, u"MRN"_qs, u"Erstellt"_qs, u"Zollstatus"_qs,
                           u"Bestimmungsland"_qs, u"Bestimmungsland (Name)"_qs, u"Kunde"_qs,
                           u"Rohmasse"_qs, u"Rechnungswert"_qs, u"Währung"_qs, u"Geschäftsart"_qs,
                           u"Incoterm"_qs, u"Beteiligtenkonstellation"_qs, u"Ausfuhrzollstelle"_qs,
                           u"Ausgangszollstelle"_qs, u"Verkehrszweig an der Grenze"_qs,
                           u"Verkehrszweig an der Grenze (Name)"_qs, u"Niederlassung"_qs}));
    // Header plus two rows on each sheet, as traced at sampleDocument.
    EXPECT_EQ(xlsxRows(book, u"Meldungen"_qs).size(), 3);
    EXPECT_EQ(xlsxRows(book, u"Positionen"_qs).size(), 3);
    EXPECT_EQ(xlsxRows(book, u"Packstücke"_qs).size(), 3);

    // The type names as readXlsx reports them.
    const QString text = u"text"_qs, number = u"number"_qs, date = u"date"_qs, empty = u"empty"_qs;
    const struct
    {
        const char16_t *sheet;
        int row, col;
        QString type;
        QVariant value;
        QString format;
    } cells[] = {
        {u"Meldungen", 1, 0, text, u"REF-4711"_qs, u"General"_qs},
        {u"Meldungen", 1, 1, text, u"24DE123456789012A1"_qs, u"General"_qs},
        {u"Meldungen", 1, 2, date, u"2008-10-16 10:11:00"_qs, u"DD.MM.YYYY hh:mm"_qs},
        {u"Meldungen", 1, 4, text, u"CH"_qs, u"General"_qs},
        {u"Meldungen", 1, 5, text, u"Schweiz"_qs, u"General"_qs},
        {u"Meldungen", 1, 6, text, u"Müller & Söhne – Größe ÄÖÜß"_qs, u"General"_qs},
        {u"Meldungen", 1, 7, number, 1234567.891, u"#,##0.00"_qs},
        {u"Meldungen", 1, 8, number, -12.0, u"#,##0.00"_qs},
        {u"Meldungen", 1, 9, text, u"CHF"_qs, u"General"_qs},
        {u"Meldungen", 1, 15, text, u"3"_qs, u"General"_qs},
        {u"Meldungen", 1, 16, text, u"Straßenverkehr"_qs, u"General"_qs},
        {u"Meldungen", 2, 0, text, u"B"_qs, u"General"_qs},
        {u"Meldungen", 2, 2, empty, QVariant(), u"General"_qs}, // "0": no date
        {u"Meldungen", 2, 5, text, u"XK"_qs, u"General"_qs},    // no name: the code alone
        {u"Meldungen", 2, 8, empty, QVariant(), u"General"_qs}, // not a number
        {u"Meldungen", 2, 16, text, u"6"_qs, u"General"_qs},
        {u"Positionen", 1, 0, text, u"REF-4711"_qs, u"General"_qs},
        {u"Positionen", 1, 1, text, u"24DE123456789012A1"_qs, u"General"_qs},
        {u"Positionen", 1, 2, number, 3.0, u"0"_qs},
        {u"Positionen", 1, 3, text, u"08040000"_qs, u"General"_qs},
        {u"Positionen", 1, 6, number, 0.125, u"#,##0.00"_qs},
        {u"Positionen", 1, 9, number, 2.5, u"#,##0.00"_qs},
        {u"Positionen", 1, 10, number, 9000000000.0, u"#,##0"_qs},
        {u"Positionen", 2, 2, number, 7.0, u"0"_qs},
        {u"Packstücke", 1, 0, text, u"REF-4711"_qs, u"General"_qs},
        {u"Packstücke", 2, 1, text, u"24DE123456789012A1"_qs, u"General"_qs},
        {u"Packstücke", 2, 2, number, 3.0, u"0"_qs},
        {u"Packstücke", 2, 3, number, 2.0, u"0"_qs},
        {u"Packstücke", 2, 4, number, 11.0, u"#,##0"_qs},
        {u"Packstücke", 2, 6, text, u"Zeichen \"1\"; Ölfass"_qs, u"General"_qs},
        {u"Auswertung", 0, 0, text, u"Währung / Kunde"_qs, u"General"_qs},
        {u"Auswertung", 0, 1, text, u"Rechnungspreis"_qs, u"General"_qs},
        {u"Auswertung", 0, 2, text, u"Währung"_qs, u"General"_qs},
        {u"Auswertung", 1, 1, number, 1500.5, u"#,##0.00"_qs},
        {u"Auswertung", 2, 0, text, u"Müller"_qs, u"General"_qs},
    };
    // Each entry names a sheet, a 0-based row (row 0 is the header), a column, the expected type,
    // value and number format.
    for (const auto &c : cells) {
        const QString sheet = QString::fromUtf16(c.sheet);
        SCOPED_TRACE(
            QStringLiteral("%1 row %2 col %3").arg(sheet).arg(c.row).arg(c.col).toStdString());
        const QJsonObject cell = xlsxCell(book, sheet, c.row, c.col);
        EXPECT_EQ(cell[u"t"].toString(), c.type);
        // An invalid QVariant turns into a JSON null, so the empty cells expect a null value.
        EXPECT_EQ(cell[u"v"], QJsonValue::fromVariant(c.value));
        EXPECT_EQ(cell[u"f"].toString(), c.format);
    }
    // Detail rows of the statistics are indented under their group row.
    EXPECT_EQ(xlsxCell(book, u"Auswertung"_qs, 1, 0)[u"i"].toInt(), 0);
    EXPECT_EQ(xlsxCell(book, u"Auswertung"_qs, 2, 0)[u"i"].toInt(), 1);

    // A text longer than a cell holds is cut to Excel's limit, and its column stays readable.
    const QString longText = xlsxCell(book, u"Positionen"_qs, 1, 4)[u"v"].toString();
    // 32767 is Excel's cell limit; the 40000-character description is cut to exactly that.
    EXPECT_EQ(longText.size(), 32767);
    const QJsonObject wareWidths = book[u"Positionen"].toObject()[u"widths"].toObject();
    // The file stores widths with the cell padding added: under one character more.
    EXPECT_GE(wareWidths[u"E"].toDouble(), 60);
    EXPECT_LT(wareWidths[u"E"].toDouble(), 61);
    EXPECT_GE(wareWidths[u"K"].toDouble(), 13); // "9.000.000.000"

    // Each filter range spans every header column over header plus data rows. "Meldungen" has 18
    // titles, so A to R; "Positionen" 11, so K; "Packstücke" 7, so G; "Auswertung" 3 columns, so
    // C. Each has 3 rows.
    const struct
    {
        const char16_t *sheet;
        QString filter;
    } frames[] = {{u"Meldungen", u"A1:R3"_qs},
                  {u"Positionen", u"A1:K3"_qs},
                  {u"Packstücke", u"A1:G3"_qs},
                  {u"Auswertung", u"A1:C3"_qs}};
    for (const auto &f : frames) {
        const QJsonObject sheet = book[QString::fromUtf16(f.sheet)].toObject();
        SCOPED_TRACE(QString::fromUtf16(f.sheet).toStdString());
        // Freezing at A2 keeps the header row in view while scrolling.
        EXPECT_EQ(sheet[u"freeze"].toString(), u"A2"_qs);
        EXPECT_EQ(sheet[u"filter"].toString(), f.filter);
        // Every column gets a width between the header's and the cap.
        const QJsonObject widths = sheet[u"widths"].toObject();
        // One width entry per header column, no more and no fewer.
        EXPECT_EQ(widths.size(), xlsxRows(book, QString::fromUtf16(f.sheet))[0].toArray().size());
        for (const QJsonValue &w : widths)
            EXPECT_TRUE(w.toDouble() >= 6 && w.toDouble() < 61) << w.toDouble();
    }
}

TEST_F(XlsxExportTest, EmptyDocumentGivesHeaderRowsOnly)
{
    const QString file = home.path(u"leer.xlsx"_qs);
    // An empty declaration list and no statistics: three sheets, each with only its header row.
    writeXlsxFile({}, nullptr, file);
    const QJsonObject book = readXlsx(file);
    EXPECT_EQ(book[u"sheets"].toArray().toVariantList(),
              (QVariantList{u"Meldungen"_qs, u"Positionen"_qs, u"Packstücke"_qs}));
    const QJsonArray rows = xlsxRows(book, u"Meldungen"_qs);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rowTexts(rows[0].toArray()).first(), u"Bezugsnummer"_qs);
    EXPECT_EQ(rowTexts(rows[0].toArray()).last(), u"Niederlassung"_qs);
    EXPECT_EQ(xlsxRows(book, u"Packstücke"_qs).size(), 1);
}

TEST_F(XlsxExportTest, FailureLeavesNoFileBehind)
{
    const DeclarationDocument doc = sampleDocument();
    const QString folder = home.path(u"ziel"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString inFolder = QDir(folder).filePath(u"export.xlsx"_qs);
    // A directory takes the target's name, so the export cannot put a file there.
    const QString asFolder = QDir(folder).filePath(u"ordner.xlsx"_qs);
    ASSERT_TRUE(QDir().mkpath(asFolder));

    const struct
    {
        const char *what;
        QString target;
        bool readOnlyFolder;
        QString reason;
    } cases[] = {
        {"folder missing", home.path(u"fehlt/export.xlsx"_qs), false, u"Ordner"_qs},
        {"folder in the target's place", asFolder, false, u"Ordner"_qs},
#ifdef Q_OS_LINUX
        {"write-protected folder", inFolder, true, u"keine Berechtigung"_qs},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshot of the folder; an unchanged list afterwards shows no temporary file was left.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);
        QString message;
        {
#ifdef Q_OS_LINUX
            // The guard lives only in this block, so the folder is writable again before the
            // checks and the next case.
            std::unique_ptr<ReadOnly> guard;
            if (c.readOnlyFolder) {
                guard = std::make_unique<ReadOnly>(folder);
                ASSERT_TRUE(guard->active());
            }
#endif
            try {
                writeXlsxFile(allDeclarations(doc), nullptr, c.target);
            } catch (const VelmaroError &e) {
                message = e.message();
            }
        }
        // Every failure message must be a German sentence opening with "Die ".
        EXPECT_TRUE(message.startsWith(u"Die "_qs)) << message.toStdString();
        // The path is compared in native form, as the message shows it.
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(c.target))) << message.toStdString();
        EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        // isFile is false both when nothing exists and when the directory case still holds a
        // directory.
        EXPECT_FALSE(QFileInfo(c.target).isFile());
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), before);
    }
}

// Texts from files and servers can hold characters a sheet's XML cannot carry, or look like
// Excel's own escapes. Each goes into a cell of every sheet; the file opens and every cell
// shows its text as it was (a lone surrogate, no character at all, as U+FFFD).
TEST_F(XlsxExportTest, EveryTextArrivesWhateverItHolds)
{
    // These two halves form one pair together; each alone is a lone surrogate.
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    const struct
    {
        const char *what;
        QString text;
        QString shown;
    } cases[] = {
        {"NUL inside", QString::fromUtf16(u"vor\0nach", 8), QString::fromUtf16(u"vor\0nach", 8)},
        {"U+FFFE", u"a\uFFFEb"_qs, u"a\uFFFEb"_qs},
        {"U+FFFF", u"\uFFFF"_qs, u"\uFFFF"_qs},
        {"other controls", u"a\u0001b\u001Bc\u007F"_qs, u"a\u0001b\u001Bc\u007F"_qs},
        {"carriage return and line feed", u"a\r\nb\tc"_qs, u"a\r\nb\tc"_qs},
        {"looks like an escape", u"_x0041_"_qs, u"_x0041_"_qs},
        {"escape-like in lower case, twice", u"x_x00e9__x005F_"_qs, u"x_x00e9__x005F_"_qs},
        {"almost an escape", u"_x12_ _x12345_ _y0041_"_qs, u"_x12_ _x12345_ _y0041_"_qs},
        {"lone high surrogate", u"K"_qs + high + u"e"_qs,
         u"K"_qs + QChar::ReplacementCharacter + u"e"_qs},
        {"lone low surrogate at the end", u"K"_qs + low, u"K"_qs + QChar::ReplacementCharacter},
        {"a whole pair stays", u"K"_qs + high + low, u"K"_qs + high + low},
        {"formula-like text stays text", u"=HYPERLINK(\"http://x\")"_qs,
         u"=HYPERLINK(\"http://x\")"_qs},
    };
    // One declaration per case, each with one goods item and one package, plus one statistics row.
    // Case i therefore lands in row i + 1 of every sheet.
    DeclarationDocument doc;
    XlsxStatistics stats;
    stats.labelTitle = u"Währung / Kunde"_qs;
    stats.valueTitle = u"Rechnungspreis"_qs;
    for (const auto &c : cases) {
        auto k = std::make_unique<KopfNode>();
        k->rec.Kunde = c.text;
        TWare w;
        w.Bezeichnung = c.text;
        WareNode *wn = k->appendWare(w);
        TPackSt p;
        p.Zeichen = c.text;
        wn->appendPack(p);
        doc.append(std::move(k));
        stats.rows.push_back({c.text, 1, QString(), false});
    }
    const QString file = home.path(u"zeichen.xlsx"_qs);
    writeXlsxFile(allDeclarations(doc), &stats, file);
    const QJsonObject book = readXlsx(file);
    // Four sheets, because statistics were passed.
    ASSERT_EQ(book[u"sheets"].toArray().size(), 4);

    const struct
    {
        const char16_t *sheet;
        int col;
    } places[] = {{u"Meldungen", 6}, {u"Positionen", 4}, {u"Packstücke", 6}, {u"Auswertung", 0}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        for (const auto &p : places) {
            const QString sheet = QString::fromUtf16(p.sheet);
            SCOPED_TRACE(sheet.toStdString());
            // Columns match the headers: "Kunde" is 6 in "Meldungen", "Waren-Bezeichnung" is 4 in
            // "Positionen", the marks are 6 in "Packstücke", and the label is 0 in "Auswertung".
            const QJsonObject cell = xlsxCell(book, sheet, int(i) + 1, p.col);
            EXPECT_EQ(cell[u"t"].toString(), u"text"_qs);
            EXPECT_EQ(cell[u"v"].toString(), cases[i].shown);
        }
    }
}

// A creation time Excel cannot hold as a date (before 1900, after 9999-12-31) stays the text the
// list shows, as a date would show "####" or a negative number.
TEST_F(XlsxExportTest, CreationTimesOutsideExcelsDatesStayText)
{
    // 1900-01-01 00:00 and 9999-12-31 23:59 are the edges that still become dates. Year 10000,
    // year 99999, the largest 32-bit year and 1899 stay text.
    const QString date = u"date"_qs, text = u"text"_qs;
    const struct
    {
        QString erstellt;
        QString type;
        QString value;
    } cases[] = {
        {u"01.01.1900 00:00"_qs, date, u"1900-01-01 00:00:00"_qs},
        {u"31.12.9999 23:59"_qs, date, u"9999-12-31 23:59:00"_qs},
        {u"01.01.10000 09:59"_qs, text, u"01.01.10000 09:59"_qs},
        {u"31.12.99999 23:59:59"_qs, text, u"31.12.99999 23:59:59"_qs},
        {u"31.12.2147483647 23:59"_qs, text, u"31.12.2147483647 23:59"_qs},
        {u"31.12.1899 23:59"_qs, text, u"31.12.1899 23:59"_qs},
    };
    DeclarationDocument doc;
    for (const auto &c : cases) {
        auto k = std::make_unique<KopfNode>();
        k->rec.erstellt = c.erstellt;
        doc.append(std::move(k));
    }
    const QString file = home.path(u"daten.xlsx"_qs);
    writeXlsxFile(allDeclarations(doc), nullptr, file);
    const QJsonObject book = readXlsx(file);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].erstellt.toStdString());
        // Column 2 is "Erstellt"; row i + 1 belongs to case i.
        const QJsonObject cell = xlsxCell(book, u"Meldungen"_qs, int(i) + 1, 2);
        EXPECT_EQ(cell[u"t"].toString(), cases[i].type);
        EXPECT_EQ(cell[u"v"].toString(), cases[i].value);
    }
}

// A killed export may have left its workbook file behind (earlier versions beside the target,
// a named one in the temporary folder where no unnamed file can be had); the next export
// removes both.
TEST_F(XlsxExportTest, LeftoversOfAKilledExportGoWithTheNext)
{
    const QString temp = home.path(u"tmp"_qs);
    const QString folder = home.path(u"ziel"_qs);
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The temporary folder comes from TMPDIR on Linux, from TMP or TEMP on Windows.
    const char *const variables[] = {"TMPDIR", "TMP", "TEMP"};
    // qgetenv gives a null array for an unset variable, which the restore step uses to tell unset
    // from empty.
    std::vector<std::pair<const char *, QByteArray>> saved;
    for (const char *name : variables) {
        saved.emplace_back(name, qgetenv(name));
        qputenv(name, QDir::toNativeSeparators(temp).toLocal8Bit());
    }
    // A null shared_ptr with a deleter still runs the deleter on reset or on leaving the test. The
    // environment is restored even when an ASSERT below returns early.
    std::shared_ptr<void> restore(nullptr, [&saved](void *) {
        for (const auto &[name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    });
    // Confirms QDir::tempPath now follows the changed variables; otherwise the leftover in temp
    // would never be looked at.
    ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(temp).canonicalPath());
    // A dotted name beside the target and an undotted one in the temporary folder; both hold a
    // half workbook and must be gone after the export.
    const QStringList leftovers = {temp + u"/velmaro-export-a1B2c3.xlsx"_qs,
                                   folder + u"/.velmaro-export-Zz9yX8.xlsx"_qs};
    for (const QString &name : leftovers) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK halb");
    }
    // Files of the user that merely look similar stay.
    const QStringList kept = {folder + u"/velmaro-export-a1B2c3.xlsx"_qs,
                              temp + u"/velmaro-export-zu-lang.xlsx"_qs};
    for (const QString &name : kept) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const DeclarationDocument doc = sampleDocument();
    writeXlsxFile(allDeclarations(doc), nullptr, folder + u"/export.xlsx"_qs);
    // Restores the variables before the checks, so a failing EXPECT cannot leave them changed.
    restore.reset();

    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(name)) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    // Only the new export and the user's look-alike remain beside the target.
    EXPECT_EQ(QDir(folder).entryList(all),
              (QStringList{u"export.xlsx"_qs, u"velmaro-export-a1B2c3.xlsx"_qs}));
    EXPECT_EQ(QDir(temp).entryList(all), QStringList{u"velmaro-export-zu-lang.xlsx"_qs});
}

#ifdef Q_OS_LINUX
// The program runs under the user's locale, where the decimal separator may be a comma; the
// file must carry numbers in Excel's own form all the same.
TEST_F(XlsxExportTest, NumbersSurviveACommaLocale)
{
    const QString locales = home.path(u"locales"_qs);
    ASSERT_TRUE(QDir().mkpath(locales));
    // Builds the German locale into a private folder, because the system may not have it; LOCPATH
    // below makes the C library look there.
    if (QProcess::execute(u"localedef"_qs, {u"-i"_qs, u"de_DE"_qs, u"-f"_qs, u"UTF-8"_qs,
                                            locales + u"/de_DE.UTF-8"_qs})
        != 0)
        GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(locales));
    // setlocale's returned text can be overwritten by the next call, so the current name is copied
    // first.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // Only a comma separator makes the test meaningful; a locale that loads with a dot would prove
    // nothing.
    const bool comma = german && std::localeconv()->decimal_point == std::string(",");

    const DeclarationDocument doc = sampleDocument();
    const QString file = home.path(u"komma.xlsx"_qs);
    QString failure;
    try {
        writeXlsxFile(allDeclarations(doc), nullptr, file);
    } catch (const VelmaroError &e) {
        failure = e.message();
    }
    // Locale and LOCPATH are restored before any ASSERT, so a failure cannot leak the comma locale
    // into later tests.
    std::setlocale(LC_NUMERIC, before.c_str());
    qputenv("LOCPATH", oldLocPath);
    ASSERT_TRUE(comma) << "the German locale did not take effect";
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    const QJsonObject book = readXlsx(file);
    // Exact comparison: the number must be written in the dot form, or a reader would get a
    // different or no value.
    EXPECT_EQ(xlsxCell(book, u"Meldungen"_qs, 1, 7)[u"v"].toDouble(), 1234567.891);
    EXPECT_EQ(xlsxCell(book, u"Positionen"_qs, 1, 6)[u"v"].toDouble(), 0.125);
    // Width computation must also work under the comma locale.
    EXPECT_GE(book[u"Meldungen"].toObject()[u"widths"].toObject()[u"A"].toDouble(), 6);
}
#endif

#ifdef Q_OS_UNIX
// FileSizeLimit caps file size at 2048 bytes, below what the export needs for this workbook, so
// the save fails like a full disk.
TEST_F(XlsxExportTest, FullDiskKeepsTheOldFile)
{
    const DeclarationDocument doc = sampleDocument();
    const QString file = home.path(u"export.xlsx"_qs);
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    QString message;
    {
        const FileSizeLimit limit(2048);
        try {
            writeXlsxFile(allDeclarations(doc), nullptr, file);
        } catch (const VelmaroError &e) {
            message = e.message();
        }
    }
    // On Unix native separators equal Qt's, so the plain path is enough.
    EXPECT_TRUE(message.contains(file)) << message.toStdString();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("alt"));
    // The only workbook left is the old one; no temporary copy of the failed export remains.
    EXPECT_EQ(QDir(home.path(QString())).entryList({u"*.xlsx"_qs}, QDir::Files | QDir::Hidden),
              QStringList{u"export.xlsx"_qs});
}
#endif

} // namespace
