/*
 * Builds and reads the server's SOAP 1.1 messages and its WSDL service descriptions from two
 * tables: one of record layouts and one of operations. responseEnvelope walks a Record against its
 * RecordDef to write a response, which a Shape can disfigure. faultEnvelope writes a SOAP fault.
 * parseRequest pulls out the operation name, the simple argument texts and the CriteriaDto items
 * of in0. serviceDescription gathers the records reachable from one Service's operations and
 * writes the schemas, messages, port type, binding and port for them. Both tables are
 * function-local statics, built on first use and then only read.
 */
#include "demo-server/soapxml.h"

#include "server/soapnamespaces.h"

#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace DemoSoap {

namespace {

const QString kEnvNs = u"http://schemas.xmlsoap.org/soap/envelope/"_qs;
const QString kXsiNs = u"http://www.w3.org/2001/XMLSchema-instance"_qs;
const QString kXsdNs = u"http://www.w3.org/2001/XMLSchema"_qs;
const QString kWsdlNs = u"http://schemas.xmlsoap.org/wsdl/"_qs;
const QString kWsdlSoapNs = u"http://schemas.xmlsoap.org/wsdl/soap/"_qs;

// fromUtf16 without a size reads up to the terminating zero, so uri must be null-terminated, as
// the namespace constants and literals passed here are.
QString ns(const char16_t *uri)
{
    return QString::fromUtf16(uri);
}

// Field order in each entry is the schema sequence order. writeRecordBody emits fields in the same
// order, so reordering a record changes both the WSDL and every response at once. An Array field's
// third value names the item type: either a record in this table or "long".
std::vector<RecordDef> makeDefs()
{
    using K = Kind;
    return {
        {u"CriteriaDto",
         SoapNs::CoreRecord,
         {{u"compareOperator", K::String},
          {u"name", K::String},
          {u"valueInteger1", K::Int},
          {u"valueInteger2", K::Int},
          {u"valueListLong", K::Array, u"long"},
          {u"valueLong1", K::Long},
          {u"valueLong2", K::Long},
          {u"valueString1", K::String},
          {u"valueString2", K::String},
          {u"valueTimestamp1", K::DateTime},
          {u"valueTimestamp2", K::DateTime}}},
        {u"MandantDto", SoapNs::CoreRecord, {{u"name", K::String}, {u"number", K::String}}},
        {u"LogonDto", SoapNs::CoreRecord, {{u"mandantDtoList", K::Array, u"MandantDto"}}},
        {u"UebersichtVorgangExpDto",
         SoapNs::ExportRecord,
         {{u"bezugNr", K::String},
          {u"created", K::DateTime},
          {u"expNotPdf", K::Boolean},
          {u"expRelPdf", K::Boolean},
          {u"id", K::Long},
          {u"logbuchExists", K::Boolean},
          {u"mrn", K::String},
          {u"zollStatus", K::String},
          {u"zollStatusDescription", K::String}}},
        {u"ExpDatKopfDto",
         SoapNs::ExportRecord,
         {{u"afzDienststellenNr", K::String},
          {u"anmNiederlassungNr", K::String},
          {u"bestimmungsland", K::String},
          {u"beteiligtenKonstell", K::String},
          {u"bezugNr", K::String},
          {u"bmgVerkehrszweig", K::Int},
          {u"created", K::DateTime},
          {u"empfName", K::String},
          {u"gesamtRohmasse", K::Decimal},
          {u"gvArt", K::Int},
          {u"gvRechnungspreis", K::Decimal},
          {u"gvWaehrung", K::String},
          {u"id", K::Long},
          {u"lbIncotermCode", K::String},
          {u"loCode", K::String},
          {u"mrn", K::String},
          {u"vazDienststellenNr", K::String}}},
        {u"ExpDatWareDto",
         SoapNs::ExportRecord,
         {{u"ahsMenge", K::Decimal},
          {u"ahsWert", K::Long},
          {u"eigenmasse", K::Decimal},
          {u"expDatPackstueckList", K::Array, u"ExpDatPackstueckDto"},
          {u"id", K::Long},
          {u"posNr", K::Int},
          {u"rohmasse", K::Decimal},
          {u"ursprungsBundesland", K::String},
          {u"verfAngemeld", K::Int},
          {u"verfVoran", K::String},
          {u"verfWeiteres", K::String},
          {u"warenNrKn8", K::String},
          {u"warenbezeichnung", K::String}}},
        {u"ExpDatPackstueckDto",
         SoapNs::ExportRecord,
         {{u"anzahl", K::Int},
          {u"created", K::DateTime},
          {u"createdBy", K::String},
          {u"id", K::Long},
          {u"modified", K::DateTime},
          {u"modifiedBy", K::String},
          {u"modifiedLong", K::Long},
          {u"nummer", K::Int},
          {u"refNrVorsystem", K::String},
          {u"verpackungsart", K::String},
          {u"zeichenNummern", K::String}}},
        {u"ExpRelKopfDto",
         SoapNs::ExportRecord,
         {{u"created", K::DateTime}, {u"id", K::Long}, {u"mrn", K::String}, {u"pdf", K::Base64}}},
        {u"ExpNotKopfDto",
         SoapNs::ExportRecord,
         {{u"created", K::DateTime}, {u"id", K::Long}, {u"mrn", K::String}, {u"pdf", K::Base64}}},
    };
}

// The argument and result types of one operation; a type is either an XML Schema type
// ("xsd:long"), a record name, or "ArrayOf" + record name.
struct OperationDef
{
    // Local name of the request wrapper element; the response wrapper is this name plus
    // "Response".
    const char16_t *name;
    Service service;
    // Argument types in order; the schema names them in0, in1 and so on by position.
    std::vector<const char16_t *> args;
    // Type of the single out element in the response wrapper.
    const char16_t *result;
};

// The table order is the order of operationsOf and of the WSDL. getUebersichtVorgangExpByCriteria
// has two criteria arrays (in0, in1), but parseRequest keeps only the items of in0.
const std::vector<OperationDef> &operations()
{
    static const std::vector<OperationDef> ops = {
        {u"logon", Service::Logon, {}, u"LogonDto"},
        {u"verifyConnection", Service::ConnectionVerify, {}, u"xsd:boolean"},
        {u"getUebersichtVorgangExpByCriteria",
         Service::DataAccess,
         {u"ArrayOfCriteriaDto", u"ArrayOfCriteriaDto"},
         u"ArrayOfUebersichtVorgangExpDto"},
        {u"getExpDatKopfByVorgang", Service::DataAccess, {u"xsd:long"}, u"ExpDatKopfDto"},
        {u"getExpDatWareByVorgang", Service::DataAccess, {u"xsd:long"}, u"ArrayOfExpDatWareDto"},
        {u"getLogbuchReport", Service::DataAccess, {u"xsd:long"}, u"xsd:base64Binary"},
        {u"getExpRelKopfByVorgang", Service::DataAccess, {u"xsd:long"}, u"ExpRelKopfDto"},
        {u"getExpNotKopfByVorgang", Service::DataAccess, {u"xsd:long"}, u"ExpNotKopfDto"},
    };
    return ops;
}

// Fields that keep their value when a response is disfigured with nils, so that the
// client can still follow up on the records.
bool isKeyField(const QString &name)
{
    // The check goes by field name alone, so any record's id or number field keeps its value under
    // Shape::NilAndMissing.
    return name == u"id" || name == u"number";
}

// Declared ahead because writeRecordElement and writeRecordBody call each other for nested record
// lists.
void writeRecordBody(QXmlStreamWriter &w, const Record &rec, Shape shape);

void writeRecordElement(QXmlStreamWriter &w, const QString &nsUri, const QString &name,
                        const Record &rec, Shape shape)
{
    w.writeStartElement(nsUri, name);
    writeRecordBody(w, rec, shape);
    w.writeEndElement();
}

// The xsi prefix resolves to the declaration written by startEnvelope, so this is only used inside
// an envelope.
void writeNil(QXmlStreamWriter &w, const QString &nsUri, const QString &name)
{
    w.writeStartElement(nsUri, name);
    w.writeAttribute(kXsiNs, u"nil"_qs, u"true"_qs);
    w.writeEndElement();
}

// Fields are walked in RecordDef order, not hash order, so the output follows the schema sequence
// however the Record was filled. A field with no entry is left out entirely.
void writeRecordBody(QXmlStreamWriter &w, const Record &rec, Shape shape)
{
    const QString recNs = ns(rec.def->ns);
    for (const FieldDef &f : rec.def->fields) {
        const QString name = QString::fromUtf16(f.name);
        const bool isList = f.kind == Kind::Array;
        // Array fields are looked up in lists and all others in values, so a field stored in the
        // wrong hash is silently left out.
        if (isList ? !rec.lists.contains(name) : !rec.values.contains(name))
            continue;
        // Example: an ExpDatKopfDto with id, mrn and gvArt set comes out with id unchanged, mrn as
        // nil and no gvArt element. Array fields that are set become a single nil element, and
        // their items are not written.
        if (shape == Shape::NilAndMissing && !isKeyField(name)) {
            // Nillable types come as nil, the plain ones are left out.
            if (f.kind != Kind::Int && f.kind != Kind::Long && f.kind != Kind::Boolean)
                writeNil(w, recNs, name);
            continue;
        }
        if (isList) {
            // Each item element is named after its record type and lives in that record's
            // namespace, not the field's. For example, the items of LogonDto.mandantDtoList are
            // written as MandantDto elements in the CoreRecord namespace, and the shape passes
            // down to them.
            const RecordDef &item = recordDef(QString::fromUtf16(f.itemType));
            w.writeStartElement(recNs, name);
            for (const Record &r : rec.lists.value(name))
                writeRecordElement(w, ns(item.ns), QString::fromUtf16(item.name), r, shape);
            w.writeEndElement();
        } else {
            const QString value = rec.values.value(name);
            // Only a null QString gives nil; a field set to an empty but non-null string gives an
            // empty element.
            if (value.isNull())
                writeNil(w, recNs, name);
            else
                w.writeTextElement(recNs, name, value);
        }
    }
    // The extra element comes after the last field of every record written with this shape,
    // including records nested in lists.
    if (shape == Shape::ExtraElements) {
        w.writeStartElement(recNs, u"zusatzDaten"_qs);
        w.writeTextElement(recNs, u"hinweis"_qs, u"nicht vereinbartes Element"_qs);
        w.writeEmptyElement(recNs, u"leer"_qs);
        w.writeEndElement();
    }
}

// The namespaces are declared before the root element so that the prefixes cover the whole
// message. faultEnvelope relies on the soap prefix being in scope, because it writes that prefix
// into text.
void startEnvelope(QXmlStreamWriter &w)
{
    w.writeStartDocument();
    w.writeNamespace(kEnvNs, u"soap"_qs);
    w.writeNamespace(kXsiNs, u"xsi"_qs);
    w.writeNamespace(ns(SoapNs::Service), u"ns1"_qs);
    w.writeNamespace(ns(SoapNs::CoreRecord), u"ns2"_qs);
    w.writeNamespace(ns(SoapNs::ExportRecord), u"ns3"_qs);
    w.writeStartElement(kEnvNs, u"Envelope"_qs);
}

} // namespace

