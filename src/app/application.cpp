#include "app/application.h"

#include "app/userdialogs.h"
#include "print/fontsetup.h"

#include <QLibraryInfo>
#include <QLocale>

#include <new>

VelmaroApplication::VelmaroApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // No display name: Qt would append it to the title of every dialog and message box. The
    // application's title "Dravon Velmaro" is carried by the main window alone.
    setApplicationName(u"Velmaro"_qs);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (m_qtTranslator.load(QLocale(QLocale::German), u"qtbase"_qs, u"_"_qs,
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || m_qtTranslator.load(QLocale(QLocale::German), u"qtbase"_qs, u"_"_qs,
                               applicationDirPath() + u"/translations"_qs))
        installTranslator(&m_qtTranslator);
    insertFontStandIns();
}

bool VelmaroApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        userDialogs().message(activeWindow(), UserDialogs::Kind::Error, u"Fehler"_qs,
                              u"Für diesen Vorgang reicht der Arbeitsspeicher nicht aus. Der "
                              "Vorgang wurde abgebrochen; die angezeigten Daten bleiben "
                              "erhalten."_qs);
        return false;
    }
}
