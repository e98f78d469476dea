// Starts velmaro-demo-server as a process on a free loopback port and talks raw SOAP to it.

#include "samplegen/sampledata.h"
#include "server/soapnamespaces.h"
#include "support/demoserverprocess.h"
#include "testpaths.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <csignal>
#include <memory>
#include <optional>

// Readable failure messages for QString comparisons.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Fixed namespaces for the SOAP envelope, XML Schema instance attributes and WSDL.
const QString kEnvNs = u"http://schemas.xmlsoap.org/soap/envelope/"_qs;
const QString kXsiNs = u"http://www.w3.org/2001/XMLSchema-instance"_qs;
const QString kWsdlNs = u"http://schemas.xmlsoap.org/wsdl/"_qs;
// Converted once from the UTF-16 constants of soapnamespaces.h, so requests and checks use the
// same URIs.
const QString kSvc = QString::fromUtf16(SoapNs::Service);
const QString kCore = QString::fromUtf16(SoapNs::CoreRecord);
const QString kExp = QString::fromUtf16(SoapNs::ExportRecord);
// The paths as std::string, the form httplib takes.
const std::string kLogonPath = QString::fromUtf16(ServicePath::Logon).toStdString();
const std::string kVerifyPath = QString::fromUtf16(ServicePath::ConnectionVerify).toStdString();
const std::string kDataPath = QString::fromUtf16(ServicePath::DataAccess).toStdString();

// The demo account with one client, as the server documents it at start.
const char kDemoLogon[] = "demo@10001";
// The logon name plus "@1" picks client 1. Data access accepts only this form and logon refuses
// it, as the credential cases show.
const char kDemoData[] = "demo@10001@1";
const char kDemoPass[] = "demo";

class ServerProcess : public DemoServerProcess
{
public:
    using DemoServerProcess::DemoServerProcess;

    // Each call builds a new client. The 10-second read timeout makes a hung server fail the
    // request instead of blocking the test.
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", port());
        c.set_read_timeout(10, 0);
        return c;
    }
};

// The operation element is in the service namespace under prefix v and declares prefix c for the
// core namespace, so inner content can use both. toStdString yields UTF-8, which matches the
// charset sent.
std::string envelope(const QString &operation, const QString &inner = QString())
{
    return QString(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<soap:Body><v:"_qs
                   + operation + u" xmlns:v=\""_qs + kSvc + u"\" xmlns:c=\""_qs + kCore + u"\">"_qs
                   + inner + u"</v:"_qs + operation + u"></soap:Body></soap:Envelope>"_qs)
        .toStdString();
}

// A single in0 argument with the process id: id 42 gives <v:in0>42</v:in0>.
std::string byProcess(const QString &operation, qint64 id)
{
    return envelope(operation, u"<v:in0>%1</v:in0>"_qs.arg(id));
}

// One CriteriaDto: created BETWEEN the two timestamps, with an empty in1.
std::string criteria(const QString &from, const QString &to)
{
    return envelope(u"getUebersichtVorgangExpByCriteria"_qs,
                    u"<v:in0><c:CriteriaDto><c:compareOperator>BETWEEN</c:compareOperator>"
                    "<c:name>created</c:name><c:valueTimestamp1>%1</c:valueTimestamp1>"
                    "<c:valueTimestamp2>%2</c:valueTimestamp2></c:CriteriaDto></v:in0>"
                    "<v:in1/>"_qs.arg(from, to));
}

// A null user sends no Authorization header. The Result is empty when no response arrives at all.
httplib::Result post(const ServerProcess &server, const std::string &path, const char *user,
                     const char *password, const std::string &body)
{
    httplib::Client c = server.client();
    if (user)
        c.set_basic_auth(user, password);
    return c.Post(path, body, "text/xml; charset=UTF-8");
}

// A parsed element: namespace, local name, text, nil mark and children.
struct Node
{
    QString ns;
    QString name;
    QString text;
    bool nil = false;
    std::vector<Node> children;

    // Returns the first direct child with that local name, whatever its namespace, or nullptr when
    // there is none.
    const Node *child(const QString &n) const
    {
        for (const Node &c : children) {
            if (c.name == n)
                return &c;
        }
        return nullptr;
    }
};

// Expects the reader to stand on a start element. It recurses into child elements, appends all
// character data including whitespace between elements, and returns at the matching end element.
Node readNode(QXmlStreamReader &r)
{
    // Name, namespace and attributes are read before readNext moves the reader on. Only the nil
    // attribute is kept.
    Node n{r.namespaceUri().toString(), r.name().toString(), {}, false, {}};
    const QStringView nil = r.attributes().value(kXsiNs, u"nil"_qs);
    // "true" and "1" are the two true spellings of an xs:boolean.
    n.nil = nil == u"true" || nil == u"1";
    // Also stops at the end of input or at a parse error, leaving the node partly filled.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            n.children.push_back(readNode(r));
        else if (r.isCharacters())
            n.text += r.text();
        else if (r.isEndElement())
            break;
    }
    return n;
}

// nullopt when there is no start element, and error is then left untouched. On a parse error it
// also fills error when one is asked for.
std::optional<Node> parse(const std::string &xml, QString *error = nullptr)
{
    QXmlStreamReader r(QByteArray::fromStdString(xml));
    if (!r.readNextStartElement())
        return std::nullopt;
    Node root = readNode(r);
    // The rest is drained, so damage after the root element still sets hasError.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError()) {
        if (error)
            *error = r.errorString();
        return std::nullopt;
    }
    return root;
}

