/*
 * Turns the server's export records into the model's declaration tree and fetches every
 * declaration of a period. serviceNumber reads comma decimals strictly and throws on anything
 * else, and the *FromService functions map the header, goods and package records field by field.
 * declarationFromService builds a KopfNode with goods and package children plus a list of goods
 * sorted by position. fetchDeclarationsByPeriod asks for the overview once, then for each record
 * asks for the header and then the goods. runInOrder hands the results to take in overview order,
 * and take passes each node on through the callbacks.
 */
#include "server/retrieval.h"

#include "server/orderedrun.h"
#include "server/soapservices.h"
#include "server/statusrefresh.h"
#include "server/valueconversion.h"
#include "util/asciidigits.h"
#include "util/velmaroerror.h"

#include <algorithm>
#include <cmath>

// Orders goods by WareIndex with a three-way result (-1, 0, 1), which the sort below uses as "less
// than" when the result is below zero.
int ComparePos(const TWare *Item1, const TWare *Item2)
{
    if (Item1->WareIndex > Item2->WareIndex)
        return 1;
    if (Item1->WareIndex < Item2->WareIndex)
        return -1;
    return 0;
}

double serviceNumber(const QString &text, QStringView element)
{
    // Only what a decimal can look like after the point became a comma: no grouping, no
    // exponent, so a stray thousands separator is reported instead of misread.
    const QString trimmed = text.trimmed();
    const QStringView digits = withoutSign(trimmed);
    // The sign is whatever withoutSign stripped from the front of the trimmed text.
    const QStringView sign = QStringView(trimmed).left(trimmed.size() - digits.size());
    // Only the first comma splits the number, so "1,2,3" leaves "2,3" as the fraction, which fails
    // the digit test.
    const qsizetype comma = digits.indexOf(u',');
    const QStringView whole = comma < 0 ? digits : digits.left(comma);
    const QStringView fraction = comma < 0 ? QStringView() : digits.mid(comma + 1);
    // One side of the comma may be empty but not both: ",5" is accepted, while "," and "" are
    // rejected.
    bool ok = (whole.isEmpty() || isAsciiDigits(whole))
              && (fraction.isEmpty() || isAsciiDigits(fraction))
              && (!whole.isEmpty() || !fraction.isEmpty());
    double value = 0;
    if (ok) {
        // The missing side becomes "0", so ",5" is read as "0.5" and "12," as "12.0".
        const QString plain = sign.toString() + (whole.isEmpty() ? u"0"_qs : whole.toString())
                              + u'.' + (fraction.isEmpty() ? u"0"_qs : fraction.toString());
        value = plain.toDouble(&ok); // QString::toDouble always reads the C form
        // A parse that gives no finite value is rejected as well.
        ok = ok && std::isfinite(value);
    }
    // The message quotes at most 80 characters of the text the server sent.
    if (!ok)
        throw VelmaroError(
            u"Der Server hat im Element „%1“ keine lesbare Zahl geliefert: „%2“."_qs.arg(
                element, text.left(80)));
    return value;
}

// Builds the header record; kopfIndex is stored as given and links the header to its goods and
// packages.
TKopf kopfFromService(const UebersichtVorgangExpDto &overview, const ExpDatKopfDto &header,
                      int kopfIndex, QStringView loadNiederlassung)
{
    TKopf k;
    k.KopfIndex = kopfIndex;
    k.Bezugsnr = CheckifStrNil(header.bezugNr);
    k.LogFileExists = overview.logbuchExists.valueOr(false);
    k.VorgangsID = overview.id.valueOr(0);
    k.MRN = CheckifStrNil(header.mrn);
    // The same three fields as "Status aktualisieren" sets later.
    const OverviewStatus status = statusFromOverview(overview);
    k.Kommentar = status.kommentar;
    k.ZollStatus = status.zollStatus;
    k.Bestimmungsland = CheckifStrNil(header.bestimmungsland);
    k.Kunde = CheckifStrNil(header.empfName);
    // An unreadable number throws here, and fetchDeclarationsByPeriod adds the process id to the
    // message.
    k.Rohmasse = serviceNumber(CheckifNumNil(header.gesamtRohmasse), u"gesamtRohmasse");
    k.Rechnungspreis = serviceNumber(CheckifNumNil(header.gvRechnungspreis), u"gvRechnungspreis");
    k.Waehrung = CheckifStrNil(header.gvWaehrung);
    k.Geschsart = CheckifIntNil(header.gvArt);
    k.Incoterm = CheckifStrNil(header.lbIncotermCode);
    k.Beteiligtenkonstellation = CheckifStrNil(header.beteiligtenKonstell);
    k.Ausfuhrzollstelle = CheckifStrNil(header.afzDienststellenNr);
    k.Ausgangszollstelle = CheckifStrNil(header.vazDienststellenNr);
    k.VerkehrszweigGrenze = CheckifIntNil(header.bmgVerkehrszweig);
    k.erstellt = CheckifDateNil(header.created);
    // Only the exact text "0" selects the registration branch number; any other value selects
    // loCode.
    k.Niederlassung = loadNiederlassung == u"0" ? CheckifStrNil(header.anmNiederlassungNr)
                                                : CheckifStrNil(header.loCode);
    k.Referenz = status.referenz;
    return k;
}

