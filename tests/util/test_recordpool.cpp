#include "util/poollist.h"
#include "util/recordpool.h"
#include "util/sharedtext.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

std::vector<SharedText> texts(int n)
{
    std::vector<SharedText> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.emplace_back(QString::number(i));
    return out;
}

// Text blocks made inside a scope live in chunks; the chunks go back once every block in them
// is freed, whichever thread frees them and whether the scope is still open or not.
TEST(RecordPool, ChunksGoBackWhenTheirLastObjectIsFreed)
{
    const size_t before = RecordPool::chunksInUse();
    {
        const std::vector<SharedText> outside = texts(20000);
        EXPECT_EQ(RecordPool::chunksInUse(), before); // no scope: the ordinary heap
    }

    struct Case
    {
        const char *what;
        bool freeSomeInsideScope;
        bool freeOnOtherThread;
    };
    const Case cases[] = {
        {"all freed after the scope", false, false},
        {"some freed while the scope is open", true, false},
        {"freed on another thread", false, true},
        {"both", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SharedText> made;
        {
            const RecordPool::Scope scope;
            made = texts(20000); // several chunks
            EXPECT_GT(RecordPool::chunksInUse(), before + 2);
            if (c.freeSomeInsideScope)
                made.erase(made.begin(), made.begin() + 15000);
            const std::vector<SharedText> more = texts(10); // freed inside, chunk stays open
        }
        EXPECT_GT(RecordPool::chunksInUse(), before);
        EXPECT_EQ(made.back().str(), u"19999"_qs);
        if (c.freeOnOtherThread)
            std::thread([&made] { made.clear(); }).join();
        else
            made.clear();
        EXPECT_EQ(RecordPool::chunksInUse(), before);
    }
}

TEST(RecordPool, CopiesAndSharesOutliveTheScopeThatMadeThem)
{
    const size_t before = RecordPool::chunksInUse();
    SharedText kept;
    QString copied;
    {
        const RecordPool::Scope outer;
        {
            const RecordPool::Scope nested; // nested scopes share the thread's chunk
            const std::vector<SharedText> made = texts(100);
            kept = made[42];
            copied = made[43].str();
        }
        EXPECT_GT(RecordPool::chunksInUse(), before);
    }
    EXPECT_GT(RecordPool::chunksInUse(), before); // `kept` holds its chunk
    EXPECT_EQ(kept.str(), u"42"_qs);
    kept = SharedText();
    EXPECT_EQ(RecordPool::chunksInUse(), before);
    EXPECT_EQ(copied, u"43"_qs);
}

// A reader hands one text out from a reserve of references: holders freed while the reserve
// is open never free the text, and once the rest is given back the last holder frees it.
TEST(RecordPool, ReservedReferencesKeepTheTextUntilItsLastHolder)
{
    const size_t before = RecordPool::chunksInUse();
    std::vector<SharedText> holders;
    {
        const RecordPool::Scope scope;
        SharedText source(u"Karton"_qs);
        source.reserveRefs(4);
        for (int i = 0; i < 3; ++i)
            holders.push_back(source.takeReserved());
        holders.erase(holders.begin(), holders.begin() + 2); // freed while the reserve is open
        source.unreserveRefs(1);
        EXPECT_EQ(holders.front().str(), u"Karton"_qs);
        source = SharedText();
        EXPECT_EQ(holders.front().str(), u"Karton"_qs);
    }
    EXPECT_GT(RecordPool::chunksInUse(), before);
    holders.clear();
    EXPECT_EQ(RecordPool::chunksInUse(), before); // nothing left over, nothing freed twice
}

// The lists of records and nodes: order, exact reserve, copies, moves and owned items, with
// their places cut from the pool inside a scope and from the heap outside one.
TEST(RecordPool, ListsKeepOrderAndOwnWhatTheyHold)
{
    const size_t before = RecordPool::chunksInUse();
    for (const bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "inside a scope" : "outside a scope");
        auto alive = std::make_shared<int>(0);
        struct Counted
        {
            std::shared_ptr<int> count;
            explicit Counted(std::shared_ptr<int> c)
                : count(std::move(c))
            {
                ++*count;
            }
            ~Counted() { --*count; }
        };
        PoolList<std::unique_ptr<Counted>> owned;
        PoolList<int, qsizetype> numbers;
        {
            std::unique_ptr<RecordPool::Scope> scope;
            if (scoped)
                scope = std::make_unique<RecordPool::Scope>();
            numbers.reserve(3);
            EXPECT_EQ(numbers.capacity(), 3);
            for (int i = 0; i < 10; ++i) // grows past the reserve
                numbers.append(i * i);
            for (int i = 0; i < 5; ++i)
                owned.push_back(std::make_unique<Counted>(alive));
            EXPECT_EQ(RecordPool::chunksInUse() > before, scoped);
        }
        ASSERT_EQ(numbers.size(), 10);
        EXPECT_EQ(numbers[9], 81);
        EXPECT_EQ(*alive, 5);

        PoolList<int, qsizetype> copy = numbers;
        copy[0] = -1;
        EXPECT_EQ(numbers[0], 0);
        EXPECT_EQ(copy.size(), 10);
        const PoolList<int, qsizetype> moved = std::move(copy);
        EXPECT_TRUE(copy.isEmpty());
        EXPECT_EQ(moved.first(), -1);
        EXPECT_EQ((PoolList<int, qsizetype>{0, 1, 4}), (PoolList<int, qsizetype>{0, 1, 4}));

        std::thread([&owned] { owned = {}; }).join(); // freed on another thread
        EXPECT_EQ(*alive, 0);
        numbers.clear();
        EXPECT_TRUE(numbers.empty());
    }
    EXPECT_EQ(RecordPool::chunksInUse(), before);
}

} // namespace