// The "out" element of a response to `operation`, after checking the envelope around it.
Node outOf(const std::string &xml, const QString &operation)
{
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void. On failure an empty Node comes back, and the caller's later checks fail on it.
    const std::optional<Node> root = parse(xml);
    EXPECT_TRUE(root);
    if (!root)
        return {};
    EXPECT_EQ(root->ns, kEnvNs);
    EXPECT_EQ(root->name, u"Envelope");
    const Node *body = root->child(u"Body"_qs);
    // The body must hold exactly the one response element.
    EXPECT_TRUE(body && body->ns == kEnvNs && body->children.size() == 1);
    if (!body || body->children.empty())
        return {};
    const Node &response = body->children.front();
    EXPECT_EQ(response.ns, kSvc);
    // The response is named after the call: logon gives logonResponse.
    EXPECT_EQ(response.name, operation + u"Response"_qs);
    const Node *out = response.child(u"out"_qs);
    EXPECT_TRUE(out && out->ns == kSvc);
    return out ? *out : Node{};
}

// Queries the overview with the demo data credentials. The records are the children of out, or an
// empty list when the request fails.
std::vector<Node> overview(const ServerProcess &server, const QString &from, const QString &to)
{
    const auto res = post(server, kDataPath, kDemoData, kDemoPass, criteria(from, to));
    EXPECT_TRUE(res);
    if (!res)
        return {};
    EXPECT_EQ(res->status, 200) << res->body;
    return outOf(res->body, u"getUebersichtVorgangExpByCriteria"_qs).children;
}

// The text of the named child, or an empty string when it is absent.
QString field(const Node &record, const QString &name)
{
    const Node *c = record.child(name);
    return c ? c->text : QString();
}

TEST(DemoServer, LogonListsTheClientsOfTheAccountAndRejectsWrongCredentials)
{
    // An empty argument list runs the server with its default data.
    ServerProcess server(QStringList{});
    ASSERT_GT(server.port(), 0);
    struct Case
    {
        const char *user;
        const char *password;
        int status;
        std::vector<std::pair<QString, QString>> clients; // name, number in server order
    };
    // The multi account's clients are expected in the server's own order, which is not
    // alphabetical. The rejected cases cover a wrong password, a customer of the other account,
    // the data-access form, the probe account and no login.
    const Case cases[] = {
        {"demo@10001", "demo", 200, {{u"Hauptmandant"_qs, u"1"_qs}}},
        {"multi@10002",
         "multi",
         200,
         {{u"zoll Nord"_qs, u"11"_qs},
          {u"Export Süd (Default)"_qs, u"12"_qs},
          {u"Ärztebedarf"_qs, u"13"_qs},
          {u"beta Logistik"_qs, u"14"_qs}}},
        {"demo@10001", "falsch", 401, {}},
        {"demo@10002", "demo", 401, {}},   // customer of the other account
        {"demo@10001@1", "demo", 401, {}}, // the data-access form is not a logon
        {"probeLinkWatcher", "probeLinkWatcher", 401, {}},
        {nullptr, nullptr, 401, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user ? c.user : "ohne Anmeldung");
        const auto res = post(server, kLogonPath, c.user, c.password, envelope(u"logon"_qs));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, c.status);
        // Every refused logon carries the WWW-Authenticate challenge that belongs to a 401.
        if (c.status != 200) {
            EXPECT_TRUE(res->has_header("WWW-Authenticate"));
            continue;
        }
        const Node out = outOf(res->body, u"logon"_qs);
        const Node *list = out.child(u"mandantDtoList"_qs);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->ns, kCore);
        ASSERT_EQ(list->children.size(), c.clients.size());
        for (size_t i = 0; i < c.clients.size(); ++i) {
            const Node &m = list->children[i];
            EXPECT_EQ(m.ns, kCore);
            EXPECT_EQ(m.name, u"MandantDto");
            // The fields inside each client record are in the core namespace too.
            EXPECT_EQ(m.child(u"name"_qs)->ns, kCore);
            EXPECT_EQ(field(m, u"name"_qs), c.clients[i].first);
            EXPECT_EQ(field(m, u"number"_qs), c.clients[i].second);
        }
    }
    server.stop();
}

TEST(DemoServer, DataAccessAndConnectionCheckAcceptOnlyTheirOwnCredentials)
{
    ServerProcess server(QStringList{});
    ASSERT_GT(server.port(), 0);
    struct Case
    {
        std::string path;
        const char *user;
        const char *password;
        int status;
    };
    // A full request body asking for January 2024, reused for every data-access case.
    const std::string from =
        criteria(u"2024-01-01T00:00:00.000Z"_qs, u"2024-02-01T00:00:00.000Z"_qs);
    // Data access needs a client of the logging-in account. An empty client number or the bare
    // logon form is refused. The probe account works only at the verify path, with its password
    // matched case-sensitively.
    const Case cases[] = {
        {kDataPath, "demo@10001@1", "demo", 200},
        {kDataPath, "multi@10002@13", "multi", 200},
        {kDataPath, "multi@10002@1", "multi", 401}, // client of another account
        {kDataPath, "demo@10001@", "demo", 401},    // no client chosen
        {kDataPath, "demo@10001", "demo", 401},     // the logon form
        {kDataPath, "demo@10001@1", "multi", 401},
        {kVerifyPath, "probeLinkWatcher", "probeLinkWatcher", 200},
        {kVerifyPath, "probeLinkWatcher", "probelinkwatcher", 401},
        {kVerifyPath, "demo@10001", "demo", 401},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " an " + c.path);
        // The verify path gets a verifyConnection call; every other case gets the overview
        // request.
        const bool verify = c.path == kVerifyPath;
        const auto res = post(server, c.path, c.user, c.password,
                              verify ? envelope(u"verifyConnection"_qs) : from);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (verify && c.status == 200) {
            // A successful check answers with the text true in out.
            EXPECT_EQ(outOf(res->body, u"verifyConnection"_qs).text, u"true");
        }
    }
    server.stop();
}

