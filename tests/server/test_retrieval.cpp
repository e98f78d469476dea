// Retrieval by period: the field mapping, the order of goods items and packages, the calls made,
// cancelling and errors, against a scripted service and once against the stand-in server.

#include "server/retrieval.h"

#include "config/options.h"
#include "demoworker.h"
#include "samplegen/sampledata.h"
#include "server/soapservices.h"
#include "soaptestsupport.h"
#include "support/demoserverprocess.h"
#include "support/fakedataaccess.h"
#include "support/testutil.h"

#include <QLocale>
#include <QMap>
#include <QThread>

#include <functional>
#include <memory>
#include <type_traits>

namespace {

// Records what the retrieval reports, in order, and keeps the declarations.
class RecordingObserver
{
public:
    // Handed to the run as its callbacks.
    operator RetrievalCallbacks()
    {
        // Each lambda captures this, so the observer has to outlive the run that holds these
        // callbacks; events then lists the calls in the order the run makes them.
        RetrievalCallbacks callbacks;
        callbacks.overviewCounted = [this](int count) { overviewReceived(count); };
        // The run hands over ownership of each finished declaration, and the observer keeps it in
        // nodes so the tests can inspect the tree after the run.
        callbacks.declarationFinished = [this](std::unique_ptr<KopfNode> node) {
            declarationReady(std::move(node));
        };
        callbacks.recordsDone = [this](int done, int count) { advanced(done, count); };
        callbacks.stopWanted = [this] { return stopRequested(); };
        return callbacks;
    }
    QStringList events;
    std::vector<std::unique_ptr<KopfNode>> nodes;
    // Counted across the observer's whole life, so a fresh observer is needed for each run that
    // should stop at a given poll.
    int stopAtPoll = 0; // 1-based poll that answers "stop"; 0: never

