/*
 * Builds SOAP requests with QXmlStreamWriter and decodes SOAP responses with QXmlStreamReader,
 * turning every problem into a VelmaroError with a German message. Reading starts in
 * parseEnvelope, which checks the bytes as UTF-8, rejects a DTD, finds Envelope and Body, and
 * either takes the faultstring or hands the first body child to a callback. readResponse uses that
 * callback to check the response element and pass "out" to a typed reader. readField then chooses
 * at compile time between readRecord (driven by the record's visit()), readArray, readBase64 and
 * parseScalar. Writing goes through request, the argument helpers, writeCriteria and writeField,
 * while SoapNamespaces maps each record's namespace role to a URI.
 */
#include "server/soapcodec.h"

#include "config/options.h"
#include "server/soapnamespaces.h"
#include "util/asciidigits.h"
#include "util/displaytext.h"
#include "util/velmaroerror.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <type_traits>
#include <utility>

namespace {

// The SOAP 1.1 envelope namespace; Envelope, Body and Fault are matched by this URI and local
// name, never by prefix.
constexpr QStringView envelopeNs = u"http://schemas.xmlsoap.org/soap/envelope/";
constexpr QStringView xsiNs = u"http://www.w3.org/2001/XMLSchema-instance";

// Every read and validation error in this file ends here as a VelmaroError.
[[noreturn]] void fail(const QString &message)
{
    throw VelmaroError(message);
}

// Called once the reader has an error; the message quotes the reader's position where it stopped.
[[noreturn]] void failXml(const QXmlStreamReader &r)
{
    fail(u"Die Antwort des Servers ist kein gültiges XML (Zeile %1, Spalte %2)."_qs
             .arg(r.lineNumber())
             .arg(r.columnNumber()));
}

// The offending text is passed through readableText before it is quoted, together with the element
// name and the expected kind of value.
[[noreturn]] void failValue(QStringView element, QStringView text, QStringView kind)
{
    fail(u"Die Antwort des Servers enthält im Element „%1“ keinen gültigen Wert (%2): „%3“."_qs.arg(
        element, kind, readableText(text.toString(), 80, 1)));
}

// Length of the valid UTF-8 sequence at `p` (at most `n` bytes), or 0 when it is invalid
// (overlong forms, surrogates and values beyond U+10FFFF included).
int utf8SequenceLength(const unsigned char *p, qsizetype n)
{
    // An ASCII byte is a whole character.
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    // The second byte's range is narrowed per lead byte: E0 needs A0–BF (no overlong forms), ED
    // needs 80–9F (no surrogates), F0 needs 90–BF (no overlong forms) and F4 needs 80–8F (nothing
    // beyond U+10FFFF). For example, ED A0 80 would encode U+D800 and fails because A0 > 9F.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        // Stray continuation bytes (80–BF) and F5–FF can never start a sequence.
        return 0;
    }
    // `n < length` catches a sequence cut off at the end of the body.
    if (n < length || p[1] < low || p[1] > high)
        return 0;
    // Every byte after the second must have the form 10xxxxxx.
    for (int i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

// The reader notices broken UTF-8 only where it happens to decode it: the message names the
// line and column (in characters) of the first broken byte.
void checkUtf8(const QByteArray &body)
{
    // Only the first 100 bytes are looked at. If the declaration names an encoding and "utf-8"
    // appears nowhere there, the check is skipped and decoding is left to the reader.
    const QByteArray head = body.left(100).toLower();
    if (head.startsWith("<?xml") && head.contains("encoding=") && !head.contains("utf-8"))
        return;
    const auto *bytes = reinterpret_cast<const unsigned char *>(body.constData());
    qsizetype line = 1, column = 1;
    // The loop steps by whole sequences, so `column` counts characters and not bytes.
    for (qsizetype i = 0; i < body.size();) {
        const int length = utf8SequenceLength(bytes + i, body.size() - i);
        if (length == 0)
            fail(u"Die Antwort des Servers ist kein gültiges XML (Zeile %1, Spalte %2): "
                 "ungültige UTF-8-Zeichenfolge."_qs.arg(line)
                     .arg(column));
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            // A four-byte sequence becomes a surrogate pair, so one emoji moves the column on by
            // 2.
            column += length == 4 ? 2 : 1; // as QXmlStreamReader counts UTF-16 units
        }
        i += length;
    }
}

// Lets readField tell a QList field apart at compile time.
template<typename T>
struct IsList : std::false_type
{
};
template<typename T>
struct IsList<QList<T>> : std::true_type
{
};

// Any type with nsRole and typeName counts as a record and is read through its visit().
template<typename T>
concept Record = requires
{
    T::nsRole;
    T::typeName;
};

// The attribute is looked up by the xsi namespace URI, so any prefix works; only "true" or "1"
// (after trimming) mean nil.
bool isNil(const QXmlStreamReader &r)
{
    const QStringView v = r.attributes().value(xsiNs.toString(), u"nil"_qs).trimmed();
    return v == u"true" || v == u"1";
}

// The text content of the current element; child elements make the message invalid.
QString readText(QXmlStreamReader &r)
{
    // With ErrorOnUnexpectedElement a child element sets a reader error, which becomes an
    // exception on the next line.
    const QString text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (r.hasError())
        failXml(r);
    return text;
}

// Strings are taken exactly as read, blanks included.
void parseScalar(QStringView element, const QString &raw, QString &out)
{
    Q_UNUSED(element);
    out = raw;
}

// The digit check runs before toLongLong, and toLongLong reports failure on overflow, so a
// 20-digit value fails as "ganze Zahl" instead of wrapping around.
void parseScalar(QStringView element, const QString &raw, qint64 &out)
{
    const QString text = raw.trimmed();
    bool ok = isAsciiDigits(withoutSign(text));
    if (ok)
        out = text.toLongLong(&ok, 10);
    if (!ok)
        failValue(element, raw, u"ganze Zahl");
}

// The value is parsed as 64 bits and then range-checked: "3000000000" parses but is above
// 2147483647, so it fails.
void parseScalar(QStringView element, const QString &raw, qint32 &out)
{
    qint64 wide = 0;
    parseScalar(element, raw, wide);
    if (wide < std::numeric_limits<qint32>::min() || wide > std::numeric_limits<qint32>::max())
        failValue(element, raw, u"ganze Zahl");
    out = qint32(wide);
}

// Only the four xsd:boolean forms are accepted; "TRUE" or "yes" fail.
void parseScalar(QStringView element, const QString &raw, bool &out)
{
    const QString text = raw.trimmed();
    if (text == u"true" || text == u"1")
        out = true;
    else if (text == u"false" || text == u"0")
        out = false;
    else
        failValue(element, raw, u"Wahrheitswert");
}

// The text is only validated and then kept as it is. "12." gives whole "12" and an empty fraction
// and passes; "." leaves both parts empty and fails.
void parseScalar(QStringView element, const QString &raw, SoapDecimal &out)
{
    // "12", "12.", "12.5" or ".5", with an optional sign.
    const QString text = raw.trimmed();
    const QStringView digits = withoutSign(text);
    const qsizetype point = digits.indexOf(u'.');
    const QStringView whole = point < 0 ? digits : digits.left(point);
    const QStringView fraction = point < 0 ? QStringView() : digits.mid(point + 1);
    const bool wholeOk = whole.isEmpty() || isAsciiDigits(whole);
    const bool fractionOk = fraction.isEmpty() || isAsciiDigits(fraction);
    if (!wholeOk || !fractionOk || (whole.isEmpty() && fraction.isEmpty()))
        failValue(element, raw, u"Dezimalzahl");
    out.text = text;
}

void parseScalar(QStringView element, const QString &raw, SoapDateTime &out)
{
    const std::optional<SoapDateTime> parsed = SoapDateTime::parse(raw);
    if (!parsed)
        failValue(element, raw, u"Zeitpunkt");
    out = *parsed;
}

// Base64 content decoded piece by piece as the reader hands it over: a document of some
// hundred megabytes is held once as text and once decoded, never also as a copy of either.
// Line breaks and blanks are allowed between the characters; everything else must be proper
// base64, or the document would silently lose bytes.
QByteArray readBase64(QXmlStreamReader &r, QStringView element)
{
    // The text is taken in 64 KiB slices, so `chunk` never holds more than one slice plus up to
    // three pending characters.
    constexpr qsizetype kPiece = 64 * 1024;
    QByteArray decoded;
    QByteArray pending;  // characters of a group of four not yet complete
    bool padded = false; // a group ended with "=": nothing may follow
    bool bad = false;
    const auto feed = [&](QStringView text) {
        for (qsizetype at = 0; at < text.size() && !bad; at += kPiece) {
            // Characters of an unfinished group are carried over, so a group of four split between
            // reader tokens or slices is still decoded whole.
            QByteArray chunk = std::exchange(pending, QByteArray());
            for (const QChar ch : text.mid(at, kPiece)) {
                const char16_t c = ch.unicode();
                if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
                    continue;
                // Anything non-ASCII, or any character after a group that ended in "=", ends the
                // feed with `bad` set.
                if (c > 0x7f || padded) {
                    bad = true;
                    return;
                }
                chunk += char(c);
            }
            // Only complete groups are decoded: with 10 characters in the chunk, `whole` is 8 and
            // 2 characters wait in `pending`.
            const qsizetype whole = chunk.size() - chunk.size() % 4;
            if (whole > 0) {
                // AbortOnBase64DecodingErrors makes the result falsy on any invalid character or
                // misplaced "=", which is checked on the next line.
                auto piece = QByteArray::fromBase64Encoding(
                    chunk.first(whole),
                    QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
                if (!piece) {
                    bad = true;
                    return;
                }
                decoded += piece.decoded;
                // `padded` is only updated when groups were decoded, and it comes from the last
                // decoded character.
                padded = chunk.at(whole - 1) == '=';
            }
            pending = chunk.sliced(whole);
        }
    };
    // As readElementText reads it, without assembling the whole text a second time.
    for (bool inside = true; inside && !r.hasError();) {
        switch (r.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            feed(r.text());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::EndElement:
            inside = false;
            break;
        case QXmlStreamReader::StartElement:
            // A child element is turned into a reader error, which stops the loop and is reported
            // by failXml.
            r.raiseError(QCoreApplication::translate("QXmlStream", "Expected character data."));
            break;
        default:
            // The input ran out before the end tag.
            if (r.atEnd() && !r.hasError())
                inside = false;
            break;
        }
    }
    if (r.hasError())
        failXml(r);
    // A leftover in `pending` means the characters (blanks aside) are not a multiple of four. "…"
    // is quoted in place of content that may be very large.
    if (bad || !pending.isEmpty())
        failValue(element, u"…", u"Base64");
    return decoded;
}

template<typename T>
void readField(QXmlStreamReader &r, const SoapNamespaces &ns, QStringView element,
               SoapField<T> &field);

template<Record R>
void readRecord(QXmlStreamReader &r, const SoapNamespaces &ns, R &record)
{
    // The record's children are expected in the namespace of its role, e.g. CriteriaDto's in
    // coreRecord.
    const QString &uri = ns.uri(R::nsRole);
    while (r.readNextStartElement()) {
        bool matched = false;
        // Children in other namespaces are never matched against field names.
        if (r.namespaceUri() == uri) {
            const QString local = r.name().toString();
            // visit() calls the lambda for every field, and `matched` makes each element fill at
            // most one field. If a name repeats, the later element overwrites the earlier value.
            record.visit([&](QStringView element, auto &field) {
                if (!matched && element == local) {
                    matched = true;
                    readField(r, ns, element, field);
                }
            });
        }
        // Unknown elements are skipped together with their whole subtree.
        if (!matched)
            r.skipCurrentElement();
    }
    if (r.hasError())
        failXml(r);
}

// Items of an array; a nil item carries nothing and is left out.
template<typename Item>
void readArray(QXmlStreamReader &r, const SoapNamespaces &ns, QList<Item> &items)
{
    QString uri;
    QString itemName;
    // Record items are named by their typeName in their own namespace, while qint64 items are
    // "long" in the service namespace. The static_assert rejects any other item type at compile
    // time.
    if constexpr (Record<Item>) {
        uri = ns.uri(Item::nsRole);
        itemName = QString::fromUtf16(Item::typeName);
    } else {
        static_assert(std::is_same_v<Item, qint64>);
        uri = ns.service;
        itemName = u"long"_qs;
    }
    while (r.readNextStartElement()) {
        if (r.namespaceUri() != uri || r.name() != itemName) {
            r.skipCurrentElement();
            continue;
        }
        SoapField<Item> item;
        readField(r, ns, itemName, item);
        // Nil items are dropped, so the list can be shorter than the number of item elements.
        if (item.hasValue())
            items.append(std::move(item.value()));
    }
    if (r.hasError())
        failXml(r);
}

template<typename T>
void readField(QXmlStreamReader &r, const SoapNamespaces &ns, QStringView element,
               SoapField<T> &field)
{
    // xsi:nil is checked before any content is read, and whatever the nil element contains is
    // skipped.
    if (isNil(r)) {
        r.skipCurrentElement();
        field = SoapField<T>::nil();
        return;
    }
    // The branch is chosen at compile time from T; scalars read their text first and then parse
    // it.
    T value{};
    if constexpr (Record<T>)
        readRecord(r, ns, value);
    else if constexpr (IsList<T>::value)
        readArray(r, ns, value);
    else if constexpr (std::is_same_v<T, QByteArray>)
        value = readBase64(r, element);
    else
        parseScalar(element, readText(r), value);
    // The field is assigned only after a complete read, so a throw leaves it as it was.
    field = SoapField<T>(std::move(value));
}

// These overloads cover the field types writeField meets through CriteriaDto: QString, qint64,
// qint32 and SoapDateTime (lists are handled in writeField itself).
QString scalarText(const QString &v)
{
    return v;
}
QString scalarText(qint64 v)
{
    return QString::number(v);
}
QString scalarText(qint32 v)
{
    return QString::number(v);
}
QString scalarText(const SoapDateTime &v)
{
    return v.text();
}

template<typename T>
void writeField(QXmlStreamWriter &w, const SoapNamespaces &ns, const QString &uri,
                QStringView element, const SoapField<T> &field)
{
    const QString name = element.toString();
    // An absent field writes nothing, a nil field writes an empty element with xsi:nil="true", and
    // a value writes a text element.
    if (field.isAbsent())
        return;
    if (field.isNil()) {
        w.writeEmptyElement(uri, name);
        w.writeAttribute(xsiNs.toString(), u"nil"_qs, u"true"_qs);
        return;
    }
    // A long list is written as "long" children in the service namespace, the same form readArray
    // expects.
    if constexpr (std::is_same_v<T, QList<qint64>>) {
        w.writeStartElement(uri, name);
        for (qint64 v : field.value())
            w.writeTextElement(ns.service, u"long"_qs, QString::number(v));
        w.writeEndElement();
    } else {
        w.writeTextElement(uri, name, scalarText(field.value()));
    }
}

void writeCriteria(QXmlStreamWriter &w, const SoapNamespaces &ns, const CriteriaDto &c)
{
    const QString &uri = ns.uri(CriteriaDto::nsRole);
    w.writeStartElement(uri, QString::fromUtf16(CriteriaDto::typeName));
    // The copy is what lets a const record go through the non-const visit().
    CriteriaDto fields = c; // visit() serves reading as well, so it takes a mutable record
    fields.visit(
        [&](QStringView element, const auto &field) { writeField(w, ns, uri, element, field); });
    w.writeEndElement();
}

// Reads the whole envelope. `bodyChild` gets the reader on the first element of the body
// unless that is a fault, whose faultstring is returned instead.
std::optional<QString> parseEnvelope(const QByteArray &body,
                                     const std::function<void(QXmlStreamReader &)> &bodyChild)
{
    // Broken UTF-8 is rejected here with its exact position, before the reader could report it
    // somewhere later or not at all.
    checkUtf8(body);
    // Through a device the reader converts the bytes a few kilobytes at a time instead of
    // keeping a converted copy of the whole answer.
    QBuffer device;
    device.setData(body);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader r(&device);
    // Declarations, comments and whitespace before the root are passed over, but a DTD stops the
    // read at once.
    while (!r.atEnd() && !r.isStartElement()) {
        r.readNext();
        if (r.tokenType() == QXmlStreamReader::DTD)
            fail(u"Die Antwort des Servers enthält eine Dokumenttypdeklaration (DTD); "
                 "sie wird aus Sicherheitsgründen nicht gelesen."_qs);
    }
    if (r.hasError())
        failXml(r);
    // The root must be Envelope in the envelope namespace.
    if (r.namespaceUri() != envelopeNs || r.name() != u"Envelope")
        fail(u"Die Antwort des Servers ist keine SOAP-Nachricht."_qs);

    std::optional<QString> fault;
    bool bodySeen = false;
    while (r.readNextStartElement()) {
        // Only the first Body is read; Header and any other elements are skipped.
        if (bodySeen || r.namespaceUri() != envelopeNs || r.name() != u"Body") {
            r.skipCurrentElement();
            continue;
        }
        bodySeen = true;
        // Only the first child of Body counts; any further children are skipped.
        bool first = true;
        while (r.readNextStartElement()) {
            if (!first) {
                r.skipCurrentElement();
                continue;
            }
            first = false;
            if (r.namespaceUri() == envelopeNs && r.name() == u"Fault") {
                QString text;
                while (r.readNextStartElement()) {
                    // In SOAP 1.1 faultstring is unqualified, hence the empty namespace URI.
                    if (r.namespaceUri().isEmpty() && r.name() == u"faultstring")
                        // A fault text of any length and content is quoted in messages.
                        text = readableText(readText(r).trimmed(), 2000, 30);
                    else
                        r.skipCurrentElement();
                }
                // A Fault without a faultstring still gives a fault, with empty text.
                fault = text;
            } else {
                bodyChild(r);
            }
        }
    }
    // The rest of the document is read as well, so a malformed tail throws even after the body was
    // handled.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        failXml(r);
    // A document without a Body is not taken as a SOAP message.
    if (!bodySeen)
        fail(u"Die Antwort des Servers ist keine SOAP-Nachricht."_qs);
    return fault;
}

} // namespace

// The built-in URIs from the SoapNs constants.
SoapNamespaces SoapNamespaces::defaults()
{
    return {QString::fromUtf16(SoapNs::Service), QString::fromUtf16(SoapNs::CoreRecord),
            QString::fromUtf16(SoapNs::ExportRecord), QString::fromUtf16(SoapNs::PersistenceRecord),
            QString::fromUtf16(SoapNs::Model)};
}

SoapNamespaces SoapNamespaces::fromOptions()
{
    return {optionValue(OptionKeys::SoapNsService), optionValue(OptionKeys::SoapNsCoreRecord),
            optionValue(OptionKeys::SoapNsExportRecord),
            optionValue(OptionKeys::SoapNsPersistenceRecord), optionValue(OptionKeys::SoapNsModel)};
}

// Model, and any value outside the listed cases, falls through to `model`.
const QString &SoapNamespaces::uri(SoapNsRole role) const
{
    switch (role) {
    case SoapNsRole::Service:
        return service;
    case SoapNsRole::CoreRecord:
        return coreRecord;
    case SoapNsRole::ExportRecord:
        return exportRecord;
    case SoapNsRole::PersistenceRecord:
        return persistenceRecord;
    case SoapNsRole::Model:
        break;
    }
    return model;
}

// The text has fixed widths and milliseconds. An offset of 5400 seconds gives 90 minutes and so
// "+01:30"; an offset of 0 writes "Z" whatever the time spec.
SoapDateTime::SoapDateTime(const QDateTime &moment)
    : m_moment(moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    m_text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                               t.hour(), t.minute(), t.second(), t.msec());
    const int offset = moment.offsetFromUtc();
    if (moment.timeSpec() == Qt::UTC || offset == 0) {
        m_text += u'Z';
    } else {
        const int minutes = std::abs(offset) / 60;
        m_text +=
            QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    }
}