TEST(DemoServer, OverviewSelectsTheDeclarationsCreatedInTheRange)
{
    const int declarations = 60;
    ServerProcess server({u"--declarations"_qs, QString::number(declarations), u"--seed"_qs,
                          u"5"_qs, u"--from"_qs, u"2024-05-01"_qs, u"--to"_qs, u"2024-05-31"_qs});
    ASSERT_GT(server.port(), 0);

    // The first client's data comes from the generator with the seed given.
    SampleOptions so;
    // The generator gets the same count, seed and range as the server's arguments, so the counts
    // below describe what the server holds.
    so.declarations = declarations;
    so.seed = 5;
    so.from = QDate(2024, 5, 1);
    so.to = QDate(2024, 5, 31);
    const DeclarationBatch batch = makeSampleBatch(so);
    // Counts generated declarations whose creation date, read as dd.MM.yyyy hh:mm, falls between
    // first and last inclusive. Dates that cannot be parsed are not counted.
    auto createdIn = [&](QDate first, QDate last) {
        int n = 0;
        for (const auto &k : batch.declarations) {
            const QDate d = QDateTime::fromString(k->rec.erstellt, u"dd.MM.yyyy hh:mm"_qs).date();
            // The bool adds 0 or 1.
            n += d.isValid() && d >= first && d <= last;
        }
        return n;
    };

    struct Case
    {
        QDate first;
        QDate last;
        int expected;
    };
    // A range after May must return nothing.
    const Case cases[] = {
        // Declarations without a creation time are filed at noon of the first day.
        {so.from, so.to, declarations},
        {QDate(2024, 5, 10), QDate(2024, 5, 20), createdIn(QDate(2024, 5, 10), QDate(2024, 5, 20))},
        {QDate(2024, 5, 31), QDate(2024, 5, 31), createdIn(so.to, so.to)},
        {QDate(2024, 6, 1), QDate(2024, 6, 30), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString());
        // Midnight UTC on the first day up to midnight after the last day, so the last day is
        // covered whole: 31 May to 31 May queries [2024-05-31T00:00Z, 2024-06-01T00:00Z).
        const QDateTime lower(c.first, QTime(0, 0), Qt::UTC);
        const QDateTime upper(c.last.addDays(1), QTime(0, 0), Qt::UTC);
        const std::vector<Node> records =
            overview(server, lower.toString(Qt::ISODateWithMs), upper.toString(Qt::ISODateWithMs));
        EXPECT_EQ(int(records.size()), c.expected);
        QSet<QString> ids;
        for (const Node &r : records) {
            EXPECT_EQ(r.ns, kExp);
            EXPECT_EQ(r.name, u"UebersichtVorgangExpDto");
            // Every record must carry these fields in the export namespace, whatever their values.
            for (const char16_t *name : {u"id", u"zollStatus", u"zollStatusDescription",
                                         u"logbuchExists", u"expRelPdf", u"expNotPdf"}) {
                const Node *f = r.child(QString::fromUtf16(name));
                ASSERT_TRUE(f) << QString::fromUtf16(name).toStdString();
                EXPECT_EQ(f->ns, kExp);
            }
            const QDateTime created = QDateTime::fromString(field(r, u"created"_qs), Qt::ISODate);
            // Each created time must lie inside the half-open range that was asked for.
            EXPECT_TRUE(created >= lower && created < upper);
            ids.insert(field(r, u"id"_qs));
        }
        // A set as large as the list means no process id repeats.
        EXPECT_EQ(ids.size(), qsizetype(records.size())) << "process ids are unique";
    }
    server.stop();
}

// Finds the generated declaration behind an overview record by its reference number.
const KopfNode *sampleFor(const DeclarationBatch &batch, const QString &bezugNr)
{
    for (const auto &k : batch.declarations) {
        if (k->rec.Bezugsnr == bezugNr)
            return k.get();
    }
    return nullptr;
}