    void overviewReceived(int count) { events << u"overview %1"_qs.arg(count); }
    void declarationReady(std::unique_ptr<KopfNode> node)
    {
        // The reference number is read before the move below, because node is null once it has
        // been moved into the vector.
        events << u"ready "_qs + node->rec.Bezugsnr;
        nodes.push_back(std::move(node));
    }
    void advanced(int done, int count) { events << u"advanced %1/%2"_qs.arg(done).arg(count); }
    bool stopRequested()
    {
        events << u"stop?"_qs;
        // m_polls starts at 0 and counts up before the compare. With stopAtPoll 2 the first poll
        // answers false, the second true, and later polls false again. With 0 the count never
        // matches.
        return ++m_polls == stopAtPoll;
    }

private:
    int m_polls = 0;
};

// Every overview gets the same customs status and description, so Kommentar comes out as "14a -
// Angenommen" in each declaration built from it.
UebersichtVorgangExpDto overviewOf(qint64 id)
{
    UebersichtVorgangExpDto o;
    o.id = id;
    o.zollStatus = u"14a"_qs;
    o.zollStatusDescription = u"Angenommen"_qs;
    return o;
}

// The gross mass is sent as the text "10.5"; the error test below swaps this text for one that
// cannot be read.
ExpDatKopfDto headerOf(const QString &bezugNr)
{
    ExpDatKopfDto h;
    h.bezugNr = bezugNr;
    h.gesamtRohmasse = SoapDecimal{u"10.5"_qs};
    return h;
}

// Builds a goods item whose goods number is "8471" plus posNr padded to four digits, so posNr 3
// gives "84710003". Each package's anzahl is 10 * posNr + k, so posNr 1 with two packages gives 10
// and 11.
ExpDatWareDto wareOf(int posNr, int packages)
{
    ExpDatWareDto w;
    w.posNr = posNr;
    w.warenNrKn8 = u"8471%1"_qs.arg(posNr, 4, 10, QChar(u'0'));
    // A negative count leaves the package list absent, while 0 sends an empty list; the tests use
    // both forms.
    if (packages >= 0) {
        QList<ExpDatPackstueckDto> list;
        for (int k = 0; k < packages; ++k) {
            ExpDatPackstueckDto p;
            p.anzahl = 10 * posNr + k;
            list << p;
        }
        w.expDatPackstueckList = list;
    }
    return w;
}

// Every element of a record sent as xsi:nil.
template<typename Record>
Record allNil()
{
    Record r;
    // visit hands every field to the lambda as its second argument, and each is set to the nil
    // value of its own type, so the whole record reads as sent with xsi:nil.
    r.visit([](auto &&, auto &field) { field = std::decay_t<decltype(field)>::nil(); });
    return r;
}

// Formats to the minute in local time, the form the mapping gives erstellt, so the expected texts
// follow the test machine's time zone.
QString localText(const QDateTime &utc)
{
    return utc.toLocalTime().toString(u"dd.MM.yyyy HH:mm"_qs);
}

TEST(RetrievalMapping, HeaderFieldsFromOverviewAndHeaderWithAbsentAndNilValues)
{
    UebersichtVorgangExpDto o;
    o.id = 5000000001ll; // beyond 32 bits
    o.logbuchExists = true;
    o.expRelPdf = true;
    o.expNotPdf = false;
    o.zollStatus = u"14a"_qs;
    o.zollStatusDescription = u"Angenommen"_qs;
    ExpDatKopfDto h;
    h.bezugNr = u"REF-2024-001"_qs;
    h.mrn = u"24DE470012345678E1"_qs;
    h.bestimmungsland = u"US"_qs;
    h.empfName = u"Müller & Söhne GmbH"_qs;
    h.gesamtRohmasse = SoapDecimal{u"1234.50"_qs};
    h.gvRechnungspreis = SoapDecimal{u"-0.75"_qs};
    h.gvWaehrung = u"EUR"_qs;
    h.gvArt = 11;
    h.lbIncotermCode = u"FCA"_qs;
    h.beteiligtenKonstell = u"0000"_qs;
    h.afzDienststellenNr = u"DE004700"_qs;
    h.vazDienststellenNr = u"DE003300"_qs;
    h.bmgVerkehrszweig = 3;
    // The seconds 59 show that erstellt cuts the time to the minute rather than rounding: the
    // expected text is localText(created), which prints no seconds.
    const QDateTime created(QDate(2024, 3, 5), QTime(14, 7, 59), Qt::UTC);
    h.created = SoapDateTime(created);
    h.anmNiederlassungNr = u"0815"_qs;
    h.loCode = u"HAM"_qs;

    struct Field
    {
        const char *name;
        std::function<QString(const TKopf &)> get;
        QString whenSet;
        QString whenAbsent;
    };
    // whenSet is the result for the fully filled records and whenAbsent the result when nothing is
    // sent. KopfIndex is 7 in both because it comes from the call, not the records. Absent status
    // and description still leave the " - " joining them in Kommentar.
    const Field fields[] = {
        {"KopfIndex", [](const TKopf &k) { return QString::number(k.KopfIndex); }, u"7"_qs,
         u"7"_qs},
        {"Bezugsnr", [](const TKopf &k) { return k.Bezugsnr; }, u"REF-2024-001"_qs, u""_qs},
        {"MRN", [](const TKopf &k) { return k.MRN; }, u"24DE470012345678E1"_qs, u""_qs},
        {"Kommentar", [](const TKopf &k) { return k.Kommentar; }, u"14a - Angenommen"_qs,
         u" - "_qs},
        {"ZollStatus", [](const TKopf &k) { return k.ZollStatus; }, u"14a"_qs, u""_qs},
        {"Bestimmungsland", [](const TKopf &k) { return k.Bestimmungsland; }, u"US"_qs, u""_qs},
        {"Kunde", [](const TKopf &k) { return k.Kunde; }, u"Müller & Söhne GmbH"_qs, u""_qs},
        {"Rohmasse", [](const TKopf &k) { return QString::number(k.Rohmasse); }, u"1234.5"_qs,
         u"0"_qs},
        {"Rechnungspreis", [](const TKopf &k) { return QString::number(k.Rechnungspreis); },
         u"-0.75"_qs, u"0"_qs},
        {"Waehrung", [](const TKopf &k) { return k.Waehrung; }, u"EUR"_qs, u""_qs},
        {"Geschsart", [](const TKopf &k) { return k.Geschsart; }, u"11"_qs, u"0"_qs},
        {"Incoterm", [](const TKopf &k) { return k.Incoterm; }, u"FCA"_qs, u""_qs},
        {"Beteiligtenkonstellation", [](const TKopf &k) { return k.Beteiligtenkonstellation; },
         u"0000"_qs, u""_qs},
        {"Ausfuhrzollstelle", [](const TKopf &k) { return k.Ausfuhrzollstelle; }, u"DE004700"_qs,
         u""_qs},
        {"Ausgangszollstelle", [](const TKopf &k) { return k.Ausgangszollstelle; }, u"DE003300"_qs,
         u""_qs},
        {"VerkehrszweigGrenze", [](const TKopf &k) { return k.VerkehrszweigGrenze; }, u"3"_qs,
         u"0"_qs},
        {"erstellt", [](const TKopf &k) { return k.erstellt; }, localText(created), u"0"_qs},
        {"LogFileExists", [](const TKopf &k) { return QString::number(k.LogFileExists); }, u"1"_qs,
         u"0"_qs},
        {"VorgangsID", [](const TKopf &k) { return QString::number(k.VorgangsID); },
         u"5000000001"_qs, u"0"_qs},
        {"Referenz", [](const TKopf &k) { return k.Referenz; }, u"10"_qs, u"00"_qs},
        {"Niederlassung", [](const TKopf &k) { return k.Niederlassung; }, u"HAM"_qs, u""_qs},
        {"Waren", [](const TKopf &k) { return QString::number(k.Waren.size()); }, u"0"_qs, u"0"_qs},
    };
    struct Variant
    {
        const char *name;
        UebersichtVorgangExpDto overview;
        ExpDatKopfDto header;
        bool set;
    };
    // Absent and nil records must map to the same values; the last two variants check this field
    // by field.
    const Variant variants[] = {
        {"alle Werte", o, h, true},
        {"alle fehlen", {}, {}, false},
        {"alle nil", allNil<UebersichtVorgangExpDto>(), allNil<ExpDatKopfDto>(), false},
    };
    for (const Variant &v : variants) {
        // 7 becomes KopfIndex, and the option "1" makes Niederlassung come from loCode rather than
        // anmNiederlassungNr.
        const TKopf k = kopfFromService(v.overview, v.header, 7, u"1");
        for (const Field &f : fields) {
            SCOPED_TRACE(std::string(v.name) + ": " + f.name);
            EXPECT_EQ(f.get(k), v.set ? f.whenSet : f.whenAbsent);
        }
    }
}

// Only the exact text "0" picks anmNiederlassungNr. "00", " 0", the empty text and any other value
// all fall back to loCode, so the option is neither trimmed nor read as a number.
TEST(RetrievalMapping, OptionZeroAloneChoosesTheDeclarantsBranch)
{
    ExpDatKopfDto h;
    h.anmNiederlassungNr = u"0815"_qs;
    h.loCode = u"HAM"_qs;
    const std::pair<QString, QString> cases[] = {
        {u"0"_qs, u"0815"_qs}, {u"1"_qs, u"HAM"_qs},  {u""_qs, u"HAM"_qs},
        {u"00"_qs, u"HAM"_qs}, {u" 0"_qs, u"HAM"_qs}, {u"2"_qs, u"HAM"_qs},
    };
    for (const auto &[option, expected] : cases) {
        SCOPED_TRACE(option.toStdString());
        EXPECT_EQ(kopfFromService({}, h, 0, option).Niederlassung, expected);
    }
}

TEST(RetrievalMapping, GoodsItemAndPackageFieldsWithAbsentAndNilValues)
{
    ExpDatWareDto w;
    w.posNr = 3;
    w.warenNrKn8 = u"84713000"_qs;
    w.warenbezeichnung = u"Tragbare Rechner"_qs;
    w.ursprungsBundesland = u"09"_qs;
    w.eigenmasse = SoapDecimal{u"12.5"_qs};
    w.rohmasse = SoapDecimal{u"14.25"_qs};
    w.verfAngemeld = 10;
    w.verfVoran = u"00"_qs;
    w.verfWeiteres = u"F15"_qs;
    w.ahsWert = 5000000000ll; // a 64-bit value is kept whole
    w.ahsMenge = SoapDecimal{u"3.125"_qs};

    struct Field
    {
        const char *name;
        std::function<QString(const TWare &)> get;
        QString whenSet;
        QString whenAbsent;
    };
    // WareIndex is taken from posNr (3 here), and an absent posNr gives 0.
    const Field fields[] = {
        {"KopfIndex", [](const TWare &t) { return QString::number(t.KopfIndex); }, u"4"_qs,
         u"4"_qs},
        {"WareIndex", [](const TWare &t) { return QString::number(t.WareIndex); }, u"3"_qs,
         u"0"_qs},
        {"Warennummer", [](const TWare &t) { return t.Warennummer; }, u"84713000"_qs, u""_qs},
        {"Bezeichnung", [](const TWare &t) { return t.Bezeichnung; }, u"Tragbare Rechner"_qs,
         u""_qs},
        {"Ursprungsbundesland", [](const TWare &t) { return t.Ursprungsbundesland; }, u"09"_qs,
         u""_qs},
        {"Eigenmasse", [](const TWare &t) { return QString::number(t.Eigenmasse); }, u"12.5"_qs,
         u"0"_qs},
        {"Rohmasse", [](const TWare &t) { return QString::number(t.Rohmasse); }, u"14.25"_qs,
         u"0"_qs},
        // The blanks stay when parts are missing.
        {"Verfahren", [](const TWare &t) { return t.Verfahren; }, u"10 00 F15"_qs, u"0  "_qs},
        {"StatWert", [](const TWare &t) { return QString::number(t.StatWert); }, u"5000000000"_qs,
         u"0"_qs},
        {"Menge", [](const TWare &t) { return QString::number(t.Menge); }, u"3.125"_qs, u"0"_qs},
    };
    struct Variant
    {
        const char *name;
        ExpDatWareDto ware;
        bool set;
    };
    const Variant variants[] = {
        {"alle Werte", w, true},
        {"alle fehlen", {}, false},
        {"alle nil", allNil<ExpDatWareDto>(), false},
    };
    for (const Variant &v : variants) {
        // 4 is passed as the KopfIndex, which each goods record carries whatever the record holds.
        const TWare t = wareFromService(v.ware, 4);
        for (const Field &f : fields) {
            SCOPED_TRACE(std::string(v.name) + ": " + f.name);
            EXPECT_EQ(f.get(t), v.set ? f.whenSet : f.whenAbsent);
        }
    }

    ExpDatPackstueckDto p;
    p.anzahl = 12;
    p.verpackungsart = u"CT"_qs;
    p.zeichenNummern = u"ABC 1-12"_qs;
    p.nummer = 99; // not read: the position in the list counts
    // The three numbers become KopfIndex, WareIndex and Nr in that order, as the checks below
    // show.
    const TPackSt full = packStFromService(p, 4, 2, 1);
    EXPECT_EQ(full.KopfIndex, 4);
    EXPECT_EQ(full.WareIndex, 2);
    EXPECT_EQ(full.Nr, 1);
    EXPECT_EQ(full.Anzahl, 12);
    EXPECT_EQ(full.Art, u"CT");
    EXPECT_EQ(full.Zeichen, u"ABC 1-12");
    // An absent package and one sent all nil both come out as a zero count and empty texts.
    for (const ExpDatPackstueckDto &empty :
         {ExpDatPackstueckDto{}, allNil<ExpDatPackstueckDto>()}) {
        const TPackSt s = packStFromService(empty, 4, 2, 1);
        EXPECT_EQ(s.Anzahl, 0);
        EXPECT_EQ(s.Art, u"");
        EXPECT_EQ(s.Zeichen, u"");
    }
}

// Service numbers use a decimal comma and are read the same under every default locale.
// Surrounding blanks are trimmed and leading zeros accepted. Thousands separators, exponents, hex,
// inf, nan and trailing units are refused.
TEST(RetrievalMapping, NumberTextsAreReadWhateverTheLocale)
{
    struct Case
    {
        const char16_t *text;
        double value;
    };
    const Case good[] = {{u"1234,50", 1234.5}, {u"7", 7},    {u"-0,25", -0.25}, {u"+3", 3},
                         {u",5", 0.5},         {u"5,", 5},   {u"0", 0},         {u" 2,5 ", 2.5},
                         {u"0000012,000", 12}, {u"-0", -0.0}};
    const char16_t *bad[] = {u"1.234,50", u"1,234,50", u"",     u"abc", u"1e5", u",",
                             u"-",        u"1 234",    u"0x1F", u"inf", u"nan", u"12,5kg"};
    QStringList unreadable{QString(400, u'9')}; // beyond the range of a double
    for (const char16_t *b : bad)
        unreadable << QString::fromUtf16(b);
    // The default locale is process-wide, so it is saved here and put back at the end. Only EXPECT
    // checks sit in between, so a failure still reaches the restore.
    const QLocale before;
    for (const QLocale &locale : {QLocale(QLocale::German),
                                  QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        QLocale::setDefault(locale);
        SCOPED_TRACE(locale.name().toStdString());
        for (const Case &c : good)
            EXPECT_EQ(serviceNumber(QString::fromUtf16(c.text), u"rohmasse"), c.value)
                << QString::fromUtf16(c.text).toStdString();
        for (const QString &text : unreadable) {
            // The message names the element and quotes at most the first 80 characters, so the
            // 400-digit text shows up cut to 80.
            const QString error = errorOf([&] { serviceNumber(text, u"rohmasse"); });
            EXPECT_EQ(error,
                      u"Der Server hat im Element „rohmasse“ keine lesbare Zahl geliefert: „"_qs
                          + text.left(80) + u"“."_qs);
        }
    }
    QLocale::setDefault(before);
}

TEST(RetrievalMapping, GoodsNodesKeepServerOrderWhileWarenFollowsThePosition)
{
    // posNr 1 occurs twice, and the package lists are: none sent for posNr 2, empty for posNr 3,
    // two and one for the two posNr 1 items.
    QList<ExpDatWareDto> goods{wareOf(3, 0), wareOf(1, 2), wareOf(2, -1), wareOf(1, 1)};
    // 5 is the KopfIndex copied into every goods item and package of this declaration.
    const std::unique_ptr<KopfNode> node =
        declarationFromService(overviewOf(11), headerOf(u"R"_qs), goods, 5, u"1");

    std::vector<int> treeOrder;
    for (const auto &child : node->children)
        treeOrder.push_back(child->rec.WareIndex);
    // The node tree keeps the server's order; only Waren is reordered.
    EXPECT_EQ(treeOrder, (std::vector<int>{3, 1, 2, 1}));
    std::vector<int> listOrder;
    for (const TWare *w : node->rec.Waren)
        listOrder.push_back(w->WareIndex);
    // Waren is ordered by WareIndex. Which of the two equal 1 entries comes first is not checked.
    EXPECT_EQ(listOrder, (std::vector<int>{1, 1, 2, 3}));
    // Waren refers to the records held by the nodes, nothing copied.
    for (const TWare *w : node->rec.Waren) {
        EXPECT_TRUE(std::any_of(node->children.begin(), node->children.end(),
                                [&](const auto &c) { return &c->rec == w; }));
    }

    // Packages: their goods item's 0-based place in the server's list, their own place.
    struct Pack
    {
        int wareNode;
        int nr;
        int anzahl;
    };
    // A package's WareIndex is its goods item's position among the children (1 and 3), not its
    // posNr. Nr counts from 0 within its goods item, and the counts 10, 11 and 10 follow wareOf's
    // formula.
    const Pack packs[] = {{1, 0, 10}, {1, 1, 11}, {3, 0, 10}};
    size_t seen = 0;
    for (size_t j = 0; j < node->children.size(); ++j) {
        const WareNode &ware = *node->children[j];
        EXPECT_EQ(ware.rec.KopfIndex, 5);
        // Packstuecke holds one pointer per package node, checked below to point at that node's
        // own record.
        EXPECT_EQ(ware.rec.Packstuecke.size(), qsizetype(ware.children.size()));
        for (size_t k = 0; k < ware.children.size(); ++k) {
            const TPackSt &p = ware.children[k]->rec;
            ASSERT_LT(seen, std::size(packs));
            EXPECT_EQ(int(j), packs[seen].wareNode);
            EXPECT_EQ(p.WareIndex, packs[seen].wareNode);
            EXPECT_EQ(p.Nr, packs[seen].nr);
            EXPECT_EQ(p.Anzahl, packs[seen].anzahl);
            EXPECT_EQ(p.KopfIndex, 5);
            EXPECT_EQ(ware.rec.Packstuecke[qsizetype(k)], &p);
            ++seen;
        }
    }
    EXPECT_EQ(seen, std::size(packs));
}

class RetrievalRun : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runs read their settings from the options file, so it must exist before any test of
        // this fixture calls the retrieval.
        ASSERT_TRUE(initOptionsFile());
        // Three processes; the second has no header.
        for (qint64 id : {101, 102, 103})
            service.overview << overviewOf(id);
        // 102 gets no header and 103 no goods entry, so one process is skipped and one declaration
        // has no goods items.
        service.headers.insert(101, headerOf(u"A"_qs));
        service.headers.insert(103, headerOf(u"C"_qs));
        service.goods.insert(101, {wareOf(2, 1), wareOf(1, 0)});
    }

