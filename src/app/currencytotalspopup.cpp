/*
 * Lets the status bar's price label open a table, and show a tooltip, of invoice totals per
 * currency with their counts. An event filter on the label turns tooltip requests, left-button
 * releases and Return, Enter or Space into a tooltip or a call to showTable. Both compute the
 * totals afresh from the shown-declarations callback on every call, so nothing is cached. The
 * popup frame and its table are built on the first showTable and then reused; refresh refills the
 * table only while the popup is visible.
 */
#include "app/currencytotalspopup.h"

#include "model/currencytotals.h"
#include "util/numberformat.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTitle = u"Rechnungspreis je Währung (angezeigte Meldungen)"_qs;
const QStringList kHeaders = {u"Währung"_qs, u"Anzahl Meldungen"_qs, u"Rechnungspreis"_qs};
// A currency code from a file or the server is shown as text, and cut if it is absurdly long.
constexpr int kMaxCodeLength = 20;

// A label longer than 20 characters keeps its first 20 plus an ellipsis, so a 25-character code
// shows as 21 characters.
QString labelOf(const CurrencyTotal &total)
{
    const QString label = currencyLabel(total);
    return label.size() > kMaxCodeLength ? label.left(kMaxCodeLength) + u'…' : label;
}

// German grouping puts a dot between thousands, so 1234 becomes "1.234".
QString countText(int count)
{
    return QLocale(QLocale::German).toString(count);
}

// The tooltip is rich text, so the title, headers and outside-supplied labels are HTML-escaped;
// counts and prices are built from numbers here. An empty list still gives the header row and one
// row spanning all three columns.
QString toolTipHtml(const std::vector<CurrencyTotal> &totals)
{
    QString html = u"<b>"_qs + kTitle.toHtmlEscaped() + u"</b><table cellspacing=\"4\"><tr>"_qs;
    for (const QString &h : kHeaders)
        html += u"<th align=\"left\">"_qs + h.toHtmlEscaped() + u"</th>"_qs;
    html += u"</tr>"_qs;
    for (const CurrencyTotal &t : totals)
        html += u"<tr><td>"_qs + labelOf(t).toHtmlEscaped() + u"</td><td align=\"right\">"_qs
                + countText(t.count) + u"</td><td align=\"right\">"_qs + formatNumber(t.price, 2)
                + u"</td></tr>"_qs;
    if (totals.empty())
        html += u"<tr><td colspan=\"3\">Keine Meldungen angezeigt.</td></tr>"_qs;
    return html + u"</table>Klicken zeigt die Tabelle."_qs;
}

} // namespace

CurrencyTotalsPopup::CurrencyTotalsPopup(QLabel *pricePanel, ShownDeclarations shown)
    : QObject(pricePanel)
    , m_pricePanel(pricePanel)
    , m_shown(std::move(shown))
{
    m_pricePanel->setCursor(Qt::PointingHandCursor);
    // The filter routes the panel's tooltip, click and key events to eventFilter below.
    m_pricePanel->installEventFilter(this);
    // Reached with Tab like a button; Enter or Space opens the table.
    m_pricePanel->setFocusPolicy(Qt::TabFocus);
    m_pricePanel->setStyleSheet(u"QLabel:focus { border: 1px dotted palette(text); }"_qs);
    // The panel's text, the totals themselves, stays its accessible name.
    m_pricePanel->setAccessibleDescription(
        u"Eingabe oder Leertaste zeigt die Rechnungspreise je Währung"_qs);
}

bool CurrencyTotalsPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pricePanel) {
        // Returning true keeps the panel from handling the event itself, so any tooltip of its own
        // does not replace this one.
        if (event->type() == QEvent::ToolTip) {
            // Worked out at the moment of asking, so keeping the status bar current costs
            // nothing.
            const auto *help = static_cast<QHelpEvent *>(event);
            QToolTip::showText(help->globalPos(), toolTipHtml(currencyTotals(m_shown())),
                               m_pricePanel);
            return true;
        }
        // Only a left-button release opens the table; other buttons and presses go on to the
        // panel.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            showTable();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                showTable();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void CurrencyTotalsPopup::showTable()
{
    // Built on first use as a child of the panel, so it is destroyed with the panel; later calls
    // reuse it.
    if (!m_popup) {
        m_popup = new QFrame(m_pricePanel, Qt::Popup);
        m_popup->setObjectName(u"dlgCurrencyTotals"_qs);
        m_popup->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(6, 6, 6, 6);
        auto *title = new QLabel(kTitle, m_popup);
        title->setObjectName(u"lblCurrencyTotals"_qs);
        layout->addWidget(title);
        m_table = new QTableWidget(0, int(kHeaders.size()), m_popup);
        m_table->setObjectName(u"tblCurrencyTotals"_qs);
        m_table->setAccessibleName(u"Rechnungspreise je Währung"_qs);
        m_table->setHorizontalHeaderLabels(kHeaders);
        m_table->verticalHeader()->hide();
        m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        layout->addWidget(m_table);
    }
    // The table is filled before adjustSize, so the frame takes the table's new fixed size and the
    // position below uses it.
    fillTable();
    m_popup->adjustSize();
    // Above the panel, ending where it ends: the status bar sits at the bottom of the window.
    QPoint at = m_pricePanel->mapToGlobal(
        QPoint(m_pricePanel->width() - m_popup->width(), -m_popup->height()));
    if (const QScreen *screen = m_pricePanel->screen()) {
        const QRect free = screen->availableGeometry();
        // The upper bound is never below the lower one, as std::clamp requires. On a screen
        // spanning 0 to 1023, a popup 400 wide may start anywhere from 0 to 623; one wider than
        // the screen is pinned to the left edge.
        at.setX(std::clamp(at.x(), free.left(),
                           std::max(free.left(), free.right() - m_popup->width())));
        at.setY(std::max(at.y(), free.top()));
    }
    m_popup->move(at);
    m_popup->show();
    m_table->setFocus();
}

void CurrencyTotalsPopup::refresh()
{
    // A hidden popup is left alone; showTable refills it anyway when it opens.
    if (m_popup && m_popup->isVisible()) {
        fillTable();
        m_popup->adjustSize();
    }
}

void CurrencyTotalsPopup::fillTable()
{
    // setRowCount drops rows left over from a longer earlier list, and setItem replaces the items
    // of the rows that stay.
    const std::vector<CurrencyTotal> totals = currencyTotals(m_shown());
    m_table->setRowCount(int(totals.size()));
    const auto cell = [](const QString &text, Qt::Alignment align) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(align | Qt::AlignVCenter);
        return item;
    };
    for (int r = 0; r < int(totals.size()); ++r) {
        const CurrencyTotal &t = totals[size_t(r)];
        m_table->setItem(r, 0, cell(labelOf(t), Qt::AlignLeft));
        m_table->setItem(r, 1, cell(countText(t.count), Qt::AlignRight));
        m_table->setItem(r, 2, cell(formatNumber(t.price, 2), Qt::AlignRight));
    }
    m_table->resizeColumnsToContents();
    // The table shows all its rows without a scroll bar unless there are very many currencies.
    const int rows = std::min(int(totals.size()), 15);
    int height = m_table->horizontalHeader()->height() + 2 * m_table->frameWidth();
    for (int r = 0; r < rows; ++r)
        height += m_table->rowHeight(r);
    int width = 2 * m_table->frameWidth();
    for (int c = 0; c < m_table->columnCount(); ++c)
        width += m_table->columnWidth(c);
    if (int(totals.size()) > rows)
        width += m_table->verticalScrollBar()->sizeHint().width();
    m_table->setFixedSize(width, height);
}
