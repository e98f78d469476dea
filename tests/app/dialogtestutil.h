#pragma once

#include <QString>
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
