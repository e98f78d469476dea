// The find bar's search and filters in the model: which declarations each criterion keeps,
// how they combine with the status filter and hiding by hand, and what the totals and the
// export lists then cover.

#include "model/declarationmodel.h"
#include "model/declarationsearch.h"

#include "model/statusfilter.h"
#include "samplegen/sampledata.h"
#include "support/guiapplication.h"
#include "support/testutil.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Ware
{
    const char16_t *nummer;
    const char16_t *bezeichnung;
};

std::unique_ptr<KopfNode> decl(const QString &bezug, const QString &mrn, const QString &kunde,
                               const QString &land, const QString &erstellt,
                               std::vector<Ware> waren = {}, const QString &status = u"10"_qs)
{
    auto node = std::make_unique<KopfNode>();
    node->rec.Bezugsnr = bezug;
    node->rec.MRN = mrn;
    node->rec.Kunde = kunde;
    node->rec.Bestimmungsland = land;
    node->rec.erstellt = erstellt;
    node->rec.ZollStatus = status;
    node->rec.Rohmasse = 10;
    node->rec.Rechnungspreis = 100;
    for (const Ware &w : waren) {
        TWare ware;
        ware.Warennummer = QString::fromUtf16(w.nummer);
        ware.Bezeichnung = QString::fromUtf16(w.bezeichnung);
        node->appendWare(ware);
    }
    return node;
}

// Four declarations; each searched field holds something only one of them has.
DeclarationBatch fixture()
{
    DeclarationBatch batch;
    batch.fromDate = QDate(2024, 3, 1);
    batch.toDate = QDate(2024, 3, 31);
    batch.declarations.push_back(decl(u"REF-4711"_qs, u"24DE123456789012A1"_qs, u"Müller GmbH"_qs,
                                      u"CH"_qs, u"05.03.2024 10:00"_qs,
                                      {{u"84713000", u"Tragbare Rechner"}}));
    batch.declarations.push_back(
        decl(u"REF-0815"_qs, u"24DE999000000000B2"_qs, u"Straßenbau AG"_qs, u"US"_qs,
             u"20.03.2024 09:30"_qs,
             {{u"39269097", u"Kunststoffwaren"}, {u"73181595", u"Schrauben aus Stahl"}}, u"35"_qs));
    batch.declarations.push_back(
        decl(u"ABC-1"_qs, QString(), u"MUELLER KG"_qs, u"AT"_qs, u"kein Datum"_qs));
    batch.declarations.push_back(decl(u"XYZ-9"_qs, u"24DE777"_qs, u"Überseehandel"_qs, u"CH"_qs,
                                      u"31.03.2024 23:59"_qs,
                                      {{u"61091000", u"T-Shirts aus Baumwolle"}}));
    return batch;
}

class DeclarationSearchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }

    DeclarationSearchTest()
        : model(doc)
        , tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        model.replaceWith(fixture());
    }

    QStringList shown() const
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r, DeclarationModel::ColBezugsnr).data().toString();
        return out;
    }

    QStringList shownWith(const DeclarationFilter &filter)
    {
        model.applyFilter(filter);
        return shown();
    }

    DeclarationDocument doc;
    DeclarationModel model;
    QAbstractItemModelTester tester;
};