TEST(DemoServer, HeaderAndGoodsMatchTheGeneratedDeclaration)
{
    // Only count and seed are given. The January range queried below has to hold all 12
    // declarations.
    ServerProcess server({u"--declarations"_qs, u"12"_qs, u"--seed"_qs, u"9"_qs});
    ASSERT_GT(server.port(), 0);
    SampleOptions so;
    so.declarations = 12;
    so.seed = 9;
    const DeclarationBatch batch = makeSampleBatch(so);

    const std::vector<Node> records =
        overview(server, u"2024-01-01T00:00:00.000Z"_qs, u"2024-02-01T00:00:00.000Z"_qs);
    ASSERT_EQ(records.size(), 12u);
    int packagesSeen = 0;
    for (const Node &rec : records) {
        const qint64 id = field(rec, u"id"_qs).toLongLong();
        SCOPED_TRACE(id);
        // Records are paired with generated declarations through the reference number, not their
        // position.
        const KopfNode *sample = sampleFor(batch, field(rec, u"bezugNr"_qs));
        ASSERT_TRUE(sample);

        auto res = post(server, kDataPath, kDemoData, kDemoPass,
                        byProcess(u"getExpDatKopfByVorgang"_qs, id));
        ASSERT_TRUE(res);
        const Node head = outOf(res->body, u"getExpDatKopfByVorgang"_qs);
        // A known process must have a header, not a nil one.
        ASSERT_FALSE(head.nil);
        for (const Node &f : head.children)
            EXPECT_EQ(f.ns, kExp) << f.name.toStdString();
        EXPECT_EQ(field(head, u"mrn"_qs), sample->rec.MRN);
        EXPECT_EQ(field(head, u"empfName"_qs), sample->rec.Kunde);
        // The server's text must parse back to exactly the generated double.
        EXPECT_EQ(field(head, u"gesamtRohmasse"_qs).toDouble(), sample->rec.Rohmasse);
        // Header and overview must report the same creation time.
        EXPECT_EQ(field(head, u"created"_qs), field(rec, u"created"_qs));

        res = post(server, kDataPath, kDemoData, kDemoPass,
                   byProcess(u"getExpDatWareByVorgang"_qs, id));
        ASSERT_TRUE(res);
        const Node goods = outOf(res->body, u"getExpDatWareByVorgang"_qs);
        // Goods items come back in generated order, so item w is checked against child w.
        ASSERT_EQ(goods.children.size(), sample->children.size());
        for (size_t w = 0; w < goods.children.size(); ++w) {
            const Node &ware = goods.children[w];
            EXPECT_EQ(ware.ns, kExp);
            EXPECT_EQ(ware.name, u"ExpDatWareDto");
            EXPECT_EQ(field(ware, u"warenNrKn8"_qs), sample->children[w]->rec.Warennummer);
            const Node *list = ware.child(u"expDatPackstueckList"_qs);
            ASSERT_TRUE(list);
            EXPECT_EQ(list->ns, kExp);
            ASSERT_EQ(list->children.size(), sample->children[w]->children.size());
            for (const Node &pack : list->children) {
                EXPECT_EQ(pack.ns, kExp);
                EXPECT_EQ(pack.name, u"ExpDatPackstueckDto");
                EXPECT_GT(field(pack, u"anzahl"_qs).toInt(), 0);
                ++packagesSeen;
            }
        }
    }
    EXPECT_GT(packagesSeen, 0) << "the seed gives goods items with packages";

    // An unknown process has no header and no goods items.
    auto res =
        post(server, kDataPath, kDemoData, kDemoPass, byProcess(u"getExpDatKopfByVorgang"_qs, 42));
    ASSERT_TRUE(res);
    // An unknown id gives a nil header but an empty goods list, not a nil one.
    EXPECT_TRUE(outOf(res->body, u"getExpDatKopfByVorgang"_qs).nil);
    res =
        post(server, kDataPath, kDemoData, kDemoPass, byProcess(u"getExpDatWareByVorgang"_qs, 42));
    ASSERT_TRUE(res);
    EXPECT_TRUE(outOf(res->body, u"getExpDatWareByVorgang"_qs).children.empty());
    server.stop();
}

// Checks the PDF's cross-reference table: each entry must point at its object.
void expectValidPdf(const QByteArray &pdf, const QByteArray &text)
{
    // Besides the header and trailer, the PDF must name the process, and every cross-reference
    // entry must hit its object.
    ASSERT_TRUE(pdf.startsWith("%PDF-1."));
    ASSERT_TRUE(pdf.endsWith("%%EOF\n"));
    EXPECT_TRUE(pdf.contains(text)) << pdf.toStdString();
    // The number on the line after the last startxref is the byte offset of the xref table. The 10
    // skips "startxref\n".
    const qsizetype sx = pdf.lastIndexOf("startxref\n");
    ASSERT_GT(sx, 0);
    const qsizetype xref = pdf.mid(sx + 10).split('\n').value(0).toLongLong();
    ASSERT_EQ(pdf.mid(xref, 5), "xref\n");
    const QList<QByteArray> lines = pdf.mid(xref).split('\n');
    const int count = lines.value(1).split(' ').value(1).toInt();
    ASSERT_GE(count, 5);
    for (int i = 1; i < count; ++i) {
        const QByteArray entry = lines.value(2 + i);
        ASSERT_EQ(entry.size(), 19) << "entries are 20 bytes with the line feed";
        // The first 10 bytes are the zero-padded offset of object i.
        const qsizetype offset = entry.left(10).toLongLong();
        // The object header takes the digits of i plus 6 bytes for " 0 obj": object 12 needs the 8
        // bytes "12 0 obj".
        EXPECT_EQ(pdf.mid(offset, QByteArray::number(i).size() + 6),
                  QByteArray::number(i) + " 0 obj");
    }
}

// For each of three documents, a record's flag says whether the document exists. With the flag the
// answer must be a valid PDF naming the process; without it the answer must be nil.
TEST(DemoServer, DocumentsAreValidPdfsNamingTheProcess)
{
    ServerProcess server({u"--declarations"_qs, u"20"_qs});
    ASSERT_GT(server.port(), 0);
    const std::vector<Node> records =
        overview(server, u"2024-01-01T00:00:00.000Z"_qs, u"2024-02-01T00:00:00.000Z"_qs);
    struct Doc
    {
        QString flag;
        QString operation;
    };
    const Doc docs[] = {{u"logbuchExists"_qs, u"getLogbuchReport"_qs},
                        {u"expRelPdf"_qs, u"getExpRelKopfByVorgang"_qs},
                        {u"expNotPdf"_qs, u"getExpNotKopfByVorgang"_qs}};
    for (const Doc &doc : docs) {
        SCOPED_TRACE(doc.operation.toStdString());
        int with = 0, without = 0;
        for (const Node &rec : records) {
            const qint64 id = field(rec, u"id"_qs).toLongLong();
            const auto res =
                post(server, kDataPath, kDemoData, kDemoPass, byProcess(doc.operation, id));
            ASSERT_TRUE(res);
            ASSERT_EQ(res->status, 200);
            const Node out = outOf(res->body, doc.operation);
            // Any flag text other than "true" counts as no document.
            if (field(rec, doc.flag) != u"true") {
                EXPECT_TRUE(out.nil);
                ++without;
                continue;
            }
            ++with;
            QString base64 = out.text;
            // The logbook report carries the base64 text in out itself; the other two wrap it in a
            // pdf child.
            if (doc.operation != u"getLogbuchReport") {
                const Node *pdf = out.child(u"pdf"_qs);
                ASSERT_TRUE(pdf);
                EXPECT_EQ(pdf->ns, kExp);
                base64 = pdf->text;
            }
            expectValidPdf(QByteArray::fromBase64(base64.toLatin1()),
                           "Vorgang " + QByteArray::number(id));
        }
        // Both branches must occur among the 20 declarations, or half of the checks would never
        // run.
        EXPECT_GT(with, 0);
        EXPECT_GT(without, 0);
    }
    server.stop();
}