std::optional<SoapDateTime> SoapDateTime::parse(QStringView input)
{
    // QDateTime::fromString would take a value without offset as local time and cuts finer
    // fractions in ways that depend on the version, so the lexical form is taken apart here.
    // YYYY-MM-DDThh:mm:ss, then optionally "." and digits, then optionally "Z" or +hh:mm.
    const QString text = input.trimmed().toString();
    const QStringView view(text);
    constexpr qsizetype kSecondsEnd = 19;
    if (view.size() < kSecondsEnd)
        return std::nullopt;
    // Each "d" in the template must be an ASCII digit and every other character must match
    // exactly.
    for (qsizetype i = 0; i < kSecondsEnd; ++i) {
        const QChar expected = u"dddd-dd-ddTdd:dd:dd"[i];
        if (expected == u'd' ? !isAsciiDigits(view.mid(i, 1)) : view[i] != expected)
            return std::nullopt;
    }
    auto num = [&](qsizetype from, qsizetype length) { return view.mid(from, length).toInt(); };
    QStringView rest = view.mid(kSecondsEnd);
    QString fraction;
    // A "." must be followed by at least one digit.
    if (rest.startsWith(u'.')) {
        qsizetype end = 1;
        while (end < rest.size() && isAsciiDigits(rest.mid(end, 1)))
            ++end;
        if (end == 1)
            return std::nullopt;
        fraction = rest.mid(1, end - 1).toString();
        rest = rest.mid(end);
    }
    // The zone may be empty, "Z", or ±hh:mm; any other tail is rejected.
    const bool zoneOk =
        rest.isEmpty() || rest == u"Z"
        || (rest.size() == 6 && (rest[0] == u'+' || rest[0] == u'-')
            && isAsciiDigits(rest.mid(1, 2)) && rest[3] == u':' && isAsciiDigits(rest.mid(4, 2)));
    if (!zoneOk)
        return std::nullopt;
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    // The fraction is padded with zeros and cut to three digits, so "5" gives 500 ms and "123456"
    // gives 123 ms (truncated, not rounded).
    const int msec = QString(fraction + u"000"_qs).left(3).toInt();
    int hour = num(11, 2);
    const int minute = num(14, 2);
    const int second = num(17, 2);
    // Hour 24 is accepted only as 24:00:00 with an all-zero fraction. It is built as 00:00 and
    // then moved to the next day.
    const bool endOfDay = hour == 24;
    if (endOfDay) {
        if (minute != 0 || second != 0 || fraction.count(u'0') != fraction.size())
            return std::nullopt;
        hour = 0;
    }
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    const QStringView zone = rest;
    if (zone.size() == 6) {
        const int h = zone.mid(1, 2).toInt();
        const int mi = zone.mid(4, 2).toInt();
        // An offset is limited to 14:00 either way.
        if (h > 14 || mi > 59 || (h == 14 && mi != 0))
            return std::nullopt;
        offsetSeconds = (h * 60 + mi) * 60 * (zone[0] == u'-' ? -1 : 1);
    }
    // Offset zero (none, "Z", "+00:00" or "-00:00") is stored as UTC.
    QDateTime moment = offsetSeconds == 0 ? QDateTime(date, time, Qt::UTC)
                                          : QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (endOfDay)
        moment = moment.addDays(1);

    SoapDateTime result;
    result.m_moment = moment;
    // The trimmed input is kept as the text, and equality compares texts, so "…Z" and "…+00:00"
    // differ although the moments are the same.
    result.m_text = text;
    return result;
}

