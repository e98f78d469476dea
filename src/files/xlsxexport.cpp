#include "files/xlsxexport.h"

#include "model/declarationdocument.h"
#include "util/atomicwrite.h"
#include "util/velmaroerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <span>
#include <string>

#include <locale.h>

namespace {

// Excel's limits: a cell holds at most this many characters, a sheet this many rows.
constexpr qsizetype kMaxCellText = 32767;
constexpr qint64 kMaxRows = LXW_ROW_MAX;
// Column widths are estimated from the longest text, within these bounds (in characters).
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;

enum class Kind {
    Text,
    Amount,   // two decimals with thousands separators
    Whole,    // a whole number with thousands separators
    Position, // a position number, plain digits
    Created,  // the creation date and time
};

struct Column
{
    const char16_t *title;
    Kind kind;
};

const Column kKopfColumns[] = {
    {u"Bezugsnummer", Kind::Text},
    {u"MRN", Kind::Text},
    {u"Erstellt", Kind::Created},
    {u"Zollstatus", Kind::Text},
    {u"Bestimmungsland", Kind::Text},
    {u"Kunde", Kind::Text},
    {u"Rohmasse", Kind::Amount},
    {u"Rechnungswert", Kind::Amount},
    {u"Währung", Kind::Text},
    {u"Geschäftsart", Kind::Text},
    {u"Incoterm", Kind::Text},
    {u"Beteiligtenkonstellation", Kind::Text},
    {u"Ausfuhrzollstelle", Kind::Text},
    {u"Ausgangszollstelle", Kind::Text},
    {u"Verkehrszweig an der Grenze", Kind::Text},
    {u"Niederlassung", Kind::Text},
};

const Column kWareColumns[] = {
    {u"Bezugsnummer", Kind::Text},        {u"MRN", Kind::Text},
    {u"WarenPos.", Kind::Position},       {u"Warennummer", Kind::Text},
    {u"Waren-Bezeichnung", Kind::Text},   {u"Ursprungsbundesland", Kind::Text},
    {u"Eigenmasse", Kind::Amount},        {u"Rohmasse", Kind::Amount},
    {u"Verfahren", Kind::Text},           {u"Menge", Kind::Amount},
    {u"Statistischer Wert", Kind::Whole},
};

const Column kPackColumns[] = {
    {u"Bezugsnummer", Kind::Text},        {u"MRN", Kind::Text},     {u"WarenPos.", Kind::Position},
    {u"PackstückPos.", Kind::Position},   {u"Anzahl", Kind::Whole}, {u"Art", Kind::Text},
    {u"Zeichen und Nummern", Kind::Text},
};

QString reasonOf(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return u"nicht genügend Arbeitsspeicher"_qs;
    case LXW_ERROR_CREATING_XLSX_FILE:
        return u"die Datei lässt sich nicht anlegen"_qs;
    case LXW_ERROR_CREATING_TMPFILE:
        return u"eine temporäre Datei lässt sich nicht anlegen"_qs;
    case LXW_ERROR_READING_TMPFILE:
        return u"eine temporäre Datei lässt sich nicht lesen"_qs;
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return u"Schreibfehler beim Packen der Datei (Speicherplatz?)"_qs;
    default:
        // Anything else is a fault of ours; the library's own text helps to find it.
        return u"interner Fehler (%1)"_qs.arg(QString::fromUtf8(lxw_strerror(error)));
    }
}

[[noreturn]] void failExport(const QString &fileName, const QString &reason)
{
    throw VelmaroError(u"Die Excel-Datei „%1“ konnte nicht gespeichert werden: %2"_qs.arg(
        QDir::toNativeSeparators(fileName), reason));
}

// "dd.mm.yyyy hh:mm[:ss]" as the server and the files give it; false for anything else
// ("0" stands for no date).
bool parseCreated(const QString &text, lxw_datetime &out)
{
    const QStringList parts = text.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return false;
    const QStringList d = parts[0].split(u'.');
    const QStringList t = parts[1].split(u':');
    if (d.size() != 3 || t.size() < 2 || t.size() > 3)
        return false;
    int v[6] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = d[i].toInt(&ok);
        if (!ok)
            return false;
    }
    for (qsizetype i = 0; i < t.size(); ++i) {
        bool ok = false;
        v[3 + i] = t[i].toInt(&ok);
        if (!ok)
            return false;
    }
    // Excel counts days from 1900; an earlier date would show as a wrong number.
    if (!QDate(v[2], v[1], v[0]).isValid() || v[2] < 1900 || v[3] < 0 || v[3] > 23 || v[4] < 0
        || v[4] > 59 || v[5] < 0 || v[5] > 59)
        return false;
    out = lxw_datetime{v[2], v[1], v[0], v[3], v[4], double(v[5])};
    return true;
}