TEST(DemoServer, ServiceDescriptionsDescribeTheirOperations)
{
    ServerProcess server(QStringList{});
    ASSERT_GT(server.port(), 0);
    struct Case
    {
        std::string url;
        QString service;
        QStringList operations;
    };
    // The data path is asked with ?WSDL in upper case, so the query name must be accepted in
    // either case.
    const Case cases[] = {
        {kLogonPath + "?wsdl", u"ILogonService"_qs, {u"logon"_qs}},
        {kVerifyPath + "?wsdl", u"IConnectionVerifyService"_qs, {u"verifyConnection"_qs}},
        {kDataPath + "?WSDL",
         u"IDataAccessService"_qs,
         {u"getUebersichtVorgangExpByCriteria"_qs, u"getExpDatKopfByVorgang"_qs,
          u"getExpDatWareByVorgang"_qs, u"getLogbuchReport"_qs, u"getExpRelKopfByVorgang"_qs,
          u"getExpNotKopfByVorgang"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        httplib::Client client = server.client();
        const auto res = client.Get(c.url);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        const std::optional<Node> root = parse(res->body);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->ns, kWsdlNs);
        EXPECT_EQ(root->name, u"definitions");
        const Node *portType = root->child(u"portType"_qs);
        ASSERT_TRUE(portType);
        // One portType child for each operation.
        EXPECT_EQ(portType->children.size(), size_t(c.operations.size()));
        // The small tree keeps no attributes; names and addresses are read in a second pass.
        QXmlStreamReader r(QByteArray::fromStdString(res->body));
        QString serviceName, location;
        QStringList opNames, schemas;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            const auto a = r.attributes();
            // Operation names appear in both portType and binding, so each name is kept once, in
            // first-seen order.
            if (r.namespaceUri() == kWsdlNs && r.name() == u"service")
                serviceName = a.value(u"name"_qs).toString();
            if (r.namespaceUri() == kWsdlNs && r.name() == u"operation"
                && !opNames.contains(a.value(u"name"_qs).toString()))
                opNames << a.value(u"name"_qs).toString();
            // Schemas are matched by local name only, in any namespace.
            if (r.name() == u"schema")
                schemas << a.value(u"targetNamespace"_qs).toString();
            if (r.name() == u"address")
                location = a.value(u"location"_qs).toString();
        }
        EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
        EXPECT_EQ(serviceName, c.service);
        EXPECT_EQ(opNames, c.operations);
        EXPECT_TRUE(schemas.contains(kSvc));
        // The export schema appears only in the data access service.
        EXPECT_EQ(schemas.contains(kExp), c.service == u"IDataAccessService");
        // The advertised address is the server's own address plus the path without its query:
        // kDataPath + "?WSDL" must give kDataPath.
        EXPECT_EQ(location, u"http://127.0.0.1:%1"_qs.arg(server.port())
                                + QString::fromStdString(c.url.substr(0, c.url.find('?'))));
    }
    server.stop();
}

// fault is the server's --fault argument, a kind and the operation it hits, joined by a colon.
// expect is what the client sees.
struct FaultCase
{
    const char *fault;
    const char *operation; // the call the scenario is checked with
    enum Expect {
        SoapFault,
        Html500,
        Unauthorized,
        NoAnswer,
        Truncated,
        BrokenXml,
        NilFields,
        Extra,
        Drip,
        Forbidden,
        Unavailable,
        NotXml
    } expect;
};

// Empty fixture; it exists only so TEST_P can take FaultCase parameters.
class DemoServerFault : public testing::TestWithParam<FaultCase>
{
};

