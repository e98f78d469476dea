/*
 * Builds the help menu and the two windows it opens. The handbook window is a browser showing an
 * HTML page from the resources. The about dialog lists the bundled libraries with their licences
 * and shows the chosen licence text beside the list. Both windows delete themselves when closed
 * and size themselves to fit the screen. showHandbook creates its window only when it holds none,
 * while each showAbout builds a fresh dialog.
 */
#include "app/helpwindows.h"

#include "desktop/appicon.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QSplitter>
#include <QSysInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// A resource path. The constructor prefixes "qrc" so that relative links in the page resolve
// within the resources.
const QString kHandbook = u":/help/Handbuch.html"_qs;

// A window of `wanted` size that fits the screen it opens on.
QSize fittedSize(const QWidget &window, QSize wanted)
{
    // A window not yet placed on a screen measures the primary screen; with no screen at all, the
    // wanted size stands.
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    // For example, an available area of 1280×720 gives room of 1152×648, so a wanted 900×760
    // becomes 900×648.
    const QSize room = screen->availableGeometry().size() * 9 / 10;
    return wanted.boundedTo(room);
}

} // namespace

// Built once on the first call. The about list adds its rows in this order, so showLicence can
// index the table by row.
const std::vector<ShippedLibrary> &shippedLibraries()
{
    static const std::vector<ShippedLibrary> libraries = {
        {u"Qt"_qs, u"LGPL-3.0"_qs, u":/help/Lizenzen/Qt.txt"_qs},
        {u"pugixml"_qs, u"MIT"_qs, u":/help/Lizenzen/pugixml.txt"_qs},
        {u"libxlsxwriter"_qs, u"BSD-2-Clause"_qs, u":/help/Lizenzen/libxlsxwriter.txt"_qs},
        {u"libsodium"_qs, u"ISC"_qs, u":/help/Lizenzen/libsodium.txt"_qs},
        {u"zlib"_qs, u"Zlib"_qs, u":/help/Lizenzen/zlib.txt"_qs},
    };
    return libraries;
}

QString aboutVersionText()
{
    // The version is the string fixed at build time.
    return u"Version "_qs + QString::fromLatin1(VELMARO_VERSION);
}

QString aboutBuildText()
{
    // The fourth number of the version is the build.
    const QString version = QString::fromLatin1(VELMARO_VERSION);
    const QString build = version.section(u'.', 3, 3);
    // Shows the Qt version loaded at run time beside the one built against, since the two can
    // differ.
    QString text = u"Build %1 · Qt %2 (gebaut mit %3) · %4 · %5"_qs.arg(
        build.isEmpty() ? u"0"_qs : build, QString::fromLatin1(qVersion()),
        QString::fromLatin1(QT_VERSION_STR), QSysInfo::buildCpuArchitecture(),
        QSysInfo::prettyProductName());
#ifdef VELMARO_BUILT_WITH_TEST_KEY
    text += u"\nTestbuild: Updates werden mit dem Testschlüssel geprüft."_qs;
#endif
    return text;
}

HandbookWindow::HandbookWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(u"handbookWindow"_qs);
    setWindowTitle(u"Velmaro – Handbuch"_qs);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(u"handbookBrowser"_qs);
    m_browser->setOpenExternalLinks(true);
    m_browser->setAccessibleName(u"Handbuch"_qs);
    layout->addWidget(m_browser);
    // A build without the page shows a plain note instead of an empty browser.
    if (QFile::exists(kHandbook))
        m_browser->setSource(QUrl(u"qrc"_qs + kHandbook));
    else
        m_browser->setPlainText(u"Das Handbuch fehlt in diesem Build."_qs);
    // The window asks for 900×760 and is shrunk if the screen is smaller.
    resize(fittedSize(*this, QSize(900, 760)));
}

void HandbookWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc closes the handbook as it closes a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"aboutDialog"_qs);
    setWindowTitle(u"Über Velmaro"_qs);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(drawAppIcon(64)));
    auto *title = new QLabel(u"<b>Dravon Velmaro</b>"_qs, this);
    title->setTextFormat(Qt::RichText);
    auto *version = new QLabel(aboutVersionText(), this);
    version->setObjectName(u"lblAboutVersion"_qs);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *build = new QLabel(aboutBuildText(), this);
    build->setObjectName(u"lblAboutBuild"_qs);
    build->setTextInteractionFlags(Qt::TextSelectableByMouse);
    build->setWordWrap(true);
    auto *heading = new QVBoxLayout;
    heading->addWidget(title);
    heading->addWidget(version);
    heading->addWidget(build);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(heading, 1);

    auto *intro = new QLabel(
        u"Velmaro verwendet diese Bibliotheken unter ihren Lizenzen. Die Lizenztexte liegen auch "
        "der Installation bei (unter Windows im Programmordner „Lizenzen“, unter Linux in "
        "share/doc/velmaro/Lizenzen)."_qs,
        this);
    intro->setWordWrap(true);

    m_libraries = new QListWidget(this);
    m_libraries->setObjectName(u"licenceList"_qs);
    m_libraries->setAccessibleName(u"Bibliotheken"_qs);
    for (const ShippedLibrary &library : shippedLibraries())
        m_libraries->addItem(library.name + u" (" + library.licence + u')');
    // Caps the list at its widest entry plus a margin, so the splitter's stretch gives the
    // remaining width to the licence text.
    m_libraries->setMaximumWidth(m_libraries->sizeHintForColumn(0) + 40);
    m_licenceText = new QPlainTextEdit(this);
    m_licenceText->setObjectName(u"licenceText"_qs);
    m_licenceText->setAccessibleName(u"Lizenztext"_qs);
    m_licenceText->setReadOnly(true);
    // No wrapping and a fixed-width font keep the licence texts' own line breaks and alignment.
    m_licenceText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_licenceText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *split = new QSplitter(this);
    split->addWidget(m_libraries);
    split->addWidget(m_licenceText);
    split->setStretchFactor(1, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(u"Schließen"_qs);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(intro);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    connect(m_libraries, &QListWidget::currentRowChanged, this, &AboutDialog::showLicence);
    // The connection comes first, so selecting row 0 already shows the first licence when the
    // dialog opens.
    m_libraries->setCurrentRow(0);
    resize(fittedSize(*this, QSize(860, 620)));
}

void AboutDialog::showLicence(int row)
{
    const auto &libraries = shippedLibraries();
    // currentRowChanged sends -1 when no row is current. Any row outside the table is ignored.
    if (row < 0 || size_t(row) >= libraries.size())
        return;
    QFile file(libraries[size_t(row)].file);
    // A licence resource missing from the build shows a note instead of the text.
    if (!file.open(QIODevice::ReadOnly)) {
        m_licenceText->setPlainText(u"Der Lizenztext fehlt in diesem Build."_qs);
        return;
    }
    m_licenceText->setPlainText(QString::fromUtf8(file.readAll()));
}

HelpMenu::HelpMenu(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_menu = new QMenu(u"&Hilfe"_qs, window);
    m_menu->setObjectName(u"menuHilfe"_qs);
    m_handbookAction = m_menu->addAction(u"&Handbuch"_qs);
    m_handbookAction->setObjectName(u"acHandbuch"_qs);
    // F1 opens the handbook from any window that holds this menu.
    m_handbookAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_handbookAction->setStatusTip(u"Zeigt das Handbuch zu Velmaro"_qs);
    m_menu->addSeparator();
    m_aboutAction = m_menu->addAction(u"Ü&ber Velmaro"_qs);
    m_aboutAction->setObjectName(u"acAbout"_qs);
    m_aboutAction->setStatusTip(u"Version, Build und Lizenzen der verwendeten Bibliotheken"_qs);
    connect(m_handbookAction, &QAction::triggered, this, &HelpMenu::showHandbook);
    connect(m_aboutAction, &QAction::triggered, this, &HelpMenu::showAbout);
}

void HelpMenu::showHandbook()
{
    // Only created when no window is held. Raising and activating brings an existing window to the
    // front and gives it the focus.
    if (!m_handbook)
        m_handbook = new HandbookWindow(m_window);
    m_handbook->show();
    m_handbook->raise();
    m_handbook->activateWindow();
}

void HelpMenu::showAbout()
{
    // open() shows the dialog window-modal and returns at once. WA_DeleteOnClose then frees the
    // dialog when it closes.
    auto *dialog = new AboutDialog(m_window);
    dialog->open();
}
