/*
 * Streams an XML answer in chunks of any size and pulls the base64 text of one element out of it,
 * keeping the rest as an outline. The first element whose local names match m_path from the root
 * down is diverted. The placeholder() bytes take the place of its content in m_outline, and its
 * text is decoded group by group and passed to the writer in pieces. All parsing state lives in
 * members, so a tag, an entity or a base64 group may be split across feed() calls. feed() sends
 * markup outside the element to feedOutline() and the element's content to documentChar() or
 * feedDocument(); markupEnded() and documentEnded() switch between the two.
 */
#include "server/documentanswer.h"

#include "util/velmaroerror.h"

#include <cstring>
#include <utility>

namespace {

// Decoded bytes are handed over in pieces of this size.
constexpr qsizetype kWritePiece = 256 * 1024;

// Twelve bytes no PDF starts with, so the outline's stand-in is never taken for a document.
constexpr char kPlaceholder[] = "/+/+ZG9rdW1lbnQ/";

// Standard base64 alphabet: 'A' gives 0, 'a' gives 26 and '9' gives 61; anything else, '='
// included, gives -1.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWith(const QByteArray &text, const char *prefix, qsizetype from = 0)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    // When fewer bytes than the prefix are there, only those are compared, and with none at all
    // the result is true.
    const qsizetype have = text.size() - from;
    // True while what is there so far could still become `prefix`.
    return std::memcmp(text.constData() + from, prefix, size_t(std::min(n, have))) == 0;
}

} // namespace

DocumentAnswerScanner::DocumentAnswerScanner(QList<QByteArray> path, Writer write,
                                             qsizetype maxOutlineBytes)
    : m_path(std::move(path))
    , m_write(std::move(write))
    , m_maxOutline(maxOutlineBytes)
{
}

QByteArrayView DocumentAnswerScanner::placeholder()
{
    return QByteArrayView(kPlaceholder);
}

QByteArray DocumentAnswerScanner::placeholderDecoded()
{
    return QByteArray::fromBase64(QByteArray(kPlaceholder));
}

void DocumentAnswerScanner::appendOutline(QByteArrayView bytes)
{
    // The limit covers the whole outline, placeholder included; the MB figure is rounded down, so
    // 1.5 MiB shows as 1.
    if (m_outline.size() + bytes.size() > m_maxOutline)
        throw VelmaroError(
            u"Die Antwort des Servers ist zu groß: außer dem Dokument enthält sie "
            "mehr als %1 MB; der Abruf wurde abgebrochen."_qs.arg(m_maxOutline / (1024 * 1024)));
    m_outline.append(bytes);
}

void DocumentAnswerScanner::failBase64() const
{
    // The message names the innermost path element.
    throw VelmaroError(
        u"Die Antwort des Servers enthält im Element „%1“ keinen gültigen Wert "
        "(Base64): „…“."_qs.arg(QString::fromLatin1(m_path.value(m_path.size() - 1))));
}

void DocumentAnswerScanner::failChild() const
{
    throw VelmaroError(u"Die Antwort des Servers ist kein gültiges XML: im Element „%1“ steht ein "
                       "Element, wo Base64-Text stehen muss."_qs.arg(
                           QString::fromLatin1(m_path.value(m_path.size() - 1))));
}

void DocumentAnswerScanner::feed(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        if (m_state == State::Text) {
            // Plain text of the outline is copied in one go up to the next markup.
            const auto *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
            const char *stop = lt ? lt : end;
            // Outline text counts against the size limit, and so does the '<' appended next.
            appendOutline(QByteArrayView(p, stop - p));
            p = stop;
            if (!lt)
                break;
            // An offset rather than a pointer, because later appends can move m_outline's storage.
            m_markupStart = m_outline.size();
            appendOutline(QByteArrayView(p, 1));
            m_state = State::Markup;
            m_markup = Markup::Unknown;
            m_quote = 0;
            m_brackets = 0;
            ++p;
        } else if (m_state == State::Document) {
            // The bulk of a document answer: one character at a time, without a detour.
            while (p < end && m_state == State::Document)
                documentChar(*p++);
        } else if (m_state == State::Markup) {
            feedOutline(*p++);
        } else {
            feedDocument(*p++);
        }
    }
}

