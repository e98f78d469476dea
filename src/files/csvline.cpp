/*
 * Turns declaration, goods item and package records into the Windows-1252 bytes of their part of a
 * CSV line, each field followed by a semicolon. text and number write single fields. The append
 * functions write a record's fields in the export's column order. Each getCSV builds its record's
 * part in a scratch ByteSink and decodes it back into a QString.
 */
#include "files/csvline.h"

#include "util/bytesink.h"

#include "model/declarations.h"
#include "util/cp1252.h"
#include "util/numberformat.h"

#include <charconv>

namespace {

void text(ByteSink &out, const QString &value)
{
    out.put('"');
    // Only a text that contains a double quote is copied first. For example, a"b is written as
    // "a""b";.
    if (value.contains(u'"')) {
        QString doubled = value;
        doubled.replace(u"\""_qs, u"\"\""_qs);
        appendCp1252(out, doubled);
    } else {
        appendCp1252(out, value);
    }
    out.put("\";", 2);
}

void number(ByteSink &out, double value)
{
    appendNumber(out, value, 2);
    out.put(';');
}

} // namespace

void appendKopfCsv(ByteSink &out, const TKopf &k)
{
    text(out, k.Bezugsnr);
    text(out, k.MRN);
    text(out, k.erstellt);
    text(out, k.Kommentar);
    text(out, k.Bestimmungsland);
    text(out, k.Kunde);
    number(out, k.Rohmasse);
    number(out, k.Rechnungspreis);
    text(out, k.Waehrung);
    text(out, k.Geschsart);
    text(out, k.Incoterm);
    text(out, k.Beteiligtenkonstellation);
    text(out, k.Ausfuhrzollstelle);
    text(out, k.Ausgangszollstelle);
    text(out, k.VerkehrszweigGrenze);
}

void appendWareCsv(ByteSink &out, const TWare &w)
{
    text(out, w.Warennummer);
    text(out, w.Bezeichnung);
    text(out, w.Ursprungsbundesland);
    number(out, w.Eigenmasse);
    number(out, w.Rohmasse);
    text(out, w.Verfahren);
}

void appendPackCsv(ByteSink &out, const TPackSt &p)
{
    char buf[16];
    // Anzahl is written as plain digits, without the two-decimal German form that number uses.
    auto res = std::to_chars(buf, buf + sizeof buf, p.Anzahl);
    out.put(buf, res.ptr - buf);
    out.put(';');
    text(out, p.Art);
    // The package part has no separator after its last field.
    text(out, p.Zeichen);
    // This removes the semicolon that text put after Zeichen. A package of 3, Kiste, X1 thus ends
    // as 3;"Kiste";"X1".
    out.shrinkBy(1);
}

QString TKopf::getCSV() const
{
    ByteSink out(512);
    appendKopfCsv(out, *this);
    return fromCp1252(out.take());
}

QString TWare::getCSV() const
{
    ByteSink out(512);
    appendWareCsv(out, *this);
    return fromCp1252(out.take());
}

QString TPackSt::getCSV() const
{
    ByteSink out(512);
    appendPackCsv(out, *this);
    return fromCp1252(out.take());
}