// A static local is initialised once, even when first called from several threads. The RecordDef
// references handed out by recordDef, and the pointer a Record keeps, stay valid for the rest of
// the program.
const std::vector<RecordDef> &allRecordDefs()
{
    static const std::vector<RecordDef> defs = makeDefs();
    return defs;
}

// A linear search by name. An unknown name throws std::logic_error, so constructing a Record with
// a misspelled type throws.
const RecordDef &recordDef(const QString &name)
{
    for (const RecordDef &d : allRecordDefs()) {
        if (name == QStringView(d.name))
            return d;
    }
    throw std::logic_error("unknown record type");
}

Record::Record(const QString &type)
    : def(&recordDef(type))
{
}

// Writes Envelope, optional Header, Body, then the wrapper operation+"Response" in the Service
// namespace with one out child chosen by result.type.
QByteArray responseEnvelope(const QString &operation, const Result &result, Shape shape)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    // The header element carries a fixed text value, not the current time.
    if (shape == Shape::ExtraElements) {
        w.writeStartElement(kEnvNs, u"Header"_qs);
        w.writeTextElement(ns(SoapNs::Service), u"serverZeit"_qs, u"2024-01-01T00:00:00Z"_qs);
        w.writeEndElement();
    }
    w.writeStartElement(kEnvNs, u"Body"_qs);
    const QString svc = ns(SoapNs::Service);
    w.writeStartElement(svc, operation + u"Response"_qs);
    switch (result.type) {
    case Result::Type::Nil:
        writeNil(w, svc, u"out"_qs);
        break;
    case Result::Type::Plain:
        w.writeTextElement(svc, u"out"_qs, result.plain);
        break;
    // For Single, records must not be empty; only the first record is written.
    case Result::Type::Single:
        writeRecordElement(w, svc, u"out"_qs, result.records.front(), shape);
        break;
    // Each record becomes an element named after its own type in its own namespace, so a list may
    // mix types; an empty list gives an empty out element.
    case Result::Type::List:
        w.writeStartElement(svc, u"out"_qs);
        for (const Record &r : result.records)
            writeRecordElement(w, ns(r.def->ns), QString::fromUtf16(r.def->name), r, shape);
        w.writeEndElement();
        break;
    }
    // Written inside the Response wrapper after out, where the schema expects nothing further.
    if (shape == Shape::ExtraElements)
        w.writeTextElement(svc, u"hinweis"_qs, u"Demo-Server"_qs);
    // writeEndDocument closes the wrapper, Body and Envelope that are still open.
    w.writeEndDocument();
    return out;
}

