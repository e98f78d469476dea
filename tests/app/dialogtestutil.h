#pragma once

#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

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

// The host dialog's "Testen und Speichern" runs in the background with the dialog's controls
// disabled; true once it has ended and its outcome was applied.
inline bool waitForHostTest(QWidget &dialog)
{
    return QTest::qWaitFor(
        [&] { return child<QPushButton>(dialog, u"BtnCheckHost"_qs)->isEnabled(); }, 30000);
}