TWare wareFromService(const ExpDatWareDto &ware, int kopfIndex)
{
    TWare w;
    w.KopfIndex = kopfIndex;
    // Goods without a position number get WareIndex 0, and the stable sort keeps them in server
    // order.
    w.WareIndex = ware.posNr.valueOr(0);
    w.Warennummer = CheckifStrNil(ware.warenNrKn8);
    w.Bezeichnung = CheckifStrNil(ware.warenbezeichnung);
    w.Ursprungsbundesland = CheckifStrNil(ware.ursprungsBundesland);
    w.Eigenmasse = serviceNumber(CheckifNumNil(ware.eigenmasse), u"eigenmasse");
    w.Rohmasse = serviceNumber(CheckifNumNil(ware.rohmasse), u"rohmasse");
    // The three procedure parts are always joined with single spaces, even when a part is empty.
    w.Verfahren = CheckifIntNil(ware.verfAngemeld) + u' ' + CheckifStrNil(ware.verfVoran) + u' '
                  + CheckifStrNil(ware.verfWeiteres);
    // The model keeps the statistical value in 64 bits, so a large value is taken whole.
    w.StatWert = ware.ahsWert.valueOr(0);
    w.Menge = serviceNumber(CheckifNumNil(ware.ahsMenge), u"ahsMenge");
    return w;
}

// wareIndex and nr are given by the caller; declarationFromService passes the list positions of
// the goods and the package.
TPackSt packStFromService(const ExpDatPackstueckDto &pack, int kopfIndex, int wareIndex, int nr)
{
    TPackSt p;
    p.KopfIndex = kopfIndex;
    p.WareIndex = wareIndex;
    p.Nr = nr;
    p.Anzahl = pack.anzahl.valueOr(0);
    p.Art = CheckifStrNil(pack.verpackungsart);
    p.Zeichen = CheckifStrNil(pack.zeichenNummern);
    return p;
}

std::unique_ptr<KopfNode> declarationFromService(const UebersichtVorgangExpDto &overview,
                                                 const ExpDatKopfDto &header,
                                                 const QList<ExpDatWareDto> &goods, int kopfIndex,
                                                 QStringView loadNiederlassung)
{
    auto node = std::make_unique<KopfNode>();
    node->rec = kopfFromService(overview, header, kopfIndex, loadNiederlassung);
    for (qsizetype j = 0; j < goods.size(); ++j) {
        const ExpDatWareDto &dto = goods[j];
        // Waren is filled below in position order; the nodes keep the server's order.
        WareNode *ware = node->appendWare(wareFromService(dto, kopfIndex), false);
        if (!dto.expDatPackstueckList.hasValue())
            continue;
        const QList<ExpDatPackstueckDto> &packs = dto.expDatPackstueckList.value();
        for (qsizetype k = 0; k < packs.size(); ++k)
            ware->appendPack(packStFromService(packs[k], kopfIndex, int(j), int(k)));
    }
    auto &waren = node->rec.Waren;
    // Waren holds pointers to the records inside the child nodes, so the tree must stay alive
    // while Waren is in use.
    waren.reserve(qsizetype(node->children.size()));
    for (const auto &child : node->children)
        waren.append(&child->rec);
    // The sort is stable, so goods with equal position numbers keep the order in which the server
    // sent them.
    std::stable_sort(waren.begin(), waren.end(),
                     [](const TWare *a, const TWare *b) { return ComparePos(a, b) < 0; });
    return node;
}

