/*
 * Implements the velmaro-cli subcommands and their dispatch. runCli looks the first argument up in
 * kCommands, answers --help from the table's text, and otherwise calls the command's run function
 * with the remaining arguments. Each command pulls its options out of a copy of the arguments with
 * takeOption or removeAll. It then loads the named .vrq files with loadAll and either writes a
 * file or prints JSON built with JsonWriter through printOut. Failures travel as exceptions,
 * UsageError for wrong calls and VelmaroError for everything else, and runCli turns them into a
 * message on standard error and an exit status.
 */
#include "cli/commands.h"

#include "cli/cliserver.h"
#include "cli/json.h"
#include "config/keystring.h"
#include "config/options.h"
#include "files/csvexport.h"
#include "files/declarationfile.h"
#include "files/xlsxexport.h"
#include "model/exportproof.h"
#include "print/listprint.h"
#include "print/statsprint.h"
#include "server/proofarchive.h"
#include "stats/currencysums.h"
#include "stats/statistics.h"
#include "stats/statsheet.h"
#include "util/displaytext.h"
#include "util/velmaroerror.h"

#include <QFile>
#include <QTextStream>

#include <functional>
#include <new>

namespace {

// Exit statuses returned by runCli: kOk on success, kError for a VelmaroError or lack of memory,
// and kUsage for an unknown command, no arguments or a UsageError.
constexpr int kOk = 0;
constexpr int kError = 1;
constexpr int kUsage = 2;
// Some export is in customs' follow-up or past its deadline: a scheduled job can warn.
constexpr int kProofsOverdue = 3;

// Thrown by argument parsing in any command; runCli catches it, prints the text followed by that
// command's help and returns kUsage.
struct UsageError
{
    QString text;
};

// Uses a fresh QTextStream per call; its destructor flushes, so each message reaches standard
// error at once.
void printErr(const QString &text)
{
    QTextStream err(stderr);
    err << text << '\n';
}

// Writes the already encoded bytes unchanged through a QFile on stdout, so no text conversion
// takes place; if stdout cannot be opened, nothing is written and no error is reported.
void printOut(const QByteArray &bytes)
{
    QFile out;
    if (out.open(stdout, QIODevice::WriteOnly))
        out.write(bytes);
}

// Loads the first file as "Öffnen..." does and adds the others as "Datei hinzufügen..." does.
DeclarationDocument loadAll(const QStringList &files)
{
    // Checked here so that every command reading input files gives the same usage error when none
    // is named.
    if (files.isEmpty())
        throw UsageError{u"Es fehlt mindestens eine Velmaro-Datei."_qs};
    DeclarationDocument doc;
    // The first file replaces the empty document's content, and the loop adds each later file in
    // the given order.
    doc.replaceWith(readNamedDeclarationFile(files.first()));
    for (qsizetype i = 1; i < files.size(); ++i)
        doc.add(readNamedDeclarationFile(files[i]));
    return doc;
}

// Writes one declaration as a JSON object with a fixed key order, nesting its goods under Waren
// and each good's packages under Packstuecke; most lines join a key and its value with the comma
// operator.
void writeKopf(JsonWriter &j, const TKopf &k)
{
    j.beginObject();
    j.key("KopfIndex"), j.value(k.KopfIndex);
    j.key("Bezugsnr"), j.value(k.Bezugsnr);
    j.key("MRN"), j.value(k.MRN);
    j.key("Kommentar"), j.value(k.Kommentar);
    j.key("Bestimmungsland"), j.value(k.Bestimmungsland);
    j.key("Kunde"), j.value(k.Kunde);
    j.key("Rohmasse"), j.value(k.Rohmasse);
    j.key("Rechnungspreis"), j.value(k.Rechnungspreis);
    j.key("Waehrung"), j.value(k.Waehrung);
    j.key("Geschsart"), j.value(k.Geschsart);
    j.key("Incoterm"), j.value(k.Incoterm);
    j.key("Beteiligtenkonstellation"), j.value(k.Beteiligtenkonstellation);
    j.key("Ausfuhrzollstelle"), j.value(k.Ausfuhrzollstelle);
    j.key("Ausgangszollstelle"), j.value(k.Ausgangszollstelle);
    j.key("VerkehrszweigGrenze"), j.value(k.VerkehrszweigGrenze);
    j.key("ZollStatus"), j.value(k.ZollStatus);
    j.key("erstellt"), j.value(k.erstellt);
    j.key("LogFileExists"), j.value(k.LogFileExists);
    j.key("VorgangsID"), j.value(k.VorgangsID);
    j.key("Referenz"), j.value(k.Referenz);
    j.key("Niederlassung"), j.value(k.Niederlassung);
    j.key("Waren");
    j.beginArray();
    for (const TWare *w : k.Waren) {
        j.beginObject();
        j.key("KopfIndex"), j.value(w->KopfIndex);
        j.key("WareIndex"), j.value(w->WareIndex);
        j.key("Warennummer"), j.value(w->Warennummer);
        j.key("Bezeichnung"), j.value(w->Bezeichnung);
        j.key("Ursprungsbundesland"), j.value(w->Ursprungsbundesland);
        j.key("Eigenmasse"), j.value(w->Eigenmasse);
        j.key("Rohmasse"), j.value(w->Rohmasse);
        j.key("Verfahren"), j.value(w->Verfahren);
        j.key("StatWert"), j.value(w->StatWert);
        j.key("Menge"), j.value(w->Menge);
        j.key("Packstuecke");
        j.beginArray();
        for (const TPackSt *p : w->Packstuecke) {
            j.beginObject();
            j.key("KopfIndex"), j.value(p->KopfIndex);
            j.key("WareIndex"), j.value(p->WareIndex);
            j.key("Nr"), j.value(p->Nr);
            j.key("Anzahl"), j.value(p->Anzahl);
            j.key("Art"), j.value(p->Art);
            j.key("Zeichen"), j.value(p->Zeichen);
            j.endObject();
        }
        j.endArray();
        j.endObject();
    }
    j.endArray();
    j.endObject();
}

int cmdShow(const QStringList &args)
{
    const DeclarationDocument doc = loadAll(args);
    JsonWriter j;
    j.beginObject();
    // Both period bounds are written as dd.MM.yyyy text; an invalid QDate gives an empty string.
    j.key("from"), j.value(doc.fromDate.toString(u"dd.MM.yyyy"_qs));
    j.key("to"), j.value(doc.toDate.toString(u"dd.MM.yyyy"_qs));
    j.key("declarations");
    j.beginArray();
    for (const auto &node : doc.nodes())
        writeKopf(j, node->rec);
    j.endArray();
    j.endObject();
    printOut(j.bytes() + '\n');
    return kOk;
}

int cmdSave(const QStringList &args)
{
    // args[0] names the output and the rest are inputs; with only one argument this gives the
    // usage message instead of loadAll's message about a missing file.
    if (args.size() < 2)
        throw UsageError{u"Zu wenige Argumente."_qs};
    const DeclarationDocument doc = loadAll(args.mid(1));
    saveDeclarationFile(doc, args[0]);
    return kOk;
}

int cmdCsv(const QStringList &args)
{
    if (args.size() < 2)
        throw UsageError{u"Zu wenige Argumente."_qs};
    const DeclarationDocument doc = loadAll(args.mid(1));
    writeCsvFile(doc, args[0]);
    return kOk;
}

// Takes "--name VALUE" out of `args`; empty when absent.
QString takeOption(QStringList &args, const QString &name)
{
    // Only the first occurrence is taken, and the value is whatever follows it, even if it starts
    // with --. Example: [--measure, Rohmasse, a.vrq] returns Rohmasse and leaves [a.vrq].
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return QString();
    // The option is the last argument, so there is no value to take.
    if (at + 1 >= args.size())
        throw UsageError{u"Nach %1 fehlt der Wert."_qs.arg(name)};
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
}

// The totals per currency, when asked for, close the list as rows marked "summe".
void writeStatRows(JsonWriter &j, const std::vector<StatRow> &rows, const StatSelection &sel,
                   bool detail, const std::vector<StatPrintLine> &currencySums = {})
{
    // Recurses for children with detail set to true and no sums, so currency sums only ever close
    // the top-level list.
    j.beginArray();
    for (const StatRow &row : rows) {
        j.beginObject();
        // Each row yields two cells, column 0 and column 1, both formatted by statCellText from
        // the selection and the row's item.
        j.key("text0"), j.value(statCellText(sel.measure, sel.grouping, row.item, detail, 0));
        j.key("text1"), j.value(statCellText(sel.measure, sel.grouping, row.item, detail, 1));
        j.key("children");
        writeStatRows(j, row.children, sel, true);
        j.endObject();
    }
    for (const StatPrintLine &sum : currencySums) {
        j.beginObject();
        j.key("text0"), j.value(sum.label);
        j.key("text1"), j.value(sum.value);
        j.key("children"), j.beginArray(), j.endArray();
        j.key("summe"), j.value(true);
        j.endObject();
    }
    j.endArray();
}

// Turns the texts of --measure and --group into a selection; on failure the message lists, for
// every measure, the groupings that go with it.
StatSelection statSelectionOf(const QString &measure, const QString &group)
{
    const std::optional<StatSelection> sel = findStatSelection(measure, group);
    if (!sel) {
        QString known;
        const QStringList measures = statMeasureTexts();
        // The measure's position m is passed as TAnzeigeNach, so the list from statMeasureTexts is
        // taken to follow that enum's order.
        for (int m = 0; m < measures.size(); ++m)
            known += u"\n  "_qs + measures[m] + u": "_qs
                     + statGroupingTexts(TAnzeigeNach(m)).join(u", "_qs);
        throw UsageError{u"Unbekannte Auswertung „%1“ / „%2“. Möglich sind:"_qs.arg(measure, group)
                         + known};
    }
    return *sel;
}

int cmdStats(const QStringList &arguments)
{
    // Works on a copy, because takeOption and removeAll shrink the list until only the input files
    // remain.
    QStringList args = arguments;
    const QString measure = takeOption(args, u"--measure"_qs);
    const QString group = takeOption(args, u"--group"_qs);
    const QString pdf = takeOption(args, u"--pdf"_qs);
    // Off by default: the totals per currency would add rows to the established output.
    const bool withCurrencySums = args.removeAll(u"--summen-je-waehrung"_qs) > 0;
    if (measure.isEmpty() || group.isEmpty())
        throw UsageError{u"--measure und --group sind anzugeben."_qs};
    // statSelectionOf throws rather than returning nothing, so sel always holds a value below.
    const std::optional<StatSelection> sel = statSelectionOf(measure, group);
    // Files are loaded only after the options are checked, so a wrong option fails without reading
    // any file.
    const DeclarationDocument doc = loadAll(args);
    const std::vector<StatRow> rows =
        computeStatistics(doc.KopfList(), sel->measure, sel->grouping);
    // The PDF is the window's printout, sums included; the JSON lists them only when asked.
    const std::vector<StatPrintLine> sums = statCurrencySums(doc.KopfList(), *sel);
    if (!pdf.isEmpty())
        writeStatisticsPdf(rows, sel->measure, sel->grouping, doc.fromDate, doc.toDate, pdf, sums);
    JsonWriter j;
    writeStatRows(j, rows, *sel, false, withCurrencySums ? sums : std::vector<StatPrintLine>());
    printOut(j.bytes() + '\n');
    return kOk;
}

// Like csv; the sheet "Auswertung" holds the statistics chosen with --measure and --group, by
// default the one the window "Auswertungen" opens with.
int cmdXlsx(const QStringList &arguments)
{
    // Options are taken out first so that the output path and the inputs are positional, wherever
    // the options stood.
    QStringList args = arguments;
    const QString measure = takeOption(args, u"--measure"_qs);
    const QString group = takeOption(args, u"--group"_qs);
    // Both or neither: giving exactly one of the two is a usage error.
    if (measure.isEmpty() != group.isEmpty())
        throw UsageError{u"--measure und --group sind nur zusammen anzugeben."_qs};
    // An unknown pair is reported here, before the argument count is checked below.
    const StatSelection sel = measure.isEmpty() ? StatSelection() : statSelectionOf(measure, group);
    if (args.size() < 2)
        throw UsageError{u"Zu wenige Argumente."_qs};
    const DeclarationDocument doc = loadAll(args.mid(1));
    // The statistics are computed over the whole document and converted for the Auswertung sheet;
    // the declaration sheets come from allDeclarations.
    const XlsxStatistics stats =
        statisticsForXlsx(computeStatistics(doc.KopfList(), sel.measure, sel.grouping), sel);
    writeXlsxFile(allDeclarations(doc), &stats, args[0]);
    return kOk;
}

// "options init | get KEY [--unscramble] | set KEY VALUE [--scramble]" on the options file
// of the data folder. Values are printed only when asked for; nothing else echoes them.
int cmdOptions(const QStringList &arguments)
{
    // The flags are removed wherever they stand, so only the action and its operands stay in args.
    QStringList args = arguments;
    const bool unscramble = args.removeAll(u"--unscramble"_qs) > 0;
    const bool scramble = args.removeAll(u"--scramble"_qs) > 0;
    if (args.isEmpty())
        throw UsageError{u"Es fehlt die Aktion: init, get oder set."_qs};
    const QString action = args.takeFirst();
    // init accepts no operands and neither flag; any other shape falls through to the final usage
    // error.
    if (action == u"init" && args.isEmpty() && !scramble && !unscramble) {
        QTextStream out(stdout);
        // initOptionsFile returns true when it created the file; either way the status is kOk.
        if (initOptionsFile())
            out << u"Optionsdatei angelegt: "_qs << optionsFileName() << '\n';
        else
            out << u"Optionsdatei ist bereits vorhanden: "_qs << optionsFileName() << '\n';
        return kOk;
    }
    // get takes exactly one key; --unscramble is allowed, --scramble is not.
    if (action == u"get" && args.size() == 1 && !scramble) {
        QString value = ReadOption(args[0]);
        // An empty value is not unscrambled, and the output is then a bare newline.
        if (unscramble && !value.isEmpty())
            value = unscrambleCredential(value);
        printOut(value.toUtf8() + '\n');
        return kOk;
    }
    // set takes a key and a value; with --scramble the stored text is scrambleCredential's output,
    // which throws for values it cannot hold.
    if (action == u"set" && args.size() == 2 && !unscramble) {
        WriteOption(args[0], scramble ? scrambleCredential(args[1]) : args[1]);
        return kOk;
    }
    // Reached for an unknown action, a wrong operand count, or a flag that does not fit the
    // action.
    throw UsageError{u"Ungültiger Aufruf von „options“."_qs};
}

int cmdPrint(const QStringList &args)
{
    if (args.size() < 2)
        throw UsageError{u"Zu wenige Argumente."_qs};
    const DeclarationDocument doc = loadAll(args.mid(1));
    writeDeclarationListPdf(doc, args[0]);
    return kOk;
}

// Pads every column to its widest cell; numbers stand right.
QString textTable(const std::vector<QStringList> &rows, const QList<bool> &rightAligned)
{
    // Each column's width is the longest cell in that column over all rows, and rows may differ in
    // length. Example: rows [a, 10] and [bbb, 5] with {false, true} give widths 3 and 2 and the
    // lines "a    10" and "bbb   5".
    QList<qsizetype> widths;
    for (const QStringList &row : rows)
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.append(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += u"  "_qs;
            // Columns beyond the end of the flag list are left-aligned.
            const bool right = c < rightAligned.size() && rightAligned[c];
            line += right ? row[c].rightJustified(widths[c]) : row[c].leftJustified(widths[c]);
        }
        // Drops the padding that a left-aligned last column leaves behind.
        while (line.endsWith(u' '))
            line.chop(1);
        out += line + u'\n';
    }
    return out;
}

