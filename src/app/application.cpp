#include "app/application.h"

#include "app/userdialogs.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>

#include <new>

VelmaroApplication::VelmaroApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (m_qtTranslator.load(QLocale(QLocale::German), u"qtbase"_qs, u"_"_qs,
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || m_qtTranslator.load(QLocale(QLocale::German), u"qtbase"_qs, u"_"_qs,
                               applicationDirPath() + u"/translations"_qs))
        installTranslator(&m_qtTranslator);
#ifdef Q_OS_WIN
    // The windows name Tahoma and the printouts Arial. Where a system lacks them (Wine, trimmed
    // installations) Qt would take the first family it lists, often a serif or math font:
    // sans families of similar width stand in. A present font is always taken first.
    QFont::insertSubstitutions(
        u"Tahoma"_qs, {u"Segoe UI"_qs, u"Arial"_qs, u"Liberation Sans"_qs, u"DejaVu Sans"_qs});
    QFont::insertSubstitutions(u"Segoe UI"_qs,
                               {u"Tahoma"_qs, u"Liberation Sans"_qs, u"DejaVu Sans"_qs});
    QFont::insertSubstitutions(u"Arial"_qs, {u"Liberation Sans"_qs, u"DejaVu Sans"_qs});
#endif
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