// code is only the local part, for example "Server" becomes "soap:Server".
QByteArray faultEnvelope(const QString &code, const QString &text)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeStartElement(kEnvNs, u"Body"_qs);
    w.writeStartElement(kEnvNs, u"Fault"_qs);
    // The fault's children are unqualified in SOAP 1.1.
    w.writeTextElement(u"faultcode"_qs, u"soap:"_qs + code);
    w.writeTextElement(u"faultstring"_qs, text);
    // This also closes Fault, Body and Envelope; no detail element is written.
    w.writeEndDocument();
    return out;
}

namespace {

// Accepts both lexical forms of a true xs:boolean; a missing attribute yields an empty view and
// counts as not nil.
bool isNil(const QXmlStreamReader &r)
{
    const QStringView v = r.attributes().value(kXsiNs, u"nil"_qs);
    return v == u"true" || v == u"1";
}

// Reads the simple children of a record element; nested elements are skipped.
QHash<QString, QString> readFlatRecord(QXmlStreamReader &r)
{
    QHash<QString, QString> fields;
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        if (isNil(r)) {
            r.skipCurrentElement();
            continue;
        }
        const QString text = r.readElementText(QXmlStreamReader::SkipChildElements);
        fields.insert(name, text.trimmed());
    }
    return fields;
}

} // namespace

