#pragma once

// The program's file writers as "save version 0 or 1 into a folder", for the disk fault tests
// and their helper process. Version 0 is small, version 1 larger than Qt's 16 KiB write buffer.

#include "config/options.h"
#include "files/csvexport.h"
#include "files/declarationfile.h"
#include "files/xlsxexport.h"
#include "samplegen/sampledata.h"
#include "server/documents.h"
#include "server/soapservices.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <vector>

namespace diskwriters {

inline DeclarationDocument sampleDocument(int version)
{
    SampleOptions options;
    options.declarations = version == 0 ? 3 : 400;
    options.seed = 11 + uint64_t(version);
    DeclarationDocument doc;
    doc.replaceWith(makeSampleBatch(options));
    return doc;
}

// Built once, so that a helper that saves again and again spends its time in the save.
inline const DeclarationDocument &cachedDocument(int version)
{
    static const DeclarationDocument documents[2] = {sampleDocument(0), sampleDocument(1)};
    return documents[version];
}

inline QByteArray pdfBytes(int version)
{
    QByteArray pdf("%PDF-1.4\n");
    for (int i = 0; i < (version == 0 ? 20 : 3000); ++i)
        pdf +=
            "% Version " + QByteArray::number(version) + " Zeile " + QByteArray::number(i) + "\n";
    return pdf + "%%EOF\n";
}

// One export process (id 1) with a log book and a header without creation time.
class OneDocumentService final : public IDataAccessServicePortType
{
public:
    explicit OneDocumentService(int version)
        : m_version(version)
    {
    }
    QList<UebersichtVorgangExpDto>
    getUebersichtVorgangExpByCriteria(const QList<CriteriaDto> &,
                                      const QList<CriteriaDto> &) override
    {
        UebersichtVorgangExpDto o;
        o.id = qint64(1);
        o.logbuchExists = true;
        return {o};
    }
    std::optional<ExpDatKopfDto> getExpDatKopfByVorgang(const TXSLongEx &) override
    {
        return ExpDatKopfDto();
    }
    QList<ExpDatWareDto> getExpDatWareByVorgang(const TXSLongEx &) override { return {}; }
    QByteArray getLogbuchReport(const TXSLongEx &) override { return pdfBytes(m_version); }
    std::optional<ExpRelKopfDto> getExpRelKopfByVorgang(const TXSLongEx &) override
    {
        return std::nullopt;
    }
    std::optional<ExpNotKopfDto> getExpNotKopfByVorgang(const TXSLongEx &) override
    {
        return std::nullopt;
    }

private:
    int m_version;
};

class QuietDocumentsObserver final
{
public:
    // Handed to the run as its callbacks.
    operator DocumentsCallbacks()
    {
        DocumentsCallbacks callbacks;
        callbacks.overviewCounted = [this](int count) { overviewReceived(count); };
        callbacks.documentWritten = [this](const QString &path) { documentSaved(path); };
        callbacks.recordsDone = [this](int done, int count) { advanced(done, count); };
        callbacks.stopWanted = [this] { return stopRequested(); };
        return callbacks;
    }
    void overviewReceived(int) {}
    void documentSaved(const QString &) {}
    void advanced(int, int) {}
    bool stopRequested() { return false; }
};

struct DiskWriter
{
    const char *name;
    QString fileName; // the file the writer replaces, inside the folder
    // Throws VelmaroError when the save fails.
    std::function<void(const QString &folder, int version)> save;
};

inline const std::vector<DiskWriter> &all()
{
    static const std::vector<DiskWriter> writers = {
        {"options file", u"options.xml"_qs,
         [](const QString &folder, int version) {
             qputenv("VELMARO_DATA_DIR", QDir::toNativeSeparators(folder).toLocal8Bit());
             if (!QFileInfo::exists(optionsFileName()))
                 initOptionsFile();
             WriteOption(u"Anmerkung", QString(version == 0 ? 10 : 40000, QChar(u'a' + version)));
         }},
        {"declaration file", u"meldungen.vrq"_qs,
         [](const QString &folder, int version) {
             saveDeclarationFile(cachedDocument(version),
                                 QDir(folder).filePath(u"meldungen.vrq"_qs));
         }},
        {"CSV export", u"export.csv"_qs,
         [](const QString &folder, int version) {
             writeCsvFile(cachedDocument(version), QDir(folder).filePath(u"export.csv"_qs));
         }},
        {"documents by period", u"Logbuch vom Vorgang 1.pdf"_qs,
         [](const QString &folder, int version) {
             OneDocumentService service(version);
             QuietDocumentsObserver observer;
             const QDate day(2024, 1, 15);
             fetchDocumentsByPeriod(service, day, day, folder, observer);
         }},
        {"preview file", u"Logtemp.pdf"_qs,
         [](const QString &folder, int version) {
             OneDocumentService service(version);
             fetchDocumentToPreview(service, DocumentKind::Logbuch, 1, folder);
         }},
    };
    return writers;
}

// The Excel export stands apart: its files carry the time of writing, so two saves of one
// version differ, and it is checked by what a spreadsheet reads back instead.
inline const DiskWriter &excelExport()
{
    static const DiskWriter writer = {
        "Excel export", u"export.xlsx"_qs, [](const QString &folder, int version) {
            writeXlsxFile(allDeclarations(cachedDocument(version)), nullptr,
                          QDir(folder).filePath(u"export.xlsx"_qs));
        }};
    return writer;
}

inline const DiskWriter *find(const QString &name)
{
    for (const DiskWriter &w : all()) {
        if (QString::fromLatin1(w.name) == name)
            return &w;
    }
    if (QString::fromLatin1(excelExport().name) == name)
        return &excelExport();
    return nullptr;
}

} // namespace diskwriters