    IsolatedHome home;
    FakeDataAccess service;
    RecordingObserver observer;
};

TEST_F(RetrievalRun, AsksForThePeriodThenHeaderAndGoodsPerProcess)
{
    // A single day is a valid period: first and last date may be equal.
    const RetrievalResult result =
        fetchDeclarationsByPeriod(service, QDate(2024, 5, 1), QDate(2024, 5, 1), observer);
    EXPECT_EQ(result.fetched, 2);
    EXPECT_FALSE(result.cancelled);

    ASSERT_EQ(service.criteria.size(), 2);
    ASSERT_EQ(service.criteria[0].size(), 1);
    EXPECT_TRUE(service.criteria[1].isEmpty());
    const CriteriaDto &c = service.criteria[0][0];
    EXPECT_EQ(c.name_, SoapField<QString>(u"created"_qs));
    EXPECT_EQ(c.compareOperator, SoapField<QString>(u"BETWEEN"_qs));
    // The criterion runs from midnight UTC of the first day to midnight of the day after the last
    // day, so 1 May gives 1 to 2 May.
    EXPECT_EQ(c.valueTimestamp1.value().text(), u"2024-05-01T00:00:00.000Z");
    EXPECT_EQ(c.valueTimestamp2.value().text(), u"2024-05-02T00:00:00.000Z");
    EXPECT_TRUE(c.valueInteger1.isAbsent() && c.valueLong1.isAbsent() && c.valueString1.isAbsent()
                && c.valueListLong.isAbsent());

    // No goods request for a process without header; the stop request is asked only between
    // two processes.
    EXPECT_EQ(service.calls, (QStringList{u"overview"_qs, u"header 101"_qs, u"goods 101"_qs,
                                          u"header 102"_qs, u"header 103"_qs, u"goods 103"_qs}));
    // "ready" comes before "advanced" for the same process. Process 102 still advances the count
    // without a "ready", and no stop poll follows the last process.
    EXPECT_EQ(observer.events,
              (QStringList{u"overview 3"_qs, u"ready A"_qs, u"advanced 1/3"_qs, u"stop?"_qs,
                           u"advanced 2/3"_qs, u"stop?"_qs, u"ready C"_qs, u"advanced 3/3"_qs}));
    ASSERT_EQ(observer.nodes.size(), 2u);
    EXPECT_EQ(observer.nodes[0]->rec.KopfIndex, 0);
    // KopfIndex is the process's position in the overview, so skipping 102 leaves index 1 unused.
    EXPECT_EQ(observer.nodes[1]->rec.KopfIndex, 2); // the gap of the process without header
    EXPECT_EQ(observer.nodes[0]->children.size(), 2u);
    EXPECT_EQ(observer.nodes[0]->rec.Waren.size(), 2);
    // The first entry of Waren is posNr 1, which the server listed second for 101.
    EXPECT_EQ(observer.nodes[0]->rec.Waren[0]->WareIndex, 1);
    EXPECT_TRUE(observer.nodes[1]->children.empty());
}

