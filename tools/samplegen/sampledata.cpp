/*
 * Builds reproducible sample declarations from one seed. makeSampleBatch makes each header record
 * with makeKopf and then its goods items and packages with addWaren, all drawing from a single Rng
 * in a fixed order. The random values are picked from the constant tables and mapped into ranges
 * and formats. makeUniformBatch runs the same path with fixed counts of goods items and packages.
 */
#include "samplegen/sampledata.h"

#include <QTime>

#include <array>

namespace {

// splitmix64: the same sequence on every platform and compiler.
class Rng
{
public:
    explicit Rng(uint64_t seed)
        : m_state(seed)
    {
    }
    // The output depends only on the seed and on how many draws came before it. Adding, removing
    // or reordering any draw below therefore changes every later value in the batch.
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive at both ends and expects lo <= hi: range(6, 19) takes next() % 14 and yields 6
    // through 19. Every call consumes one draw, even when lo == hi.
    int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }
    template<typename T, size_t N>
    const T &pick(const std::array<T, N> &items)
    {
        // A value listed twice in a table is picked twice as often, such as "35" in kStatus or the
        // repeated customer in kKunden.
        return items[next() % N];
    }
    // cents(1, 25000) draws from range(100, 2500000), giving 1.00 to 25000.00 in steps of 0.01.
    double cents(int lo, int hi) { return range(lo * 100, hi * 100) / 100.0; }

private:
    uint64_t m_state;
};

const std::array<const char16_t *, 16> kKunden = {
    u"Müller Maschinenbau GmbH",  u"Bäckerei Schäfer",     u"Öztürk Handels KG",
    u"Groß & Söhne AG",           u"ABC Export Ltd.",      u"Jürgen Weiß e.K.",
    u"Nordsee Fisch GmbH",        u"ärzte ohne grenzen",   u"Zöllner Logistik",
    u"Schmidt \"Premium\" Tools", u"Überseehandel Bremen", u"Lehmann; Partner",
    u"Kühne Spedition",           u"Ostfriesen Tee",       u"Müller Maschinenbau GmbH",
    u"Société Générale Lyon"};
const std::array<const char16_t *, 10> kLaender = {u"US", u"CN", u"CH", u"GB", u"JP",
                                                   u"TR", u"NO", u"BR", u"IN", u"AE"};
const std::array<const char16_t *, 5> kWaehrungen = {u"EUR", u"USD", u"CHF", u"GBP", u"JPY"};
const std::array<const char16_t *, 14> kStatus = {u"00",  u"10",  u"12",  u"14a", u"14b",
                                                  u"16a", u"19i", u"24a", u"25",  u"30",
                                                  u"33",  u"35",  u"35",  u"40i"};
const std::array<const char16_t *, 8> kBezeichnungen = {
    u"Kugellager aus Stahl", u"Ersatzteile für Pumpen", u"Lebkuchen, verpackt",
    u"Schrauben M8",         u"Präzisionsmessgerät",    u"Textilien (Baumwolle)",
    u"Weißwein, trocken",    u"Elektromotoren < 1 kW"};
const std::array<const char16_t *, 6> kArten = {u"CT", u"PK", u"PX", u"BX", u"ct", u"CS"};
const std::array<const char16_t *, 6> kIncoterms = {u"EXW", u"FCA", u"DAP", u"DDP", u"CIF", u"FOB"};
const std::array<const char16_t *, 4> kNiederlassungen = {u"Hamburg", u"München", u"Köln", u""};
const std::array<const char16_t *, 5> kZollstellen = {u"DE004851", u"DE002600", u"DE008101",
                                                      u"DE003304", u"NL000396"};
const std::array<const char16_t *, 16> kBundeslaender = {u"01", u"02", u"03", u"04", u"05", u"06",
                                                         u"07", u"08", u"09", u"10", u"11", u"12",
                                                         u"13", u"14", u"15", u"16"};

// "35" gives "35 - Erledigt", and "14a" gives "14a - Angenommen" because it starts with 1. Any
// other code, such as "00", gives "In Bearbeitung".
QString statusText(const QString &code)
{
    if (code == u"35")
        return u"35 - Erledigt"_qs;
    if (code.startsWith(u"1"))
        return code + u" - Angenommen"_qs;
    return code + u" - In Bearbeitung"_qs;
}

