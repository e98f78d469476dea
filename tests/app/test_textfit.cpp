// Every dialog and the main window show their texts in full, and every dialog answers Enter
// with OK and Esc with Abbrechen.

#include "app/clientchoicedialog.h"
#include "app/hostdialog.h"
#include "app/logindialog.h"
#include "app/mainwindow.h"
#include "app/optionsdialog.h"
#include "app/perioddialog.h"
#include "app/proxydialog.h"
#include "app/statswindow.h"
#include "app/updatestatuswindow.h"
#include "config/datafolders.h"
#include "files/declarationfile.h"
#include "samplegen/sampledata.h"
#include "jobtestutil.h"
#include "scripteddialogs.h"
#include "support/findpart.h"
#include "support/textclipping.h"
#include "support/testutil.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

DeclarationBatch sampleBatch(int count)
{
    SampleOptions o;
    o.declarations = count;
    o.seed = 7;
    o.from = QDate(2024, 3, 1);
    o.to = QDate(2024, 3, 31);
    return makeSampleBatch(o);
}

// The host and login dialogs work on values that outlive them.
QString g_host;
const TfrmHilfsForm::ConnectionCheck g_noCheck;

std::unique_ptr<QDialog> hostDialog()
{
    return std::make_unique<TfrmHilfsForm>(
        nullptr, [](TfrmHilfsForm &f) { doMakeInputHost(f, g_host, g_noCheck); });
}

std::unique_ptr<QDialog> loginDialog()
{
    return std::make_unique<TfrmHilfsForm>(
        nullptr, [](TfrmHilfsForm &f) { doMakeLoginDialog(f, KorvanLogin{}); });
}

std::unique_ptr<QDialog> clientDialog()
{
    auto dialog = std::make_unique<TfrmMandantenAuswahl>();
    part<QListWidget>(*dialog, "lb_Mandanten")
        ->addItems({u"Export Süd (Default)"_qs, u"Ärztebedarf"_qs});
    return dialog;
}

struct DialogCase
{
    const char *name;
    std::function<std::unique_ptr<QDialog>()> make;
    const char *okButton;
    const char *cancelButton;
};

const DialogCase kDialogs[] = {
    {"Zeitraum", [] { return std::make_unique<TfrmDateChoose>(); }, "Button1", "Button2"},
    {"Optionen", [] { return std::make_unique<TOptionsFrm>(); }, "btn_OK", "btn_Abort"},
    {"Proxy", [] { return std::make_unique<TProxyFrm>(); }, "btn_OK", "btn_Abbort"},
    {"Host", hostDialog, "Button1", "Button2"},
    {"Anmeldung", loginDialog, "Button1", "Button2"},
    {"Mandant", clientDialog, "btn_Verwenden", "btn_Abbrechen"},
};

class TextFitTest : public ::testing::Test
{
protected:
    void SetUp() override { createDataFolder(); }
    IsolatedHome home;
    ScriptedDialogs dialogs;
};

} // namespace

