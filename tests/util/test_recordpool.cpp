#include "util/recordpool.h"
#include "util/sharedtext.h"

#include <gtest/gtest.h>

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

} // namespace
