#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// SOAP 1.1 document/literal (wrapped) messages of the stand-in customs server. The record
// layouts live in one table that both the responses and the service descriptions use, so
// the two cannot drift apart.

namespace DemoSoap {

enum class Kind { String, Long, Int, Decimal, DateTime, Boolean, Base64, Array };

struct FieldDef
{
    const char16_t *name;
    Kind kind;
    const char16_t *itemType = nullptr; // Array: the record type of its items
};

struct RecordDef
{
    const char16_t *name;
    const char16_t *ns;
    std::vector<FieldDef> fields; // in schema order
};

const RecordDef &recordDef(const QString &name);
// Every record type any service uses, for the service descriptions.
const std::vector<RecordDef> &allRecordDefs();

// One record value: element texts by field name, nested arrays by field name. Fields that
// are not set are left out of the message.
struct Record
{
    explicit Record(const QString &type);
    const RecordDef *def;
    QHash<QString, QString> values;
    QHash<QString, std::vector<Record>> lists;
    void set(const QString &field, const QString &value) { values.insert(field, value); }
};

// How the responses are disfigured on purpose (fault scenarios).
enum class Shape { Normal, NilAndMissing, ExtraElements };

// The result of an operation: a record, a list of records, a plain value, or nil.
struct Result
{
    enum class Type { Nil, Plain, Single, List } type = Type::Nil;
    QString plain;
    std::vector<Record> records; // Single: exactly one
};

QByteArray responseEnvelope(const QString &operation, const Result &result, Shape shape);
QByteArray faultEnvelope(const QString &code, const QString &text);

// A parsed request: the operation element's local name and namespace, and the text of its
// simple arguments. `criteria` holds the CriteriaDto records of in0.
struct Request
{
    QString operation;
    QString operationNs;
    QHash<QString, QString> args;
    std::vector<QHash<QString, QString>> criteria;
    QString error; // not empty when the body is no SOAP request
};

Request parseRequest(const QByteArray &body);

enum class Service { Logon, ConnectionVerify, DataAccess };
QStringList operationsOf(Service service);
// The service description; `address` is the endpoint that clients post to.
QByteArray serviceDescription(Service service, const QString &address);

} // namespace DemoSoap
