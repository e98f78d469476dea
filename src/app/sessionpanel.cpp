/*
 * A status-bar label that names the account and the chosen client. showSession computes three
 * forms of the text, from longest to shortest, and stores them. sizeHint asks for the longest and
 * minimumSizeHint for the shortest, and every resize then shows the longest form that fits. The
 * panel also filters the progress bar's events, hiding while the bar shows and showing again when
 * it hides.
 */
#include "app/sessionpanel.h"

#include "app/clientchoicedialog.h"
#include "server/serveraccess.h"
#include "util/displaytext.h"

#include <QEvent>
#include <QStringList>

namespace {

// The password never shows; customer number and user name say which account it is.
QString accountOf(const LoginValues &values)
{
    // Only when both customer and user are empty is the account called "kein Konto"; otherwise it
    // is "Kunde/Benutzer" or the customer alone.
    if (values.KorvanKunde.isEmpty() && values.KorvanUser.isEmpty())
        return u"kein Konto"_qs;
    if (values.KorvanUser.isEmpty())
        return readableText(values.KorvanKunde, 30, 1);
    return readableText(values.KorvanKunde, 30, 1) + u'/' + readableText(values.KorvanUser, 30, 1);
}

bool clientChosen(const LoginValues &values)
{
    // A client counts as chosen only when the flag is set and a number is present.
    return values.KorvanMandantChoosen && !values.KorvanMndant.isEmpty();
}

QString clientNameOf(const LoginValues &values)
{
    const QString name = readableText(stripDefaultMark(values.KorvanMandantName), 40, 1);
    // When the cleaned name is empty, the client number is shown instead.
    return name.isEmpty() ? readableText(values.KorvanMndant, 20, 1) : name;
}

} // namespace

SessionPanel::SessionPanel(QWidget *progressBar, QWidget *parent)
    : QLabel(parent)
    , m_progressBar(progressBar)
{
    setObjectName(u"sessionPanel"_qs);
    // Names come from the options and the server: never rendered as rich text.
    setTextFormat(Qt::PlainText);
    if (m_progressBar) {
        m_progressBar->installEventFilter(this);
        // The panel starts with the opposite visibility to the bar's, relative to the shared
        // parent.
        setVisible(!m_progressBar->isVisibleTo(parent));
    }
}

QStringList SessionPanel::sessionTexts(const LoginValues &values)
{
    const bool account = !values.KorvanKunde.isEmpty() || !values.KorvanUser.isEmpty();
    const bool client = clientChosen(values);
    // With a chosen client "Nord", the three forms are "Konto 10001/demo · Mandant Nord",
    // "10001/demo · Nord" and "Nord". Without a client, the shortest form is "kein Mandant".
    const QString longAccount = account ? u"Konto "_qs + accountOf(values) : u"Kein Konto"_qs;
    const QString longClient =
        client ? u"Mandant "_qs + clientNameOf(values) : u"Mandant noch nicht gewählt"_qs;
    const QString shortClient = client ? clientNameOf(values) : u"kein Mandant"_qs;
    return {longAccount + u" · "_qs + longClient, accountOf(values) + u" · "_qs + shortClient,
            shortClient};
}

QString SessionPanel::sessionHint(const LoginValues &values)
{
    QString hint = u"Konto (Kunde/Benutzer): "_qs + accountOf(values) + u"\nMandant: "_qs;
    if (clientChosen(values))
        hint +=
            clientNameOf(values) + u" (Nr. "_qs + readableText(values.KorvanMndant, 20, 1) + u')';
    else
        hint += u"wird beim nächsten Abruf gewählt"_qs;
    return hint + u"\nEinen anderen Mandanten wählen: Daten abrufen → Mandant wechseln..."_qs;
}

void SessionPanel::showSession(const LoginValues &values)
{
    m_texts = sessionTexts(values);
    // The size hints depend on m_texts, so the layout must be told that they changed before the
    // text is chosen.
    updateGeometry();
    showFittingText();
    // A tool tip guesses rich text on its own: an escaped copy inside <qt> shows it as it is.
    setToolTip(u"<qt>"_qs + sessionHint(values).toHtmlEscaped().replace(u'\n', u"<br>"_qs)
               + u"</qt>"_qs);
}

int SessionPanel::textWidth(const QString &text) const
{
    // The width of a form is the font's advance plus the label margin on both sides, the contents
    // margins and 2 spare pixels.
    return fontMetrics().horizontalAdvance(text) + 2 * margin() + contentsMargins().left()
           + contentsMargins().right() + 2;
}

QSize SessionPanel::sizeHint() const
{
    const QSize base = QLabel::sizeHint();
    // Before the first showSession there are no forms, and the plain label hints apply.
    return m_texts.isEmpty() ? base : QSize(textWidth(m_texts.first()), base.height());
}

QSize SessionPanel::minimumSizeHint() const
{
    const QSize base = QLabel::minimumSizeHint();
    return m_texts.isEmpty() ? base : QSize(textWidth(m_texts.last()), base.height());
}

void SessionPanel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showFittingText();
}

void SessionPanel::showFittingText()
{
    // The hints above do not depend on the text shown, so choosing one never moves the layout.
    for (const QString &text : m_texts) {
        // The last, shortest form is taken even when it is too wide, so the panel is never left
        // blank. With a width of 150 and forms 300, 180 and 60 wide, "Nord" is shown.
        if (textWidth(text) <= width() || text == m_texts.last()) {
            // setText is skipped when the chosen form is already shown.
            if (text != this->text())
                setText(text);
            return;
        }
    }
}

bool SessionPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_progressBar) {
        // The bar's own events are not consumed: the base filter's result is returned, so the bar
        // still receives them.
        if (event->type() == QEvent::Show)
            hide();
        else if (event->type() == QEvent::Hide)
            show();
    }
    return QLabel::eventFilter(watched, event);
}