// Width of a number in the German form with thousands separators.
int numberWidth(double value, int decimals)
{
    const double magnitude = std::floor(std::abs(value));
    const int digits = magnitude < 10 ? 1 : int(std::log10(magnitude)) + 1;
    return digits + (digits - 1) / 3 + (decimals > 0 ? decimals + 1 : 0) + (value < 0 ? 1 : 0);
}

// The library prints numbers and widths with the C runtime's printf, which follows LC_NUMERIC:
// under a German locale (Qt takes the environment's locale at start) "1234,5" would land in the
// file and Excel would call it damaged. This thread uses the C locale while a workbook is written.
class CNumericLocale
{
public:
#ifdef Q_OS_WIN
    CNumericLocale()
        : m_mode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE))
    {
        const char *current = std::setlocale(LC_NUMERIC, nullptr);
        m_saved = current ? current : "C";
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumericLocale()
    {
        std::setlocale(LC_NUMERIC, m_saved.c_str());
        _configthreadlocale(m_mode);
    }
#else
    CNumericLocale()
        : m_c(newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
        , m_old(m_c ? uselocale(m_c) : locale_t(nullptr))
    {
    }
    ~CNumericLocale()
    {
        if (m_c) {
            uselocale(m_old);
            freelocale(m_c);
        }
    }
#endif
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
#ifdef Q_OS_WIN
    int m_mode;
    std::string m_saved;
#else
    locale_t m_c;
    locale_t m_old;
#endif
};

class Workbook;

// One sheet written row by row from the top (the workbook keeps only the current row in
// memory); column widths follow the longest content seen.
class Sheet
{
public:
    Sheet(Workbook &book, const char16_t *name, std::span<const Column> columns);

    void text(const QString &value);
    void number(double value);
    void whole(qint64 value);
    void created(const QString &value);
    void skip() { ++m_col; }
    void endRow()
    {
        ++m_row;
        m_col = 0;
    }
    // Freezes the header row, puts an auto filter over the data and sets the widths.
    void finish();

    lxw_format *amountFormat = nullptr; // overrides the amount format of the columns
    lxw_format *textFormat = nullptr;

private:
    void check(lxw_error error);
    void widen(int width)
    {
        m_widths[size_t(m_col)] = std::max(m_widths[size_t(m_col)], double(width));
    }
    lxw_format *formatOf(Kind kind) const;

    Workbook &m_book;
    lxw_worksheet *m_sheet = nullptr;
    std::span<const Column> m_columns;
    std::vector<double> m_widths;
    lxw_row_t m_row = 1;
    lxw_col_t m_col = 0;
};

class Workbook
{
public:
    Workbook(const QString &shownName, const QByteArray &tempName)
        : m_shownName(shownName)
    {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(tempName.constData(), &options);
        if (!m_book)
            failExport(shownName, reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED));
        header = withFormat(nullptr);
        format_set_bold(header);
        amount = withFormat("#,##0.00");
        whole = withFormat("#,##0");
        position = withFormat("0");
        created = withFormat("DD.MM.YYYY hh:mm");
        indented = withFormat(nullptr);
        format_set_indent(indented, 1);
    }
    ~Workbook()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    lxw_worksheet *addSheet(const char16_t *name)
    {
        lxw_worksheet *sheet =
            workbook_add_worksheet(m_book, QString::fromUtf16(name).toUtf8().constData());
        if (!sheet)
            failExport(m_shownName, reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED));
        return sheet;
    }
    lxw_format *withFormat(const char *numberFormat)
    {
        lxw_format *format = workbook_add_format(m_book);
        if (!format)
            failExport(m_shownName, reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED));
        if (numberFormat)
            format_set_num_format(format, numberFormat);
        return format;
    }
    void close()
    {
        // workbook_close frees the workbook whatever it returns.
        const lxw_error error = workbook_close(std::exchange(m_book, nullptr));
        if (error != LXW_NO_ERROR)
            failExport(m_shownName, reasonOf(error));
    }
    [[noreturn]] void fail(lxw_error error) const { failExport(m_shownName, reasonOf(error)); }

    lxw_format *header = nullptr;
    lxw_format *amount = nullptr;
    lxw_format *whole = nullptr;
    lxw_format *position = nullptr;
    lxw_format *created = nullptr;
    lxw_format *indented = nullptr;

private:
    QString m_shownName;
    lxw_workbook *m_book = nullptr;
};