TEST_F(RetrievalRun, StopsOnlyBetweenProcessesAndKeepsWhatWasDelivered)
{
    struct Case
    {
        int stopAtPoll;
        int fetched;
        bool cancelled;
        QString lastCall;
    };
    // The first poll comes after 101 is done, the second after 102, which ends on its header
    // request because it has no header. The cancelled runs therefore both keep one declaration.
    const Case cases[] = {
        {1, 1, true, u"goods 101"_qs},
        {2, 1, true, u"header 102"_qs},
        {0, 2, false, u"goods 103"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stopAtPoll);
        service.calls.clear();
        RecordingObserver o;
        o.stopAtPoll = c.stopAtPoll;
        const RetrievalResult r =
            fetchDeclarationsByPeriod(service, QDate(2024, 5, 1), QDate(2024, 5, 31), o);
        EXPECT_EQ(r.fetched, c.fetched);
        EXPECT_EQ(r.cancelled, c.cancelled);
        EXPECT_EQ(int(o.nodes.size()), c.fetched);
        EXPECT_EQ(service.calls.last(), c.lastCall);
        // A cancelled run ends on the poll that said stop, with no further advance reported.
        EXPECT_EQ(o.events.last(), c.cancelled ? u"stop?"_qs : u"advanced 3/3"_qs);
    }
}