TEST_F(DeclarationSearchTest, TextIsFoundInEachFieldWhateverCaseAndUmlauts)
{
    const struct
    {
        const char16_t *text;
        QStringList shown;
    } cases[] = {
        {u"ref-4711", {u"REF-4711"_qs}}, // reference number
        {u"  4711 ", {u"REF-4711"_qs}},  // blanks around ignored
        {u"de999", {u"REF-0815"_qs}},    // MRN
        {u"müller", {u"REF-4711"_qs}},   // customer; not "MUELLER"
        {u"MULLER", {u"REF-4711"_qs}},   // umlaut typed without dots
        {u"strasse", {u"REF-0815"_qs}},  // ß found as ss
        {u"STRAßE", {u"REF-0815"_qs}},
        {u"uberSEE", {u"XYZ-9"_qs}},
        {u"at", {u"ABC-1"_qs}},         // destination country
        {u"7318", {u"REF-0815"_qs}},    // second goods item's number
        {u"RECHNER", {u"REF-4711"_qs}}, // goods description
        {u"baumwolle", {u"XYZ-9"_qs}},
        {u"ref", {u"REF-4711"_qs, u"REF-0815"_qs}},
        {u"gmbhch", {}}, // never across two fields
        {u"nichts", {}},
        {u"", {u"REF-4711"_qs, u"REF-0815"_qs, u"ABC-1"_qs, u"XYZ-9"_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        DeclarationFilter f;
        f.text = QString::fromUtf16(c.text);
        EXPECT_EQ(shownWith(f), c.shown);
        // A declaration judged on its own (as one arriving later) gets the same answer.
        for (const auto &node : doc.nodes())
            EXPECT_EQ(declarationPasses(*node, f), c.shown.contains(node->rec.Bezugsnr.str()))
                << node->rec.Bezugsnr.str().toStdString();
    }
}

TEST_F(DeclarationSearchTest, FiltersCombineWithEachOther)
{
    const auto filter = [](const char16_t *text, const char16_t *country, const char16_t *customer,
                           QDate from = {}, QDate to = {}) {
        DeclarationFilter f;
        f.text = QString::fromUtf16(text);
        f.country = QString::fromUtf16(country);
        f.customer = QString::fromUtf16(customer);
        f.byDate = from.isValid() || to.isValid();
        f.from = from;
        f.to = to;
        return f;
    };
    const struct
    {
        DeclarationFilter filter;
        QStringList shown;
    } cases[] = {
        {filter(u"", u"CH", u""), {u"REF-4711"_qs, u"XYZ-9"_qs}},
        {filter(u"ref", u"CH", u""), {u"REF-4711"_qs}},
        {filter(u"", u"CH", u"Überseehandel"), {u"XYZ-9"_qs}},
        {filter(u"", u"US", u"Überseehandel"), {}},
        // Whole days, both ends included; a creation text that cannot be read is left out.
        {filter(u"", u"", u"", QDate(2024, 3, 5), QDate(2024, 3, 20)),
         {u"REF-4711"_qs, u"REF-0815"_qs}},
        {filter(u"", u"", u"", QDate(2024, 3, 20), QDate(2024, 3, 5)),
         {u"REF-4711"_qs, u"REF-0815"_qs}},
        {filter(u"", u"", u"", QDate(2024, 3, 31), QDate(2024, 3, 31)), {u"XYZ-9"_qs}},
        {filter(u"ref", u"", u"", QDate(2024, 3, 21), QDate(2024, 4, 1)), {}},
        {filter(u"", u"", u"", QDate(2024, 3, 6), QDate()), {u"REF-0815"_qs, u"XYZ-9"_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.filter.text + u'|' + c.filter.country + u'|' + c.filter.customer
                             + u'|' + c.filter.from.toString() + u'|' + c.filter.to.toString())
                         .toStdString());
        EXPECT_EQ(shownWith(c.filter), c.shown);
    }
}

TEST_F(DeclarationSearchTest, CombinesWithStatusFilterAndHidingAndTotalsFollow)
{
    DeclarationFilter ref;
    ref.text = u"ref"_qs;
    model.applyFilter(ref);
    EXPECT_EQ(model.doCalcStatus().count, 2);
    EXPECT_EQ(model.doCalcStatus().positions, 3);
    EXPECT_DOUBLE_EQ(model.doCalcStatus().price, 200);

    // "Nicht Erledigt" leaves out REF-0815 (status 35); the search still holds.
    model.applyStatusFilter(kFilterNichtErledigt);
    EXPECT_EQ(shown(), QStringList{u"REF-4711"_qs});
    EXPECT_EQ(model.doCalcStatus().count, 1);
    EXPECT_FALSE(model.showsAll());

    // "Alle" brings back what the status filter left out, not what the search does.
    model.hideDeclaration(doc.node(0));
    model.applyStatusFilter(kFilterAlle);
    EXPECT_EQ(shown(), (QStringList{u"REF-4711"_qs, u"REF-0815"_qs}));

    // Hidden by hand and found by the search: stays hidden until the status list says so.
    model.hideDeclaration(doc.node(1));
    model.applyFilter({});
    EXPECT_EQ(shown(), (QStringList{u"REF-4711"_qs, u"ABC-1"_qs, u"XYZ-9"_qs}));
    EXPECT_EQ(model.doCalcStatus().count, 3);

    // The export lists: shown ones in display order, or every declaration.
    model.sortDeclarations(DeclarationModel::ColBezugsnr, Qt::DescendingOrder);
    std::vector<QString> shownList, allList;
    for (const KopfNode *node : model.shownDeclarations())
        shownList.push_back(node->rec.Bezugsnr);
    for (const KopfNode *node : model.allDeclarations())
        allList.push_back(node->rec.Bezugsnr);
    EXPECT_EQ(shownList, (std::vector<QString>{u"XYZ-9"_qs, u"REF-4711"_qs, u"ABC-1"_qs}));
    EXPECT_EQ(allList,
              (std::vector<QString>{u"XYZ-9"_qs, u"REF-4711"_qs, u"REF-0815"_qs, u"ABC-1"_qs}));
}

TEST_F(DeclarationSearchTest, LaterDeclarationsAreJudgedAndNewContentStartsUnfiltered)
{
    DeclarationFilter ch;
    ch.country = u"CH"_qs;
    model.applyFilter(ch);
    ASSERT_EQ(shown(), (QStringList{u"REF-4711"_qs, u"XYZ-9"_qs}));

    // Arriving from a retrieval or an added file: the filter in force decides.
    std::vector<std::unique_ptr<KopfNode>> more;
    more.push_back(decl(u"NEU-CH"_qs, {}, u"Neu"_qs, u"CH"_qs, u"01.03.2024 08:00"_qs));
    more.push_back(decl(u"NEU-FR"_qs, {}, u"Neu"_qs, u"FR"_qs, u"01.03.2024 08:00"_qs));
    model.appendDeclarations(std::move(more));
    EXPECT_EQ(shown(), (QStringList{u"REF-4711"_qs, u"XYZ-9"_qs, u"NEU-CH"_qs}));
    DeclarationBatch added;
    added.declarations.push_back(decl(u"ADD-FR"_qs, {}, u"X"_qs, u"FR"_qs, {}));
    added.declarations.push_back(decl(u"ADD-CH"_qs, {}, u"X"_qs, u"CH"_qs, {}));
    model.add(std::move(added));
    EXPECT_EQ(shown(), (QStringList{u"REF-4711"_qs, u"XYZ-9"_qs, u"NEU-CH"_qs, u"ADD-CH"_qs}));

    // Searching again covers the added declarations too.
    DeclarationFilter fr;
    fr.country = u"FR"_qs;
    EXPECT_EQ(shownWith(fr), (QStringList{u"NEU-FR"_qs, u"ADD-FR"_qs}));
    EXPECT_EQ(distinctCountries(doc), (QStringList{u"AT"_qs, u"CH"_qs, u"FR"_qs, u"US"_qs}));

    model.replaceWith(fixture());
    EXPECT_EQ(model.filter(), DeclarationFilter());
    EXPECT_TRUE(model.showsAll());
    EXPECT_EQ(shownWith(fr), QStringList());
    EXPECT_EQ(distinctCustomers(doc), (QStringList{u"MUELLER KG"_qs, u"Müller GmbH"_qs,
                                                   u"Straßenbau AG"_qs, u"Überseehandel"_qs}));
}

// A large document is indexed in two halves; every declaration must still be found exactly as
// when it is judged on its own.
// Typing on searches only the previous hits: at every step of typing, deleting and changing
// a letter in the middle, the index that was asked before finds exactly what a fresh index
// and judging each declaration alone find, whatever case, umlauts and "ß" the text uses.
TEST(DeclarationSearchIndex, TypingOnFindsWhatAFullSearchFinds)
{
    SampleOptions o;
    o.declarations = 6000;
    o.seed = 5;
    DeclarationBatch batch = makeSampleBatch(o);
    DeclarationBatch extra = fixture();
    for (auto &node : extra.declarations)
        batch.declarations.push_back(std::move(node));
    DeclarationDocument doc;
    doc.replaceWith(std::move(batch));

    const std::vector<std::vector<QString>> typings = {
        {u"m"_qs, u"mü"_qs, u"mül"_qs, u"MÜLL"_qs, u"müller"_qs, u"müller g"_qs},
        {u"stra"_qs, u"stras"_qs, u"straß"_qs, u"STRASSE"_qs, u"strassen"_qs},
        {u"mue"_qs, u"muel"_qs, u"mul"_qs, u"mull"_qs, u"mu"_qs, u"muller"_qs},
        {u"ref-4"_qs, u"ref-47"_qs, u"ref-07"_qs, u"ref-0711"_qs, u"ref-081"_qs, u"ref"_qs},
        {u" sch"_qs, u"schä"_qs, u"schae"_qs, u"Schäf"_qs, u"schaf"_qs, QString(), u"schafe"_qs},
        {u"ü"_qs, u"üb"_qs, u"ub"_qs, u"uber"_qs, u"ÜBERSEE"_qs},
    };
    DeclarationSearchIndex typed;
    typed.build(doc.nodes());
    for (const auto &steps : typings) {
        for (const QString &text : steps) {
            SCOPED_TRACE(text.toStdString());
            DeclarationFilter f;
            f.text = text;
            DeclarationSearchIndex fresh;
            fresh.build(doc.nodes());
            const std::vector<char> got = typed.matches(f);
            ASSERT_EQ(got, fresh.matches(f));
            size_t mismatches = 0;
            for (size_t i = 0; i < got.size(); ++i)
                mismatches += (got[i] != 0) != declarationPasses(*typed.node(i), f) ? 1 : 0;
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

// Declarations that arrive between two keystrokes are searched too, though they were not
// among the previous hits.
TEST_F(DeclarationSearchTest, TypingOnAlsoSearchesDeclarationsAddedMeanwhile)
{
    DeclarationFilter f;
    f.text = u"ref"_qs;
    EXPECT_EQ(shownWith(f), (QStringList{u"REF-4711"_qs, u"REF-0815"_qs}));
    DeclarationBatch more;
    more.fromDate = QDate(2024, 3, 1);
    more.toDate = QDate(2024, 3, 31);
    more.declarations.push_back(
        decl(u"REF-4799"_qs, QString(), u"Neu"_qs, u"FR"_qs, u"06.03.2024 10:00"_qs));
    more.declarations.push_back(
        decl(u"OTHER-47"_qs, QString(), u"Neu"_qs, u"FR"_qs, u"06.03.2024 10:00"_qs));
    model.add(std::move(more));
    f.text = u"ref-47"_qs;
    EXPECT_EQ(shownWith(f), (QStringList{u"REF-4711"_qs, u"REF-4799"_qs}));
    f.text = u"ref-4"_qs;
    EXPECT_EQ(shownWith(f), (QStringList{u"REF-4711"_qs, u"REF-4799"_qs}));
    f.text.clear();
    EXPECT_EQ(shownWith(f).size(), 6);
}

TEST(DeclarationSearchIndex, LargeIndexAgreesWithJudgingEachDeclaration)
{
    SampleOptions o;
    o.declarations = 25000;
    o.seed = 3;
    DeclarationDocument doc;
    doc.replaceWith(makeSampleBatch(o));
    DeclarationSearchIndex index;
    index.build(doc.nodes());
    ASSERT_EQ(index.size(), doc.nodes().size());
    const QString needles[] = {doc.node(0)->rec.Bezugsnr,
                               doc.node(12499)->rec.MRN,
                               doc.node(12500)->rec.Bezugsnr,
                               doc.node(24999)->rec.Bezugsnr,
                               u"schäfer"_qs,
                               u"WEISS"_qs,
                               u"pumpen"_qs};
    for (const QString &needle : needles) {
        SCOPED_TRACE(needle.toStdString());
        DeclarationFilter f;
        f.text = needle;
        const std::vector<char> hits = index.matches(f);
        size_t found = 0, mismatches = 0;
        for (size_t i = 0; i < hits.size(); ++i) {
            found += hits[i] ? 1 : 0;
            mismatches += (hits[i] != 0) != declarationPasses(*index.node(i), f) ? 1 : 0;
        }
        EXPECT_GT(found, 0u);
        EXPECT_EQ(mismatches, 0u);
    }
}

} // namespace

// A large list's index is folded beside the window once it is shown. A search then finds what
// judging each declaration alone finds; declarations added or a new list while it is being
// folded are waited for or stop it, and the search stays exact.
TEST(DeclarationSearchIndex, FoldedBesideTheWindowItFindsWhatJudgingEachFinds)
{
    ensureGuiApplication();
    SampleOptions o;
    o.declarations = 30000;
    o.seed = 9;
    DeclarationDocument doc;
    DeclarationModel model(doc);
    DeclarationFilter f;
    f.text = u"mü"_qs;
    auto expected = [&doc, &f] {
        int n = 0;
        for (const auto &node : doc.nodes())
            n += declarationPasses(*node, f) ? 1 : 0;
        return n;
    };

    model.replaceWith(makeSampleBatch(o));
    EXPECT_FALSE(model.searchPrepared());
    model.prepareSearch();
    EXPECT_TRUE(model.searchPrepared());
    // Added while it is folded: the new ones are searched as well.
    DeclarationBatch extra = fixture();
    model.add(std::move(extra));
    model.applyFilter(f);
    EXPECT_EQ(model.rowCount(), expected());
    EXPECT_GT(model.rowCount(), 0);

    // A new list while the old one is folded: the old work is dropped, nothing of it stays.
    model.replaceWith(makeSampleBatch(o));
    model.prepareSearch();
    o.seed = 10;
    model.replaceWith(makeSampleBatch(o));
    model.prepareSearch();
    model.applyFilter(f);
    EXPECT_EQ(model.rowCount(), expected());

    // A small list is folded by the first keystroke itself.
    model.replaceWith(fixture());
    model.prepareSearch();
    EXPECT_FALSE(model.searchPrepared());
}
