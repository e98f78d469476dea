// Qt's own texts appear in German: standard buttons, the file dialog and shortcut names.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Collects each label's text in the order the children were found, so the checks can test
// membership and print the whole list when a caption is missing.
QStringList texts(const QList<QLabel *> &labels)
{
    QStringList out;
    for (const QLabel *l : labels)
        out << l->text();
    return out;
}

TEST(GermanQt, StandardButtonsFileDialogAndShortcutsSpeakGerman)
{
    QMessageBox box(QMessageBox::Question, u"Frage"_qs, u"Weiter?"_qs,
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), u"Abbrechen"_qs);
    EXPECT_EQ(box.button(QMessageBox::Save)->text(), u"Speichern"_qs);

    QFileDialog dialog(nullptr, u"Öffnen"_qs);
    // Qt's own widget-based dialog is built here, so its child labels and button box exist and
    // carry Qt's translated strings; a native dialog would leave no such children to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList labels = texts(dialog.findChildren<QLabel *>());
    EXPECT_TRUE(labels.contains(u"Suchen in:"_qs)) << labels.join(u"|"_qs).toStdString();
    // The ampersand stays in because QLabel::text returns the raw caption, mnemonic marker
    // included.
    EXPECT_TRUE(labels.contains(u"Datei&name:"_qs)) << labels.join(u"|"_qs).toStdString();
    const auto *buttons = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), u"Abbrechen"_qs);

    // NativeText names the modifier as the user sees it, so Ctrl comes out as "Strg" once Qt's
    // German texts are loaded.
    EXPECT_EQ(QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText), u"Strg+O"_qs);
}

} // namespace
