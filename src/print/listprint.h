#pragma once

#include <QPageLayout>
#include <QString>

#include <optional>
#include <vector>

class DeclarationDocument;
struct KopfNode;
class QFontMetricsF;
class QPagedPaintDevice;

// The list printout ("&Drucken"): per declaration three lines of header data, per goods item
// a titled line of goods data and a titled table of its packages, framed left and right, on
// A4 landscape pages with a page header. Drawn with QPainter on any paged device (printer,
// PDF writer, test recorder); asking the user and the print dialog belong to the window.

struct ListPrintRequest
{
    ListPrintRequest(const DeclarationDocument *document = nullptr, bool shownOnly = false,
                     QString statusEntry = QString())
        : doc(document)
        , onlyShown(shownOnly)
        , statusEntryText(std::move(statusEntry))
    {
    }

    const DeclarationDocument *doc = nullptr; // null prints like an empty document
    bool onlyShown = false;                   // leave out declarations hidden in the tree
    QString statusEntryText;                  // entry of the status list, named in the title
    // When set, exactly these declarations in this order, whatever `onlyShown` says (which
    // then only names the status in the title).
    std::optional<std::vector<const KopfNode *>> declarations;
};

// Whether the window asks "Sollen nur die angezeigten Meldungen gedruckt werden?" before
// printing: not with "Alle" (index 0) or with no entry selected (-1).
bool listPrintAsksForShownOnly(int statusIndex);

// The page title: the period, and with `onlyShown` the status entry in double quotes.
QString listPrintTitle(const ListPrintRequest &request);

// `text` unchanged when it is at most `widthUnits` wide in `metrics`; otherwise the longest
// start of it that still fits when followed by "...", plus "..." ("..." alone when no
// character fits). Surrogate pairs are never split.
QString CutText(const QString &text, double widthUnits, const QFontMetricsF &metrics);

// A4 landscape with 5 mm margins: the page the positions of the printout are made for.
QPageLayout declarationListPageLayout();

// Draws all pages on `device`, starting on its current page and calling newPage() between
// pages; the caller has set up an A4 landscape page. Returns the number of pages. Throws
// VelmaroError when the device cannot be painted on or refuses a new page. Run as a job, it
// counts one step per declaration of the document (or of `declarations`) and stops on cancel.
int printDeclarationList(QPagedPaintDevice &device, const ListPrintRequest &request);

// The printout of all declarations as a PDF file (A4 landscape). An existing file is replaced
// only when the whole PDF was written; throws VelmaroError with a German text naming the file.
void writeDeclarationListPdf(const DeclarationDocument &doc, const QString &fileName);
