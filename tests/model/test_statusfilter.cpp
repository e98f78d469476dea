// Which declarations each entry of "Zeige nur Meldungen mit Status:" shows.

#include "model/statusfilter.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusFilter, EntriesAndTheirCodes)
{
    const QStringList &entries = statusFilterEntries();
    ASSERT_EQ(entries.size(), 37);
    struct Case
    {
        int index;
        const char16_t *text; // exactly as the list shows it, blanks included
        const char16_t *code;
    } cases[] = {
        {kFilterAlle, u"       Alle", u""},
        {kFilterNichtErledigt, u"       Nicht Erledigt", u""},
        {2, u"00   Neuer Vorgang", u"00"},
        {7, u"14a Angenommen", u"14a"},
        {15, u"19i   Überlassen", u"19i"},
        {23, u"27   Berbeitung außerhalb AES", u"27"},
        {28, u"35   Erledigt", u"35"},
        {33, u"40i   Wiedervorlage", u"40i"},
        {35, u"99   manuelle beendet", u"99"},
        {kFilterIndividuell, u"       Individuell", u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(entries[c.index], QString::fromUtf16(c.text));
        EXPECT_EQ(statusFilterCode(entries[c.index]), QString::fromUtf16(c.code));
    }
}

TEST(StatusFilter, WhichStatusEachEntryShows)
{
    struct Case
    {
        int entry;
        const char16_t *status;
        bool shown;
    } cases[] = {
        // "Alle" shows everything.
        {kFilterAlle, u"35", true},
        {kFilterAlle, u"", true},
        {kFilterAlle, u"unbekannt", true},
        // "Nicht Erledigt" hides only a status that is exactly "35".
        {kFilterNichtErledigt, u"35", false},
        {kFilterNichtErledigt, u"350", true},
        {kFilterNichtErledigt, u"", true},
        {kFilterNichtErledigt, u"3", true},
        {kFilterNichtErledigt, u"36", true},
        {kFilterNichtErledigt, u"14a", true},
        // Two-character codes compare the first two characters of the status.
        {28, u"35", true}, // "35   Erledigt"
        {28, u"350", true},
        {28, u"35x", true},
        {28, u"", false},
        {28, u"3", false}, // shorter than the code: compared as it is
        {28, u"53", false},
        {28, u"36", false},
        {28, u" 35", false},
        {2, u"00", true}, // "00   Neuer Vorgang"
        {2, u"000", true},
        {2, u"0", false},
        {2, u"10", false},
        {35, u"99", true}, // "99   manuelle beendet", the last code
        {35, u"9", false},
        {16, u"21", true}, // "21   Gestellung mitgeteilt"
        {16, u"12", false},
        // Three-character codes compare the first three, letters in any case.
        {7, u"14a", true}, // "14a Angenommen"
        {7, u"14A", true},
        {7, u"14a1", true},
        {7, u"14b", false},
        {7, u"14", false},
        {7, u"14 ", false},
        {7, u"", false},
        {8, u"14b", true}, // "14b Angenommen/Änderung"
        {8, u"14a", false},
        {15, u"19i", true}, // "19i   Überlassen"
        {15, u"19I", true},
        {15, u"19", false},
        {20, u"24b", true}, // "24b Ausgang freigegeben"
        {20, u"24a", false},
        {20, u"24", false},
        {33, u"40i", true}, // "40i   Wiedervorlage"
        {33, u"40", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << ", status \""
                                        << QString::fromUtf16(c.status).toStdString() << '"');
        EXPECT_EQ(statusFilterShows(c.entry, QString::fromUtf16(c.status)), c.shown);
    }
}

// Every code entry shows a declaration whose status is its own code and none whose status is
// another entry's code, so no two entries select the same declarations.
TEST(StatusFilter, EachCodeEntrySelectsOnlyItsOwnStatus)
{
    const QStringList &entries = statusFilterEntries();
    for (int i = kFilterNichtErledigt + 1; i < kFilterIndividuell; ++i) {
        const QString code = statusFilterCode(entries[i]);
        SCOPED_TRACE(code.toStdString());
        ASSERT_TRUE(code.size() == 2 || code.size() == 3);
        for (int j = kFilterNichtErledigt + 1; j < kFilterIndividuell; ++j)
            EXPECT_EQ(statusFilterShows(i, statusFilterCode(entries[j])), i == j)
                << entries[j].toStdString();
    }
}

} // namespace
