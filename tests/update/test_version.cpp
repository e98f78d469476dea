// Version texts of the download server and the running program's version.

#include "support/testutil.h"
#include "support/updatetestsupport.h"
#include "update/buildinfo.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// An empty expected value means the text must be refused.
struct ParseCase
{
    const char *text;
    std::optional<VersionNumbers> expected;
};

// Accepts only four dot-separated runs of decimal digits, each up to 4294967295, with leading
// zeros allowed. Any space, line break, sign, letter, empty part or extra part, and the empty
// text, give no value.
TEST(VersionText, ParsesExactlyFourUnsignedNumbers)
{
    const ParseCase cases[] = {
        {"1.4.0.17", VersionNumbers{1, 4, 0, 17}},
        {"0.0.0.0", VersionNumbers{0, 0, 0, 0}},
        {"007.08.0.1", VersionNumbers{7, 8, 0, 1}},
        {"4294967295.0.0.4294967295", VersionNumbers{4294967295u, 0, 0, 4294967295u}},
        {"4294967296.0.0.0", std::nullopt}, // beyond 32 bits
        {"1.4.0.17\n", std::nullopt},       // line break after the last number
        {"1.4.0.17\r\n", std::nullopt},
        {" 1.4.0.17", std::nullopt},
        {"1.4.0.17 ", std::nullopt},
        {"1.4.0", std::nullopt}, // too few numbers
        {"1.4.0.17.2", std::nullopt},
        {"1.4..17", std::nullopt},
        {"1.4.0.", std::nullopt},
        {".1.4.0", std::nullopt},
        {"1.4.x.17", std::nullopt}, // letters
        {"1.4.0.17-rc1", std::nullopt},
        {"+1.4.0.17", std::nullopt},
        {"1.-4.0.17", std::nullopt},
        {"", std::nullopt},
        {"<html><body>Anmeldung</body></html>", std::nullopt},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<VersionNumbers> parsed = parseVersionText(QByteArrayView(c.text));
        // A mismatch in presence stops the case before the comparison below dereferences the
        // optional.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected);
        }
    }
}

// versionText writes plain numbers without leading zeros, and parsing that text returns the same
// four numbers, including the 32-bit maximum.
TEST(VersionText, ARoundTripGivesTheSameText)
{
    EXPECT_EQ(versionText({1, 4, 0, 17}), u"1.4.0.17"_qs);
    EXPECT_EQ(parseVersionText(versionText({4294967295u, 2, 3, 0}).toLatin1()),
              (VersionNumbers{4294967295u, 2, 3, 0}));
}

struct CompareCase
{
    VersionNumbers published;
    VersionNumbers running;
    bool newer;
};

TEST(VersionCompare, PublishedIsNewerOnlyInTheOrderedComparison)
{
    const CompareCase cases[] = {
        {{1, 4, 0, 17}, {1, 4, 0, 17}, false}, // equal
        {{2, 4, 0, 17}, {1, 4, 0, 17}, true},  // newer in each position
        {{1, 5, 0, 17}, {1, 4, 0, 17}, true},
        {{1, 4, 1, 17}, {1, 4, 0, 17}, true},
        {{1, 4, 0, 18}, {1, 4, 0, 17}, true},
        {{0, 4, 0, 17}, {1, 4, 0, 17}, false}, // older in each position
        {{1, 3, 0, 17}, {1, 4, 0, 17}, false},
        {{1, 4, 0, 16}, {1, 4, 0, 17}, false},
        {{1, 3, 0, 0}, {1, 2, 9, 9}, true},
        // A later position never outweighs an earlier one: these are older versions, which
        // a position-by-position test would install.
        {{1, 5, 0, 0}, {2, 0, 0, 0}, false},
        {{1, 4, 0, 5}, {1, 4, 1, 0}, false},
        {{1, 9, 9, 9}, {2, 0, 0, 0}, false},
        // A program without a version is older than anything but 0.0.0.0.
        {{0, 0, 0, 1}, {0, 0, 0, 0}, true},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false},
    };
    for (const CompareCase &c : cases) {
        SCOPED_TRACE(versionText(c.published).toStdString() + " vs running "
                     + versionText(c.running).toStdString());
        EXPECT_EQ(isNewerVersion(c.published, c.running), c.newer);
    }
}

// The running program's version must equal the four numbers of VELMARO_VERSION.
TEST(BuildInfo, TheRunningProgramHasTheBuildsVersion)
{
    ensureApplication();
    const std::optional<VersionNumbers> built = parseVersionText(QByteArrayView(VELMARO_VERSION));
    ASSERT_TRUE(built.has_value()) << "project(VERSION) must have four numbers";
    EXPECT_EQ(programVersion(), *built);

    // The outputs start at 7 so that a call which left them untouched fails the comparison, unless
    // the build is 7.7.7.7.
    quint32 a = 7, b = 7, c = 7, d = 7;
    ASSERT_TRUE(GetBuildInfo(QCoreApplication::applicationFilePath(), a, b, c, d));
    EXPECT_EQ((VersionNumbers{a, b, c, d}), *built);
}

// For a file that is not a program, a missing path and an empty name, GetBuildInfo returns false
// and leaves all four outputs as they were, which the distinct values 7, 8, 9 and 10 make visible.
TEST(BuildInfo, AFileWithoutVersionLeavesTheOutputsAlone)
{
    QTemporaryFile other;
    ASSERT_TRUE(other.open());
    other.write("kein Programm");
    other.close();
    for (const QString &name : {other.fileName(), u"/gibt/es/nicht"_qs, QString()}) {
        SCOPED_TRACE(name.toStdString());
        quint32 a = 7, b = 8, c = 9, d = 10;
        EXPECT_FALSE(GetBuildInfo(name, a, b, c, d));
        EXPECT_EQ((VersionNumbers{a, b, c, d}), (VersionNumbers{7, 8, 9, 10}));
    }
}

} // namespace