CriteriaDto periodCriteria(QDate firstDay, QDate lastDay)
{
    CriteriaDto c;
    c.name_ = u"created"_qs;
    c.compareOperator = u"BETWEEN"_qs;
    // The end is midnight after the last day, so the whole last day falls inside BETWEEN. Both
    // moments are UTC, so their texts end in "Z".
    c.valueTimestamp1 = SoapDateTime(QDateTime(firstDay, QTime(0, 0), Qt::UTC));
    c.valueTimestamp2 = SoapDateTime(QDateTime(lastDay.addDays(1), QTime(0, 0), Qt::UTC));
    return c;
}

namespace SoapCodec {

// The soap and xsi declarations land on Envelope and the "s" prefix on Body; the operation element
// is left open for the argument writer.
QByteArray request(const SoapNamespaces &ns, QStringView operation, const ArgumentWriter &args)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(envelopeNs.toString(), u"soap"_qs);
    w.writeNamespace(xsiNs.toString(), u"xsi"_qs);
    w.writeStartElement(envelopeNs.toString(), u"Envelope"_qs);
    w.writeStartElement(envelopeNs.toString(), u"Body"_qs);
    w.writeNamespace(ns.service, u"s"_qs);
    w.writeStartElement(ns.service, operation.toString());
    // An empty ArgumentWriter gives an operation element without arguments.
    if (args)
        args(w, ns);
    // writeEndDocument closes the operation, Body and Envelope still open.
    w.writeEndDocument();
    return out;
}

