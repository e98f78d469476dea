#pragma once

#include "server/soaprecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

class QXmlStreamReader;
class QXmlStreamWriter;

// The five namespace URIs of the server's contract; configuration, read from the options.
struct SoapNamespaces
{
    QString service;
    QString coreRecord;
    QString exportRecord;
    QString persistenceRecord;
    QString model;

    static SoapNamespaces defaults();
    // The options' values, each falling back to its built-in default when not set. Throws
    // VelmaroError when the options file cannot be read.
    static SoapNamespaces fromOptions();
    const QString &uri(SoapNsRole role) const;
};

// SOAP 1.1 document/literal wrapped messages. A request is the operation element in the
// service namespace holding its arguments "in0", "in1", ...; the response element
// (operation + "Response") holds the result in "out", also in the service namespace.
// Reading compares namespace URIs and local names, never prefixes, and reads past every
// element it does not know. All read errors throw VelmaroError with a German text; a message
// that is not well-formed XML never yields a partial result.
namespace SoapCodec {

// Writes the argument elements into the operation element.
using ArgumentWriter = std::function<void(QXmlStreamWriter &writer, const SoapNamespaces &ns)>;

QByteArray request(const SoapNamespaces &ns, QStringView operation, const ArgumentWriter &args);

// Helpers for argument writers: an xsd:long argument, and an array of criteria ("in1" of the
// overview is written as an empty array).
void writeLongArgument(QXmlStreamWriter &w, const SoapNamespaces &ns, QStringView name,
                       qint64 value);
void writeCriteriaArgument(QXmlStreamWriter &w, const SoapNamespaces &ns, QStringView name,
                           const QList<CriteriaDto> &criteria);

// The faultstring when `body` is a well-formed SOAP fault, otherwise null. An HTTP error
// status usually comes with such a body, which says more than the status.
std::optional<QString> faultString(const QByteArray &body);
// The German message for a fault with that faultstring.
QString faultMessage(const QString &faultString);

// Reads the response of `operation` and hands the reader, positioned on the start of "out",
// to `readOut`; `readOut` is not called when "out" is missing. Throws on a fault.
using OutReader = std::function<void(QXmlStreamReader &reader)>;
void readResponse(const QByteArray &body, const SoapNamespaces &ns, QStringView operation,
                  const OutReader &readOut);

// Typed readers of "out" (or any element) for the results the program asks for.
void readValue(QXmlStreamReader &r, const SoapNamespaces &ns, SoapField<bool> &out);
void readValue(QXmlStreamReader &r, const SoapNamespaces &ns, SoapField<QByteArray> &out);
void readValue(QXmlStreamReader &r, const SoapNamespaces &ns, SoapField<LogonDto> &out);
void readValue(QXmlStreamReader &r, const SoapNamespaces &ns, SoapField<ExpDatKopfDto> &out);
void readValue(QXmlStreamReader &r, const SoapNamespaces &ns, SoapField<ExpRelKopfDto> &out);
void readValue(QXmlStreamReader &r, const SoapNamespaces &ns, SoapField<ExpNotKopfDto> &out);
void readValue(QXmlStreamReader &r, const SoapNamespaces &ns,
               SoapField<QList<UebersichtVorgangExpDto>> &out);
void readValue(QXmlStreamReader &r, const SoapNamespaces &ns, SoapField<QList<ExpDatWareDto>> &out);

// A result read from a complete response body: absent when "out" is missing.
template<typename T>
SoapField<T> readResult(const QByteArray &body, const SoapNamespaces &ns, QStringView operation)
{
    SoapField<T> result;
    readResponse(body, ns, operation, [&](QXmlStreamReader &r) { readValue(r, ns, result); });
    return result;
}

} // namespace SoapCodec