// "ausfuhrnachweise [--stichtag DAY] [--archiv DIR] [--json] FILE.vrq...": class, age and
// stage of every declaration, in file order.
int cmdAusfuhrnachweise(const QStringList &arguments)
{
    // Works on a copy for the option parsing below, after which only input files should remain.
    QStringList args = arguments;
    const QString dayText = takeOption(args, u"--stichtag"_qs);
    const QString archiveFolder = takeOption(args, u"--archiv"_qs);
    const bool json = args.removeAll(u"--json"_qs) > 0;
    // Any leftover argument starting with -- is unknown, since every known option has been removed
    // by now.
    for (const QString &arg : std::as_const(args))
        if (arg.startsWith(u"--"_qs))
            throw UsageError{u"Unbekannte Option „%1“."_qs.arg(arg)};
    // Without --stichtag the reference day is today's date from the system clock.
    const QDate stichtag =
        dayText.isEmpty() ? QDate::currentDate() : parseCliDay(dayText, u"--stichtag"_qs);
    const bool withArchive = !archiveFolder.isEmpty();
    // The default archive is only replaced and checked when --archiv is given; a missing folder is
    // a VelmaroError, not a usage error.
    ProofArchive archive;
    if (withArchive) {
        archive = ProofArchive(archiveFolder);
        if (!archive.exists())
            throw VelmaroError(u"Der Ordner „%1“ ist nicht vorhanden."_qs.arg(archiveFolder));
    }
    // Files are loaded only after the archive folder is known to exist.
    const DeclarationDocument doc = loadAll(args);

    // Set once any declaration's stage counts as urgent; it decides the exit status.
    bool overdue = false;
    // Zero-initialised counters indexed by the numeric value of ExportClass and ExportStage.
    int classCounts[kExportClassCount] = {};
    int stageCounts[kExportStageCount] = {};
    int unknownStage = 0;
    JsonWriter j;
    j.beginObject();
    j.key("stichtag"), j.value(stichtag.toString(Qt::ISODate));
    j.key("meldungen");
    j.beginArray();
    const QLocale german(QLocale::German);
    std::vector<QStringList> rows;
    QStringList head = {u"Bezugsnummer"_qs, u"MRN"_qs,    u"Status"_qs, u"Erstellt"_qs,
                        u"Tage"_qs,         u"Klasse"_qs, u"Stufe"_qs};
    if (withArchive)
        head << u"Nachweis im Archiv"_qs;
    rows.push_back(head);
    for (const auto &node : doc.nodes()) {
        const TKopf &k = node->rec;
        const ExportProofState state = exportProofState(k, stichtag);
        ++classCounts[int(state.klasse)];
        // Only declarations with a stage are counted by stage; an open one without a stage has an
        // unknown age and is counted separately.
        if (state.stufe) {
            ++stageCounts[int(*state.stufe)];
            overdue = overdue || exportStageIsUrgent(*state.stufe);
        } else if (state.klasse == ExportClass::Offen) {
            ++unknownStage;
        }
        // The archive is asked only when --archiv was given.
        const bool inArchive = withArchive && archive.has(k);
        j.beginObject();
        j.key("MRN"), j.value(k.MRN);
        j.key("Bezugsnr"), j.value(k.Bezugsnr);
        j.key("ZollStatus"), j.value(k.ZollStatus);
        j.key("erstellt"), j.value(k.erstellt);
        j.key("tage");
        // An unknown age becomes JSON null rather than a number.
        state.tage ? j.value(qint64(*state.tage)) : j.nullValue();
        j.key("klasse"), j.value(exportClassWord(state.klasse));
        j.key("stufe");
        state.stufe ? j.value(exportStageWord(*state.stufe)) : j.nullValue();
        // The key is present only with --archiv, so output without it has no nachweis_im_archiv
        // field.
        if (withArchive)
            j.key("nachweis_im_archiv"), j.value(inArchive);
        j.key("Kunde"), j.value(k.Kunde);
        j.key("Bestimmungsland"), j.value(k.Bestimmungsland);
        j.key("VorgangsID"), j.value(k.VorgangsID);
        j.endObject();
        // Cells follow the order of head; a missing stage shows unbekannt for an open declaration
        // and a dash for any other.
        QStringList row = {k.Bezugsnr,
                           k.MRN,
                           k.ZollStatus,
                           k.erstellt,
                           state.tage ? german.toString(*state.tage) : u"unbekannt"_qs,
                           exportClassText(state.klasse),
                           state.stufe
                               ? exportStageText(*state.stufe)
                               : (state.klasse == ExportClass::Offen ? u"unbekannt"_qs : u"–"_qs)};
        if (withArchive)
            row << (inArchive ? u"ja"_qs : u"nein"_qs);
        // Texts from a file may hold line breaks or tabs that would tear the table apart.
        for (QString &cell : row)
            for (QChar &ch : cell)
                if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator
                    || ch == QChar::ParagraphSeparator)
                    ch = u' ';
        rows.push_back(row);
    }
    j.endArray();
    j.endObject();
    // The loop builds both the JSON and the table, but only one of them is printed.
    if (json) {
        printOut(j.bytes() + '\n');
    } else {
        QString text = u"Stichtag: "_qs + german.toString(stichtag, u"dd.MM.yyyy"_qs) + u"\n\n"_qs;
        // Only column 4, Tage, stands right; the eighth flag covers the archive column when it
        // exists.
        text += textTable(rows, {false, false, false, false, true, false, false, false});
        text += u"\n"_qs;
        // Every class and every stage gets a line, even with a count of zero; the unknown-age line
        // appears only when its count is nonzero.
        for (int c = 0; c < kExportClassCount; ++c)
            text += exportClassText(ExportClass(c)) + u": "_qs + german.toString(classCounts[c])
                    + u'\n';
        for (int s = 0; s < kExportStageCount; ++s)
            text += u"  "_qs + exportStageText(ExportStage(s)) + u": "_qs
                    + german.toString(stageCounts[s]) + u'\n';
        if (unknownStage > 0)
            text += u"  Alter unbekannt: "_qs + german.toString(unknownStage) + u'\n';
        printOut(text.toUtf8());
    }
    // kProofsOverdue is returned whether the JSON or the table was printed.
    return overdue ? kProofsOverdue : kOk;
}

