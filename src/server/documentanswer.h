#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>

// Splits the answer of a document operation as it arrives. The base64 text of the document
// element is decoded straight to `write`, so the document is never held; everything else is
// kept as the answer's outline, in which the document element holds `placeholder()` instead
// of its text. The outline is an answer the codec reads as usual (faults, nil, the other
// fields of a record, well-formedness). Besides the document an answer holds a few fields, so
// the outline has a small limit: an answer that grows anywhere else fails the call long
// before its growing copy could take the memory Qt's network thread needs.
//
// Only the first element on `path` (local names from the envelope down, e.g. Envelope, Body,
// getLogbuchReportResponse, out) is decoded; a second one stays in the outline. Its text may
// hold blanks and line breaks, character references, comments and CDATA sections, as any
// XML reader would take it; anything else that is not base64 fails the call.
class DocumentAnswerScanner
{
public:
    using Writer = std::function<void(QByteArrayView decoded)>;

    DocumentAnswerScanner(QList<QByteArray> path, Writer write,
                          qsizetype maxOutlineBytes = qsizetype(4) * 1024 * 1024);

    // Takes the next piece of the answer; throws VelmaroError (German) when the document's
    // text is not base64, the outline grows beyond its limit or `write` fails.
    void feed(QByteArrayView bytes);
    // After the last piece.
    const QByteArray &outline() const { return m_outline; }
    // Whether the document element was met and its text decoded.
    bool diverted() const { return m_diverted; }

    // The base64 text standing in the outline for the decoded text, and what it decodes to.
    static QByteArrayView placeholder();
    static QByteArray placeholderDecoded();

private:
    enum class State {
        Text,       // outline: between markup
        Markup,     // outline: inside "<…>", "<!--…-->", "<![CDATA[…]]>", "<?…?>", "<!…>"
        Document,   // the document's text
        DocMarkup,  // "<" in the document's text, its kind not yet known
        DocComment, // "<!--…-->" in the document's text
        DocPi,      // "<?…?>" in the document's text
        DocCData,   // "<![CDATA[…]]>" in the document's text
        DocEntity,  // "&…;" in the document's text
    };
    enum class Markup { Unknown, StartTag, EndTag, Comment, CData, Pi, Declaration };

    void feedOutline(char c);
    void markupEnded();
    void feedDocument(char c);
    void documentChar(char c);
    void documentEnded();
    void entityEnded();
    void flush();
    void appendOutline(QByteArrayView bytes);
    [[noreturn]] void failBase64() const;
    [[noreturn]] void failChild() const;

    QList<QByteArray> m_path;
    Writer m_write;
    qsizetype m_maxOutline;
    QByteArray m_outline;

    State m_state = State::Text;
    Markup m_markup = Markup::Unknown;
    qsizetype m_markupStart = 0; // of the current markup in the outline
    char m_quote = 0;            // the quote a start tag or declaration is inside, or 0
    int m_brackets = 0;          // open "[" of a declaration
    int m_depth = 0;             // elements open
    int m_matched = 0;           // how many of them follow `path`
    bool m_diverted = false;

    QByteArray m_docMarkup; // the beginning of markup in the document's text
    QByteArray m_entity;
    int m_endRun = 0; // "-", "?" or "]" just seen inside document comments, PIs and CDATA

    char m_quad[4] = {};
    int m_quadSize = 0;
    bool m_padded = false;
    QByteArray m_decoded; // decoded bytes not yet written
};
