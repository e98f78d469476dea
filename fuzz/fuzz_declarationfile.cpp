// Declaration files as "Öffnen..." and "Datei hinzufügen..." load them: a rejected file must
// leave the shown document as it was; an accepted one must save and read back to the same
// records, field by field, doubles bit for bit.

#include "declarationlisting.h"
#include "fuzzcheck.h"

#include "files/declarationfile.h"
#include "model/declarationdocument.h"
#include "model/declarationmodel.h"

#include <QBuffer>

#include <cstdint>

namespace {

// What the user holds before loading: a few records with the odd cases of each kind.
void fillKnown(DeclarationDocument &doc)
{
    doc.fromDate = QDate(2024, 2, 1);
    doc.toDate = QDate(2024, 2, 29);
    for (int i = 0; i < 3; ++i) {
        auto node = std::make_unique<KopfNode>();
        node->rec.KopfIndex = i;
        node->rec.Bezugsnr = u"REF-%1"_qs.arg(i);
        node->rec.Kunde = u"Müller & Söhne"_qs;
        node->rec.Rohmasse = 1234.5 * i;
        node->rec.Rechnungspreis = -0.25;
        node->rec.VorgangsID = qint64(1) << 40;
        node->rec.LogFileExists = i == 1;
        TWare ware;
        ware.KopfIndex = i;
        ware.Menge = 3.0;
        ware.Bezeichnung = u"Schrauben €"_qs;
        WareNode *w = node->appendWare(std::move(ware));
        TPackSt pack;
        pack.Anzahl = 7;
        pack.Art = u"CT"_qs;
        w->appendPack(std::move(pack));
        doc.append(std::move(node));
    }
}

// Everything the window shows of a loaded document: cell texts, totals, a sort.
void showAll(DeclarationModel &model, int sortColumn)
{
    const auto walk = [&](const auto &self, const QModelIndex &parent) -> void {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            for (int column = 0; column < model.columnCount(parent); ++column) {
                const QModelIndex index = model.index(row, column, parent);
                model.data(index, Qt::DisplayRole);
                model.data(index, Qt::TextAlignmentRole);
                model.data(index, Qt::BackgroundRole);
            }
            self(self, model.index(row, 0, parent));
        }
    };
    walk(walk, QModelIndex());
    const DeclarationModel::Totals totals = model.doCalcStatus();
    DeclarationModel::totalsCountText(totals);
    DeclarationModel::totalsSumText(totals);
    model.sortDeclarations(sortColumn, Qt::AscendingOrder);
    model.sortDeclarations(sortColumn, Qt::DescendingOrder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No copy: reads past the end of the input hit the fuzzer's exact-size buffer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    DeclarationDocument shown;
    fillKnown(shown);
    DeclarationModel model(shown);
    const QStringList before = listing(shown);

    DeclarationBatch batch;
    try {
        batch = parseDeclarationFile(bytes);
    } catch (const VelmaroError &) {
        checkSameLines("a rejected file changed the document", before, listing(shown));
        return 0;
    }

    // "Datei hinzufügen...": the records held stay, the batch follows, the period widens.
    DeclarationDocument added;
    fillKnown(added);
    DeclarationModel addedModel(added);
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    addedModel.add(readDeclarationFile(device));
    FUZZ_CHECK(added.count() == 3 + int(batch.declarations.size()), QString());
    FUZZ_CHECK(added.fromDate == std::min(QDate(2024, 2, 1), batch.fromDate), QString());
    FUZZ_CHECK(added.toDate == std::max(QDate(2024, 2, 29), batch.toDate), QString());

    // "Öffnen...", then "Speichern..." and open again.
    model.replaceWith(std::move(batch));
    checkSaveAndReopen(shown);

    showAll(model, int(size % DeclarationModel::ColumnCount));
    return 0;
}