// One subcommand: name is compared exactly with the first argument, help is shown for --help and
// in the overall help, and run receives the arguments after the name.
struct Command
{
    const char *name;
    const char *help;
    std::function<int(const QStringList &)> run;
};

// The order here is the order of the overall help; names must be unique, because runCli keeps the
// last match.
const Command kCommands[] = {
    {"show",
     "velmaro-cli show DATEI.vrq [WEITERE.vrq ...]\n"
     "  Lädt die erste Datei wie \"Öffnen...\", fügt die weiteren wie \"Datei hinzufügen...\"\n"
     "  hinzu und gibt Zeitraum und alle Meldungen als JSON aus.",
     cmdShow},
    {"save",
     "velmaro-cli save AUSGABE.vrq EINGABE.vrq [WEITERE.vrq ...]\n"
     "  Lädt wie \"show\" und speichert das Ergebnis wie \"Speichern...\".",
     cmdSave},
    {"csv",
     "velmaro-cli csv AUSGABE.csv EINGABE.vrq [WEITERE.vrq ...]\n"
     "  Lädt wie \"show\" und exportiert alle Meldungen wie \"Daten Exportieren\".",
     cmdCsv},
    {"xlsx",
     "velmaro-cli xlsx [--measure MASS --group GRUPPE] AUSGABE.xlsx EINGABE.vrq [WEITERE.vrq ...]\n"
     "  Lädt wie \"show\" und exportiert alle Meldungen als Excel-Datei mit den Blättern\n"
     "  \"Meldungen\", \"Positionen\", \"Packstücke\" und \"Auswertung\" (MASS und GRUPPE wie bei\n"
     "  \"stats\"; ohne Angabe Rechnungspreis nach Währung).",
     cmdXlsx},
    {"stats",
     "velmaro-cli stats --measure MASS --group GRUPPE [--pdf AUSGABE.pdf] [--summen-je-waehrung]\n"
     "                  EINGABE.vrq [...]\n"
     "  Lädt wie \"show\" und gibt die Auswertung wie im Fenster \"Auswertungen\" als JSON aus;\n"
     "  mit --pdf zusätzlich als Ausdruck (A4 hoch) in eine PDF-Datei. Beim Rechnungspreis nach\n"
     "  Kunde, Bestimmungsland oder Niederlassung folgen im Ausdruck die Zeilen \"Summe EUR\",\n"
     "  \"Summe CHF\" ... wie im Fenster; im JSON nur mit --summen-je-waehrung (\"summe\": true).\n"
     "  MASS: \"Rechnungspreis\", \"Statistischer Wert\", \"Packstücke\" oder \"Rohmasse\";\n"
     "  GRUPPE: ein Eintrag von \"und:\", z. B. \"Währung\", \"Kunde\", \"Verpackungsart\".",
     cmdStats},
    {"print",
     "velmaro-cli print AUSGABE.pdf EINGABE.vrq [WEITERE.vrq ...]\n"
     "  Lädt wie \"show\" und druckt alle Meldungen als Liste (A4 quer) in eine PDF-Datei.",
     cmdPrint},
    {"options",
     "velmaro-cli options init | get SCHLÜSSEL [--unscramble] | set SCHLÜSSEL WERT [--scramble]\n"
     "  Arbeitet auf options.xml im Datenordner (VELMARO_DATA_DIR oder ~/.local/share/Velmaro).\n"
     "  init legt eine leere Optionsdatei an, falls keine vorhanden ist (für Administratoren).\n"
     "  get gibt einen Wert aus, mit --unscramble entschlüsselt (KorvanUser, KorvanPass, ...).\n"
     "  set speichert einen Wert, mit --scramble in der verschlüsselten Form.",
     cmdOptions},
    {"check-connection",
     "velmaro-cli check-connection [--host URL]\n"
     "  Fragt den Verbindungstest-Dienst des Zollservers, ob er erreichbar ist. Ohne --host\n"
     "  gilt die Adresse aus den Optionen (KorvanHost).",
     cmdCheckConnection},
    {"fetch",
     "velmaro-cli fetch --from DATUM --to DATUM [ANMELDUNG] AUSGABE.vrq\n"
     "  Ruft die Meldungen des Zeitraums vom Zollserver ab wie \"Meldungen nach Zeitraum\"\n"
     "  und speichert sie wie \"Speichern...\". DATUM: JJJJ-MM-TT oder TT.MM.JJJJ.\n"
     "  ANMELDUNG: --host URL, --kunde NUMMER, --benutzer NAME, --mandant NUMMER; fehlende\n"
     "  Werte kommen aus den Optionen, das Passwort aus den Optionen oder der\n"
     "  Umgebungsvariablen VELMARO_PASSWORD (nie als Argument).",
     cmdFetch},
    {"documents",
     "velmaro-cli documents --from DATUM --to DATUM [ANMELDUNG] ORDNER\n"
     "  Speichert alle Dokumente (Logbuch, ABD, Ausfuhrnachweis) des Zeitraums wie\n"
     "  \"Dokumente nach Zeitraum\" in den Ordner und nennt jede Datei. Anmeldung wie bei fetch.",
     cmdDocuments},
    {"ausfuhrnachweise",
     "velmaro-cli ausfuhrnachweise [--stichtag JJJJ-MM-TT] [--archiv ORDNER] [--json]\n"
     "                             DATEI.vrq [WEITERE.vrq ...]\n"
     "  Zeigt für jede Meldung, ob der Ausgang bestätigt ist, und bei offenen Ausfuhren das\n"
     "  Alter in Tagen seit \"erstellt\" und die Stufe (wartet, Alternativnachweis möglich,\n"
     "  Nachforschung, Frist abgelaufen), als Tabelle oder mit --json als JSON. Stichtag ist\n"
     "  ohne Angabe heute. Mit --archiv wird geprüft, ob der Ausfuhrnachweis im Ordner liegt.\n"
     "  Rückgabewert 3, wenn eine Meldung in Nachforschung oder ihre Frist abgelaufen ist.",
     cmdAusfuhrnachweise},
    {"status-aktualisieren",
     "velmaro-cli status-aktualisieren [ANMELDUNG] EIN.vrq AUS.vrq\n"
     "  Fragt wie \"Status aktualisieren\" beim Zollserver den aktuellen Status der Meldungen\n"
     "  aus EIN ab, die noch auf Überlassung oder Ausgang warten (über die Übersicht der\n"
     "  Erstelltage), setzt Status, Kommentar und Dokumentkennzeichen neu und speichert alles\n"
     "  als AUS (AUS darf EIN sein). Gibt aus, was sich geändert hat. Anmeldung wie bei fetch.",
     cmdStatusAktualisieren},
};

