// The item model of the declaration tree on its own, without a window: Qt's model tester
// watches every change (filter, hiding, sorting, inserts), and each step is compared with
// the document it adapts.

#include "model/declarationmodel.h"

#include "model/statusfilter.h"
#include "samplegen/sampledata.h"
#include "support/guiapplication.h"
#include "support/testutil.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A declaration with the fields the tests look at; `waren` goods items with two packages each.
std::unique_ptr<KopfNode> decl(const QString &bezug, const QString &status, int waren = 1)
{
    auto node = std::make_unique<KopfNode>();
    node->rec.Bezugsnr = bezug;
    node->rec.ZollStatus = status;
    for (int i = 0; i < waren; ++i) {
        TWare w;
        // WareIndex counts from 1; mirrorsDocument compares a goods item's display text with this
        // number.
        w.WareIndex = i + 1;
        w.Warennummer = bezug + u"/W"_qs + QString::number(i + 1);
        WareNode *wn = node->appendWare(w);
        for (int p = 0; p < 2; ++p) {
            TPackSt pack;
            pack.Nr = p;
            // Art joins the Bezugsnr and a 1-based number, e.g. "Zeta/P2" for the second package.
            // This lets a test tell which declaration a package index reaches after a sort.
            pack.Art = bezug + u"/P"_qs + QString::number(p + 1);
            wn->appendPack(pack);
        }
    }
    return node;
}

DeclarationBatch batchOf(std::vector<std::unique_ptr<KopfNode>> nodes)
{
    // Both dates are set to one fixed day; these tests read only the declarations.
    DeclarationBatch batch;
    batch.fromDate = batch.toDate = QDate(2024, 1, 1);
    batch.declarations = std::move(nodes);
    return batch;
}

// Reads the Bezugsnr column of every top-level row, which yields the shown declarations in view
// order.
QStringList shownBezug(const DeclarationModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, DeclarationModel::ColBezugsnr).data().toString();
    return out;
}

// The model's top level must be the document's declarations that are not hidden, in
// document order, each with all its goods items and packages below it.
::testing::AssertionResult mirrorsDocument(const DeclarationModel &model)
{
    const DeclarationDocument &doc = model.document();
    // row counts only shown declarations, so it is the model row that the next shown document node
    // must occupy.
    int row = 0;
    for (int i = 0; i < doc.count(); ++i) {
        const KopfNode *node = doc.node(i);
        if (!node->shown())
            continue;
        const QModelIndex top = model.index(row, 0);
        if (model.declarationOf(top) != node)
            return ::testing::AssertionFailure() << "row " << row << " is not document row " << i;
        if (model.indexOfDeclaration(node) != top)
            return ::testing::AssertionFailure() << "indexOf differs at row " << row;
        // Each declaration row needs one child per goods item, and each goods item one child per
        // package.
        if (model.rowCount(top) != int(node->children.size()))
            return ::testing::AssertionFailure() << "goods items of row " << row;
        for (int w = 0; w < model.rowCount(top); ++w) {
            const QModelIndex ware = model.index(w, 0, top);
            if (ware.data().toString() != QString::number(node->children[size_t(w)]->rec.WareIndex)
                || model.rowCount(ware) != int(node->children[size_t(w)]->children.size()))
                return ::testing::AssertionFailure() << "goods item " << w << " of row " << row;
        }
        ++row;
    }
    // After the walk, row equals the number of shown nodes; any model row beyond that would be
    // left over.
    if (row != model.rowCount())
        return ::testing::AssertionFailure()
               << model.rowCount() << " rows shown, " << row << " declarations not hidden";
    // A hidden declaration must map to an invalid index, or a view could still reach it.
    for (int i = 0; i < doc.count(); ++i)
        if (!doc.node(i)->shown() && model.indexOfDeclaration(doc.node(i)).isValid())
            return ::testing::AssertionFailure() << "hidden document row " << i << " has an index";
    return ::testing::AssertionSuccess();
}

int hiddenCount(const DeclarationDocument &doc)
{
    // Counts the hidden flag on the document itself, apart from the model's rows.
    int n = 0;
    for (const auto &node : doc.nodes())
        n += node->hidden ? 1 : 0;
    return n;
}

