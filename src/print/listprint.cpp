#include "print/listprint.h"

#include "model/declarationdocument.h"
#include "model/statusfilter.h"
#include "print/printcanvas.h"
#include "util/jobcontrol.h"
#include "util/numberformat.h"
#include "util/velmaroerror.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>

#include <vector>

namespace {

const QString kFontFamily = u"Arial"_qs;
constexpr int kFontHeight = 33;

constexpr int kLineHeight = 40;
constexpr int kFirstOffset = -140; // line offset at the top of every page
constexpr int kOffsetToY = -270;   // a line with offset d is printed at y = -270 - d
constexpr int kPageBottom = 2000;  // a block may end at most this far below the top
constexpr int kTitleLineWidth = 2970;
constexpr int kTitleY = -50;
constexpr int kRuleY = -120;
constexpr int kFrameLeft = 100;
constexpr int kFrameRight = 2800;
// Free texts that run towards the right frame stop this far before it.
constexpr int kFrameGap = 10;
constexpr int kBezeichnungWidth = 1380;

class ListPrinter
{
public:
    ListPrinter(QPagedPaintDevice &device, QPainter &painter, const ListPrintRequest &request)
        : m_device(device)
        , m_canvas(painter)
        , m_title(listPrintTitle(request))
        , m_onlyShown(request.onlyShown)
        , m_declarations(request.declarations)
    {
        m_canvas.setLineWidth(0);
    }

    int print(const DeclarationDocument *doc)
    {
        printKopf();
        m_d = kFirstOffset;
        if (m_declarations) {
            for (const KopfNode *node : *m_declarations) {
                printDeclaration(node->rec);
                jobStep();
            }
        } else if (doc) {
            for (const auto &node : doc->nodes()) {
                if (!m_onlyShown || node->shown())
                    printDeclaration(node->rec);
                jobStep();
            }
        }
        return m_page;
    }

private:
    double lineY() const { return kOffsetToY - m_d; }

    void regular() { m_canvas.setFont(kFontFamily, kFontHeight); }
    void bold() { m_canvas.setFont(kFontFamily, kFontHeight, true); }

    // A label in the regular font with its value in bold directly behind it.
    void labelled(double x, const QString &label, const QString &value)
    {
        regular();
        const double valueX = m_canvas.textOut(x, lineY(), label);
        bold();
        m_canvas.textOut(valueX, lineY(), value);
    }

    // A free text at x, shortened so that it stays inside the right frame line instead of
    // running off the paper.
    QString insideFrame(double x, const QString &text) const
    {
        return CutText(text, kFrameRight - kFrameGap - x, m_canvas.metrics());
    }

    void printKopf()
    {
        m_canvas.setFont(kFontFamily, kFontHeight, true, true);
        const int width = qRound(m_canvas.textWidth(m_title));
        // Whole units on purpose: the title's place is an integer offset, as on every page.
        // NOLINTNEXTLINE(bugprone-integer-division)
        m_canvas.textOut((kTitleLineWidth - width) / 2, kTitleY, m_title);
        regular();
        m_canvas.textRightAt(kFrameRight, kTitleY, u"Seite: "_qs + QString::number(m_page));
        m_canvas.line(kFrameLeft, kRuleY, kFrameRight, kRuleY);
    }

    void newPage()
    {
        if (!m_device.newPage())
            throw VelmaroError(u"Der Drucker hat keine neue Seite angenommen; der Listendruck "
                               "wurde abgebrochen."_qs);
        ++m_page;
        printKopf();
        m_d = kFirstOffset;
    }

    // Starts a new page when a block whose lower edge lies at offset `blockEnd` would end
    // more than kPageBottom below the top.
    void doSeitenCheck(int blockEnd)
    {
        if (-kOffsetToY + blockEnd > kPageBottom)
            newPage();
    }

    void sideLines()
    {
        m_canvas.line(kFrameLeft, kRuleY, kFrameLeft, lineY());
        m_canvas.line(kFrameRight, kRuleY, kFrameRight, lineY());
    }

    void printDeclaration(const TKopf &kopf)
    {
        doSeitenCheck(m_d + 3 * kLineHeight);

        labelled(110, u"Bezugsnummer: "_qs, kopf.Bezugsnr);
        labelled(1010, u"Bestimmungsland: "_qs, kopf.Bestimmungsland);
        labelled(2010, u"Rohmasse: "_qs, formatAllDigits(kopf.Rohmasse, 1));
        m_d += kLineHeight;

        labelled(110, u"MRN: "_qs, kopf.MRN);
        labelled(1010, u"Kunde: "_qs, kopf.Kunde);
        labelled(2010, u"Rechnungswert: "_qs,
                 formatAllDigits(kopf.Rechnungspreis, 1) + u" "_qs + kopf.Waehrung);
        m_d += kLineHeight;

        regular();
        const double statusX = m_canvas.textOut(110, lineY(), u"Zollstatus: "_qs);
        bold();
        m_canvas.textOut(statusX, lineY(), insideFrame(statusX, kopf.Kommentar));
        m_d += 60;
        sideLines();

        for (const TWare *ware : kopf.Waren)
            printWare(*ware);

        m_d += 10;
        sideLines();
        m_canvas.line(kFrameLeft, lineY(), kFrameRight, lineY());
        m_d += 10;
    }

