/*
 * Windows-only font setup: one function sets the offscreen platform's font folder through an
 * environment variable before the GUI application exists, the other registers fallback families;
 * elsewhere both do nothing.
 */
#include "print/fontsetup.h"

#include <QByteArray>
#include <QDir>
#include <QFont>
#include <QStandardPaths>
#include <QString>

void useSystemFontsOffscreen()
{
#ifdef Q_OS_WIN
    // A font folder the user already set, or another platform, is left untouched.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(u"offscreen"_qs)
        || !qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        return;
    const QString fonts = QStandardPaths::writableLocation(QStandardPaths::FontsLocation);
    // An empty location is skipped rather than set as the font folder.
    if (!fonts.isEmpty())
        qputenv("QT_QPA_FONTDIR", QDir::toNativeSeparators(fonts).toLocal8Bit());
#endif
}

void insertFontStandIns()
{
#ifdef Q_OS_WIN
    // The listed families are tried in order only when the named one is missing.
    QFont::insertSubstitutions(
        u"Tahoma"_qs, {u"Segoe UI"_qs, u"Arial"_qs, u"Liberation Sans"_qs, u"DejaVu Sans"_qs});
    QFont::insertSubstitutions(u"Segoe UI"_qs,
                               {u"Tahoma"_qs, u"Liberation Sans"_qs, u"DejaVu Sans"_qs});
    QFont::insertSubstitutions(u"Arial"_qs, {u"Liberation Sans"_qs, u"DejaVu Sans"_qs});
#endif
}