// Joins every command's help in table order, each followed by a blank line.
QString overallHelp()
{
    QString text = u"Aufruf: velmaro-cli BEFEHL [ARGUMENTE]\n\nBefehle:\n"_qs;
    for (const auto &c : kCommands)
        text += QString::fromUtf8(c.help) + u"\n\n"_qs;
    text += u"Jeder Befehl zeigt mit --help seine Hilfe."_qs;
    return text;
}

} // namespace

// Decides from the raw argv before any application object exists: true for print, and for stats
// with --pdf anywhere after the command name.
bool cliNeedsFonts(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const QByteArray command(argv[1]);
    if (command == "print")
        return true;
    if (command == "stats")
        for (int i = 2; i < argc; ++i)
            if (QByteArray(argv[i]) == "--pdf")
                return true;
    return false;
}

int runCli(const QStringList &args)
{
    // Only the first argument is checked here. With no arguments the help goes to standard error
    // with kUsage; an explicit --help sends it to standard output with kOk.
    if (args.isEmpty() || args[0] == u"--help" || args[0] == u"-h") {
        QTextStream(args.isEmpty() ? stderr : stdout) << overallHelp() << '\n';
        return args.isEmpty() ? kUsage : kOk;
    }
    const Command *command = nullptr;
    // The loop does not stop at a match, so with duplicate names the last entry wins.
    for (const auto &c : kCommands)
        if (args[0] == QLatin1String(c.name))
            command = &c;
    if (!command) {
        printErr(u"Unbekannter Befehl „%1“.\n\n"_qs.arg(args[0]) + overallHelp());
        return kUsage;
    }
    const QStringList rest = args.mid(1);
    // --help or -h anywhere after the command shows its help instead of running it, even where it
    // would be an option's value, as in options set KEY --help.
    if (rest.contains(u"--help"_qs) || rest.contains(u"-h"_qs)) {
        QTextStream(stdout) << QString::fromUtf8(command->help) << '\n';
        return kOk;
    }
    // Only these three exception types are caught; any other leaves runCli.
    try {
        return command->run(rest);
    } catch (const UsageError &e) {
        printErr(e.text + u"\n\nAufruf: "_qs + QString::fromUtf8(command->help));
        return kUsage;
    } catch (const VelmaroError &e) {
        // A message may quote a server's or a file's text of any length.
        printErr(readableText(e.message(), 4000, 60));
        return kError;
    } catch (const std::bad_alloc &) {
        // Lack of memory maps to kError with a fixed message.
        printErr(u"Für diesen Vorgang reicht der Arbeitsspeicher nicht aus."_qs);
        return kError;
    }
}