// The check itself: each kind of cut-off text is found, and a roomy layout passes.
TEST(TextClipping, FindsEveryKindOfCutText)
{
    const QString longText = u"Testen und Speichern"_qs;
    const struct
    {
        const char *name;
        std::function<void(QWidget &)> build;
        bool clipped;
    } cases[] = {
        {"narrow button",
         [&](QWidget &w) { (new QPushButton(longText, &w))->setGeometry(10, 10, 40, 25); }, true},
        {"roomy button",
         [&](QWidget &w) { (new QPushButton(longText, &w))->setGeometry(10, 10, 300, 30); }, false},
        {"narrow check box",
         [&](QWidget &w) { (new QCheckBox(longText, &w))->setGeometry(10, 10, 60, 20); }, true},
        {"low label", [&](QWidget &w) { (new QLabel(longText, &w))->setGeometry(10, 10, 300, 4); },
         true},
        {"wrapped label too low",
         [&](QWidget &w) {
             auto *label = new QLabel(longText + u' ' + longText + u' ' + longText, &w);
             label->setWordWrap(true);
             label->setGeometry(10, 10, 60, 20);
         },
         true},
        {"label past the window's edge",
         [&](QWidget &w) { (new QLabel(longText, &w))->setGeometry(350, 10, 300, 30); }, true},
        {"label under a field",
         [&](QWidget &w) {
             (new QLabel(longText, &w))->setGeometry(10, 10, 300, 30);
             (new QLineEdit(&w))->setGeometry(100, 10, 100, 30);
         },
         true},
        {"narrow header section",
         [&](QWidget &w) {
             auto *model = new QStandardItemModel(0, 2, &w);
             model->setHorizontalHeaderLabels({u"Ursprungsbundesland"_qs, u"MRN"_qs});
             auto *view = new QTreeView(&w);
             view->setModel(model);
             view->setGeometry(0, 0, 390, 190);
             view->header()->resizeSection(0, 30);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(400, 200);
        c.build(window);
        window.show();
        const std::vector<ClippedText> found = clippedTexts(window);
        EXPECT_EQ(!found.empty(), c.clipped) << describe(found);
    }
}

// Builds every dialog and window (but the main window) and reports what it cuts off.
void expectEveryDialogShowsItsTextsInFull()
{
    std::vector<std::pair<const char *, std::function<std::unique_ptr<QWidget>()>>> windows;
    for (const DialogCase &d : kDialogs)
        windows.emplace_back(d.name, d.make);
    DeclarationDocument doc;
    doc.replaceWith(sampleBatch(30));
    windows.emplace_back("Auswertungen", [&doc] {
        return std::make_unique<TStatsFrm>(nullptr, doc.KopfList(), QDate(2024, 3, 1),
                                           QDate(2024, 3, 31));
    });
    windows.emplace_back("Update", [] { return std::make_unique<TUpdateStatusFrm>(); });

    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> window = make();
        window->show();
        QCoreApplication::processEvents();
        const std::vector<ClippedText> found = clippedTexts(*window);
        EXPECT_TRUE(found.empty()) << describe(found);
    }
}

TEST_F(TextFitTest, EveryDialogShowsItsTextsInFull)
{
    expectEveryDialogShowsItsTextsInFull();
}

// The windows' font replaced by one with other metrics, as another system draws it: Arial's
// metrics (common on Windows) and a wide serif font.
TEST_F(TextFitTest, EveryDialogShowsItsTextsInFullWithOtherFonts)
{
    const QString windowFamily = u"Tahoma"_qs;
    // The program's own stand-ins for the window font (set on Windows) come back afterwards,
    // or the tests after this one would draw with whatever font is left.
    const QStringList ownSubstitutes = QFont::substitutes(windowFamily);
    const auto restore = [&] {
        QFont::removeSubstitutions(windowFamily);
        QFont::insertSubstitutions(windowFamily, ownSubstitutes);
    };
    for (const QString &family : {u"Liberation Sans"_qs, u"DejaVu Serif"_qs}) {
        SCOPED_TRACE(family.toStdString());
        QFont::removeSubstitutions(windowFamily);
        QFont::insertSubstitution(windowFamily, family);
        // Font engines are cached per process; a run that already drew the window font keeps
        // it, and this case then has nothing to show.
        if (QFontInfo(QFont(windowFamily, 8)).family() != family) {
            restore();
            GTEST_SKIP() << "Schrift " << family.toStdString() << " nicht verwendbar";
        }
        expectEveryDialogShowsItsTextsInFull();
        restore();
    }
}

TEST_F(TextFitTest, MainWindowHeaderCellsAndStatusBarShowTheirTextsInFull)
{
    const QString file = home.path(u"a.vrq"_qs);
    {
        DeclarationDocument doc;
        doc.replaceWith(sampleBatch(60));
        saveDeclarationFile(doc, file);
    }
    for (const QSize size : {QSize(1600, 1000), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        TMainFrm window;
        window.show();
        // Sized after showing: showing brings the frame onto the test screen, which is smaller
        // than the screens this stands for; a user may still make the window this large.
        window.resize(size);
        // Filled after the window is shown, as a user opens a file.
        dialogs.fileNames = {file};
        part<QAction>(window, "FileOpen1")->trigger();
        EXPECT_TRUE(finishLocalJob(window));
        auto *bar = part<QProgressBar>(window, "pb1");
        bar->show();
        QCoreApplication::processEvents();

        const std::vector<ClippedText> found = clippedTexts(window);
        EXPECT_TRUE(found.empty()) << describe(found);
        EXPECT_LE(window.width(), size.width()) << "the status bar and menus fit the screen";
        bar->hide();
        QCoreApplication::processEvents();
        const std::vector<ClippedText> idle = clippedTexts(window);
        EXPECT_TRUE(idle.empty()) << describe(idle);
        bar->show();
        QCoreApplication::processEvents();

        // Every cell of the shown declarations, the MRN column among them, fits its column.
        auto *tree = part<QTreeView>(window, "vst_Daten");
        const QAbstractItemModel *model = tree->model();
        ASSERT_EQ(model->rowCount(), 60);
        const int margin =
            2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 1; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                const QString text = index.data().toString();
                const int needs = tree->fontMetrics().horizontalAdvance(text) + margin;
                EXPECT_LE(needs, tree->header()->sectionSize(column))
                    << "Zeile " << row << " Spalte " << column << " " << text.toStdString();
            }
        }

        // The status bar's progress bar fills its panel and shows at its full height.
        QWidget *panel = bar->parentWidget();
        EXPECT_EQ(bar->geometry(), panel->rect());
        EXPECT_GE(bar->height(), bar->minimumSizeHint().height());
        EXPECT_GE(bar->width(), 100);
        EXPECT_TRUE(part<QStatusBar>(window, "stat1")
                        ->rect()
                        .contains(QRect(panel->mapTo(part<QStatusBar>(window, "stat1"), QPoint()),
                                        panel->size())));
    }
}