namespace {

// What one overview record gives: its declaration, or none when the header is absent.
struct FetchedDeclaration
{
    // Null when the server gave no header for the record or when the fetch failed.
    std::unique_ptr<KopfNode> node;
};

} // namespace

RetrievalResult fetchDeclarationsByPeriod(IDataAccessServicePortType &service, QDate firstDay,
                                          QDate lastDay, const RetrievalCallbacks &callbacks,
                                          const RunSettings &settings)
{
    checkPeriod(firstDay, lastDay);
    // The overview is one blocking call; its length is the number of records the run goes through.
    const QList<UebersichtVorgangExpDto> overview =
        service.getUebersichtVorgangExpByCriteria({periodCriteria(firstDay, lastDay)}, {});
    const int count = int(overview.size());
    if (callbacks.overviewCounted)
        callbacks.overviewCounted(count);

    // A record is its header, then its goods, each asked for when the one before has come.
    SoapCallGroup calls;
    using Completion = OrderedCompletion<FetchedDeclaration>;
    const std::function<void(int, const Completion &)> begin = [&](int i,
                                                                   const Completion &complete) {
        // A record without an id is asked for as process 0.
        const qint64 id = overview[i].id.valueOr(0);
        service.getExpDatKopfByVorgangAsync(
            TXSLongEx(id), calls,
            [&, i, id, complete](std::optional<ExpDatKopfDto> &&header,
                                 std::exception_ptr failure) {
                // A failure is passed on as it is, while an absent header with no failure gives an
                // empty result that take skips without counting.
                if (failure || !header) {
                    complete(FetchedDeclaration(), failure);
                    return;
                }
                service.getExpDatWareByVorgangAsync(
                    TXSLongEx(id), calls,
                    [&, i, id, complete, header = std::move(*header)](QList<ExpDatWareDto> &&goods,
                                                                      std::exception_ptr failure) {
                        FetchedDeclaration fetched;
                        if (!failure) {
                            try {
                                fetched.node = declarationFromService(overview[i], header, goods, i,
                                                                      settings.loadNiederlassung);
                            } catch (const VelmaroError &e) {
                                // A conversion error is rethrown with the process id in front of
                                // its message; any other exception passes through unchanged.
                                failure = std::make_exception_ptr(VelmaroError(
                                    u"Der Vorgang %1 lässt sich nicht übernehmen. %2"_qs.arg(
                                        QString::number(id), e.message())));
                            } catch (...) {
                                failure = std::current_exception();
                            }
                        }
                        // Every path of a record ends in exactly one call to complete, either here
                        // or at the header check.
                        complete(std::move(fetched), failure);
                    });
            });
    };
    RetrievalResult result;
    const std::function<void(int, FetchedDeclaration &&)> take = [&](int i,
                                                                     FetchedDeclaration &&f) {
        // Records with a node are counted as fetched whether or not a declarationFinished callback
        // is set; without one the node is dropped.
        if (f.node) {
            if (callbacks.declarationFinished)
                callbacks.declarationFinished(std::move(f.node));
            ++result.fetched;
        }
        // Progress is reported for every record, including empty ones, as i + 1 of count in
        // overview order.
        if (callbacks.recordsDone)
            callbacks.recordsDone(i + 1, count);
    };
    OrderedRunControl control;
    control.connections = settings.parallelRequests;
    // Declarations are small: a generous lead lets a slow answer be overtaken.
    control.window = 4 * settings.parallelRequests;
    control.holdNew = callbacks.newRequestsHeld;
    control.calls = &calls;
    // The stop test is true only when stopWanted is set and returns true, and result.cancelled
    // keeps runInOrder's answer.
    result.cancelled = runInOrder<FetchedDeclaration>(count, control, begin, take, [&](int) {
        return callbacks.stopWanted && callbacks.stopWanted();
    });
    return result;
}