// The first element must be the SOAP Envelope, the operation is the first child of Body, and each
// child of the operation is one argument.
Request parseRequest(const QByteArray &body)
{
    Request req;
    QXmlStreamReader r(body);
    // Malformed XML reports the reader's message; well-formed XML with another root gets a fixed
    // message.
    if (!r.readNextStartElement() || r.namespaceUri() != kEnvNs || r.name() != u"Envelope") {
        req.error = r.hasError() ? r.errorString() : u"Kein SOAP-Umschlag"_qs;
        return req;
    }
    bool inBody = false;
    // Elements before Body, such as a Header, are skipped with all their content.
    while (r.readNextStartElement()) {
        if (r.namespaceUri() == kEnvNs && r.name() == u"Body") {
            inBody = true;
            break;
        }
        r.skipCurrentElement();
    }
    // A missing Body or an empty Body both end here with an error and no operation.
    if (!inBody || !r.readNextStartElement()) {
        req.error = r.hasError() ? r.errorString() : u"Kein SOAP-Body"_qs;
        return req;
    }
    req.operation = r.name().toString();
    req.operationNs = r.namespaceUri().toString();
    while (r.readNextStartElement()) {
        const QString arg = r.name().toString();
        // A nil argument is left out of args entirely, so it is indistinguishable from an absent
        // one.
        if (isNil(r)) {
            r.skipCurrentElement();
            continue;
        }
        // An argument is either a simple value or an array of records.
        QString text;
        // Reads the argument's content by hand, because it may be text or a list of records.
        // readFlatRecord consumes each item up to and including its end element, so the next end
        // element seen is the argument's own. Items of arguments other than in0 are read and
        // dropped. Example: in0 holding two CriteriaDto elements gives two criteria entries and
        // args["in0"] == "".
        while (!r.atEnd()) {
            r.readNext();
            if (r.isCharacters()) {
                text += r.text();
            } else if (r.isStartElement()) {
                QHash<QString, QString> item = readFlatRecord(r);
                if (arg == u"in0")
                    req.criteria.push_back(std::move(item));
            } else if (r.isEndElement()) {
                break;
            }
        }
        // Every non-nil argument gets an entry, even a record list, whose text is then just the
        // trimmed whitespace between items.
        req.args.insert(arg, text.trimmed());
    }
    // After an error, operation, args and criteria may already be partly filled. Content after the
    // operation element is never read, so it is not checked.
    if (r.hasError())
        req.error = r.errorString();
    return req;
}