TEST_P(DemoServerFault, BehavesAsNamed)
{
    const FaultCase &c = GetParam();
    // Three declarations keep the overview small. The fault hits only the header call, so the
    // overview before it must still work.
    ServerProcess server(
        {u"--declarations"_qs, u"3"_qs, u"--fault"_qs, QString::fromUtf8(c.fault)});
    ASSERT_GT(server.port(), 0);
    const std::vector<Node> records =
        overview(server, u"2024-01-01T00:00:00.000Z"_qs, u"2024-02-01T00:00:00.000Z"_qs);
    ASSERT_EQ(records.size(), 3u);
    const qint64 id = field(records.front(), u"id"_qs).toLongLong();
    const QString op = QString::fromUtf8(c.operation);

    httplib::Client client = server.client();
    client.set_basic_auth(kDemoData, kDemoPass);
    int chunks = 0;
    std::string body;
    // First a plain request, which yields no Result in the two scenarios without a complete
    // answer.
    const auto res =
        client.Post(kDataPath, httplib::Headers{}, byProcess(op, id), "text/xml; charset=UTF-8");
    if (c.expect == FaultCase::NoAnswer || c.expect == FaultCase::Truncated) {
        EXPECT_FALSE(res);
        // Once more, streamed: a truncated answer breaks off after some bytes, a closed
        // connection yields none at all.
        httplib::Request req;
        req.method = "POST";
        req.path = kDataPath;
        req.body = byProcess(op, id);
        req.set_header("Content-Type", "text/xml; charset=UTF-8");
        // Returning true keeps the reader going, so every byte that arrives is collected.
        req.content_receiver = [&](const char *data, size_t len, uint64_t, uint64_t) {
            body.append(data, len);
            return true;
        };
        EXPECT_FALSE(client.send(req));
        // The two scenarios without an answer differ only in whether any bytes arrived.
        EXPECT_EQ(body.empty(), c.expect == FaultCase::NoAnswer) << body;
        server.stop();
        return;
    }
    // Every other scenario must produce an HTTP response.
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    switch (c.expect) {
    case FaultCase::SoapFault: {
        EXPECT_EQ(res->status, 500);
        const std::optional<Node> root = parse(res->body);
        ASSERT_TRUE(root);
        const Node *fault = root->child(u"Body"_qs)->child(u"Fault"_qs);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->ns, kEnvNs);
        // A SOAP fault must give a reason in faultstring.
        EXPECT_FALSE(field(*fault, u"faultstring"_qs).isEmpty());
        break;
    }
    case FaultCase::Html500:
        EXPECT_EQ(res->status, 500);
        // rfind with position 0 is a starts-with test, so "text/html; charset=..." passes.
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/html", 0), 0u);
        break;
    case FaultCase::Unauthorized:
        EXPECT_EQ(res->status, 401);
        break;
    case FaultCase::Forbidden:
        EXPECT_EQ(res->status, 403);
        break;
    case FaultCase::Unavailable:
        EXPECT_EQ(res->status, 503);
        // The 503 answer must carry Retry-After with 120.
        EXPECT_EQ(res->get_header_value("Retry-After"), "120");
        break;
    case FaultCase::NotXml:
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
        EXPECT_FALSE(parse(res->body));
        break;
    case FaultCase::BrokenXml: {
        EXPECT_EQ(res->status, 200);
        QString error;
        // Broken XML must produce a parse error message, not just a missing root.
        EXPECT_FALSE(parse(res->body, &error));
        EXPECT_FALSE(error.isEmpty());
        break;
    }
    case FaultCase::NilFields: {
        const Node out = outOf(res->body, op);
        // The id is still real, while mrn is present, nil and empty.
        EXPECT_EQ(field(out, u"id"_qs).toLongLong(), id);
        ASSERT_TRUE(out.child(u"mrn"_qs));
        EXPECT_TRUE(out.child(u"mrn"_qs)->nil);
        EXPECT_TRUE(out.child(u"mrn"_qs)->text.isEmpty());
        EXPECT_FALSE(out.child(u"gvArt"_qs)) << "plain integers are left out";
        break;
    }
    case FaultCase::Extra: {
        const Node out = outOf(res->body, op);
        // The extra element must not displace the normal fields.
        EXPECT_TRUE(out.child(u"zusatzDaten"_qs));
        EXPECT_EQ(field(out, u"id"_qs).toLongLong(), id);
        break;
    }
    // The streamed body is compared with the plain request's body. The callback must run at least
    // once for each 32 bytes: a 3200-byte answer needs 100 calls.
    case FaultCase::Drip: {
        // The whole answer arrives, but in many small pieces.
        httplib::Client third = server.client();
        third.set_basic_auth(kDemoData, kDemoPass);
        httplib::Request req;
        req.method = "POST";
        req.path = kDataPath;
        req.body = byProcess(op, id);
        req.set_header("Content-Type", "text/xml; charset=UTF-8");
        req.content_receiver = [&](const char *data, size_t len, uint64_t, uint64_t) {
            ++chunks;
            body.append(data, len);
            return true;
        };
        const auto streamed = third.send(req);
        ASSERT_TRUE(streamed);
        EXPECT_EQ(body, res->body);
        EXPECT_GE(chunks, int(body.size() / 32));
        EXPECT_EQ(outOf(body, op).child(u"id"_qs)->text.toLongLong(), id);
        break;
    }
    // Both cases returned earlier; they are listed so the switch covers every value.
    case FaultCase::NoAnswer:
    case FaultCase::Truncated:
        break;
    }
    server.stop();
}