TEST_F(RetrievalRun, AnErrorMidRunKeepsTheDeclarationsDeliveredBefore)
{
    // With a header for 102, all three processes could become declarations, so each case shows
    // exactly where the error cut the run short.
    service.headers.insert(102, headerOf(u"B"_qs));
    struct Case
    {
        QString failOn;        // a call that throws
        QString mass102;       // the gross mass sent in the second header
        QStringList delivered; // declarations the observer holds afterwards
        QString message;
    };
    // The mass "1.234.5" is quoted in the message as "1,234,5", and the message names the process
    // whose header carried it.
    const Case cases[] = {
        {u"header 103"_qs,
         u"10.5"_qs,
         {u"A"_qs, u"B"_qs},
         u"Der Server meldet einen Fehler: Testfehler"_qs},
        // A declaration whose goods cannot be fetched is not delivered half-built.
        {u"goods 102"_qs, u"10.5"_qs, {u"A"_qs}, u"Der Server meldet einen Fehler: Testfehler"_qs},
        {QString(),
         u"1.234.5"_qs,
         {u"A"_qs},
         u"Der Vorgang 102 lässt sich nicht übernehmen. Der Server hat im Element "
         "„gesamtRohmasse“ keine lesbare Zahl geliefert: „1,234,5“."_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.failOn + u" "_qs + c.mass102).toStdString());
        // Each case works on its own copy, so the failing call and the changed mass do not carry
        // over into the next case.
        FakeDataAccess s = service;
        s.failOn = c.failOn;
        s.headers[102].gesamtRohmasse = SoapDecimal{c.mass102};
        RecordingObserver o;
        EXPECT_EQ(errorOf([&] {
                      fetchDeclarationsByPeriod(s, QDate(2024, 5, 1), QDate(2024, 5, 31), o);
                  }),
                  c.message);
        QStringList delivered;
        for (const auto &node : o.nodes)
            delivered << node->rec.Bezugsnr;
        EXPECT_EQ(delivered, c.delivered);
    }
}