// Names are returned in the order of the operations table.
QStringList operationsOf(Service service)
{
    QStringList names;
    for (const OperationDef &op : operations()) {
        if (op.service == service)
            names << QString::fromUtf16(op.name);
    }
    return names;
}

namespace {

// DataAccess, and any value not listed, falls through to the last name.
const char16_t *serviceName(Service s)
{
    switch (s) {
    case Service::Logon:
        return u"ILogonService";
    case Service::ConnectionVerify:
        return u"IConnectionVerifyService";
    case Service::DataAccess:
        break;
    }
    return u"IDataAccessService";
}

// Base64 and Array both end at base64Binary. writeRecordSchema does not call this for Array
// fields.
QString xsdTypeOf(Kind k)
{
    switch (k) {
    case Kind::String:
        return u"xsd:string"_qs;
    case Kind::Long:
        return u"xsd:long"_qs;
    case Kind::Int:
        return u"xsd:int"_qs;
    case Kind::Decimal:
        return u"xsd:decimal"_qs;
    case Kind::DateTime:
        return u"xsd:dateTime"_qs;
    case Kind::Boolean:
        return u"xsd:boolean"_qs;
    case Kind::Base64:
    case Kind::Array:
        break;
    }
    return u"xsd:base64Binary"_qs;
}

// These prefixes must match the declarations serviceDescription writes on the definitions element;
// any other namespace falls back to tns.
QString prefixOf(const char16_t *uri)
{
    if (QStringView(uri) == QStringView(SoapNs::CoreRecord))
        return u"core:"_qs;
    if (QStringView(uri) == QStringView(SoapNs::ExportRecord))
        return u"exp:"_qs;
    return u"tns:"_qs;
}

// Qualified schema name of a type spelled as in OperationDef.
QString qualifiedType(const QString &type)
{
    if (type.startsWith(u"xsd:"))
        return type;
    if (type == u"ArrayOflong")
        return u"tns:ArrayOfLong"_qs;
    const QString record = type.startsWith(u"ArrayOf") ? type.mid(7) : type;
    return prefixOf(recordDef(record).ns) + type;
}

// Adds the record behind type and, recursively, the item records of its Array fields. Example:
// ArrayOfExpDatWareDto adds ExpDatWareDto, then ExpDatPackstueckDto. The contains check stops
// revisits and cycles, and "long" items are not records.
void collectRecords(const QString &type, QSet<QString> &records)
{
    if (type.startsWith(u"xsd:"))
        return;
    const QString record = type.startsWith(u"ArrayOf") ? type.mid(7) : type;
    if (record == u"long" || records.contains(record))
        return;
    records.insert(record);
    for (const FieldDef &f : recordDef(record).fields) {
        if (f.kind == Kind::Array)
            collectRecords(QString::fromUtf16(f.itemType), records);
    }
}

// The type name capitalises "long" to ArrayOfLong, while the item element keeps the name "long".
// The type is written into whichever schema is currently open.
void writeArrayType(QXmlStreamWriter &w, const QString &item, const QString &itemType)
{
    w.writeStartElement(kXsdNs, u"complexType"_qs);
    w.writeAttribute(u"name"_qs, u"ArrayOf"_qs + (item == u"long" ? u"Long"_qs : item));
    w.writeStartElement(kXsdNs, u"sequence"_qs);
    w.writeEmptyElement(kXsdNs, u"element"_qs);
    w.writeAttribute(u"name"_qs, item);
    w.writeAttribute(u"type"_qs, itemType);
    w.writeAttribute(u"minOccurs"_qs, u"0"_qs);
    w.writeAttribute(u"maxOccurs"_qs, u"unbounded"_qs);
    w.writeAttribute(u"nillable"_qs, u"true"_qs);
    w.writeEndElement();
    w.writeEndElement();
}

bool hasRecordsIn(const char16_t *nsUri, const QSet<QString> &used)
{
    for (const QString &rec : used) {
        if (QStringView(recordDef(rec).ns) == QStringView(nsUri))
            return true;
    }
    return false;
}

// A schema for the records of one namespace; none when the service uses none of them.
void writeRecordSchema(QXmlStreamWriter &w, const char16_t *nsUri, const QSet<QString> &used)
{
    if (!hasRecordsIn(nsUri, used))
        return;
    w.writeStartElement(kXsdNs, u"schema"_qs);
    w.writeAttribute(u"targetNamespace"_qs, ns(nsUri));
    w.writeAttribute(u"elementFormDefault"_qs, u"qualified"_qs);
    w.writeAttribute(u"attributeFormDefault"_qs, u"qualified"_qs);
    for (const char16_t *other : {SoapNs::Service, SoapNs::CoreRecord, SoapNs::ExportRecord}) {
        if (QStringView(other) == QStringView(nsUri)
            || (QStringView(other) != QStringView(SoapNs::Service) && !hasRecordsIn(other, used)))
            continue;
        w.writeEmptyElement(kXsdNs, u"import"_qs);
        w.writeAttribute(u"namespace"_qs, ns(other));
    }
    for (const RecordDef &d : allRecordDefs()) {
        const QString name = QString::fromUtf16(d.name);
        if (QStringView(d.ns) != QStringView(nsUri) || !used.contains(name))
            continue;
        w.writeStartElement(kXsdNs, u"complexType"_qs);
        w.writeAttribute(u"name"_qs, name);
        w.writeStartElement(kXsdNs, u"sequence"_qs);
        for (const FieldDef &f : d.fields) {
            w.writeEmptyElement(kXsdNs, u"element"_qs);
            w.writeAttribute(u"name"_qs, QString::fromUtf16(f.name));
            w.writeAttribute(u"minOccurs"_qs, u"0"_qs);
            if (f.kind == Kind::Array) {
                const QString item = QString::fromUtf16(f.itemType);
                w.writeAttribute(u"type"_qs, qualifiedType(u"ArrayOf"_qs + item));
            } else {
                w.writeAttribute(u"type"_qs, xsdTypeOf(f.kind));
            }
            // Boolean fields are the only non-nillable ones, in line with NilAndMissing leaving
            // booleans out rather than sending nil.
            if (f.kind != Kind::Boolean)
                w.writeAttribute(u"nillable"_qs, u"true"_qs);
        }
        w.writeEndElement();
        w.writeEndElement();
        writeArrayType(w, name, prefixOf(d.ns) + name);
    }
    w.writeEndElement();
}

} // namespace

