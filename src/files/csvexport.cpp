/*
 * Builds the semicolon-separated export of declarations: the kHeader line, then for each
 * declaration one line per goods item plus one more per further package, with the declaration,
 * item and package columns side by side. Columns that a line does not fill get the kEmpty
 * placeholders. buildInTwoHalves gets the header, the count and a callback that appends the lines
 * of declarations [from, to), and jobStep is called once per declaration. The document overloads
 * collect every node and pass it to the vector version. writeCsvFile hands the bytes to
 * writeFileAtomically.
 */
#include "files/csvexport.h"

#include "files/csvline.h"
#include "model/declarationdocument.h"
#include "util/atomicwrite.h"
#include "util/bytesink.h"
#include "util/jobcontrol.h"
#include "util/parallelbuild.h"

namespace {

// Placeholders of a line part without a record.
constexpr char kEmptyKopf[] = "\"\";\"\";\"\";\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";";
constexpr char kEmptyWare[] = "\"\";\"\";\"\";;;\"\";";
constexpr char kEmptyPack[] = ";\"\";\"\"";

constexpr char kHeader[] =
    "\"Bezugsnummer\";\"MRN\";\"Erstellt\";\"Zollstatus\";\"Bestimmungsland\";\"Kunde\";"
    "\"Rohmasse\";\"Rechnungswert\";\"W\xE4hrung\";\"Gesch\xE4\x66tsart\";\"Incoterm\";"
    "\"Beteiligtenkonstellation\";\"Ausfuhrzollstelle\";\"Ausgangszollstelle\";"
    "\"Verkehrszweig an der Grenze\";\"Warennummer\";\"Waren-Bezeichnung\";"
    "\"Ursprungsbundesland\";\"Eigenmasse\";\"Rohmasse\";\"Verfahren\";\"Anzahl\";\"Art\";"
    "\"Zeichen und Nummern\"";

void endLine(ByteSink &out)
{
    out.put("\r\n", 2);
}

// The lines of one goods item: its own line with the first package, then one line per
// further package. `first` is true for the declaration's first goods item.
void appendWareLines(ByteSink &out, const TKopf &kopf, const TWare &ware, bool first)
{
    // Example: a declaration has two items, the first with three packages and the second with
    // none. This gives four lines: item 1 with package 1, two lines holding only packages 2 and 3,
    // then item 2 with kEmptyPack.
    if (first)
        appendKopfCsv(out, kopf);
    else
        out.putLiteral(kEmptyKopf);
    appendWareCsv(out, ware);
    if (ware.Packstuecke.isEmpty())
        out.putLiteral(kEmptyPack);
    else
        appendPackCsv(out, *ware.Packstuecke.first());
    endLine(out);
    for (qsizetype i = 1; i < ware.Packstuecke.size(); ++i) {
        out.putLiteral(kEmptyKopf);
        out.putLiteral(kEmptyWare);
        appendPackCsv(out, *ware.Packstuecke[i]);
        endLine(out);
    }
}

} // namespace

QByteArray buildCsv(const std::vector<const KopfNode *> &declarations)
{
    return buildInTwoHalves(QByteArray(kHeader) + "\r\n", declarations.size(), 1200,
                            [&declarations](ByteSink &out, size_t from, size_t to) {
                                for (size_t n = from; n < to; ++n) {
                                    jobStep();
                                    const TKopf &kopf = declarations[n]->rec;
                                    // A declaration without goods items still gets a line of its
                                    // own. It ends after the item placeholder, with no package
                                    // columns.
                                    if (kopf.Waren.isEmpty()) {
                                        appendKopfCsv(out, kopf);
                                        out.putLiteral(kEmptyWare);
                                        endLine(out);
                                        continue;
                                    }
                                    for (qsizetype i = 0; i < kopf.Waren.size(); ++i)
                                        appendWareLines(out, kopf, *kopf.Waren[i], i == 0);
                                }
                            });
}

QByteArray buildCsv(const DeclarationDocument &doc)
{
    // Only pointers are collected. The nodes stay owned by the document, which must outlive the
    // call.
    std::vector<const KopfNode *> all;
    all.reserve(doc.nodes().size());
    for (const auto &node : doc.nodes())
        all.push_back(node.get());
    return buildCsv(all);
}

void writeCsvFile(const DeclarationDocument &doc, const QString &fileName)
{
    writeFileAtomically(fileName, buildCsv(doc));
}

void writeCsvFile(const std::vector<const KopfNode *> &declarations, const QString &fileName)
{
    writeFileAtomically(fileName, buildCsv(declarations));
}
