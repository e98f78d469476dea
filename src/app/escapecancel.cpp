#include "app/escapecancel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>

bool EscapeCancelKey::windowIsQuiet(const QObject *receiver) const
{
    const auto *widget = qobject_cast<const QWidget *>(receiver);
    if (!widget || widget->window() != &m_window)
        return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    // The menu bar's keyboard mode (after Alt or F10) has an entry lit and takes Esc itself.
    const auto *bar = qobject_cast<const QMenuBar *>(m_window.menuWidget());
    return !(bar && bar->activeAction());
}

bool EscapeCancelKey::counts(const QObject *receiver, const QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->isAutoRepeat())
        return false;
    // A key event also passes the native window object on its way, and climbs from the focus
    // widget to its parents: only widgets are looked at, and a release counts once.
    if (!qobject_cast<const QWidget *>(receiver))
        return false;
    if (type == QEvent::KeyPress) {
        m_pressCounts = windowIsQuiet(receiver);
        return false;
    }
    if (!m_pressCounts || !windowIsQuiet(receiver))
        return false;
    m_pressCounts = false;
    return true;
}