void writeLongArgument(QXmlStreamWriter &w, const SoapNamespaces &ns, QStringView name,
                       qint64 value)
{
    w.writeTextElement(ns.service, name.toString(), QString::number(value));
}

void writeCriteriaArgument(QXmlStreamWriter &w, const SoapNamespaces &ns, QStringView name,
                           const QList<CriteriaDto> &criteria)
{
    w.writeStartElement(ns.service, name.toString());
    // The "c" prefix is declared only when at least one criterion follows.
    if (!criteria.isEmpty())
        w.writeNamespace(ns.coreRecord, u"c"_qs);
    for (const CriteriaDto &c : criteria)
        writeCriteria(w, ns, c);
    w.writeEndElement();
}

// Any VelmaroError, malformed XML included, is turned into null; a body child that is not a fault
// is skipped unread.
std::optional<QString> faultString(const QByteArray &body)
{
    try {
        return parseEnvelope(body, [](QXmlStreamReader &r) { r.skipCurrentElement(); });
    } catch (const VelmaroError &) {
        return std::nullopt;
    }
}

QString faultMessage(const QString &faultString)
{
    return faultString.isEmpty() ? u"Der Server meldet einen Fehler ohne Beschreibung."_qs
                                 : u"Der Server meldet einen Fehler: %1"_qs.arg(faultString);
}