void DocumentAnswerScanner::feedOutline(char c)
{
    appendOutline(QByteArrayView(&c, 1));
    const qsizetype length = m_outline.size() - m_markupStart; // "<" included
    const char *m = m_outline.constData() + m_markupStart;
    switch (m_markup) {
    case Markup::Unknown:
        // The kind is decided at the second character, except after '!', which needs more; '<>'
        // counts as an empty start tag and ends at once.
        if (length == 2) {
            if (c == '/')
                m_markup = Markup::EndTag;
            else if (c == '?')
                m_markup = Markup::Pi;
            else if (c != '!')
                m_markup = Markup::StartTag;
            if (m_markup == Markup::StartTag && c == '>')
                markupEnded();
            return;
        }
        // "<!" so far: a comment, a CDATA section or a declaration.
        if (startsWith(m_outline, "<!--", m_markupStart)) {
            // While the bytes still match '<!--' nothing is decided; the kind is set once all four
            // are there.
            if (length == 4)
                m_markup = Markup::Comment;
            return;
        }
        if (startsWith(m_outline, "<![CDATA[", m_markupStart)) {
            if (length == 9)
                m_markup = Markup::CData;
            return;
        }
        // '<!D', for example, matches neither prefix and becomes a declaration, and the
        // fall-through handles this same character as part of it.
        m_markup = Markup::Declaration;
        [[fallthrough]];
    case Markup::Declaration:
        // Quotes and brackets are tracked so that a '>' inside a quoted string or an internal
        // subset does not end the declaration.
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '[') {
            ++m_brackets;
        } else if (c == ']') {
            --m_brackets;
        } else if (c == '>' && m_brackets <= 0) {
            markupEnded();
        }
        return;
    case Markup::StartTag:
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '>') {
            markupEnded();
        }
        return;
    case Markup::EndTag:
        if (c == '>')
            markupEnded();
        return;
    case Markup::Comment:
        // The length bound keeps the dashes of '<!--' from counting: '<!---->' (7 bytes) is the
        // shortest comment that ends.
        if (length >= 7 && c == '>' && m[length - 2] == '-' && m[length - 3] == '-')
            markupEnded();
        return;
    case Markup::CData:
        // '<![CDATA[]]>' is 12 bytes, the shortest complete section.
        if (length >= 12 && c == '>' && m[length - 2] == ']' && m[length - 3] == ']')
            markupEnded();
        return;
    case Markup::Pi:
        // The '?' before '>' must be a new one: '<?>' is only 3 bytes and does not end here.
        if (length >= 4 && c == '>' && m[length - 2] == '?')
            markupEnded();
        return;
    }
}

void DocumentAnswerScanner::markupEnded()
{
    m_state = State::Text;
    const QByteArrayView markup(m_outline.constData() + m_markupStart,
                                m_outline.size() - m_markupStart);
    if (m_markup == Markup::EndTag) {
        // End tag names are not checked; the depth drops, and if the closing element was the
        // deepest matched one, so does m_matched.
        if (m_matched == m_depth && m_matched > 0)
            --m_matched;
        if (m_depth > 0)
            --m_depth;
        return;
    }
    if (m_markup != Markup::StartTag)
        return;
    // A '/' just before '>' marks an empty element, which changes neither depth nor matches.
    if (markup.size() >= 3 && markup[markup.size() - 2] == '/')
        return; // an empty element: nothing opens
    qsizetype nameEnd = 1;
    while (nameEnd < markup.size() && !isBlank(markup[nameEnd]) && markup[nameEnd] != '/'
           && markup[nameEnd] != '>')
        ++nameEnd;
    QByteArrayView name = markup.sliced(1, nameEnd - 1);
    // Only the local name is compared, so 's:Body' matches a path entry 'Body'.
    if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0)
        name = name.sliced(colon + 1);
    // Example with path Envelope, Body, Doc: '<s:Envelope>' gives matched 1 at depth 1. '<Header>'
    // raises only the depth, to 2, and its end tag lowers it back to 1. '<Body>' and '<Doc>' then
    // reach matched 3 at depth 3.
    if (m_matched == m_depth && m_depth < m_path.size() && name == m_path[m_depth])
        ++m_matched;
    ++m_depth;
    // Only the first match is diverted, and a later element with the same path stays in the
    // outline; the placeholder follows the start tag, where the content would have been.
    if (m_matched == m_path.size() && m_matched == m_depth && !m_diverted) {
        m_diverted = true;
        appendOutline(placeholder());
        m_state = State::Document;
    }
}