TKopf makeKopf(Rng &rng, int index, const SampleOptions &o)
{
    TKopf k;
    k.KopfIndex = index;
    k.Bezugsnr = u"REF-%1"_qs.arg(100000 + rng.range(0, 899999));
    // Thirteen digits are zero-padded after "24DE", so a draw ending in 42 gives
    // "24DE0000000000042".
    k.MRN = u"%1DE%2"_qs.arg(24).arg(rng.next() % 10000000000000ull, 13, 10, QChar(u'0'));
    k.ZollStatus = QString::fromUtf16(rng.pick(kStatus));
    k.Kommentar = statusText(k.ZollStatus);
    k.Bestimmungsland = QString::fromUtf16(rng.pick(kLaender));
    k.Kunde = QString::fromUtf16(rng.pick(kKunden));
    k.Rohmasse = rng.cents(1, 25000);
    // One header in ten gets an invoice price of 0.0. The draw for the price is only taken for the
    // other nine.
    k.Rechnungspreis = rng.range(0, 9) == 0 ? 0.0 : rng.cents(10, 250000);
    k.Waehrung = QString::fromUtf16(rng.pick(kWaehrungen));
    k.Geschsart = QString::number(rng.range(1, 12));
    k.Incoterm = QString::fromUtf16(rng.pick(kIncoterms));
    k.Beteiligtenkonstellation = QString::number(rng.range(0, 3)) + u"1"_qs;
    k.Ausfuhrzollstelle = QString::fromUtf16(rng.pick(kZollstellen));
    k.Ausgangszollstelle = QString::fromUtf16(rng.pick(kZollstellen));
    k.VerkehrszweigGrenze = QString::number(rng.range(1, 9));
    // With the default dates 2024-01-01 to 2024-01-31, days is 30. If `to` lies before `from`,
    // days is 0 and every header uses `from`.
    const int days = std::max<qint64>(0, o.from.daysTo(o.to));
    const QDate day = o.from.addDays(rng.range(0, days));
    const QTime time(rng.range(6, 19), rng.range(0, 59));
    // One header in thirty gets "0" instead of a date. The date and time draws above are taken
    // either way, which keeps the sequence aligned.
    k.erstellt = rng.range(0, 29) == 0
                     ? u"0"_qs
                     : day.toString(u"dd.MM.yyyy"_qs) + u" "_qs + time.toString(u"hh:mm"_qs);
    k.LogFileExists = rng.range(0, 3) != 0;
    k.VorgangsID = rng.range(0, 19) == 0 ? 0 : qint64(1000000 + rng.range(0, 9000000));
    if (rng.range(0, 24) == 0)
        k.VorgangsID += 5000000000ll; // beyond 32 bits
    k.Referenz = QString::number(rng.range(0, 1)) + QString::number(rng.range(0, 1));
    k.Niederlassung = QString::fromUtf16(rng.pick(kNiederlassungen));
    return k;
}

void addWaren(Rng &rng, KopfNode &kopf, int nWaren, int minPacks, int maxPacks)
{
    for (int w = 0; w < nWaren; ++w) {
        TWare ware;
        ware.KopfIndex = kopf.rec.KopfIndex;
        ware.WareIndex = w + 1;
        // Exporters ship a limited range of goods: a few hundred commodity numbers.
        ware.Warennummer = u"%1"_qs.arg(84000000 + 137 * rng.range(0, 299), 8, 10, QChar(u'0'));
        ware.Bezeichnung = QString::fromUtf16(rng.pick(kBezeichnungen));
        ware.Ursprungsbundesland = QString::fromUtf16(rng.pick(kBundeslaender));
        ware.Eigenmasse = rng.cents(1, 5000);
        ware.Rohmasse = ware.Eigenmasse + rng.cents(0, 200);
        ware.Verfahren = u"10 00 000"_qs;
        ware.StatWert = rng.range(0, 500000);
        // One item in four has quantity 0. The others get 0.001 to 10000.000 in thousandths.
        ware.Menge = rng.range(0, 3) == 0 ? 0.0 : rng.range(1, 10000000) / 1000.0;
        WareNode *node = kopf.appendWare(std::move(ware));
        const int nPacks = rng.range(minPacks, maxPacks);
        for (int p = 0; p < nPacks; ++p) {
            TPackSt pack;
            pack.KopfIndex = kopf.rec.KopfIndex;
            pack.WareIndex = w;
            pack.Nr = p;
            pack.Anzahl = rng.range(1, 400);
            pack.Art = QString::fromUtf16(rng.pick(kArten));
            // One package in five gets a null mark. The others are numbered from 1, so p == 0
            // gives "Kiste 1".
            pack.Zeichen = rng.range(0, 4) == 0 ? QString() : u"Kiste %1"_qs.arg(p + 1);
            node->appendPack(std::move(pack));
        }
    }
}

} // namespace

DeclarationBatch makeSampleBatch(const SampleOptions &o)
{
    Rng rng(o.seed);
    DeclarationBatch batch;
    batch.fromDate = o.from;
    batch.toDate = o.to;
    // The max guards against a negative count, which would turn into a huge size_t. The loop below
    // does not run in that case.
    batch.declarations.reserve(size_t(std::max(0, o.declarations)));
    for (int i = 0; i < o.declarations; ++i) {
        auto node = std::make_unique<KopfNode>();
        node->rec = makeKopf(rng, i, o);
        // The goods items are drawn right after their header, so the values of declaration i
        // depend on everything drawn for declarations 0 to i-1.
        addWaren(rng, *node, rng.range(o.minWaren, o.maxWaren), o.minPacks, o.maxPacks);
        batch.declarations.push_back(std::move(node));
    }
    return batch;
}

DeclarationBatch makeUniformBatch(int declarations, int waren, int packs, uint64_t seed)
{
    SampleOptions o;
    o.declarations = declarations;
    o.seed = seed;
    // With min equal to max, each range call returns that count but still consumes a draw. The
    // default date span is kept.
    o.minWaren = o.maxWaren = waren;
    o.minPacks = o.maxPacks = packs;
    return makeSampleBatch(o);
}