void readResponse(const QByteArray &body, const SoapNamespaces &ns, QStringView operation,
                  const OutReader &readOut)
{
    // The expected response element, e.g. operation "logon" expects "logonResponse".
    const QString responseName = operation + u"Response"_qs;
    const std::optional<QString> fault = parseEnvelope(body, [&](QXmlStreamReader &r) {
        // A different first body element throws, naming the expected and the received local names.
        if (r.namespaceUri() != ns.service || r.name() != responseName)
            fail(
                u"Die Antwort des Servers passt nicht zur Anfrage: erwartet „%1“, erhalten „%2“."_qs
                    .arg(responseName, r.name().toString()));
        bool outSeen = false;
        while (r.readNextStartElement()) {
            // Only the first "out" in the service namespace goes to `readOut`; later ones and all
            // other children are skipped.
            if (!outSeen && r.namespaceUri() == ns.service && r.name() == u"out") {
                outSeen = true;
                readOut(r);
            } else {
                r.skipCurrentElement();
            }
        }
    });
    // A fault is raised only after the whole document has parsed successfully.
    if (fault)
        fail(faultMessage(*fault));
}

// Each expansion defines one readValue overload that reads under the element name "out", which
// error messages then quote.
#define VELMARO_READ_VALUE(T)                                                                      \
    void readValue(QXmlStreamReader &r, const SoapNamespaces &ns, SoapField<T> &out)               \
    {                                                                                              \
        readField(r, ns, u"out", out);                                                             \
    }
VELMARO_READ_VALUE(bool)
VELMARO_READ_VALUE(QByteArray)
VELMARO_READ_VALUE(LogonDto)
VELMARO_READ_VALUE(ExpDatKopfDto)
VELMARO_READ_VALUE(ExpRelKopfDto)
VELMARO_READ_VALUE(ExpNotKopfDto)
VELMARO_READ_VALUE(QList<UebersichtVorgangExpDto>)
VELMARO_READ_VALUE(QList<ExpDatWareDto>)
#undef VELMARO_READ_VALUE

} // namespace SoapCodec