TEST_F(RetrievalRun, TheOptionsAreReadOnceAsTheRunStarts)
{
    ExpDatKopfDto a = headerOf(u"A"_qs);
    a.anmNiederlassungNr = u"0815"_qs;
    a.loCode = u"HAM"_qs;
    service.headers.insert(101, a);
    service.headers.insert(103, a);
    // "1" selects loCode for Niederlassung; it is switched to "0" during the run below.
    WriteOption(OptionKeys::loadNiederlassung.name, u"1");
    WriteOption(OptionKeys::ParallelRequests.name, u"1");
    // fromOptions takes the values once; the run is handed this object and gets no other way to
    // the options.
    const RunSettings settings = RunSettings::fromOptions();
    EXPECT_EQ(settings.parallelRequests, 1);
    // The user switches the option while the retrieval runs: the run keeps what it read.
    service.beforeAnswer = [](const QString &call) {
        if (call == u"header 102")
            WriteOption(OptionKeys::loadNiederlassung.name, u"0");
    };
    fetchDeclarationsByPeriod(service, QDate(2024, 5, 1), QDate(2024, 5, 31), observer, settings);
    ASSERT_EQ(observer.nodes.size(), 2u);
    EXPECT_EQ(observer.nodes[0]->rec.Niederlassung, u"HAM");
    EXPECT_EQ(observer.nodes[1]->rec.Niederlassung, u"HAM");
    // The options file really did change, so the unchanged "HAM" in both declarations comes from
    // the settings read before the run.
    EXPECT_EQ(RunSettings::fromOptions().loadNiederlassung, u"0");
}

