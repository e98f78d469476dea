#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QAction;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QTextBrowser;

// A library the program ships, with the file of its licence texts among the resources
// (":/help/Lizenzen/…", also installed beside the program).
struct ShippedLibrary
{
    QString name;    // "Qt"
    QString licence; // "LGPL-3.0"
    QString file;    // ":/help/Lizenzen/Qt.txt"
};
const std::vector<ShippedLibrary> &shippedLibraries();

// The version and build of this program as "Über Velmaro" shows them.
QString aboutVersionText();
QString aboutBuildText();

// The handbook: the user sections of the README, made HTML when the program was built and
// shown offline in a window of its own. Links to the web open in the system browser.
class HandbookWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HandbookWindow(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTextBrowser *m_browser;
};

// "Über Velmaro": version, build, and the libraries with their licence texts.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

private:
    void showLicence(int row);

    QListWidget *m_libraries;
    QPlainTextEdit *m_licenceText;
};

// The menu "Hilfe" of a main window: "Handbuch" (F1) and "Über Velmaro".
class HelpMenu : public QObject
{
    Q_OBJECT

public:
    explicit HelpMenu(QWidget *window);

    QMenu *menu() const { return m_menu; }
    void showHandbook();
    void showAbout();

private:
    QWidget *m_window;
    QMenu *m_menu;
    QAction *m_handbookAction;
    QAction *m_aboutAction;
    QPointer<HandbookWindow> m_handbook; // one window, raised again by a second F1
};
