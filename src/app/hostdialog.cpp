#include "app/hostdialog.h"

#include "app/formwidgets.h"
#include "app/proxydialog.h"
#include "app/textfit.h"
#include "app/userdialogs.h"
#include "config/options.h"
#include "server/serveraccess.h"
#include "util/velmaroerror.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <memory>
#include <optional>

namespace {

// The buttons' distance from the lower right corner, as laid out on the 573 x 164 design.
constexpr int kButton1Right = 573 - 396;
constexpr int kButton2Right = 573 - 484;
constexpr int kButtonsBottom = 164 - 128;

} // namespace

TfrmHilfsForm::TfrmHilfsForm(QWidget *parent,
                             const std::function<void(TfrmHilfsForm &)> &buildControls)
    : QDialog(parent)
{
    setFont(windowFont());
    setFixedSize(573, 164);
    if (buildControls)
        buildControls(*this);
    m_okButton = newButton(this, u"Button1"_qs, u"OK"_qs, {396, 128, 75, 25});
    m_cancelButton = newButton(this, u"Button2"_qs, u"Abbrechen"_qs, {484, 128, 75, 25});
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        if (!canAccept || canAccept())
            accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    m_okButton->setDefault(true);
    placeButtons();
    growToFitTexts(*this);
    placeButtons();
}

TfrmHilfsForm::~TfrmHilfsForm()
{
    if (m_background) {
        m_background->wait();
        delete m_background;
    }
}

void TfrmHilfsForm::runInBackground(std::function<void()> work, std::function<void()> done)
{
    if (m_background)
        return;
    QPointer<QWidget> focused = focusWidget();
    setControlsEnabled(false);
    m_background = QThread::create(std::move(work));
    connect(
        m_background, &QThread::finished, this,
        [this, focused, done = std::move(done)] {
            m_background->wait();
            m_background->deleteLater();
            m_background = nullptr;
            setControlsEnabled(true);
            if (focused)
                focused->setFocus(Qt::OtherFocusReason);
            if (done)
                done();
        },
        Qt::QueuedConnection);
    m_background->start();
}

