/*
 * Checks that SharedText holds and compares text like a QString, and that copies share one text
 * block whose contents outlive the original, stay unchanged when another copy is reassigned and
 * survive self-assignment.
 */
#include "util/sharedtext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SharedText, HoldsWhatWasAssignedAndReadsAsQString)
{
    // The cases cover a null and an empty QString, non-ASCII letters, a long text and an embedded
    // NUL, so size and equality must not stop at a terminator or treat null and empty differently.
    const QString texts[] = {QString(),          u""_qs,        u"EUR"_qs, u"Müller & Söhne €"_qs,
                             QString(300, u'ß'), u"a\u0000b"_qs};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        SharedText field;
        field = text;
        // The field is read through its implicit conversion to const QString &, the same path the
        // string concatenation below relies on.
        const QString &read = field;
        EXPECT_EQ(read, text);
        EXPECT_EQ(field.isEmpty(), text.isEmpty());
        EXPECT_EQ(field.size(), text.size());
        EXPECT_TRUE(field == text);
        EXPECT_TRUE(field == QStringView(text));
        EXPECT_EQ(QString(u"<"_qs + field + u">"_qs), u"<"_qs + text + u">"_qs);
    }
}

TEST(SharedText, CopiesShareAndOutliveTheOriginal)
{
    auto original = std::make_unique<SharedText>(u"REF-100001"_qs);
    SharedText copy = *original;
    EXPECT_EQ(&copy.str(), &original->str()); // one block for both
    SharedText moved = std::move(*original);
    // A moved-from SharedText must read as empty, because the destructor via reset() still runs on
    // it afterwards.
    EXPECT_TRUE(original->isEmpty());
    original.reset();
    EXPECT_EQ(copy.str(), u"REF-100001"_qs);
    EXPECT_EQ(moved.str(), u"REF-100001"_qs);

    copy = u"anders"_qs; // the other copy keeps its text
    EXPECT_EQ(moved.str(), u"REF-100001"_qs);
    EXPECT_EQ(copy.str(), u"anders"_qs);
    copy = moved;
    EXPECT_TRUE(copy == moved);
    const SharedText &same = copy;
    copy = same; // assigning itself keeps the text
    EXPECT_EQ(copy.str(), u"REF-100001"_qs);
    EXPECT_FALSE(SharedText(u"a"_qs) == SharedText(u"b"_qs));
    EXPECT_TRUE(SharedText(u"a"_qs) < SharedText(u"b"_qs));
}

} // namespace