// The first pass picks this service's operations and the records they reach. The second pass
// writes types, messages, portType, binding and service in that order.
QByteArray serviceDescription(Service service, const QString &address)
{
    const QString svcNs = ns(SoapNs::Service);
    const QString name = QString::fromUtf16(serviceName(service));
    std::vector<const OperationDef *> ops;
    QSet<QString> used;
    bool usesLongArray = false;
    for (const OperationDef &op : operations()) {
        if (op.service != service)
            continue;
        ops.push_back(&op);
        for (const char16_t *a : op.args)
            collectRecords(QString::fromUtf16(a), used);
        collectRecords(QString::fromUtf16(op.result), used);
    }
    // Example: DataAccess reaches CriteriaDto through ArrayOfCriteriaDto, and its valueListLong
    // field makes the service schema define ArrayOfLong.
    for (const QString &rec : std::as_const(used)) {
        for (const FieldDef &f : recordDef(rec).fields)
            usesLongArray |= f.kind == Kind::Array && QStringView(f.itemType) == u"long";
    }

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // Declared on the definitions root so that the tns, core and exp prefixes produced by
    // qualifiedType and prefixOf resolve everywhere in the document.
    w.writeNamespace(kWsdlNs, u"wsdl"_qs);
    w.writeNamespace(kWsdlSoapNs, u"soap"_qs);
    w.writeNamespace(kXsdNs, u"xsd"_qs);
    w.writeNamespace(svcNs, u"tns"_qs);
    w.writeNamespace(ns(SoapNs::CoreRecord), u"core"_qs);
    w.writeNamespace(ns(SoapNs::ExportRecord), u"exp"_qs);
    w.writeStartElement(kWsdlNs, u"definitions"_qs);
    w.writeAttribute(u"name"_qs, name);
    w.writeAttribute(u"targetNamespace"_qs, svcNs);

    w.writeStartElement(kWsdlNs, u"types"_qs);
    writeRecordSchema(w, SoapNs::CoreRecord, used);
    writeRecordSchema(w, SoapNs::ExportRecord, used);
    // The service schema holds ArrayOfLong when needed and one request and one response wrapper
    // element per operation.
    w.writeStartElement(kXsdNs, u"schema"_qs);
    w.writeAttribute(u"targetNamespace"_qs, svcNs);
    w.writeAttribute(u"elementFormDefault"_qs, u"qualified"_qs);
    for (const char16_t *imported : {SoapNs::CoreRecord, SoapNs::ExportRecord}) {
        if (!hasRecordsIn(imported, used))
            continue;
        w.writeEmptyElement(kXsdNs, u"import"_qs);
        w.writeAttribute(u"namespace"_qs, ns(imported));
    }
    if (usesLongArray)
        writeArrayType(w, u"long"_qs, u"xsd:long"_qs);
    for (const OperationDef *op : ops) {
        const QString opName = QString::fromUtf16(op->name);
        // The request element carries the operation name and the response element that name plus
        // "Response", matching the wrapper that responseEnvelope writes. An operation without
        // arguments gets an empty sequence.
        for (bool response : {false, true}) {
            w.writeStartElement(kXsdNs, u"element"_qs);
            w.writeAttribute(u"name"_qs, response ? opName + u"Response"_qs : opName);
            w.writeStartElement(kXsdNs, u"complexType"_qs);
            w.writeStartElement(kXsdNs, u"sequence"_qs);
            std::vector<QString> types;
            if (response)
                types.push_back(QString::fromUtf16(op->result));
            else
                for (const char16_t *a : op->args)
                    types.push_back(QString::fromUtf16(a));
            for (size_t i = 0; i < types.size(); ++i) {
                w.writeEmptyElement(kXsdNs, u"element"_qs);
                // Arguments are named in0, in1 and so on by position; parseRequest takes the
                // criteria from in0.
                w.writeAttribute(u"name"_qs, response ? u"out"_qs : u"in%1"_qs.arg(i));
                w.writeAttribute(u"type"_qs, qualifiedType(types[i]));
                w.writeAttribute(u"minOccurs"_qs, u"1"_qs);
                w.writeAttribute(u"maxOccurs"_qs, u"1"_qs);
                w.writeAttribute(u"nillable"_qs, u"true"_qs);
            }
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        }
    }
    w.writeEndElement(); // schema
    w.writeEndElement(); // types

    // Document/literal wrapped: each message has one part, parameters, pointing at the operation's
    // wrapper element.
    for (const OperationDef *op : ops) {
        const QString opName = QString::fromUtf16(op->name);
        for (bool response : {false, true}) {
            w.writeStartElement(kWsdlNs, u"message"_qs);
            w.writeAttribute(u"name"_qs, opName + (response ? u"Response"_qs : u"Request"_qs));
            w.writeEmptyElement(kWsdlNs, u"part"_qs);
            w.writeAttribute(u"name"_qs, u"parameters"_qs);
            w.writeAttribute(u"element"_qs,
                             u"tns:"_qs + opName + (response ? u"Response"_qs : QString()));
            w.writeEndElement();
        }
    }

    w.writeStartElement(kWsdlNs, u"portType"_qs);
    w.writeAttribute(u"name"_qs, name + u"PortType"_qs);
    for (const OperationDef *op : ops) {
        const QString opName = QString::fromUtf16(op->name);
        w.writeStartElement(kWsdlNs, u"operation"_qs);
        w.writeAttribute(u"name"_qs, opName);
        w.writeEmptyElement(kWsdlNs, u"input"_qs);
        w.writeAttribute(u"name"_qs, opName + u"Request"_qs);
        w.writeAttribute(u"message"_qs, u"tns:"_qs + opName + u"Request"_qs);
        w.writeEmptyElement(kWsdlNs, u"output"_qs);
        w.writeAttribute(u"name"_qs, opName + u"Response"_qs);
        w.writeAttribute(u"message"_qs, u"tns:"_qs + opName + u"Response"_qs);
        w.writeEndElement();
    }
    w.writeEndElement();

    // The binding uses document style over HTTP, an empty soapAction and literal bodies for input
    // and output.
    w.writeStartElement(kWsdlNs, u"binding"_qs);
    w.writeAttribute(u"name"_qs, name + u"HttpBinding"_qs);
    w.writeAttribute(u"type"_qs, u"tns:"_qs + name + u"PortType"_qs);
    w.writeEmptyElement(kWsdlSoapNs, u"binding"_qs);
    w.writeAttribute(u"style"_qs, u"document"_qs);
    w.writeAttribute(u"transport"_qs, u"http://schemas.xmlsoap.org/soap/http"_qs);
    for (const OperationDef *op : ops) {
        w.writeStartElement(kWsdlNs, u"operation"_qs);
        w.writeAttribute(u"name"_qs, QString::fromUtf16(op->name));
        w.writeEmptyElement(kWsdlSoapNs, u"operation"_qs);
        w.writeAttribute(u"soapAction"_qs, QString());
        for (const QString &dir : {u"input"_qs, u"output"_qs}) {
            w.writeStartElement(kWsdlNs, dir);
            w.writeEmptyElement(kWsdlSoapNs, u"body"_qs);
            w.writeAttribute(u"use"_qs, u"literal"_qs);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();

    // writeEndDocument closes port, service and definitions; address is written as given.
    w.writeStartElement(kWsdlNs, u"service"_qs);
    w.writeAttribute(u"name"_qs, name);
    w.writeStartElement(kWsdlNs, u"port"_qs);
    w.writeAttribute(u"name"_qs, name + u"HttpPort"_qs);
    w.writeAttribute(u"binding"_qs, u"tns:"_qs + name + u"HttpBinding"_qs);
    w.writeEmptyElement(kWsdlSoapNs, u"address"_qs);
    w.writeAttribute(u"location"_qs, address);
    w.writeEndDocument();
    return out;
}

} // namespace DemoSoap