void TfrmHilfsForm::setControlsEnabled(bool enabled)
{
    for (QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        control->setEnabled(enabled);
}

void TfrmHilfsForm::reject()
{
    // The background work refers to the form's caller; it ends before the form does.
    if (m_background)
        return;
    QDialog::reject();
}

int TfrmHilfsForm::buttonsTop() const
{
    return height() - kButtonsBottom;
}

void TfrmHilfsForm::setFormSize(int width, int height)
{
    setFixedSize(width, height);
    // A hidden form gets its resize event only when shown; the layout must hold before that.
    placeButtons();
}

void TfrmHilfsForm::placeButtons()
{
    if (!m_okButton)
        return;
    m_okButton->move(width() - kButton1Right, height() - kButtonsBottom);
    m_cancelButton->move(width() - kButton2Right, height() - kButtonsBottom);
}

void TfrmHilfsForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

void TfrmHilfsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmHilfsForm::FormShow()
{
    // The first edit in tab order takes the typing.
    QWidget *widget = this;
    while ((widget = widget->nextInFocusChain()) != this) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget); edit && edit->parentWidget() == this) {
            edit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QString hostStoredMessage()
{
    return u"Der Webservice ist erreichbar und wurde gespeichert."_qs;
}

QString hostUnreachableMessage()
{
    return u"Webservice konnte nicht erreicht werden!\r\n"
           u"Bitte überprüfen Sie die Hostadresse\r\n"
           u"Sollten Sie hier keinen Fehler finden, können Sie diese Adresse auch in einen "
           u"Webbrowser eingeben,\r\n"
           u"Wenn Sie \"It works!\" sehen, liegt ein Fehler an anderer Stelle vor!"_qs;
}

namespace {

// What the connection test of "Testen und Speichern" found.
struct HostTestOutcome
{
    bool reachable = false;
    std::optional<QString> noConnection; // the message of NoConnectionError
};

// False for the field as the dialog fills it, or emptied: nothing the user means to use.
bool hostWasTyped(const QString &text)
{
    const QString typed = text.trimmed();
    return !typed.isEmpty() && typed != u"https://"_qs && typed != u"http://"_qs;
}

// Shows the outcome and stores the host when the test has ended.
void applyHostTest(TfrmHilfsForm &form, const QString &korvanHost, const HostTestOutcome &outcome)
{
    if (outcome.noConnection) {
        // No host for the test (its dialog cancelled): the click ends with that error and this
        // dialog stays open.
        userDialogs().message(&form, UserDialogs::Kind::Error, u"Fehler"_qs, *outcome.noConnection);
        return;
    }
    if (!outcome.reachable) {
        userDialogs().message(&form, UserDialogs::Kind::Error, u"Fehler"_qs,
                              hostUnreachableMessage());
        return;
    }
    try {
        WriteOption(OptionKeys::KorvanHost.name, korvanHost);
    } catch (const VelmaroError &e) {
        userDialogs().message(&form, UserDialogs::Kind::Error, u"Fehler"_qs, e.message());
        return;
    }
    userDialogs().message(&form, UserDialogs::Kind::Information, u"Information"_qs,
                          hostStoredMessage());
    form.accept();
}

} // namespace

void doMakeInputHost(TfrmHilfsForm &form, QString &korvanHost,
                     const TfrmHilfsForm::ConnectionCheck &verifyConnection)
{
    form.setWindowTitle(u"Verbindung zu Korvan herstellen"_qs);
    form.setFormSize(300, 188);

    auto *label = new QLabel(u"In den Optionen wurde die Hostadresse zum Webservice nicht "
                             u"angegeben.\nBitte geben Sie hier die HostAdresse ein:"_qs,
                             &form);
    label->setObjectName(u"lbl_Host"_qs);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(10, 10, 270, 48);

    auto *host = new QLineEdit(u"https://"_qs, &form);
    host->setObjectName(u"KorvanHost"_qs);
    host->setGeometry(10, 58, 150, 21);
    label->setBuddy(host);
    host->setAccessibleName(u"Hostadresse"_qs);
    host->setAccessibleDescription(u"Adresse des Webservice, z. B. https://server.example"_qs);

    QPushButton *proxy =
        newButton(&form, u"cbProxySettings"_qs, u"Proxyeinstellungen"_qs, {10, 83, 100, 25});
    QPushButton *check =
        newButton(&form, u"BtnCheckHost"_qs, u"Testen und Speichern"_qs, {165, 57, 115, 22});

    // UseProxyClick: the settings take effect at the next start or menu use.
    QObject::connect(proxy, &QPushButton::clicked, &form, [&form] { TProxyFrm::Execute(&form); });

    // KorvanBtnClick: the test runs in the background, its outcome is shown when it ends.
    QObject::connect(
        check, &QPushButton::clicked, &form, [&form, host, &korvanHost, &verifyConnection] {
            korvanHost = host->text();
            auto outcome = std::make_shared<HostTestOutcome>();
            form.runInBackground(
                [outcome, &verifyConnection, tested = korvanHost] {
                    try {
                        outcome->reachable = verifyConnection && verifyConnection(tested);
                    } catch (const NoConnectionError &e) {
                        outcome->noConnection = e.message();
                    } catch (...) {
                        // A transport or server error means the same to the user as a wrong
                        // answer.
                        outcome->reachable = false;
                    }
                },
                [&form, &korvanHost, outcome] { applyHostTest(form, korvanHost, *outcome); });
        });

    // A typed address is what the user means to use: OK (and Enter) test and store it as
    // "Testen und Speichern" does instead of dropping it; only an untouched field just closes.
    form.canAccept = [host, check] {
        if (!hostWasTyped(host->text()))
            return true;
        check->click();
        return false;
    };
}

bool TfrmHilfsForm::ExecuteInputHost(QWidget *parent, QString &korvanHost,
                                     const ConnectionCheck &verifyConnection)
{
    TfrmHilfsForm form(parent,
                       [&](TfrmHilfsForm &f) { doMakeInputHost(f, korvanHost, verifyConnection); });
    return userDialogs().exec(form) == Accepted;
}