Sheet::Sheet(Workbook &book, const char16_t *name, std::span<const Column> columns)
    : m_book(book)
    , m_sheet(book.addSheet(name))
    , m_columns(columns)
    , m_widths(columns.size(), kMinWidth)
{
    for (const Column &c : columns) {
        const QString title = QString::fromUtf16(c.title);
        // Bold text and the filter button need a little more room than the letters.
        widen(int(title.size()) + 4);
        check(worksheet_write_string(m_sheet, 0, m_col, title.toUtf8().constData(), book.header));
        ++m_col;
    }
    m_col = 0;
}

lxw_format *Sheet::formatOf(Kind kind) const
{
    switch (kind) {
    case Kind::Amount:
        return amountFormat ? amountFormat : m_book.amount;
    case Kind::Whole:
        return m_book.whole;
    case Kind::Position:
        return m_book.position;
    case Kind::Created:
        return m_book.created;
    case Kind::Text:
        break;
    }
    return textFormat;
}

void Sheet::check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        m_book.fail(error);
}

void Sheet::text(const QString &value)
{
    if (!value.isEmpty()) {
        // Longer texts do not fit into a cell; a surrogate pair is never split.
        QString shown = value;
        if (shown.size() > kMaxCellText) {
            qsizetype cut = kMaxCellText;
            if (shown[cut - 1].isHighSurrogate())
                --cut;
            shown.truncate(cut);
        }
        widen(int(std::min<qsizetype>(shown.size(), 1000)) + 2);
        check(worksheet_write_string(m_sheet, m_row, m_col, shown.toUtf8().constData(),
                                     formatOf(m_columns[size_t(m_col)].kind)));
    }
    ++m_col;
}

void Sheet::number(double value)
{
    // Not a number (from a damaged file) cannot be stored in a cell; it stays empty.
    if (std::isfinite(value)) {
        const Kind kind = m_columns[size_t(m_col)].kind;
        widen(numberWidth(value, kind == Kind::Amount ? 2 : 0) + 2);
        check(worksheet_write_number(m_sheet, m_row, m_col, value, formatOf(kind)));
    }
    ++m_col;
}

void Sheet::whole(qint64 value)
{
    number(double(value));
}

void Sheet::created(const QString &value)
{
    lxw_datetime when;
    if (parseCreated(value, when)) {
        widen(18);
        check(worksheet_write_datetime(m_sheet, m_row, m_col, &when, m_book.created));
        ++m_col;
    } else if (value.trimmed() == u"0") {
        ++m_col;
    } else {
        // Whatever else the field holds is kept as text rather than dropped.
        text(value);
    }
}

void Sheet::finish()
{
    const auto lastCol = lxw_col_t(m_columns.size() - 1);
    worksheet_freeze_panes(m_sheet, 1, 0);
    check(worksheet_autofilter(m_sheet, 0, 0, std::max<lxw_row_t>(m_row - 1, 1), lastCol));
    for (lxw_col_t c = 0; c <= lastCol; ++c)
        check(worksheet_set_column(m_sheet, c, c, std::min(m_widths[c], kMaxWidth), nullptr));
}

void checkRows(const QString &fileName, const char16_t *sheet, qint64 rows)
{
    if (rows + 1 > kMaxRows)
        failExport(fileName, u"das Blatt „%1“ hätte %2 Zeilen, Excel fasst höchstens %3."_qs.arg(
                                 QString::fromUtf16(sheet), QString::number(rows + 1),
                                 QString::number(kMaxRows)));
}

