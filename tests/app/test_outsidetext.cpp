// Text from outside (a server's fault, a file, an option) reaches the user plain and cut to a
// readable length; running out of memory ends an action, not the program.

#include "app/userdialogs.h"
#include "scripteddialogs.h"
#include "util/displaytext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(OutsideText, ReadableTextEscapesAndCuts)
{
    const QString smile = QString::fromUtf16(u"\U0001F600");
    const struct
    {
        QString in;
        qsizetype maxChars;
        int maxLines;
        QString out;
    } cases[] = {
        {u"Alles in Ordnung"_qs, 100, 3, u"Alles in Ordnung"_qs},
        {u"zwei\nZeilen\tmit Tab"_qs, 100, 3, u"zwei\nZeilen\tmit Tab"_qs},
        // invisible and reordering characters become visible
        {u"01.03"_qs + QChar(0) + u".202"_qs, 100, 3, u"01.03\\u0000.202"_qs},
        {QString::fromUtf16(u"abc\u202Efdp.exe"), 100, 3, u"abc\\u202Efdp.exe"_qs},
        {u"\r\x1b[31m"_qs, 100, 3, u"\\u000D\\u001B[31m"_qs},
        // cut by characters, with the whole length named
        {QString(20, u'x'), 10, 3,
         QString(10, u'x') + u" … (gekürzt; der vollständige Text hat 20 Zeichen)"_qs},
        // cut by lines
        {u"1\n2\n3\n4"_qs, 100, 2, u"1\n2 … (gekürzt; der vollständige Text hat 7 Zeichen)"_qs},
        // a surrogate pair is never split
        {u"ab"_qs + smile + smile, 3, 3, u"ab … (gekürzt; der vollständige Text hat 6 Zeichen)"_qs},
        {u"ab"_qs + smile, 4, 3, u"ab"_qs + smile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(readableText(c.in, c.maxChars, c.maxLines), c.out);
    }
    const QString huge(3'000'000, u'A');
    EXPECT_LT(readableText(huge).size(), 1600);
}

// The real message box, as the user gets it, for a 10 MB fault text full of HTML and a link.
TEST(OutsideText, AMessageBoxShowsHugeHtmlAsShortPlainTextWithItsButton)
{
    QString fault = u"<h1>Fehler</h1><table><tr><td>x</td></tr></table>"
                    "<a href=\"https://angriff.example/\">hier klicken</a>\n"_qs;
    fault += QString(10 * 1024 * 1024, u'Z');

    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        format = box->textFormat();
        buttons = int(box->buttons().size());
        box->buttons().constFirst()->click();
    });
    userDialogs().message(nullptr, UserDialogs::Kind::Error, u"Fehler"_qs,
                          u"Der Server meldet einen Fehler: "_qs + fault);

    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttons, 1);
    EXPECT_LT(shownText.size(), 1600);
    EXPECT_TRUE(shownText.startsWith(u"Der Server meldet einen Fehler: <h1>Fehler</h1>"_qs));
    EXPECT_TRUE(shownText.contains(u"gekürzt"_qs));
}

class Greedy : public QObject
{
protected:
    bool event(QEvent *) override { throw std::bad_alloc(); }
};

TEST(OutsideText, RunningOutOfMemoryEndsTheActionWithAMessage)
{
    ScriptedDialogs dialogs;
    Greedy greedy;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&greedy, &event));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, UserDialogs::Kind::Error);
    EXPECT_TRUE(dialogs.messages[0].text.contains(u"Arbeitsspeicher"_qs));
}

} // namespace
