#include "files/xlsxexport.h"

#include "model/codenames.h"
#include "model/declarationdocument.h"
#include "util/atomicwrite.h"
#include "util/jobcontrol.h"
#include "util/velmaroerror.h"
#include "util/xmltext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include <fcntl.h>
#include <locale.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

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
    {u"Bestimmungsland (Name)", Kind::Text},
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
    {u"Verkehrszweig an der Grenze (Name)", Kind::Text},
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
    // Excel's dates run from 1900 to the last day of 9999; a date outside would show as a wrong
    // number or as "####".
    if (!QDate(v[2], v[1], v[0]).isValid() || v[2] < 1900 || v[2] > 9999 || v[3] < 0 || v[3] > 23
        || v[4] < 0 || v[4] > 59 || v[5] < 0 || v[5] > 59)
        return false;
    out = lxw_datetime{v[2], v[1], v[0], v[3], v[4], double(v[5])};
    return true;
}

// The text of a cell as the sheet's XML carries it. Excel reads "_xHHHH_" as the character
// HHHH: characters XML cannot hold (NUL and other controls, U+FFFE, U+FFFF) are written that
// way, and an underscore that would start such a sequence in the text itself is written as
// "_x005F_", so the text stays as it is. A surrogate without its partner is no character at all
// and becomes U+FFFD. The result is cut to Excel's limit of kMaxCellText (the library counts
// the written form); an escape or a surrogate pair is never split.
QString excelCellText(QStringView text)
{
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    const auto startsEscape = [&](qsizetype i) {
        return i + 6 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X')
               && isHex(text[i + 2]) && isHex(text[i + 3]) && isHex(text[i + 4])
               && isHex(text[i + 5]) && text[i + 6] == u'_';
    };
    // Most texts need none of this.
    if (text.size() <= kMaxCellText && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0xD800 && c != u'_';
        }))
        return text.toString();

    QString out;
    out.reserve(std::min(text.size(), kMaxCellText));
    // False when the piece would pass the limit.
    const auto append = [&out](QStringView piece) {
        if (out.size() + piece.size() > kMaxCellText)
            return false;
        out += piece;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bool fits = true;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            fits = append(text.mid(i, 2));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            fits = append(u"\uFFFD");
        } else if (!isXmlCharacter(c) || c == u'\r' || (c == u'_' && startsEscape(i))) {
            // A carriage return would come back as a line feed; Excel escapes it as well.
            const QString escaped =
                u"_x"_qs + QString::number(c, 16).toUpper().rightJustified(4, u'0') + u'_';
            fits = append(escaped);
        } else {
            fits = append(text.mid(i, 1));
        }
        if (!fits)
            break;
    }
    return out;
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

// The library prints English lines of its own to the standard error output when it fails (on a
// full disk, for one). The user learns of the failure in German; the library's lines go nowhere
// while a workbook is written. The descriptor is the process's, so whatever another thread
// prints meanwhile goes nowhere as well.
class QuietLibraryOutput
{
public:
    QuietLibraryOutput()
    {
        const std::lock_guard lock(s_mutex);
        if (s_users++ > 0)
            return;
        std::fflush(stderr);
#ifdef Q_OS_WIN
        const int error = _fileno(stderr);
        const int null = error >= 0 ? _open("NUL", _O_WRONLY) : -1;
        if (null >= 0) {
            s_saved = _dup(error);
            if (s_saved >= 0 && _dup2(null, error) != 0) {
                _close(s_saved);
                s_saved = -1;
            }
            _close(null);
        }
#else
        const int error = fileno(stderr);
        const int null = error >= 0 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        if (null >= 0) {
            s_saved = ::fcntl(error, F_DUPFD_CLOEXEC, 0);
            if (s_saved >= 0 && ::dup2(null, error) < 0) {
                ::close(s_saved);
                s_saved = -1;
            }
            ::close(null);
        }
#endif
    }
    ~QuietLibraryOutput()
    {
        const std::lock_guard lock(s_mutex);
        if (--s_users > 0 || s_saved < 0)
            return;
        std::fflush(stderr);
#ifdef Q_OS_WIN
        _dup2(s_saved, _fileno(stderr));
        _close(s_saved);
#else
        ::dup2(s_saved, fileno(stderr));
        ::close(s_saved);
#endif
        s_saved = -1;
    }
    QuietLibraryOutput(const QuietLibraryOutput &) = delete;
    QuietLibraryOutput &operator=(const QuietLibraryOutput &) = delete;

private:
    // Two exports at once share one redirection.
    static inline std::mutex s_mutex;
    static inline int s_users = 0;
    static inline int s_saved = -1; // a copy of the real standard error output meanwhile
};