// Enter anywhere in a field presses OK; Esc leaves like Abbrechen; OK is drawn as the default.
TEST_F(TextFitTest, EnterAcceptsAndEscCancelsInEveryDialog)
{
    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int result;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, QDialog::Accepted},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
    };
    for (const DialogCase &d : kDialogs) {
        for (const auto &k : keys) {
            SCOPED_TRACE(std::string(d.name) + " " + k.name);
            std::unique_ptr<QDialog> dialog = d.make();
            EXPECT_TRUE(part<QPushButton>(*dialog, d.okButton)->isDefault());
            EXPECT_FALSE(part<QPushButton>(*dialog, d.cancelButton)->isDefault());
            if (auto *list = dialog->findChild<QListWidget *>())
                list->setCurrentRow(0);
            dialog->open();
            // The first field in tab order, where a user starts typing.
            QWidget *field = dialog->nextInFocusChain();
            while (field != dialog.get() && !(field->focusPolicy() & Qt::TabFocus))
                field = field->nextInFocusChain();
            field->setFocus();
            QTest::keyClick(field, k.key, k.modifiers);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), k.result);
        }
    }
}

// Enter on a focused Abbrechen cancels, as the button under the focus is the one Enter presses.
TEST_F(TextFitTest, EnterOnAFocusedAbbrechenCancels)
{
    for (const DialogCase &d : kDialogs) {
        if (std::string(d.name) == "Mandant")
            continue; // there Enter always chooses, wherever the focus is
        SCOPED_TRACE(d.name);
        std::unique_ptr<QDialog> dialog = d.make();
        dialog->open();
        auto *cancel = part<QPushButton>(*dialog, d.cancelButton);
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
}