// reset is checked like truncated: no full answer, but some bytes arrive first.
const FaultCase kFaults[] = {
    {"500-soap:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::SoapFault},
    {"500-html:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::Html500},
    {"401:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::Unauthorized},
    {"truncated:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::Truncated},
    {"close:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::NoAnswer},
    {"malformed:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::BrokenXml},
    {"nil:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::NilFields},
    {"extra:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::Extra},
    {"drip:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::Drip},
    {"403:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::Forbidden},
    {"503:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::Unavailable},
    {"reset:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::Truncated},
    {"not-xml:getExpDatKopfByVorgang", "getExpDatKopfByVorgang", FaultCase::NotXml},
};

// Test names use the fault kind before the colon, with non-alphanumerics turned into underscores:
// "500-soap:..." gives Fault_500_soap.
INSTANTIATE_TEST_SUITE_P(Scenarios, DemoServerFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase> &info) {
                             std::string name;
                             // The cast to unsigned char keeps isalnum defined for bytes above
                             // 127.
                             for (const char *p = info.param.fault; *p && *p != ':'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return u"Fault_"_qs.toStdString() + name;
                         });

TEST(DemoServer, FailAfterCountsGoodCallsPerOperationAndCountsAreReported)
{
    // fail-after with 3 answers the first three header calls and fails every later one. The goods
    // calls have a different operation and are not affected.
    ServerProcess server(
        {u"--declarations"_qs, u"5"_qs, u"--fault"_qs, u"fail-after:getExpDatKopfByVorgang:3"_qs});
    ASSERT_GT(server.port(), 0);
    const std::vector<Node> records =
        overview(server, u"2024-01-01T00:00:00.000Z"_qs, u"2024-02-01T00:00:00.000Z"_qs);
    ASSERT_EQ(records.size(), 5u);
    std::vector<int> headerStatus, goodsStatus;
    for (const Node &rec : records) {
        const qint64 id = field(rec, u"id"_qs).toLongLong();
        auto res = post(server, kDataPath, kDemoData, kDemoPass,
                        byProcess(u"getExpDatKopfByVorgang"_qs, id));
        ASSERT_TRUE(res);
        headerStatus.push_back(res->status);
        res = post(server, kDataPath, kDemoData, kDemoPass,
                   byProcess(u"getExpDatWareByVorgang"_qs, id));
        ASSERT_TRUE(res);
        goodsStatus.push_back(res->status);
    }
    // Five records give 200 three times, then 500 twice.
    EXPECT_EQ(headerStatus, (std::vector<int>{200, 200, 200, 500, 500}));
    EXPECT_EQ(goodsStatus, (std::vector<int>{200, 200, 200, 200, 200}));
    // Adds one logon so it shows up in the counts.
    ASSERT_TRUE(post(server, kLogonPath, kDemoLogon, kDemoPass, envelope(u"logon"_qs)));

    // One line per operation, sorted by name. The failed header calls count too, which makes 5.
    const char expected[] = "getExpDatKopfByVorgang 5\n"
                            "getExpDatWareByVorgang 5\n"
                            "getUebersichtVorgangExpByCriteria 1\n"
                            "logon 1\n";
    httplib::Client client = server.client();
    const auto counts = client.Get("/counts");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->body, expected);
    const auto calls = client.Get("/calls");
    ASSERT_TRUE(calls);
    // The first line of /calls is the overview request, so the second is the first header call.
    EXPECT_EQ(QByteArray::fromStdString(calls->body).split('\n').value(1),
              "getExpDatKopfByVorgang");

    // stop returns the server's output, which ends with the same counts between COUNTS and END.
    const QByteArray output = server.stop();
    EXPECT_EQ(output, QByteArray("COUNTS\n") + expected + "END\n");
}

TEST(DemoServer, StartsWithItsAccountsAndEndsAfterTheTimeLimit)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the server pick a free port, and the one-second limit ends it without being
    // told.
    process.start(QString::fromUtf8(VELMARO_DEMO_SERVER),
                  {u"--port"_qs, u"0"_qs, u"--max-seconds"_qs, u"1"_qs});
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    // The output starts with the port and lists the demo accounts. No calls were made, so nothing
    // stands between COUNTS and END.
    EXPECT_TRUE(out.startsWith("PORT "));
    for (const char *expected : {"Benutzer demo, Passwort demo", "Benutzer multi, Passwort multi",
                                 "Mandant 12: Export Süd (Default)", "probeLinkWatcher"})
        EXPECT_TRUE(out.contains(expected)) << expected;
    EXPECT_TRUE(out.endsWith("COUNTS\nEND\n"));

    // A bad option is refused before anything is bound.
    process.setStandardErrorFile(QProcess::nullDevice());
    // An unknown fault kind ends the server with exit code 2.
    process.start(QString::fromUtf8(VELMARO_DEMO_SERVER), {u"--fault"_qs, u"gibtsnicht"_qs});
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitCode(), 2);
}

// A test process that dies without stopping its server (a death test's abort) must not leave it
// running to its time limit: the server holds the dead process's output open until it ends.
TEST(DemoServer, EndsWithTheProcessThatStartedIt)
{
    // The shell starts the server, names its process, and ends once told to, which the test
    // does when the server says it listens (its line "PORT n" comes through the shell's output).
    QProcess parent;
    // With sh -c the argument after the script becomes $0, so the server path is passed in
    // unquoted. read blocks until the shell's input is closed.
    parent.start(u"/bin/sh"_qs,
                 {u"-c"_qs,
                  u"\"$0\" --port 0 --max-seconds 60 --end-with-parent 2>/dev/null & "
                  "echo PID $!; read -r _"_qs,
                  QString::fromUtf8(VELMARO_DEMO_SERVER)});
    int pid = 0;
    bool listening = false;
    // The loop ends when the PORT line arrives, or when nothing arrives for 15 seconds. The PID
    // line is printed before the server starts writing.
    while (!listening && parent.waitForReadyRead(15000))
        while (parent.canReadLine()) {
            const QByteArray line = parent.readLine().trimmed();
            if (line.startsWith("PID "))
                pid = line.mid(4).toInt();
            listening = listening || line.startsWith("PORT ");
        }
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(listening);
    // Closing the shell's input ends the read, so the shell exits and the server loses its parent.
    parent.closeWriteChannel();
    ASSERT_TRUE(parent.waitForFinished(15000));
    // Gone, or a zombie where no init reaps orphans.
    const auto running = [pid] {
        QFile stat(u"/proc/%1/stat"_qs.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
    };
    // Polls every 50 ms for up to 20 seconds.
    QDeadlineTimer deadline(20000);
    while (running() && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(running()) << "the server outlived its parent";
    // Killed so a failing run does not leave the server behind.
    if (running())
        ::kill(pid, SIGKILL);
}

TEST(DemoServer, OverviewRefusesCriteriaItCannotApply)
{
    ServerProcess server({u"--declarations"_qs, u"3"_qs});
    ASSERT_GT(server.port(), 0);
    // arg(name, op, t1) fills %1, %2 and %3, so the operator goes into compareOperator even though
    // %2 comes first in the text.
    auto one = [](const QString &name, const QString &op, const QString &t1) {
        return envelope(u"getUebersichtVorgangExpByCriteria"_qs,
                        u"<v:in0><c:CriteriaDto><c:compareOperator>%2</c:compareOperator>"
                        "<c:name>%1</c:name><c:valueTimestamp1>%3</c:valueTimestamp1>"
                        "<c:valueTimestamp2>2024-02-01T00:00:00.000Z</c:valueTimestamp2>"
                        "</c:CriteriaDto></v:in0><v:in1/>"_qs.arg(name, op, t1));
    };
    struct Case
    {
        std::string body;
        int status;
    };
    const QString jan = u"2024-01-01T00:00:00.000Z"_qs;
    // Accepted: created with BETWEEN, including a leading space and a +01:00 offset. Refused:
    // another field, another operator, a date that is no timestamp, a criteria element left open
    // so the request is broken XML, and an unknown operation.
    const Case cases[] = {
        {one(u"created"_qs, u"BETWEEN"_qs, jan), 200},
        {one(u"created"_qs, u"BETWEEN"_qs, u" 2024-01-01T00:00:00+01:00"_qs), 200},
        {one(u"modified"_qs, u"BETWEEN"_qs, jan), 500},
        {one(u"created"_qs, u"EQUALS"_qs, jan), 500},
        {one(u"created"_qs, u"BETWEEN"_qs, u"1.1.2024"_qs), 500},
        {envelope(u"getUebersichtVorgangExpByCriteria"_qs, u"<v:in0><c:CriteriaDto>"_qs), 500},
        {envelope(u"getGibtEsNicht"_qs), 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const auto res = post(server, kDataPath, kDemoData, kDemoPass, c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        const std::optional<Node> root = parse(res->body);
        ASSERT_TRUE(root);
        const Node *body = root->child(u"Body"_qs);
        ASSERT_TRUE(body && !body->children.empty());
        // Even refusals are SOAP envelopes: the first body child is a Fault exactly when the
        // status is 500.
        EXPECT_EQ(body->children.front().name == u"Fault", c.status == 500);
    }
    server.stop();
}

TEST(DemoServer, EndsOnInterruptWithItsCounts)
{
    // Only the connection check is called, so the counts hold a single line.
    ServerProcess server(QStringList{});
    ASSERT_GT(server.port(), 0);
    ASSERT_TRUE(post(server, kVerifyPath, "probeLinkWatcher", "probeLinkWatcher",
                     envelope(u"verifyConnection"_qs)));
    ::kill(pid_t(server.process().processId()), SIGINT);
    // SIGINT must end the server normally, with exit code 0 and its counts printed.
    ASSERT_TRUE(server.process().waitForFinished(10000));
    EXPECT_EQ(server.process().exitCode(), 0);
    EXPECT_TRUE(
        server.process().readAllStandardOutput().endsWith("COUNTS\nverifyConnection 1\nEND\n"));
}

TEST(DemoServer, ServesHttpsWithTheGivenCertificate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cert = dir.filePath(u"cert.pem"_qs);
    const QString key = dir.filePath(u"key.pem"_qs);
    QProcess openssl;
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(u"openssl"_qs,
                  {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs, u"-days"_qs,
                   u"2"_qs, u"-subj"_qs, u"/CN=127.0.0.1"_qs, u"-addext"_qs,
                   u"subjectAltName=IP:127.0.0.1"_qs, u"-keyout"_qs, key, u"-out"_qs, cert});
    // Without openssl the test is skipped instead of failed.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl is not available";

    ServerProcess server({u"--tls"_qs, cert, key});
    ASSERT_GT(server.port(), 0);
    httplib::SSLClient client("127.0.0.1", server.port());
    // The certificate is its own CA, so verification succeeds only for this server at 127.0.0.1.
    client.set_ca_cert_path(cert.toLocal8Bit().constData());
    client.enable_server_certificate_verification(true);
    client.set_basic_auth(kDemoLogon, kDemoPass);
    const auto res = client.Post(kLogonPath, envelope(u"logon"_qs), "text/xml; charset=UTF-8");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(outOf(res->body, u"logon"_qs).child(u"mandantDtoList"_qs)->children.size(), 1u);

    // Plain HTTP on the same port gets no SOAP answer.
    httplib::Client plain = server.client();
    plain.set_basic_auth(kDemoLogon, kDemoPass);
    const auto refused = plain.Post(kLogonPath, envelope(u"logon"_qs), "text/xml");
    // Plain HTTP on the TLS port must either fail or get no 200.
    EXPECT_TRUE(!refused || refused->status != 200);
    // Only the TLS logon is counted; the plain attempt never reaches the logon.
    EXPECT_EQ(server.stop(), "COUNTS\nlogon 1\nEND\n");
}

} // namespace

int main(int argc, char **argv)
{
    // The application object exists before any test runs and lasts until RUN_ALL_TESTS returns.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// When gzip is offered in any form, the answer is gzip, even if br is listed first or weighted
// higher. Offering only br or identity gives an unpacked answer. The decompressed body always
// equals the plain one.
TEST(DemoServer, PacksTextAnswersWithGzipAndNeverWithBrotli)
{
    ServerProcess server({u"--declarations"_qs, u"30"_qs});
    ASSERT_GT(server.port(), 0);
    // A range from 2000 to 2100 without a zone takes in all 30 declarations, which makes the body
    // large.
    const std::string overview = criteria(u"2000-01-01T00:00:00"_qs, u"2100-01-01T00:00:00"_qs);
    const auto answer = [&](const char *acceptEncoding) {
        httplib::Client c = server.client();
        c.set_basic_auth(kDemoData, kDemoPass);
        // The client unpacks what it receives; the header tells what was sent.
        c.set_decompress(true);
        httplib::Headers headers;
        if (acceptEncoding)
            headers.emplace("Accept-Encoding", acceptEncoding);
        return c.Post(kDataPath, headers, overview, "text/xml; charset=UTF-8");
    };
    const httplib::Result plain = answer(nullptr);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    // Without Accept-Encoding the answer is not packed.
    EXPECT_FALSE(plain->has_header("Content-Encoding"));

    const struct
    {
        const char *offered;
        const char *expected; // "" for none
    } cases[] = {
        {"gzip, deflate", "gzip"},
        {"zstd, br, gzip, deflate", "gzip"}, // what Qt offers unless told otherwise
        {"br;q=1.0, gzip;q=0.5", "gzip"},
        {"br", ""},
        {"identity", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offered);
        const httplib::Result r = answer(c.offered);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Encoding"), c.expected);
        // After unpacking, every answer must equal the unpacked one.
        EXPECT_EQ(r->body, plain->body);
    }
}