// Each test owns a document, a model over it and a QAbstractItemModelTester with Fatal reporting,
// so any inconsistent signal or index from the model aborts the test at once.
class DeclarationModelTest : public ::testing::Test
{
protected:
    // Row colours come from the application palette.
    static void SetUpTestSuite() { ensureGuiApplication(); }

    // Members are built in declaration order: doc before model and model before tester, so each
    // exists before whatever refers to it.
    DeclarationModelTest()
        : model(doc)
        , tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
    }

    // Replaces the model's whole content, through replaceWith, with a generated sample batch of
    // the given size.
    void loadSample(int declarations, uint64_t seed)
    {
        SampleOptions o;
        o.declarations = declarations;
        o.seed = seed;
        model.replaceWith(makeSampleBatch(o));
    }

    DeclarationDocument doc;
    DeclarationModel model;
    QAbstractItemModelTester tester;
};

// One long run of what the window does to the model, on realistic sample data.
TEST_F(DeclarationModelTest, ContractHoldsThroughFilterHideSortAndInserts)
{
    // Sixty generated declarations give the steps below enough rows to filter, hide and sort.
    loadSample(60, 11);
    ASSERT_TRUE(mirrorsDocument(model));
    // The number of filter entries, used to apply every entry index in turn.
    const int statusEntries = int(statusFilterEntries().size());

    // Each step performs one operation on the model; between steps the tester checks every signal,
    // and after each step the loop requires the model to mirror the document.
    struct Step
    {
        const char *what;
        std::function<void()> run;
    } steps[] = {
        {"Nicht Erledigt", [&] { model.applyStatusFilter(kFilterNichtErledigt); }},
        {"sort Kunde", [&] { model.vst_DatenHeaderClick(DeclarationModel::ColKunde); }},
        {"hide first shown",
         [&] { model.hideDeclaration(model.declarationOf(model.index(0, 0))); }},
        {"hide last shown",
         [&] { model.hideDeclaration(model.declarationOf(model.index(model.rowCount() - 1, 0))); }},
        {"sort Kunde descending", [&] { model.vst_DatenHeaderClick(DeclarationModel::ColKunde); }},
        {"filter 14a", [&] { model.applyStatusFilter(7); }},
        {"sort Erstellt", [&] { model.vst_DatenHeaderClick(DeclarationModel::ColErstellt); }},
        {"filter 35", [&] { model.applyStatusFilter(28); }},
        {"sort Rohmasse", [&] { model.vst_DatenHeaderClick(DeclarationModel::ColRohmasse); }},
        {"filter 00, sort Rechnungspreis",
         [&] {
             // Two operations in one step: a filter, then a header click on another column, with
             // nothing checked in between.
             model.applyStatusFilter(2);
             model.vst_DatenHeaderClick(DeclarationModel::ColRechnungspreis);
         }},
        {"Individuell", [&] { model.applyStatusFilter(kFilterIndividuell); }},
        {"add a file's declarations",
         [&] {
             SampleOptions o;
             o.declarations = 25;
             o.seed = 12;
             // add puts a second generated batch after the declarations already there.
             model.add(makeSampleBatch(o));
         }},
        {"every filter in turn",
         [&] {
             // Every entry is applied by index with no check in between; the mirror check follows
             // only the last one.
             for (int entry = 0; entry < statusEntries; ++entry)
                 model.applyStatusFilter(entry);
         }},
        {"Alle", [&] { model.applyStatusFilter(kFilterAlle); }},
        {"hide a middle one",
         [&] { model.hideDeclaration(model.declarationOf(model.index(30, 0))); }},
        {"sort Bezugsnummer", [&] { model.vst_DatenHeaderClick(DeclarationModel::ColBezugsnr); }},
        {"retrieval appends",
         [&] {
             SampleOptions o;
             o.declarations = 7;
             o.seed = 13;
             // appendDeclarations takes just the declarations out of the generated batch, not its
             // dates.
             model.appendDeclarations(std::move(makeSampleBatch(o).declarations));
         }},
        {"one declaration appended",
         [&] { model.appendDeclaration(decl(u"EINZELN"_qs, u"10"_qs)); }},
        {"sort Niederlassung",
         [&] { model.vst_DatenHeaderClick(DeclarationModel::ColNiederlassung); }},
        {"replace", [&] { loadSample(15, 14); }},
        {"clear", [&] { model.clear(); }},
        {"filter and sort when empty",
         [&] {
             // Filtering and sorting must also work on the empty model without reporting any row.
             model.applyStatusFilter(kFilterNichtErledigt);
             model.vst_DatenHeaderClick(DeclarationModel::ColKunde);
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // SCOPED_TRACE names the step, and ASSERT stops at the first one that breaks the mirror.
        step.run();
        ASSERT_TRUE(mirrorsDocument(model));
    }
    // The final clear leaves no rows, and the empty filter and sort add none.
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DeclarationModelTest, FilterDecidesAnewAndKeepsThePlaces)
{
    std::vector<std::unique_ptr<KopfNode>> nodes;
    // The Bezugsnr is the status itself, or "leer" for the empty one, so the shown list reads as
    // the statuses that pass.
    for (const char16_t *status : {u"35", u"10", u"350", u"14a", u"35", u""})
        nodes.push_back(
            decl(QString::fromUtf16(status).isEmpty() ? u"leer"_qs : QString::fromUtf16(status),
                 QString::fromUtf16(status)));
    model.replaceWith(batchOf(std::move(nodes)));
    // The colours of the first two rows serve as references for even and odd rows.
    const QVariant evenStripe = model.index(0, 0).data(Qt::BackgroundRole);
    const QVariant oddStripe = model.index(1, 0).data(Qt::BackgroundRole);
    ASSERT_NE(evenStripe, oddStripe);
    // Shown declarations alternate whatever lies hidden between them; goods items and
    // packages take their declaration's stripe.
    const auto expectStripesFollowShownRows = [&] {
        for (int row = 0; row < model.rowCount(); ++row) {
            SCOPED_TRACE(row);
            const QModelIndex declaration = model.index(row, 0);
            // The stripe is chosen by the shown row number, not by the position in the document.
            const QVariant stripe = row % 2 ? oddStripe : evenStripe;
            EXPECT_EQ(declaration.data(Qt::BackgroundRole), stripe);
            // The goods item is taken in the Kommentar column, so the stripe must hold for columns
            // other than 0 as well.
            const QModelIndex ware = model.index(0, DeclarationModel::ColKommentar, declaration);
            EXPECT_EQ(ware.data(Qt::BackgroundRole), stripe);
            // This is the second package of the first goods item.
            EXPECT_EQ(model.index(1, 0, model.index(0, 0, declaration)).data(Qt::BackgroundRole),
                      stripe);
        }
    };

    // Nicht Erledigt hides only the two exact "35" codes; "350", "14a" and the empty status pass.
    model.applyStatusFilter(kFilterNichtErledigt);
    EXPECT_EQ(shownBezug(model), (QStringList{u"10"_qs, u"350"_qs, u"14a"_qs, u"leer"_qs}));
    expectStripesFollowShownRows();

    // Hidden by hand, then a code filter that matches it: shown again, in its place.
    model.hideDeclaration(model.declarationOf(model.index(1, 0)));
    // With "350" hidden by hand, "14a" moves up to row 1 and must take the odd stripe.
    EXPECT_EQ(shownBezug(model), (QStringList{u"10"_qs, u"14a"_qs, u"leer"_qs}));
    expectStripesFollowShownRows();
    model.applyStatusFilter(28); // "35   Erledigt"
    // The hand-hidden "350" is back: each filter decides every declaration anew and keeps document
    // order.
    EXPECT_EQ(shownBezug(model), (QStringList{u"35"_qs, u"350"_qs, u"35"_qs}));
    EXPECT_TRUE(mirrorsDocument(model));

    // "Individuell" and a filter that changes nothing leave the views alone.
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Individuell, then entry 28 again, which is the filter already in force: neither may emit a
    // layout change or a reset.
    model.applyStatusFilter(kFilterIndividuell);
    model.applyStatusFilter(28);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(shownBezug(model), (QStringList{u"35"_qs, u"350"_qs, u"35"_qs}));

    model.applyStatusFilter(kFilterAlle);
    // Alle shows all six again, in document order.
    EXPECT_EQ(shownBezug(model),
              (QStringList{u"35"_qs, u"10"_qs, u"350"_qs, u"14a"_qs, u"35"_qs, u"leer"_qs}));
    expectStripesFollowShownRows();
}

TEST_F(DeclarationModelTest, HidingRemovesOneRowAndTheTotalsFollow)
{
    std::vector<std::unique_ptr<KopfNode>> nodes;
    nodes.push_back(decl(u"A"_qs, u"10"_qs, 2));
    nodes.push_back(decl(u"B"_qs, u"10"_qs, 3));
    nodes.push_back(decl(u"C"_qs, u"10"_qs, 0));
    // C has no goods items, so once B is hidden the positions total is A's two alone.
    nodes[0]->rec.Rohmasse = 1.5;
    nodes[1]->rec.Rohmasse = 2.25;
    nodes[1]->rec.Rechnungspreis = 100;
    nodes[2]->rec.Rechnungspreis = 7;
    model.replaceWith(batchOf(std::move(nodes)));

    // The spy records parent, first and last; one top-level row, from 1 to 1, is expected.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    KopfNode *b = model.declarationOf(model.index(1, 0));
    model.hideDeclaration(b);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_FALSE(removed[0][0].value<QModelIndex>().isValid());
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(removed[0][2].toInt(), 1);
    EXPECT_TRUE(b->hidden);
    EXPECT_EQ(doc.node(1), b); // the record stays in the document
    EXPECT_EQ(doc.KopfList().size(), 3u);

    // Only shown declarations count: the weight 1.5 is A's and the price 7 is C's; B's 2.25 and
    // 100 are gone.
    const DeclarationModel::Totals t = model.doCalcStatus();
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.positions, 2);
    EXPECT_DOUBLE_EQ(t.weight, 1.5);
    EXPECT_DOUBLE_EQ(t.price, 7);

    // Hiding it again, or hiding nothing, changes nothing.
    model.hideDeclaration(b);
    // A null declaration is ignored as well.
    model.hideDeclaration(nullptr);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(shownBezug(model), (QStringList{u"A"_qs, u"C"_qs}));
}

// A goods item or package index held by a view (expanded, current, selected) must follow
// its declaration through a sort.
TEST_F(DeclarationModelTest, SortKeepsIndexesBelowADeclarationWithIt)
{
    std::vector<std::unique_ptr<KopfNode>> nodes;
    // Five declarations with two goods items each; "Zeta" appears twice, so ties can be checked.
    for (const char16_t *bezug : {u"Zeta", u"alpha", u"Ähre", u"beta", u"Zeta"})
        nodes.push_back(decl(QString::fromUtf16(bezug), u"10"_qs, 2));
    model.replaceWith(batchOf(std::move(nodes)));

    const QModelIndex zeta = model.index(0, 0);
    // These persistent indexes stand for what a view holds: the top row, its last column, its
    // second goods item and that item's second package in the Kommentar column.
    const QPersistentModelIndex top(zeta);
    const QPersistentModelIndex topLastColumn(model.index(0, DeclarationModel::ColumnCount - 1));
    const QPersistentModelIndex ware(model.index(1, 0, zeta));
    const QPersistentModelIndex pack(model.index(1, DeclarationModel::ColKommentar, ware));
    ASSERT_EQ(pack.data().toString(), u"Zeta/P2"_qs);
    // The row colours before any sort, taken by place.
    const QVariant firstColour = model.index(0, 0).data(Qt::BackgroundRole);
    const QVariant secondColour = model.index(1, 0).data(Qt::BackgroundRole);

    model.sortDeclarations(DeclarationModel::ColBezugsnr, Qt::AscendingOrder);
    // German collation: case and umlaut do not put a text at the end; equal texts stay in order.
    EXPECT_EQ(shownBezug(model),
              (QStringList{u"Ähre"_qs, u"alpha"_qs, u"beta"_qs, u"Zeta"_qs, u"Zeta"_qs}));
    ASSERT_TRUE(mirrorsDocument(model));
    // The first "Zeta" stays ahead of the equal one and ends at row 3. The document itself is
    // reordered too, since its node 3 owns the package.
    EXPECT_EQ(top.row(), 3);
    EXPECT_EQ(topLastColumn.row(), 3);
    EXPECT_EQ(topLastColumn.column(), DeclarationModel::ColumnCount - 1);
    EXPECT_EQ(ware.parent(), QModelIndex(top));
    EXPECT_EQ(pack.parent(), QModelIndex(ware));
    EXPECT_EQ(pack.data().toString(), u"Zeta/P2"_qs);
    EXPECT_EQ(model.declarationOf(pack), doc.node(3));

    // Bezugsnummer is the sort column from the start: a click sorts descending, ties stable.
    model.vst_DatenHeaderClick(DeclarationModel::ColBezugsnr);
    EXPECT_EQ(shownBezug(model),
              (QStringList{u"Zeta"_qs, u"Zeta"_qs, u"beta"_qs, u"alpha"_qs, u"Ähre"_qs}));
    // Reversing the order keeps the two "Zeta" rows in their order, so the first one is now row 0.
    EXPECT_EQ(top.row(), 0);
    EXPECT_EQ(ware.parent(), QModelIndex(top));
    // The colours follow the places, not the declarations.
    EXPECT_EQ(model.index(0, 0).data(Qt::BackgroundRole), firstColour);
    EXPECT_EQ(model.index(1, 0).data(Qt::BackgroundRole), secondColour);
    EXPECT_NE(firstColour, secondColour);
}

// Hidden declarations are sorted as well: shown again, they stand in the sorted order.
TEST_F(DeclarationModelTest, SortIncludesHiddenDeclarations)
{
    struct Row
    {
        const char16_t *bezug;
        const char16_t *status;
        double masse;
        const char16_t *erstellt;
    } rows[] = {
        {u"d1", u"35", 30, u"03.01.2024 10:00"},
        {u"d2", u"10", std::numeric_limits<double>::quiet_NaN(), u"01.01.2024 10:00"},
        {u"d3", u"35", 10, u"31.12.2023 23:59"},
        {u"d4", u"10", 20, u"31.02.2024 10:00"}, // no such day: sorts with the unreadable ones
        {u"d5", u"10", -5, u"02.01.2024 08:00:30"},
    };
    std::vector<std::unique_ptr<KopfNode>> nodes;
    for (const Row &r : rows) {
        auto node = decl(QString::fromUtf16(r.bezug), QString::fromUtf16(r.status));
        node->rec.Rohmasse = r.masse;
        node->rec.erstellt = QString::fromUtf16(r.erstellt);
        nodes.push_back(std::move(node));
    }
    model.replaceWith(batchOf(std::move(nodes)));
    // Nicht Erledigt hides d1 and d3, both "35", before the first sort.
    model.applyStatusFilter(kFilterNichtErledigt);

    // Each case holds the shown order under the filter and the full order under Alle. ColRohmasse
    // appears twice because a second click on the same column reverses it: NaN first ascending,
    // last descending.
    struct Case
    {
        int column;
        QStringList shown;
        QStringList all;
    } cases[] = {
        {DeclarationModel::ColRohmasse, // not a number first, then by value
         {u"d2"_qs, u"d5"_qs, u"d4"_qs},
         {u"d2"_qs, u"d5"_qs, u"d3"_qs, u"d4"_qs, u"d1"_qs}},
        {DeclarationModel::ColRohmasse,
         {u"d4"_qs, u"d5"_qs, u"d2"_qs},
         {u"d1"_qs, u"d4"_qs, u"d3"_qs, u"d5"_qs, u"d2"_qs}},
        {DeclarationModel::ColErstellt,
         {u"d4"_qs, u"d2"_qs, u"d5"_qs},
         {u"d4"_qs, u"d3"_qs, u"d2"_qs, u"d5"_qs, u"d1"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        // The filter is applied again in each round, because the previous round ended with Alle.
        model.applyStatusFilter(kFilterNichtErledigt);
        model.vst_DatenHeaderClick(c.column);
        EXPECT_EQ(shownBezug(model), c.shown);
        // Sorting hides nothing: d1 and d3 stay the only hidden ones.
        EXPECT_EQ(hiddenCount(doc), 2);
        ASSERT_TRUE(mirrorsDocument(model));
        model.applyStatusFilter(kFilterAlle);
        EXPECT_EQ(shownBezug(model), c.all);
    }
}

// Retrieval and "Datei hinzufügen" add many declarations at once: one notice per batch, the
// new ones shown below what is there, whatever the filter hides.
TEST_F(DeclarationModelTest, BatchInsertsAreOneNoticeAtTheEnd)
{
    std::vector<std::unique_ptr<KopfNode>> first;
    for (const char16_t *status : {u"35", u"10", u"35"})
        first.push_back(decl(QString::fromUtf16(status) + u"-alt"_qs, QString::fromUtf16(status)));
    model.replaceWith(batchOf(std::move(first)));
    model.applyStatusFilter(kFilterNichtErledigt);
    ASSERT_EQ(model.rowCount(), 1);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    struct Case
    {
        const char *how;
        int count;
        QString prefix;
    } cases[] = {{"file", 4, u"datei"_qs}, {"retrieval", 5, u"abruf"_qs}, {"empty", 0, u"-"_qs}};
    int shown = model.rowCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        inserted.clear();
        std::vector<std::unique_ptr<KopfNode>> nodes;
        for (int i = 0; i < c.count; ++i)
            nodes.push_back(decl(c.prefix + QString::number(i), u"35"_qs, i));
        if (QByteArray(c.how) == "retrieval")
            model.appendDeclarations(std::move(nodes));
        else
            model.add(batchOf(std::move(nodes)));
        if (c.count == 0) {
            EXPECT_EQ(inserted.count(), 0);
            continue;
        }
        ASSERT_EQ(inserted.count(), 1);
        EXPECT_FALSE(inserted[0][0].value<QModelIndex>().isValid());
        // New rows start at the previous shown count: the file batch fills rows 1 to 4, and
        // retrieval then fills rows 5 to 9.
        EXPECT_EQ(inserted[0][1].toInt(), shown);
        EXPECT_EQ(inserted[0][2].toInt(), shown + c.count - 1);
        EXPECT_EQ(model.index(shown, 0).data().toString(), c.prefix + u"0"_qs);
        EXPECT_EQ(model.rowCount(model.index(shown + c.count - 1, 0)), c.count - 1);
        shown += c.count;
        EXPECT_EQ(model.rowCount(), shown);
        ASSERT_TRUE(mirrorsDocument(model));
    }
    // Only the two original "35" rows stay hidden: 3 + 4 + 5 = 12 declarations in all.
    EXPECT_EQ(hiddenCount(doc), 2);
    EXPECT_EQ(doc.KopfList().size(), 12u);
}

// A view holding a goods item or package of a declaration that the filter hides must lose
// that index, not keep one whose parent is gone.
TEST_F(DeclarationModelTest, FilteringOutADeclarationDropsIndexesBelowIt)
{
    std::vector<std::unique_ptr<KopfNode>> nodes;
    nodes.push_back(decl(u"A"_qs, u"35"_qs, 2));
    nodes.push_back(decl(u"B"_qs, u"10"_qs, 2));
    model.replaceWith(batchOf(std::move(nodes)));
    // The second goods item of A and its first package; the filter will hide A.
    const QPersistentModelIndex hiddenWare(model.index(1, 0, model.index(0, 0)));
    const QPersistentModelIndex hiddenPack(model.index(0, 0, hiddenWare));
    // B's second goods item: B is row 1 now and row 0 once A is gone.
    const QPersistentModelIndex shownWare(model.index(1, 0, model.index(1, 0)));

    model.applyStatusFilter(kFilterNichtErledigt);
    EXPECT_FALSE(hiddenWare.isValid());
    EXPECT_FALSE(hiddenPack.isValid());
    ASSERT_TRUE(shownWare.isValid());
    EXPECT_EQ(shownWare.parent(), model.index(0, 0));
    // The display text "2" is its WareIndex, so it is still B's second goods item.
    EXPECT_EQ(shownWare.data(Qt::DisplayRole).toString(), u"2"_qs);
}

} // namespace

TEST_F(DeclarationModelTest, AStatusUpdateMarksJudgesByTheFilterAndKeepsWhatWasHiddenByHand)
{
    std::vector<std::unique_ptr<KopfNode>> nodes;
    for (const char16_t *bezug : {u"A", u"B", u"C", u"D"})
        nodes.push_back(decl(QString::fromUtf16(bezug), u"30"_qs));
    model.replaceWith(batchOf(std::move(nodes)));
    // The entry for status 30 is looked up by its label; ASSERT_GT also fails if the label is not
    // found.
    const int thirty =
        int(statusFilterEntries().indexOf(u"30   Überlassen (erg./vollst. AM wird erwartet)"_qs));
    ASSERT_GT(thirty, 0);
    model.applyStatusFilter(thirty);
    ASSERT_EQ(shownBezug(model), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}));
    model.hideDeclaration(doc.node(3)); // D by hand
    // A changes within the filter; B leaves it and goes; C and D are not touched.
    model.updateStatuses({{doc.node(0), u"30"_qs, u"30 - neu"_qs, u"10"_qs},
                          {doc.node(1), u"25"_qs, u"25 - Ausgang abgeschlossen"_qs, u"01"_qs}},
                         thirty);
    // The last argument is the filter to judge by. Each entry gives the new ZollStatus, Kommentar
    // and Referenz in that order, as the checks below read them back.
    EXPECT_EQ(shownBezug(model), (QStringList{u"A"_qs, u"C"_qs}));
    EXPECT_TRUE(mirrorsDocument(model));
    EXPECT_EQ(doc.node(1)->rec.ZollStatus, u"25"_qs);
    EXPECT_EQ(doc.node(1)->rec.Kommentar, u"25 - Ausgang abgeschlossen"_qs);
    EXPECT_EQ(doc.node(1)->rec.Referenz, u"01"_qs);
    EXPECT_EQ(model.index(0, DeclarationModel::ColKommentar).data().toString(), u"30 - neu"_qs);
    // A changed declaration's top row turns bold; its goods item row gets no font of its own.
    const auto bold = [&](int row) {
        return model.index(row, 0).data(Qt::FontRole).value<QFont>().bold();
    };
    EXPECT_TRUE(bold(0));
    EXPECT_FALSE(bold(1));
    // A marked row also carries a tooltip in the MRN column.
    EXPECT_EQ(model.index(0, DeclarationModel::ColMRN).data(Qt::ToolTipRole).toString(),
              u"Status geändert bei der letzten Aktualisierung"_qs);
    EXPECT_FALSE(model.index(0, 0, model.index(0, 0)).data(Qt::FontRole).isValid());

    // The next update drops the earlier marks; the hand-hidden D stays hidden although its new
    // status would pass, and "Alle" shows every changed one.
    model.applyStatusFilter(kFilterAlle);
    // Alle brought D back, since every filter decides anew, so D is hidden by hand again before
    // its update.
    model.hideDeclaration(doc.node(3));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.updateStatuses({{doc.node(3), u"19i"_qs, u"19i - Überlassen"_qs, u"00"_qs}}, kFilterAlle);
    // This update must send exactly one dataChanged.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shownBezug(model), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));
    EXPECT_FALSE(model.statusMarked(doc.node(0)));
    // D is marked although it is hidden, so the mark stays with the declaration rather than a
    // shown row.
    EXPECT_TRUE(model.statusMarked(doc.node(3)));
    EXPECT_FALSE(bold(0));
    // New content drops the marks.
    model.clear();
    EXPECT_EQ(model.statusMarkCount(), 0);
}