TEST(RunSettingsOption, ParallelRequestsIsAConnectionCountFromOneToSixteen)
{
    // Values above 16 are cut to 16, while empty, non-numeric, fractional, zero, negative and
    // too-long texts all give the default 4. 99999999999 therefore becomes 4, not 16. Blanks
    // around a number are trimmed.
    const std::pair<QString, int> cases[] = {
        {QString(), 4},  {u"1"_qs, 1},   {u"8"_qs, 8},           {u" 6 "_qs, 6},
        {u"16"_qs, 16},  {u"17"_qs, 16}, {u"0"_qs, 4},           {u"-2"_qs, 4},
        {u"vier"_qs, 4}, {u"2,5"_qs, 4}, {u"99999999999"_qs, 4},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(parallelRequestsFromOption(text), expected);
    }
}

TEST_F(RetrievalRun, EmptyOverviewAndBadPeriods)
{
    service.overview.clear();
    const RetrievalResult r =
        fetchDeclarationsByPeriod(service, QDate(2024, 6, 1), QDate(2024, 6, 30), observer);
    EXPECT_EQ(r.fetched, 0);
    EXPECT_FALSE(r.cancelled);
    // With an empty overview, no header or goods request is made and nothing advances or polls for
    // a stop.
    EXPECT_EQ(service.calls, QStringList{u"overview"_qs});
    EXPECT_EQ(observer.events, QStringList{u"overview 0"_qs});

    const std::pair<QDate, QDate> bad[] = {
        {QDate(), QDate(2024, 6, 30)},
        {QDate(2024, 6, 1), QDate()},
        {QDate(2024, 6, 2), QDate(2024, 6, 1)},
    };
    // A missing date, or a first date after the last, is refused before any request reaches the
    // service.
    for (const auto &[first, last] : bad) {
        service.calls.clear();
        EXPECT_TRUE(errorOf([&] {
                        fetchDeclarationsByPeriod(service, first, last, observer);
                    }).startsWith(u"Der Zeitraum ist ungültig"_qs));
        EXPECT_TRUE(service.calls.isEmpty());
    }
}

// How often the stand-in server saw each operation, from what stop() returns.
QMap<QString, int> callCounts(const QByteArray &countsText)
{
    // Reads lines of the form "name count". A line that does not split into exactly two parts at
    // blanks, such as an empty last line, is skipped.
    QMap<QString, int> counts;
    for (const QByteArray &line : countsText.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            counts.insert(QString::fromUtf8(parts[0]), parts[1].toInt());
    }
    return counts;
}