void writeWorkbook(Workbook &book, const std::vector<const TKopf *> &declarations,
                   const XlsxStatistics *statistics)
{
    Sheet kopfSheet(book, u"Meldungen", kKopfColumns);
    for (const TKopf *k : declarations) {
        kopfSheet.text(k->Bezugsnr);
        kopfSheet.text(k->MRN);
        kopfSheet.created(k->erstellt);
        kopfSheet.text(k->Kommentar);
        kopfSheet.text(k->Bestimmungsland);
        kopfSheet.text(k->Kunde);
        kopfSheet.number(k->Rohmasse);
        kopfSheet.number(k->Rechnungspreis);
        kopfSheet.text(k->Waehrung);
        kopfSheet.text(k->Geschsart);
        kopfSheet.text(k->Incoterm);
        kopfSheet.text(k->Beteiligtenkonstellation);
        kopfSheet.text(k->Ausfuhrzollstelle);
        kopfSheet.text(k->Ausgangszollstelle);
        kopfSheet.text(k->VerkehrszweigGrenze);
        kopfSheet.text(k->Niederlassung);
        kopfSheet.endRow();
    }
    kopfSheet.finish();

    Sheet wareSheet(book, u"Positionen", kWareColumns);
    for (const TKopf *k : declarations) {
        for (const TWare *w : k->Waren) {
            wareSheet.text(k->Bezugsnr);
            wareSheet.text(k->MRN);
            wareSheet.whole(w->WareIndex);
            wareSheet.text(w->Warennummer);
            wareSheet.text(w->Bezeichnung);
            wareSheet.text(w->Ursprungsbundesland);
            wareSheet.number(w->Eigenmasse);
            wareSheet.number(w->Rohmasse);
            wareSheet.text(w->Verfahren);
            wareSheet.number(w->Menge);
            wareSheet.whole(w->StatWert);
            wareSheet.endRow();
        }
    }
    wareSheet.finish();

    Sheet packSheet(book, u"Packstücke", kPackColumns);
    for (const TKopf *k : declarations) {
        for (const TWare *w : k->Waren) {
            for (const TPackSt *p : w->Packstuecke) {
                packSheet.text(k->Bezugsnr);
                packSheet.text(k->MRN);
                // The goods item's declared position, as on the goods sheet; the package's
                // own WareIndex counts the server's list instead.
                packSheet.whole(w->WareIndex);
                packSheet.whole(qint64(p->Nr) + 1);
                packSheet.whole(p->Anzahl);
                packSheet.text(p->Art);
                packSheet.text(p->Zeichen);
                packSheet.endRow();
            }
        }
    }
    packSheet.finish();

    if (!statistics)
        return;
    const Column statColumns[] = {
        {reinterpret_cast<const char16_t *>(statistics->labelTitle.utf16()), Kind::Text},
        {reinterpret_cast<const char16_t *>(statistics->valueTitle.utf16()),
         statistics->decimals > 0 ? Kind::Amount : Kind::Whole},
        {u"Währung", Kind::Text},
    };
    const auto columns = std::span(statColumns).first(statistics->withCurrency ? 3 : 2);
    Sheet statSheet(book, u"Auswertung", columns);
    for (const XlsxStatRow &row : statistics->rows) {
        // Detail rows are indented under their group row.
        statSheet.textFormat = row.detail ? book.indented : nullptr;
        statSheet.text(row.label);
        statSheet.textFormat = nullptr;
        statSheet.number(row.value);
        if (statistics->withCurrency)
            statSheet.text(row.currency);
        statSheet.endRow();
    }
    statSheet.finish();
}

} // namespace

std::vector<const TKopf *> allDeclarations(const DeclarationDocument &doc)
{
    std::vector<const TKopf *> out;
    out.reserve(doc.nodes().size());
    for (const auto &node : doc.nodes())
        out.push_back(&node->rec);
    return out;
}

void writeXlsxFile(const std::vector<const TKopf *> &declarations, const XlsxStatistics *statistics,
                   const QString &fileName)
{
    qint64 wareRows = 0;
    qint64 packRows = 0;
    for (const TKopf *k : declarations) {
        wareRows += k->Waren.size();
        for (const TWare *w : k->Waren)
            packRows += w->Packstuecke.size();
    }
    checkRows(fileName, u"Meldungen", qint64(declarations.size()));
    checkRows(fileName, u"Positionen", wareRows);
    checkRows(fileName, u"Packstücke", packRows);
    if (statistics)
        checkRows(fileName, u"Auswertung", qint64(statistics->rows.size()));

    // The library writes to a file name of its own: a hidden file in the target's folder,
    // which replaces the target through the atomic writer only once the workbook is complete.
    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists())
        failExport(fileName, u"der Ordner „%1“ ist nicht vorhanden."_qs.arg(
                                 QDir::toNativeSeparators(target.absolutePath())));
    QTemporaryFile temp(target.absolutePath() + u"/.velmaro-export-XXXXXX.xlsx"_qs);
    errno = 0;
    if (!temp.open())
        throw VelmaroError(fileOpenFailure(fileName, temp, errno));
    temp.close();
    {
        const CNumericLocale cLocale;
#ifdef Q_OS_WIN
        // The library takes file names in UTF-8 on Windows.
        Workbook book(fileName, QDir::toNativeSeparators(temp.fileName()).toUtf8());
#else
        Workbook book(fileName, QFile::encodeName(temp.fileName()));
#endif
        writeWorkbook(book, declarations, statistics);
        book.close();
    }
    QFile written(temp.fileName());
    if (!written.open(QIODevice::ReadOnly))
        failExport(fileName, germanFileError(written));
    const QByteArray bytes = written.readAll();
    if (written.error() != QFileDevice::NoError)
        failExport(fileName, germanFileError(written));
    written.close();
    writeFileAtomically(fileName, bytes);
}