void DocumentAnswerScanner::documentChar(char c)
{
    if (isBlank(c))
        return;
    if (c == '<') {
        m_docMarkup = "<";
        m_state = State::DocMarkup;
        return;
    }
    if (c == '&') {
        m_entity.clear();
        m_state = State::DocEntity;
        return;
    }
    // Padding rules: '=' may only be the third or fourth character of a group, a third '=' must be
    // followed by a fourth, and nothing may follow a padded group.
    if (m_padded)
        failBase64(); // nothing may follow the group that ended with "="
    if (c == '=') {
        if (m_quadSize < 2)
            failBase64();
    } else if (base64Value(c) < 0 || (m_quadSize == 3 && m_quad[2] == '=')) {
        failBase64();
    }
    m_quad[m_quadSize++] = c;
    if (m_quadSize < 4)
        return;
    m_quadSize = 0;
    const int a = base64Value(m_quad[0]), b = base64Value(m_quad[1]);
    const bool twoPad = m_quad[2] == '=';
    const bool onePad = !twoPad && m_quad[3] == '=';
    const int c2 = twoPad ? 0 : base64Value(m_quad[2]);
    const int d = twoPad || onePad ? 0 : base64Value(m_quad[3]);
    // Four 6-bit values make 24 bits, split into up to three bytes; values 19, 22, 4 and '=' give
    // 0x4D6100, of which onePad keeps 0x4D and 0x61.
    const unsigned value = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c2) << 6) | d;
    m_decoded.append(char(value >> 16));
    if (!twoPad)
        m_decoded.append(char((value >> 8) & 0xff));
    if (!twoPad && !onePad)
        m_decoded.append(char(value & 0xff));
    m_padded = twoPad || onePad;
    // Each group adds at most three bytes, so pieces are 262144 to 262146 bytes long.
    if (m_decoded.size() >= kWritePiece)
        flush();
}

void DocumentAnswerScanner::flush()
{
    // The writer is never called with nothing, for example for an element without text.
    if (m_decoded.isEmpty())
        return;
    m_write(m_decoded);
    m_decoded.clear();
}

void DocumentAnswerScanner::feedDocument(char c)
{
    switch (m_state) {
    case State::DocMarkup:
        m_docMarkup.append(c);
        if (m_docMarkup.size() == 2) {
            if (c == '/') {
                // The document ends; its end tag goes to the outline.
                documentEnded();
                // The '</' already read goes to the outline as the start of an end tag, which
                // markupEnded() later uses to lower depth and matches.
                m_markupStart = m_outline.size();
                appendOutline(m_docMarkup);
                m_state = State::Markup;
                m_markup = Markup::EndTag;
            } else if (c == '?') {
                m_endRun = 0;
                m_state = State::DocPi;
            } else if (c != '!') {
                // Any other character starts a child element, which the base64 content may not
                // contain.
                failChild();
            }
            return;
        }
        if (m_docMarkup == "<!--") {
            m_endRun = 0;
            m_state = State::DocComment;
        } else if (m_docMarkup == "<![CDATA[") {
            m_endRun = 0;
            m_state = State::DocCData;
        } else if (!startsWith(m_docMarkup, "<!--") && !startsWith(m_docMarkup, "<![CDATA[")) {
            failChild(); // a declaration has no place in an element
        }
        return;
    case State::DocComment:
        // m_endRun counts the dashes just seen, so '-->' ends the comment; its content is dropped.
        if (c == '>' && m_endRun >= 2)
            m_state = State::Document;
        m_endRun = c == '-' ? m_endRun + 1 : 0;
        return;
    case State::DocPi:
        if (c == '>' && m_endRun >= 1)
            m_state = State::Document;
        // Ends on '?>'; the instruction's content is dropped.
        m_endRun = c == '?' ? 1 : 0;
        return;
    case State::DocCData:
        // Text taken literally: "]" and ">" are no base64, so "]]>" can only be the end.
        if (c == ']') {
            ++m_endRun;
        } else if (c == '>' && m_endRun == 2) {
            m_state = State::Document;
        } else if (m_endRun > 0 || c == '<' || c == '&') {
            // Reached for a ']' run broken by another character, or for a literal '<' or '&';
            // base64 allows none of these.
            failBase64();
        } else {
            // Other characters are read like plain element text.
            documentChar(c);
        }
        return;
    case State::DocEntity:
        if (c != ';') {
            // After ten characters without ';' the reference is refused rather than collected
            // further.
            if (m_entity.size() >= 10)
                failBase64();
            m_entity.append(c);
            return;
        }
        m_state = State::Document;
        entityEnded();
        return;
    default:
        return;
    }
}

void DocumentAnswerScanner::entityEnded()
{
    // Only character references can stand for base64 or blanks; named ones never do.
    if (!m_entity.startsWith('#'))
        failBase64();
    // Only a lowercase 'x' marks hex: '&#65;' and '&#x41;' both give 65, while '&#X41;' fails in
    // toUInt.
    const bool hex = m_entity.size() > 1 && (m_entity[1] == 'x');
    bool ok = false;
    const uint code = m_entity.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    // '<' and '&' are refused because documentChar would read them as markup or as another
    // reference, not as text.
    if (!ok || code > 0x7f || code == '<' || code == '&')
        failBase64();
    documentChar(char(code));
}

void DocumentAnswerScanner::documentEnded()
{
    if (m_quadSize != 0)
        failBase64(); // a group of four was cut short
    // Decoded bytes short of a full piece are passed on here.
    flush();
}