TEST(RetrievalEndToEnd, DeclarationsOfTheStandInServerArriveComplete)
{
    ensureApplication();
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    // "0" makes Niederlassung come from anmNiederlassungNr, which the comparison with the sample
    // below relies on.
    WriteOption(OptionKeys::loadNiederlassung.name, u"0");
    DemoServerProcess server({u"--declarations"_qs, u"12"_qs, u"--seed"_qs, u"9"_qs});
    ASSERT_GT(server.port(), 0);
    SampleOptions so;
    so.declarations = 12;
    so.seed = 9;
    // The same count and seed are given to the server process and to the local generator; the
    // declarations are matched by reference number below, not by position.
    const DeclarationBatch sample = makeSampleBatch(so);

    RecordingObserver observer;
    RetrievalResult result;
    // runOnWorkerThread returns the error text of the run, and "(kein Fehler)" when it ended
    // without one.
    EXPECT_EQ(runOnWorkerThread(server,
                                [&](IDataAccessServicePortType &service) {
                                    result = fetchDeclarationsByPeriod(service, QDate(2024, 1, 1),
                                                                       QDate(2024, 1, 31), observer,
                                                                       RunSettings::fromOptions());
                                }),
              u"(kein Fehler)");
    EXPECT_EQ(result.fetched, 12);
    ASSERT_EQ(observer.nodes.size(), 12u);

    int packages = 0;
    for (const auto &node : observer.nodes) {
        const TKopf &k = node->rec;
        SCOPED_TRACE(k.Bezugsnr.toStdString());
        const auto it = std::find_if(sample.declarations.begin(), sample.declarations.end(),
                                     [&](const auto &s) { return s->rec.Bezugsnr == k.Bezugsnr; });
        ASSERT_NE(it, sample.declarations.end());
        const KopfNode &expected = **it;
        EXPECT_EQ(k.MRN, expected.rec.MRN);
        EXPECT_EQ(k.Kunde, expected.rec.Kunde);
        EXPECT_EQ(k.ZollStatus, expected.rec.ZollStatus);
        EXPECT_EQ(k.Kommentar, expected.rec.Kommentar);
        EXPECT_EQ(k.Referenz, expected.rec.Referenz);
        EXPECT_EQ(k.LogFileExists, expected.rec.LogFileExists);
        EXPECT_EQ(k.Niederlassung, expected.rec.Niederlassung);
        EXPECT_EQ(k.Waehrung, expected.rec.Waehrung);
        EXPECT_EQ(k.Rohmasse, expected.rec.Rohmasse);
        EXPECT_EQ(k.Rechnungspreis, expected.rec.Rechnungspreis);
        if (expected.rec.erstellt != u"0") { // the server files the others at a time of its own
            // The sample's text is read as a UTC time and then shown in local time, the same
            // conversion the mapping applies to created.
            const QDateTime t =
                QDateTime::fromString(expected.rec.erstellt, u"dd.MM.yyyy hh:mm"_qs);
            EXPECT_EQ(k.erstellt, localText(QDateTime(t.date(), t.time(), Qt::UTC)));
        }
        ASSERT_EQ(node->children.size(), expected.children.size());
        for (size_t j = 0; j < node->children.size(); ++j) {
            const WareNode &ware = *node->children[j];
            const WareNode &want = *expected.children[j];
            EXPECT_EQ(ware.rec.WareIndex, want.rec.WareIndex);
            EXPECT_EQ(ware.rec.Warennummer, want.rec.Warennummer);
            EXPECT_EQ(ware.rec.StatWert, want.rec.StatWert);
            EXPECT_EQ(ware.rec.Menge, want.rec.Menge);
            EXPECT_EQ(ware.rec.Eigenmasse, want.rec.Eigenmasse);
            ASSERT_EQ(ware.children.size(), want.children.size());
            for (size_t p = 0; p < ware.children.size(); ++p) {
                EXPECT_EQ(ware.children[p]->rec.Anzahl, want.children[p]->rec.Anzahl);
                EXPECT_EQ(ware.children[p]->rec.Art, want.children[p]->rec.Art);
                // A package's WareIndex is its goods item's position j in the server's list,
                // whatever posNr the item has.
                EXPECT_EQ(ware.children[p]->rec.WareIndex, int(j));
                ++packages;
            }
        }
        EXPECT_TRUE(std::is_sorted(k.Waren.begin(), k.Waren.end(),
                                   [](auto *a, auto *b) { return a->WareIndex < b->WareIndex; }));
    }
    EXPECT_GT(packages, 0) << "the seed gives goods items with packages";

    // stop() returns the server's call counts. One overview request, then one header and one goods
    // request per declaration, gives 1, 12 and 12.
    const QMap<QString, int> counts = callCounts(server.stop());
    EXPECT_EQ(counts.value(u"getUebersichtVorgangExpByCriteria"_qs), 1);
    EXPECT_EQ(counts.value(u"getExpDatKopfByVorgang"_qs), 12);
    EXPECT_EQ(counts.value(u"getExpDatWareByVorgang"_qs), 12);
}

TEST(RetrievalEndToEnd, AServerFaultMidRunEndsTheRunAfterTheDeclarationsBefore)
{
    ensureApplication();
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    // The fourth header request fails with a SOAP fault.
    DemoServerProcess server(
        {u"--declarations"_qs, u"8"_qs, u"--fault"_qs, u"fail-after:getExpDatKopfByVorgang:3"_qs});
    ASSERT_GT(server.port(), 0);
    RecordingObserver observer;
    // The run's error is passed back as text from the worker thread instead of being thrown into
    // the test.
    const QString error = runOnWorkerThread(server, [&](IDataAccessServicePortType &service) {
        fetchDeclarationsByPeriod(service, QDate(2024, 1, 1), QDate(2024, 1, 31), observer);
    });
    EXPECT_TRUE(error.contains(u"Interner Fehler des Demo-Servers bei getExpDatKopfByVorgang"_qs))
        << error.toStdString();
    // The three declarations built before the failing fourth header request stay delivered.
    EXPECT_EQ(observer.nodes.size(), 3u);
    server.stop();
}

} // namespace
