#pragma once

#include <QLabel>
#include <QObject>
#include <QString>

#include <string>

#include <gtest/gtest.h>

// A control of a window found by its object name, as a user's click would reach it; a
// missing one fails the test that asked for it.
template<typename T>
T *part(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "kein Element namens " << name;
    return found;
}

// One of the main window's three status-bar panels (0 count, 1 totals, 2 progress).
inline QLabel *statusPanel(const QObject &window, int index)
{
    return part<QLabel>(window, ("stat1Panel" + std::to_string(index)).c_str());
}