    void printWare(const TWare &ware)
    {
        doSeitenCheck(m_d + 2 * kLineHeight);
        regular();
        m_canvas.textOut(110, lineY(), u"Stat. Warennummer"_qs);
        m_canvas.textOut(430, lineY(), u"Bezeichnung"_qs);
        m_canvas.textOut(1830, lineY(), u"Bundesland"_qs);
        m_canvas.textOut(2200, lineY(), u"Eigenmasse"_qs);
        m_canvas.textOut(2570, lineY(), u"Rohmasse"_qs);
        m_d += kLineHeight;

        bold();
        m_canvas.textOut(110, lineY(), ware.Warennummer);
        m_canvas.textOut(430, lineY(),
                         CutText(ware.Bezeichnung, kBezeichnungWidth, m_canvas.metrics()));
        m_canvas.textOut(1830, lineY(), ware.Ursprungsbundesland);
        m_canvas.textOut(2200, lineY(), formatAllDigits(ware.Eigenmasse, 1));
        m_canvas.textOut(2570, lineY(), formatAllDigits(ware.Rohmasse, 1));
        m_d += kLineHeight;
        sideLines();

        const auto &packs = ware.Packstuecke;
        doSeitenCheck(m_d + kLineHeight + kLineHeight * int(packs.size()));
        printPackageTitles();
        for (const TPackSt *pack : packs) {
            // A table taller than a page continues on the next one under repeated titles
            // rather than running past the bottom of the paper.
            if (-kOffsetToY + m_d + kLineHeight > kPageBottom) {
                newPage();
                printPackageTitles();
            }
            bold();
            m_canvas.textOut(110, lineY(), QString::number(pack->Anzahl));
            m_canvas.textOut(430, lineY(), pack->Art);
            m_canvas.textOut(1150, lineY(), insideFrame(1150, pack->Zeichen));
            m_d += kLineHeight;
            sideLines();
        }
    }

    void printPackageTitles()
    {
        regular();
        m_canvas.textOut(110, lineY(), u"Anzahl"_qs);
        m_canvas.textOut(430, lineY(), u"Art"_qs);
        m_canvas.textOut(1150, lineY(), u"Zeichen und Nummern"_qs);
        m_d += kLineHeight;
    }

    QPagedPaintDevice &m_device;
    PrintCanvas m_canvas;
    QString m_title;
    bool m_onlyShown;
    const std::optional<std::vector<const KopfNode *>> &m_declarations;
    int m_page = 1;
    int m_d = kFirstOffset;
};

void requireFonts()
{
    // Fonts need the GUI side of Qt; without it QFont would abort the program.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw VelmaroError(u"Der Listendruck ist ohne grafische Programmumgebung nicht "
                           "möglich: es sind keine Schriften verfügbar."_qs);
}

} // namespace

bool listPrintAsksForShownOnly(int statusIndex)
{
    return statusIndex > 0 && statusIndex < statusFilterEntries().size();
}

QString listPrintTitle(const ListPrintRequest &request)
{
    QDate from;
    QDate to;
    if (request.doc) {
        from = request.doc->fromDate;
        to = request.doc->toDate;
    }
    const QString period = u" vom: "_qs + from.toString(u"dd.MM.yyyy"_qs) + u" bis: "_qs
                           + to.toString(u"dd.MM.yyyy"_qs);
    if (request.onlyShown)
        return u"Listendruck der Korvanmeldungen mit Status: \""_qs + request.statusEntryText
               + u"\""_qs + period;
    return u"Listendruck der Korvanmeldungen"_qs + period;
}

QString CutText(const QString &text, double widthUnits, const QFontMetricsF &metrics)
{
    if (metrics.horizontalAdvance(text) <= widthUnits)
        return text;
    const QString dots = u"..."_qs;
    // Lengths of the starts that end on a character boundary, shortest first.
    std::vector<qsizetype> cuts;
    cuts.reserve(size_t(text.size()));
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!(text.at(i - 1).isHighSurrogate() && text.at(i).isLowSurrogate()))
            cuts.push_back(i);
    }
    // Widths grow with the length of the start, so the longest start that fits is found by
    // halving instead of measuring every shorter one.
    size_t fitting = 0; // number of entries of `cuts` known to fit
    size_t upper = cuts.size();
    while (fitting < upper) {
        const size_t mid = fitting + (upper - fitting + 1) / 2;
        if (metrics.horizontalAdvance(text.left(cuts[mid - 1]) + dots) <= widthUnits)
            fitting = mid;
        else
            upper = mid - 1;
    }
    return fitting == 0 ? dots : text.left(cuts[fitting - 1]) + dots;
}

QPageLayout declarationListPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(5, 5, 5, 5),
                       QPageLayout::Millimeter);
}

int printDeclarationList(QPagedPaintDevice &device, const ListPrintRequest &request)
{
    requireFonts();
    QPainter painter;
    if (!painter.begin(&device))
        throw VelmaroError(u"Der Listendruck konnte nicht begonnen werden: das Ausgabegerät "
                           "lässt sich nicht bemalen."_qs);
    ListPrinter printer(device, painter, request);
    const int pages = printer.print(request.doc);
    if (!painter.end())
        throw VelmaroError(u"Der Listendruck konnte nicht abgeschlossen werden."_qs);
    return pages;
}

void writeDeclarationListPdf(const DeclarationDocument &doc, const QString &fileName)
{
    requireFonts();

    writePdfAtomically(fileName, declarationListPageLayout(), u"Listendruck"_qs,
                       [&doc](QPagedPaintDevice &device) {
                           printDeclarationList(device, ListPrintRequest{&doc, false, QString()});
                       });
}