// Removes the files in `folder` that match `pattern`. A file that another export still writes
// cannot be removed on Windows and stays.
void removeFilesLike(const QString &folder, const QString &pattern)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

const QString kTempPattern = u"velmaro-export-XXXXXX.xlsx"_qs;

// What a killed export left behind: a named workbook file of ours in the temporary folder, and
// the hidden file beside the target that earlier versions wrote to.
void removeOldExportFiles(const QString &targetFolder)
{
    removeFilesLike(targetFolder, u".velmaro-export-??????.xlsx"_qs);
    removeFilesLike(QDir::tempPath(), QString(kTempPattern).replace(u'X', u'?'));
}

// Where the library writes the workbook before it replaces the target. The library opens its
// file by name, and a name in a folder stays behind when the program is killed meanwhile. On
// Linux the file has no name in any folder, only the process's own link to its descriptor,
// which ends with the process. Elsewhere (and where that link is missing) it is a named file
// in the temporary folder that removeOldExportFiles takes away on the next export.
class WorkbookFile
{
public:
    explicit WorkbookFile(const QString &shownName)
        : m_shown(shownName)
    {
#ifdef Q_OS_LINUX
        const QByteArray folder = QFile::encodeName(QDir::tempPath());
        m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // A file system without unnamed files: a name that goes at once.
            QByteArray name = folder + "/" + QFile::encodeName(kTempPattern).chopped(5);
            m_fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_fd >= 0)
                ::unlink(name.constData());
        }
        if (m_fd >= 0 && ::access(procLink().constData(), W_OK) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd >= 0)
            return;
