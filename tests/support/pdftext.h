#pragma once

// The text of each page of a PDF file as Qt writes it: fonts subset with a ToUnicode map,
// each glyph shown as "<hex> Tj" after a "/Fn size Tf", content streams Flate-compressed.
// Enough to compare two printouts of the same layout by what a reader sees, whatever
// resolution they were drawn at. Texts are what the file's maps say: Qt maps the space
// glyph to a tab.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace pdftext_detail {

struct PdfObject
{
    QByteArray dict;
    QByteArray stream; // decoded; empty when the object has none
};

inline QByteArray inflate(const QByteArray &data)
{
    // qUncompress wants the expected size in front; it grows the buffer when that is short.
    QByteArray prefixed(4, '\0');
    qToBigEndian<quint32>(quint32(data.size() * 4 + 1024), prefixed.data());
    return qUncompress(prefixed + data);
}

inline QHash<int, PdfObject> objects(const QByteArray &pdf)
{
    QHash<int, PdfObject> result;
    static const QRegularExpression start(u"(\\d+) 0 obj"_qs);
    const QString latin = QString::fromLatin1(pdf);
    for (auto it = start.globalMatch(latin); it.hasNext();) {
        const auto match = it.next();
        const qsizetype begin = match.capturedEnd();
        const qsizetype end = pdf.indexOf("endobj", begin);
        if (end < 0)
            break;
        PdfObject object;
        const QByteArray body = pdf.mid(begin, end - begin);
        const qsizetype streamAt = body.indexOf("stream");
        if (streamAt < 0) {
            object.dict = body;
        } else {
            object.dict = body.left(streamAt);
            qsizetype dataBegin = streamAt + 6;
            if (body.mid(dataBegin, 2) == "\r\n")
                dataBegin += 2;
            else if (body.at(dataBegin) == '\n')
                dataBegin += 1;
            const qsizetype dataEnd = body.lastIndexOf("endstream");
            QByteArray data = body.mid(dataBegin, dataEnd - dataBegin);
            object.stream = object.dict.contains("/FlateDecode") ? inflate(data) : data;
        }
        result.insert(match.captured(1).toInt(), object);
    }
    return result;
}

inline int reference(const QByteArray &dict, const char *key)
{
    const QRegularExpression re(QString::fromLatin1(key) + u"\\s+(\\d+)\\s+0\\s+R"_qs);
    const auto match = re.match(QString::fromLatin1(dict));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline QString hexText(const QString &hex)
{
    QString text;
    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
        text.append(QChar(char16_t(hex.mid(i, 4).toUShort(nullptr, 16))));
    return text;
}

// Glyph id to text from a ToUnicode map (bfchar and both forms of bfrange).
inline QHash<ushort, QString> toUnicode(const QByteArray &cmap)
{
    QHash<ushort, QString> map;
    const QString text = QString::fromLatin1(cmap);
    static const QRegularExpression section(u"beginbf(char|range)(.*?)endbf\\1"_qs,
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression token(u"<([0-9A-Fa-f]*)>|\\[|\\]"_qs);
    for (auto s = section.globalMatch(text); s.hasNext();) {
        const auto match = s.next();
        QStringList tokens;
        for (auto t = token.globalMatch(match.captured(2)); t.hasNext();)
            tokens.append(t.next().captured(0));
        if (match.captured(1) == u"char"_qs) {
            for (qsizetype i = 0; i + 1 < tokens.size(); i += 2)
                map.insert(tokens[i].mid(1, tokens[i].size() - 2).toUShort(nullptr, 16),
                           hexText(tokens[i + 1].mid(1, tokens[i + 1].size() - 2)));
            continue;
        }
        for (qsizetype i = 0; i + 2 < tokens.size();) {
            const ushort first = tokens[i].mid(1, tokens[i].size() - 2).toUShort(nullptr, 16);
            const ushort last =
                tokens[i + 1].mid(1, tokens[i + 1].size() - 2).toUShort(nullptr, 16);
            if (tokens[i + 2] == u"["_qs) {
                qsizetype j = i + 3;
                for (ushort g = first; j < tokens.size() && tokens[j] != u"]"_qs; ++g, ++j)
                    map.insert(g, hexText(tokens[j].mid(1, tokens[j].size() - 2)));
                i = j + 1;
            } else {
                const QString base = hexText(tokens[i + 2].mid(1, tokens[i + 2].size() - 2));
                for (uint g = first; g <= last && !base.isEmpty(); ++g) {
                    QString value = base;
                    value.back() = QChar(char16_t(value.back().unicode() + (g - first)));
                    map.insert(ushort(g), value);
                }
                i += 3;
            }
        }
    }
    return map;
}

} // namespace pdftext_detail

// Per page, in page order, every glyph's text in drawing order.
inline QStringList pdfPageTexts(const QByteArray &pdf)
{
    using namespace pdftext_detail;
    const QHash<int, PdfObject> all = objects(pdf);
    QHash<int, QHash<ushort, QString>> fontMaps;
    const auto fontMap = [&](int font) -> const QHash<ushort, QString> & {
        if (!fontMaps.contains(font)) {
            const int cmap = reference(all.value(font).dict, "/ToUnicode");
            fontMaps.insert(font, toUnicode(all.value(cmap).stream));
        }
        return fontMaps[font];
    };
    // Pages in the order of the page tree's kids.
    QList<int> pages;
    static const QRegularExpression pageType(u"/Type\\s*/Pages(?![a-zA-Z])"_qs);
    static const QRegularExpression kidRef(u"(\\d+)\\s+0\\s+R"_qs);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString dict = QString::fromLatin1(it->dict);
        if (!pageType.match(dict).hasMatch())
            continue;
        const qsizetype kids = dict.indexOf(u"/Kids"_qs);
        const QString list = dict.mid(kids, dict.indexOf(u']', kids) - kids);
        for (auto k = kidRef.globalMatch(list); k.hasNext();)
            pages.append(k.next().captured(1).toInt());
        break;
    }
    static const QRegularExpression op(u"/F(\\d+)\\s+[-\\d.]+\\s+Tf|<([0-9A-Fa-f]+)>\\s*Tj"_qs);
    QStringList texts;
    for (int page : pages) {
        const QByteArray content = all.value(reference(all.value(page).dict, "/Contents")).stream;
        QString text;
        const QHash<ushort, QString> *map = nullptr;
        for (auto it = op.globalMatch(QString::fromLatin1(content)); it.hasNext();) {
            const auto match = it.next();
            if (!match.captured(1).isEmpty()) {
                map = &fontMap(match.captured(1).toInt());
                continue;
            }
            const QString hex = match.captured(2);
            for (qsizetype i = 0; map && i + 4 <= hex.size(); i += 4)
                text += map->value(hex.mid(i, 4).toUShort(nullptr, 16), u"?"_qs);
        }
        texts.append(text);
    }
    return texts;
}
