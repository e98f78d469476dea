#pragma once

#include "print/fontsetup.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

// Fonts and the application palette need a QGuiApplication; test executables start without one.
// Offscreen unless the caller chose a platform.
inline void ensureGuiApplication()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    ASSERT_EQ(QCoreApplication::instance(), nullptr)
        << "a QCoreApplication already runs; fonts need a QGuiApplication";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    useSystemFontsOffscreen();
    static int argc = 1;
    static char name[] = "tests";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    insertFontStandIns();
    // Qt keeps the main thread's font cache in storage it creates on first use and frees it
    // when the application ends. Creating that storage first and the owner after it makes the
    // owner end first at exit, so the cache is freed instead of leaked.
    QFontMetricsF(QFont()).height();
    static const std::unique_ptr<QGuiApplication> owner(app);
}
