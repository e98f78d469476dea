#pragma once

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

// The dialog tests find controls by their object names.
template<typename T>
T *child(QWidget &parent, const QString &name)
{
    T *widget = parent.findChild<T *>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

// Tahoma 8 pt, the font of the program's windows.
inline void expectWindowFont(const QWidget &widget)
{
    EXPECT_EQ(widget.font().family(), u"Tahoma"_qs);
    EXPECT_EQ(widget.font().pointSize(), 8);
}

// A control of a dialog laid out in pixels: at its designed place or, where a text before it
// needed more room, further right or lower, and at least its designed size. Whether its text
// shows in full is checked by the text-fit test.
inline void expectGrownFrom(const QWidget &widget, const QRect &designed)
{
    EXPECT_GE(widget.x(), designed.x());
    EXPECT_GE(widget.y(), designed.y());
    EXPECT_GE(widget.width(), designed.width());
    EXPECT_GE(widget.height(), designed.height());
}

// A fixed-size dialog at least as large as designed.
inline void expectFixedAtLeast(const QWidget &dialog, QSize designed)
{
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
    EXPECT_GE(dialog.width(), designed.width());
    EXPECT_GE(dialog.height(), designed.height());
}

// OK (and only OK) is the default button that Enter presses.
inline void expectDefaultButton(const QPushButton &button, bool isOk)
{
    EXPECT_EQ(button.isDefault(), isOk);
    EXPECT_TRUE(button.autoDefault()) << "Enter presses the button that has the focus";
}

// The host dialog's "Testen und Speichern" runs in the background with the dialog's controls
// disabled; true once it has ended and its outcome was applied.
inline bool waitForHostTest(QWidget &dialog)
{
    return QTest::qWaitFor(
        [&] { return child<QPushButton>(dialog, u"BtnCheckHost"_qs)->isEnabled(); }, 30000);
}

// Hands the next modal window of type T to `look` once it is shown (polls for about ten
// seconds); `look` closes it as a user would. For real boxes and dialogs that run their own
// loop while the test waits for them to return.
template<typename T>
void whenShown(std::function<void(T &)> look, int attempts = 200)
{
    QTimer::singleShot(50, [look = std::move(look), attempts]() mutable {
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget()))
            look(*window);
        else if (attempts > 0)
            whenShown<T>(std::move(look), attempts - 1);
    });
}