#endif
        m_named = std::make_unique<QTemporaryFile>(QDir::tempPath() + u'/' + kTempPattern);
        if (!m_named->open())
            failExport(shownName, u"eine temporäre Datei lässt sich nicht anlegen: %1"_qs.arg(
                                      germanFileError(*m_named)));
        // The library opens it again by its name.
        m_named->close();
    }
    ~WorkbookFile()
    {
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    WorkbookFile(const WorkbookFile &) = delete;
    WorkbookFile &operator=(const WorkbookFile &) = delete;

    // The name the library opens.
    QByteArray libraryName() const
    {
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            return procLink();
#endif
#ifdef Q_OS_WIN
        // The library takes file names in UTF-8 on Windows.
        return QDir::toNativeSeparators(m_named->fileName()).toUtf8();
#else
        return QFile::encodeName(m_named->fileName());
#endif
    }

    // The finished workbook.
    QByteArray readAll() const
    {
        QFile file;
        bool opened = false;
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            opened =
                file.open(m_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) && file.seek(0);
#endif
        if (m_named) {
            file.setFileName(m_named->fileName());
            opened = file.open(QIODevice::ReadOnly);
        }
        if (!opened)
            failExport(m_shown, germanFileError(file));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            failExport(m_shown, germanFileError(file));
        return bytes;
    }

private:
#ifdef Q_OS_LINUX
    QByteArray procLink() const
    {
        return "/proc/self/fd/" + QByteArray::number(m_fd);
    }
    int m_fd = -1;
#endif
    QString m_shown;
    std::unique_ptr<QTemporaryFile> m_named;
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
    // Printed at the top of every page.
    void setHeaderText(const QString &text);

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
        check(worksheet_write_string(m_sheet, 0, m_col, excelCellText(title).toUtf8().constData(),
                                     book.header));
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
        const QString written = excelCellText(value);
        widen(int(std::min<qsizetype>(std::min(value.size(), written.size()), 1000)) + 2);
        check(worksheet_write_string(m_sheet, m_row, m_col, written.toUtf8().constData(),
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

void Sheet::setHeaderText(const QString &text)
{
    if (text.isEmpty())
        return;
    // "&" starts a control code in page headers; "&C" centres the text.
    QString escaped = excelCellText(text);
    escaped.replace(u'&', u"&&"_qs);
    const QString header = u"&C"_qs + escaped;
    check(worksheet_set_header(m_sheet, header.left(250).toUtf8().constData()));
}

QString nameOrCode(const QString &code, const QString &name)
{
    return name.isEmpty() ? code : name;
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
        jobStep();
        kopfSheet.text(k->Bezugsnr);
        kopfSheet.text(k->MRN);
        kopfSheet.created(k->erstellt);
        kopfSheet.text(k->Kommentar);
        kopfSheet.text(k->Bestimmungsland);
        // Each name column stands beside its code; a code without a name is repeated alone.
        kopfSheet.text(nameOrCode(k->Bestimmungsland, countryName(k->Bestimmungsland)));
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
        kopfSheet.text(
            nameOrCode(k->VerkehrszweigGrenze, transportModeName(k->VerkehrszweigGrenze)));
        kopfSheet.text(k->Niederlassung);
        kopfSheet.endRow();
    }
    kopfSheet.finish();

    Sheet wareSheet(book, u"Positionen", kWareColumns);
    for (const TKopf *k : declarations) {
        jobStep();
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
        jobStep();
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

    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists())
        failExport(fileName, u"der Ordner „%1“ ist nicht vorhanden."_qs.arg(
                                 QDir::toNativeSeparators(target.absolutePath())));
    // Refused now rather than after a long export; the atomic writer checks again.
    if (!QFileInfo(target.absolutePath()).isWritable())
        failExport(fileName, u"keine Berechtigung, im Ordner „%1“ zu schreiben."_qs.arg(
                                 QDir::toNativeSeparators(target.absolutePath())));
    removeOldExportFiles(target.absolutePath());
    WorkbookFile workbookFile(fileName);
    {
        const CNumericLocale cLocale;
        const QuietLibraryOutput quiet;
        Workbook book(fileName, workbookFile.libraryName());
        writeWorkbook(book, declarations, statistics);
        book.close();
    }
    // A cancel during the library's own packing is honoured here, before the target is touched.
    jobStep(0);
    const QByteArray bytes = workbookFile.readAll();
    writeFileAtomically(fileName, bytes);
}

void writeXlsxTable(const XlsxTable &table, const QString &fileName)
{
    checkRows(fileName, reinterpret_cast<const char16_t *>(table.sheetName.utf16()),
              qint64(table.rows.size()));
    const QFileInfo target(fileName);
    if (!target.absoluteDir().exists())
        failExport(fileName, u"der Ordner „%1“ ist nicht vorhanden."_qs.arg(
                                 QDir::toNativeSeparators(target.absolutePath())));
    removeOldExportFiles(target.absolutePath());
    std::vector<Column> columns;
    for (qsizetype c = 0; c < table.titles.size(); ++c) {
        const XlsxTable::Kind kind = c < table.kinds.size() ? table.kinds[c] : XlsxTable::Text;
        columns.push_back({reinterpret_cast<const char16_t *>(table.titles[c].utf16()),
                           kind == XlsxTable::Whole     ? Kind::Whole
                           : kind == XlsxTable::Created ? Kind::Created
                                                        : Kind::Text});
    }
    WorkbookFile workbookFile(fileName);
    {
        const CNumericLocale cLocale;
        const QuietLibraryOutput quiet;
        Workbook book(fileName, workbookFile.libraryName());
        Sheet sheet(book, reinterpret_cast<const char16_t *>(table.sheetName.utf16()), columns);
        for (const QStringList &row : table.rows) {
            for (size_t c = 0; c < columns.size(); ++c) {
                const QString cell = qsizetype(c) < row.size() ? row[qsizetype(c)] : QString();
                bool whole = false;
                const qint64 value = cell.toLongLong(&whole);
                if (columns[c].kind == Kind::Whole && whole)
                    sheet.whole(value);
                else if (columns[c].kind == Kind::Created)
                    sheet.created(cell);
                else
                    sheet.text(cell);
            }
            sheet.endRow();
        }
        sheet.finish();
        sheet.setHeaderText(table.headerText);
        book.close();
    }
    writeFileAtomically(fileName, workbookFile.readAll());
}
