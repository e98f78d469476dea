/*
 * Turns an export scope into a concrete list of declarations, and asks which scope to use when the
 * tree hides some. chooseExportScope returns all declarations without asking when everything is
 * shown. Otherwise it counts the model's top-level rows against the document's total and shows the
 * question. Ja then gives the shown declarations, Nein gives all of them and Cancel gives nothing.
 */
#include "app/exportscope.h"

#include "app/userdialogs.h"
#include "model/declarationmodel.h"

#include <QLocale>

ExportSelection exportSelection(const DeclarationModel &model, ExportScope scope)
{
    return {scope,
            scope == ExportScope::Shown ? model.shownDeclarations() : model.allDeclarations()};
}

QString exportScopeQuestion(int shown, int total)
{
    // German digit grouping applies whatever the system locale is, so 12345 reads 12.345.
    const QLocale german(QLocale::German);
    return u"Es werden nicht alle Meldungen angezeigt. Welche Meldungen sollen ausgegeben "
           "werden?\n\nJa: nur angezeigte Meldungen (%1)\nNein: alle Meldungen (%2)"_qs.arg(
               german.toString(shown), german.toString(total));
}

std::optional<ExportSelection> chooseExportScope(QWidget *parent, const DeclarationModel &model,
                                                 const QString &heading)
{
    if (model.showsAll())
        return exportSelection(model, ExportScope::All);
    const int shown = model.rowCount();
    const int total = model.document().count();
    switch (userDialogs().askYesNoCancel(parent, heading, exportScopeQuestion(shown, total))) {
    case UserDialogs::Answer::Yes:
        return exportSelection(model, ExportScope::Shown);
    case UserDialogs::Answer::No:
        return exportSelection(model, ExportScope::All);
    case UserDialogs::Answer::Cancel:
        break;
    }
    return std::nullopt;
}
