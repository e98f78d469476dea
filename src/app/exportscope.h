#pragma once

#include <QString>

#include <optional>
#include <vector>

class DeclarationModel;
class QWidget;
struct KopfNode;

// Which declarations an export or printout covers when the tree does not show all of them:
// the shown ones (search, filters, status list and hiding by hand) or every declaration.
enum class ExportScope { Shown, All };

struct ExportSelection
{
    ExportScope scope = ExportScope::All;
    std::vector<const KopfNode *> declarations; // in display order
};

// The declarations of `scope`, without asking.
ExportSelection exportSelection(const DeclarationModel &model, ExportScope scope);

// The question's text for `shown` of `total` declarations.
QString exportScopeQuestion(int shown, int total);

// Asks, only when the tree leaves declarations out, whether just the shown ones go out (Ja,
// the default) or all (Nein); with everything shown there is nothing to ask and all go out.
// `heading` names the action. Nothing (std::nullopt) when the user cancelled.
std::optional<ExportSelection> chooseExportScope(QWidget *parent, const DeclarationModel &model,
                                                 const QString &heading);
