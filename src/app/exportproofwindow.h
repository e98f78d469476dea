#pragma once

#include "model/exportproof.h"
#include "server/prooffetch.h"

#include <QDate>
#include <QDialog>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

class DeclarationModel;
class QAction;
class QButtonGroup;
class QCloseEvent;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct KopfNode;
struct TableReport;

// "Ausfuhrnachweise": every held declaration by class, the open ones by stage, as figures
// that choose what the list below shows; the list is oldest first and says whether each proof
// lies in the archive folder. The window follows the main window's data: whenever that
// changes, the figures and the list are built anew.
class ExportProofWindow : public QDialog
{
    Q_OBJECT

public:
    // `show` brings a declaration into view in the main window.
    ExportProofWindow(DeclarationModel &model, std::function<void(const KopfNode *)> show,
                      QWidget *parent);

    // Opens the one window of `mainWindow`, or brings it to the front.
    static ExportProofWindow *open(QWidget *mainWindow, DeclarationModel &model,
                                   std::function<void(const KopfNode *)> show);

    // "Status aktualisieren" triggers `action` (the main window's) and is usable when it is.
    void setStatusRefreshAction(QAction *action);

    // The reference day (today unless chosen) and the folder of the proofs.
    QDate stichtag() const;
    void setStichtag(QDate day);
    QString archiveFolder() const { return m_archiveFolder; }

    // The title of the list as printed and exported ("Liste offener Ausfuhrvorgänge").
    QString listTitle() const;
    // The list as shown, for the printout and the Excel file.
    TableReport listReport() const;

    // A server run or a local job of the main window begins or has ended: "Fehlende Nachweise
    // abrufen" waits for it, and at its end the proof folder is looked at anew.
    void setRunActive(bool active);

signals:
    // "Fehlende Nachweise abrufen": the confirmed declarations whose proof the server holds
    // and the proof folder lacks, and that folder.
    void fetchMissingProofsRequested(const QList<MissingProof> &proofs, const QString &folder);
    // Esc, or closing the window, while the fetch it started runs.
    void cancelRunRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Row
    {
        const KopfNode *node;
        ExportProofState state;
        bool inArchive;
    };
    void rebuild();
    void forgetRows();
    void fillList();
    void chooseArchiveFolder();
    void fetchMissingProofs();
    void updateFetchButton();
    void exportXlsx();
    void exportPdf();
    // Which figure chose the list: a class, or an open stage (kExportStageCount: unknown age).
    void chooseFigure(int id);
    bool rowChosen(const Row &row) const;
    QString stageCell(const Row &row) const;

    DeclarationModel &m_model;
    std::function<void(const KopfNode *)> m_show;
    QString m_archiveFolder;
    std::vector<Row> m_rows;             // every declaration, oldest first
    std::vector<const Row *> m_listed;   // the rows of the list, in its order
    int m_chosenFigure = 0;              // id of the checked figure
    QList<MissingProof> m_missingProofs; // confirmed, held by the server, not in the folder
    bool m_archiveExists = false;
    bool m_runActive = false; // the main window runs something
    bool m_fetching = false;  // ... and it is this window's fetch

    QDateEdit *m_stichtagEdit = nullptr;
    QLabel *m_archiveLabel = nullptr;
    QPushButton *m_archiveButton = nullptr;
    QPushButton *m_statusRefreshButton = nullptr;
    QAction *m_statusRefreshAction = nullptr; // the main window's, not owned
    QPushButton *m_fetchMissingButton = nullptr;
    QButtonGroup *m_figures = nullptr;
    QLabel *m_listLabel = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_xlsxButton = nullptr;
    QPushButton *m_pdfButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
