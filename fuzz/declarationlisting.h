/*
 * Renders a declaration document as text lines, one for the period, then one per declaration, per
 * goods item and per package, nested in that order. Two documents can then be compared line by
 * line. checkSaveAndReopen uses this to compare a document with its saved-and-reparsed copy,
 * reporting any difference through checkSameLines.
 */
#pragma once

#include "fuzzcheck.h"

#include "files/declarationfile.h"
#include "model/declarationdocument.h"

#include <QStringList>

#include <bit>
#include <initializer_list>

inline QString bits(double value)
{
    // Hex of the raw IEEE bit pattern, so 0.0 and -0.0 or different NaNs show as different and no
    // decimal rounding hides a change. For example, 1.0 gives 3ff0000000000000.
    return QString::number(std::bit_cast<quint64>(value), 16);
}

// Every field of every record in display order, `Waren` and `Packstuecke` order included.
inline QStringList listing(const DeclarationDocument &doc)
{
    QStringList out;
    const auto line = [&out](std::initializer_list<QString> fields) {
        QStringList shown;
        for (const QString &f : fields)
            shown << visible(f);
        // Fields are joined with '|' into a single line per record.
        out << shown.join(u'|');
    };
    const auto num = [](auto value) { return QString::number(value); };
    // The first line holds both period dates in ISO form and the declaration count.
    line({u"period"_qs, doc.fromDate.toString(Qt::ISODate), doc.toDate.toString(Qt::ISODate),
          num(doc.KopfList().size())});
    for (const auto &node : doc.nodes()) {
        const TKopf &k = node->rec;
        // The hidden flag and the goods count are listed too, so a lost or extra child record, or
        // a lost hidden state, changes the line.
        line({u"TKopf"_qs,
              num(k.KopfIndex),
              k.Bezugsnr,
              k.MRN,
              k.Kommentar,
              k.Bestimmungsland,
              k.Kunde,
              bits(k.Rohmasse),
              bits(k.Rechnungspreis),
              k.Waehrung,
              k.Geschsart,
              k.Incoterm,
              k.Beteiligtenkonstellation,
              k.Ausfuhrzollstelle,
              k.Ausgangszollstelle,
              k.VerkehrszweigGrenze,
              k.ZollStatus,
              k.erstellt,
              num(int(k.LogFileExists)),
              num(k.VorgangsID),
              k.Referenz,
              k.Niederlassung,
              num(int(node->hidden)),
              num(k.Waren.size())});
        for (const TWare *w : k.Waren) {
            line({u"TWare"_qs, num(w->KopfIndex), num(w->WareIndex), w->Warennummer, w->Bezeichnung,
                  w->Ursprungsbundesland, bits(w->Eigenmasse), bits(w->Rohmasse), w->Verfahren,
                  num(w->StatWert), bits(w->Menge), num(w->Packstuecke.size())});
            for (const TPackSt *p : w->Packstuecke)
                line({u"TPackSt"_qs, num(p->KopfIndex), num(p->WareIndex), num(p->Nr),
                      num(p->Anzahl), p->Art, p->Zeichen});
        }
    }
    return out;
}

// "Speichern..." then "Öffnen...": the file must be accepted and hold the same records.
inline void checkSaveAndReopen(const DeclarationDocument &doc)
{
    // The round trip stays in memory: the bytes are built and parsed back without touching a file.
    const QByteArray saved = buildDeclarationFile(doc);
    DeclarationDocument reread;
    try {
        reread.replaceWith(parseDeclarationFile(saved));
    } catch (const VelmaroError &e) {
        // A rejection of bytes this code just wrote is reported as a failure carrying the error's
        // message.
        fuzzFailure("a saved file was rejected", e.message());
    }
    checkSameLines("a saved file reads back differently", listing(doc), listing(reread));
}
