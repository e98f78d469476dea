// Text from outside (a server's fault, a file, an option) reaches the user plain and cut to a
// readable length; running out of memory ends an action, not the program.

#include "app/userdialogs.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <new>

namespace {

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
