/*
 * Checks the request side and the service wrappers over a scripted transport: the exact envelope
 * each operation sends, how endpoints are built from a base URL and login parts, how results and
 * failures reach the caller, which settings come from the options, and that streaming a document
 * gives what the buffered read gives. ScriptedTransport answers with the SoapResult values it is
 * given and records each request, so a test can inspect its body, user name, password and document
 * flag. Services get the transport through a shared_ptr with an empty deleter, so the object the
 * test owns is never deleted by them.
 */
#include "config/options.h"
#include "server/soapservices.h"
#include "soaptestsupport.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <utility>

namespace {

// Expected start of every request, byte for byte: XML declaration, the SOAP 1.1 and XML Schema
// instance namespaces, and the service namespace bound to s: on the Body.
const QByteArray envelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<soap:Body xmlns:s=\"http://ws.velmaro.example/service\">";
// Requests end with a newline after the closing envelope tag.
const QByteArray envelopeEnd = "</soap:Body></soap:Envelope>\n";

// Builds the expected body for operation `name`: a self-closing element when there are no
// arguments, otherwise the arguments wrapped in it; bodies are compared byte for byte, so the form
// matters.
QByteArray operation(const char *name, const QByteArray &arguments)
{
    const QByteArray open = QByteArray("<s:") + name;
    if (arguments.isEmpty())
        return envelopeStart + open + "/>" + envelopeEnd;
    return envelopeStart + open + ">" + arguments + "</s:" + name + ">" + envelopeEnd;
}

// A data access service on the test transport with fixed login parts; the no-op deleter leaves the
// transport's lifetime to the caller.
DataAccessService dataAccess(SoapTransport &t)
{
    return DataAccessService(
        std::shared_ptr<SoapTransport>(&t, [](SoapTransport *) {}),
        dataAccessEndpoint(u"https://zoll.example"_qs, u"max"_qs, u"4711"_qs, u"0001"_qs, u"pw"_qs),
        SoapNamespaces::defaults());
}

} // namespace

TEST(SoapRequests, EachOperationSendsItsWholeEnvelope)
{
    // How the id argument must appear: every digit of the 64-bit value, written as in0.
    const QByteArray in0Id = "<s:in0>9007199254740993</s:in0>";
    // That value is 2^53 + 1, so a detour through double would change its last digit.
    const TXSLongEx id(9007199254740993LL); // beyond a double's exact range
    const struct
    {
        const char *name;
        std::function<void(SoapTransport &)> call;
        QByteArray expected;
    } cases[] = {
        {"logon",
         [](SoapTransport &t) {
             LogonService(
                 std::shared_ptr<SoapTransport>(&t, [](auto *) {}),
                 logonEndpoint(u"https://zoll.example"_qs, u"max"_qs, u"4711"_qs, u"pw"_qs),
                 SoapNamespaces::defaults())
                 .logon();
         },
         operation("logon", {})},
        {"verifyConnection",
         [](SoapTransport &t) {
             ConnectionVerifyService(std::shared_ptr<SoapTransport>(&t, [](auto *) {}),
                                     connectionVerifyEndpoint(u"https://zoll.example"_qs),
                                     SoapNamespaces::defaults())
                 .verifyConnection();
         },
         operation("verifyConnection", {})},
        {"getUebersichtVorgangExpByCriteria",
         [](SoapTransport &t) {
             // A period from 1 to 31 May is sent as BETWEEN on created, from midnight of the first
             // day to midnight after the last, 2024-06-01, in UTC with milliseconds; the empty
             // second argument becomes an empty in1.
             dataAccess(t).getUebersichtVorgangExpByCriteria(
                 {periodCriteria(QDate(2024, 5, 1), QDate(2024, 5, 31))}, {});
         },
         operation("getUebersichtVorgangExpByCriteria",
                   "<s:in0 xmlns:c=\"http://ws.velmaro.example/record/core\"><c:CriteriaDto>"
                   "<c:compareOperator>BETWEEN</c:compareOperator><c:name>created</c:name>"
                   "<c:valueTimestamp1>2024-05-01T00:00:00.000Z</c:valueTimestamp1>"
                   "<c:valueTimestamp2>2024-06-01T00:00:00.000Z</c:valueTimestamp2>"
                   "</c:CriteriaDto></s:in0><s:in1/>")},
        {"getExpDatKopfByVorgang",
         [&](SoapTransport &t) { dataAccess(t).getExpDatKopfByVorgang(id); },
         operation("getExpDatKopfByVorgang", in0Id)},
        {"getExpDatWareByVorgang",
         [&](SoapTransport &t) { dataAccess(t).getExpDatWareByVorgang(id); },
         operation("getExpDatWareByVorgang", in0Id)},
        {"getLogbuchReport", [&](SoapTransport &t) { dataAccess(t).getLogbuchReport(id); },
         operation("getLogbuchReport", in0Id)},
        {"getExpRelKopfByVorgang",
         [&](SoapTransport &t) { dataAccess(t).getExpRelKopfByVorgang(TXSLongEx(-1)); },
         operation("getExpRelKopfByVorgang", "<s:in0>-1</s:in0>")},
        {"getExpNotKopfByVorgang",
         [&](SoapTransport &t) { dataAccess(t).getExpNotKopfByVorgang(TXSLongEx(0)); },
         operation("getExpNotKopfByVorgang", "<s:in0>0</s:in0>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One canned answer without an out element per case; only the request sent is checked
        // here.
        ScriptedTransport transport({okBody(responseEnvelope(c.name, nullptr))});
        c.call(transport);
        // Exactly one request per call, so nothing is sent twice.
        ASSERT_EQ(transport.requests.size(), 1);
        EXPECT_TRUE(sameBytes(transport.requests[0].body, c.expected))
            << transport.requests[0].body.toStdString();
    }
}

TEST(SoapServices, EndpointsAppendThePathAndComposeTheUserNames)
{
    const SoapEndpoint data = dataAccessEndpoint(u"https://zoll.example:8443/"_qs, u"max"_qs,
                                                 u"4711"_qs, u""_qs, u"pw"_qs);
    EXPECT_EQ(data.url.toString(), u"https://zoll.example:8443//pelto/xfire/dataAccessService"_qs);
    // User, number and client are joined with @; an empty client still leaves its separator.
    EXPECT_EQ(data.userName, u"max@4711@"_qs);
    const SoapEndpoint logon =
        logonEndpoint(u"http://zoll.example"_qs, u"max"_qs, u"4711"_qs, u"pw"_qs);
    EXPECT_EQ(logon.url.toString(), u"http://zoll.example/pelto/cxf/logonService"_qs);
    // Logon has no client part, so only user and number are joined.
    EXPECT_EQ(logon.userName, u"max@4711"_qs);
    const SoapEndpoint verify = connectionVerifyEndpoint(u"https://zoll.example"_qs);
    EXPECT_EQ(verify.url.toString(),
              u"https://zoll.example/pelto/xfire/connectionVerifyService"_qs);
    // Connection checks use a fixed user name and password, independent of the login passed
    // elsewhere.
    EXPECT_EQ(verify.userName, u"probeLinkWatcher"_qs);
    EXPECT_EQ(verify.password, u"probeLinkWatcher"_qs);
}

TEST(SoapServices, ResultsAndFailuresReachTheCaller)
{
    // A password that must never show in an error message, even when the server echoes it.
    const QString password = u"Geheim!Passwort-42"_qs;
    const auto service = [&](ScriptedTransport &t) {
        return DataAccessService(std::shared_ptr<SoapTransport>(&t, [](SoapTransport *) {}),
                                 dataAccessEndpoint(u"https://zoll.example"_qs, u"max"_qs,
                                                    u"4711"_qs, u"0001"_qs, password),
                                 SoapNamespaces::defaults());
    };

    // Nil or missing results are no record, an empty list, no bytes, false.
    ScriptedTransport nil(
        {okBody(responseEnvelope("getExpDatKopfByVorgang", nullptr)
                    .replace("</s:getExp", "<s:out xsi:nil=\"true\"/></s:getExp"))});
    // A nil out element becomes an empty optional.
    EXPECT_EQ(service(nil).getExpDatKopfByVorgang(TXSLongEx(1)).has_value(), false);
    ScriptedTransport none(
        {okBody(responseEnvelope("getUebersichtVorgangExpByCriteria", nullptr))});
    // A missing out element gives an empty list.
    EXPECT_TRUE(service(none).getUebersichtVorgangExpByCriteria({}, {}).isEmpty());
    ScriptedTransport pdf({okBody(responseEnvelope("getLogbuchReport", "JVBERg=="))});
    // getLogbuchReport returns the base64-decoded bytes of out directly.
    EXPECT_EQ(service(pdf).getLogbuchReport(TXSLongEx(1)), QByteArray("%PDF"));
    ScriptedTransport notReady({okBody(responseEnvelope("verifyConnection", "false"))});
    EXPECT_FALSE(
        ConnectionVerifyService(std::shared_ptr<SoapTransport>(&notReady, [](SoapTransport *) {}),
                                connectionVerifyEndpoint(u"https://zoll.example"_qs),
                                SoapNamespaces::defaults())
            .verifyConnection());

    // Failures: the fault of an error status wins over the status; the password never shows.
    const struct
    {
        const char *what;
        SoapResult answer;
        QString expected;
    } failures[] = {
        {"fault with status 500",
         {false, 500, u"Der Server … HTTP-Status 500 beantwortet."_qs,
          faultEnvelope("Vorgang 1 unbekannt")},
         u"Der Server meldet einen Fehler: Vorgang 1 unbekannt"_qs},
        {"fault echoing the password",
         {false, 500, u"HTTP-Status 500"_qs, faultEnvelope("Kennwort Geheim!Passwort-42 falsch")},
         u"Der Server meldet einen Fehler: Kennwort *** falsch"_qs},
        {"fault with status 200", okBody(faultEnvelope("Sperre")),
         u"Der Server meldet einen Fehler: Sperre"_qs},
        {"status without fault",
         {false, 401, u"Die Anmeldung am Server wurde abgelehnt (HTTP-Status 401)."_qs,
          "<html>401</html>"},
         u"Die Anmeldung am Server wurde abgelehnt (HTTP-Status 401)."_qs},
        {"transport error", {false, 0, u"Zeitüberschreitung"_qs, {}}, u"Zeitüberschreitung"_qs},
        {"malformed answer", okBody("<soap:Envelope"), u"kein gültiges XML"_qs},
    };
    // A fault in the body beats the status message, an echoed password becomes ***, a body without
    // fault leaves the status message, and a transport error with status 0 passes its message on.
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        ScriptedTransport transport({f.answer});
        const QString error =
            errorOf([&] { service(transport).getExpDatKopfByVorgang(TXSLongEx(1)); });
        EXPECT_TRUE(error.contains(f.expected)) << error.toStdString();
        EXPECT_FALSE(error.contains(password)) << error.toStdString();
        ASSERT_EQ(transport.requests.size(), 1); // no retry
        // The request carries the composed user name and the plain password; only the messages
        // hide it.
        EXPECT_EQ(transport.requests[0].userName, u"max@4711@0001"_qs);
        EXPECT_EQ(transport.requests[0].password, password);
    }
}

TEST(SoapServices, NamespacesAndCaFileComeFromTheOptions)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    const SoapNamespaces builtIn = SoapNamespaces::defaults();
    // With nothing configured, the built-in namespaces and no CA file are used.
    EXPECT_EQ(SoapNamespaces::fromOptions().exportRecord, builtIn.exportRecord);
    EXPECT_TRUE(HttpTransportSettings::fromOptions().caCertificateFile.isEmpty());

    // Only the export namespace is changed; the other URIs stay built-in.
    setOptionValue(OptionKeys::SoapNsExportRecord, u"urn:zoll:export"_qs);
    setOptionValue(OptionKeys::SoapCaFile, u"/etc/velmaro/ca.pem"_qs);
    const SoapNamespaces configured = SoapNamespaces::fromOptions();
    EXPECT_EQ(configured.exportRecord, u"urn:zoll:export"_qs);
    EXPECT_EQ(configured.service, builtIn.service);
    EXPECT_EQ(configured.coreRecord, builtIn.coreRecord);
    EXPECT_EQ(HttpTransportSettings::fromOptions().caCertificateFile, u"/etc/velmaro/ca.pem"_qs);
    // Default timeouts: 60 seconds to connect and an hour for the transfer.
    EXPECT_EQ(HttpTransportSettings::fromOptions().connectTimeout, std::chrono::seconds(60));
    EXPECT_EQ(HttpTransportSettings::fromOptions().transferTimeout, std::chrono::seconds(3600));
    // The deadline for a whole answer leaves the hour of silence its full length.
    const HttpTransportSettings defaults = HttpTransportSettings::fromOptions();
    EXPECT_GT(defaults.answerDeadline, defaults.connectTimeout + defaults.transferTimeout);
    // The test limits shorten only what they name, and only until they are cleared.
    HttpTestLimits limits;
    limits.deadline = std::chrono::milliseconds(1500);
    setHttpTestLimits(limits);
    EXPECT_EQ(HttpTransportSettings::fromOptions().answerDeadline, std::chrono::milliseconds(1500));
    EXPECT_EQ(HttpTransportSettings::fromOptions().transferTimeout, std::chrono::seconds(3600));
    // An empty HttpTestLimits is how the limits are cleared.
    setHttpTestLimits({});
    EXPECT_EQ(HttpTransportSettings::fromOptions().answerDeadline, defaults.answerDeadline);

    // A record in the configured namespace is read; the built-in one is then foreign.
    const QByteArray body =
        responseEnvelope("getExpDatKopfByVorgang", "<e:mrn>alt</e:mrn>")
            .replace("\"><soap:Body>", "\" xmlns:z=\"urn:zoll:export\"><soap:Body>")
            .replace("</s:out>", "<z:mrn>neu</z:mrn></s:out>");
    // The body binds z: to the configured URI and adds z:mrn after e:mrn; with the configured
    // namespaces e:mrn is foreign, so only "neu" is read.
    const SoapField<ExpDatKopfDto> kopf =
        SoapCodec::readResult<ExpDatKopfDto>(body, configured, u"getExpDatKopfByVorgang");
    EXPECT_EQ(kopf.value().mrn.value(), u"neu"_qs);
}

// A document streamed to its writer is what the operation reads from the same answer, for
// every shape of answer: present, empty, nil, missing, in a record, a fault with or without
// an error status (cut to a readable length), broken XML or base64.
TEST(SoapServices, AStreamedDocumentIsWhatTheOperationReads)
{
    // A fault of 20000 characters, long enough for the message to be cut.
    const QByteArray longFault(20000, 'x');
    const auto record = [](const char *operation, const char *fields) {
        return okBody(responseEnvelope(operation, fields));
    };
    const struct
    {
        const char *what;
        DocumentKind kind;
        SoapResult answer;
    } cases[] = {
        {"log book", DocumentKind::Logbuch,
         okBody(responseEnvelope("getLogbuchReport", "JVBERg=="))},
        {"empty log book", DocumentKind::Logbuch, okBody(responseEnvelope("getLogbuchReport", ""))},
        {"no log book", DocumentKind::Logbuch,
         okBody(responseEnvelope("getLogbuchReport", nullptr))},
        {"nil log book", DocumentKind::Logbuch,
         okBody(responseEnvelope("getLogbuchReport", nullptr)
                    .replace("</s:getLog", "<s:out xsi:nil=\"true\"/></s:getLog"))},
        {"ABD", DocumentKind::ABD,
         record("getExpRelKopfByVorgang", "<e:mrn>24DE</e:mrn><e:pdf>JVBERi0x</e:pdf>")},
        {"ABD without pdf", DocumentKind::ABD,
         record("getExpRelKopfByVorgang", "<e:mrn>24DE</e:mrn>")},
        {"ABD with nil pdf", DocumentKind::ABD,
         record("getExpRelKopfByVorgang", "<e:pdf xsi:nil=\"true\">QUJD</e:pdf>")},
        {"no ABD", DocumentKind::ABD, record("getExpRelKopfByVorgang", nullptr)},
        {"proof of export", DocumentKind::Ausfuhrnachweis,
         record("getExpNotKopfByVorgang", "<e:pdf>\nJVBE\nRi0y\n</e:pdf>")},
        {"fault with status 200", DocumentKind::Logbuch, okBody(faultEnvelope("Sperre"))},
        {"long fault with status 500",
         DocumentKind::ABD,
         {false, 500, u"HTTP-Status 500"_qs, faultEnvelope(longFault.constData())}},
        {"answer cut after the document", DocumentKind::Logbuch,
         okBody(responseEnvelope("getLogbuchReport", "JVBERg==").chopped(30))},
        {"wrong operation", DocumentKind::Logbuch,
         okBody(responseEnvelope("getExpRelKopfByVorgang", "JVBERg=="))},
        {"broken base64", DocumentKind::Ausfuhrnachweis,
         record("getExpNotKopfByVorgang", "<e:pdf>JVB=Rg==</e:pdf>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTransport transport({c.answer});
        DataAccessService service = dataAccess(transport);
        // Runs one read through either the service's streamDocument or, by the qualified call that
        // skips virtual dispatch, the base interface's version, collecting written pieces; both
        // runs must give equal pairs.
        const auto fetch = [&](bool streamed) {
            QByteArray bytes;
            bool present = false;
            const auto write = [&](QByteArrayView piece) { bytes += piece; };
            const QString error = errorOf([&] {
                present = streamed ? service.streamDocument(c.kind, TXSLongEx(1), write)
                                   : service.IDataAccessServicePortType::streamDocument(
                                       c.kind, TXSLongEx(1), write);
            });
            // The outline's positions differ from the answer's by the document's length.
            static const QRegularExpression position(u" \\(Zeile \\d+, Spalte \\d+\\)"_qs);
            // What was written counts only when the document is there.
            return std::make_pair(present ? bytes : QByteArray(), QString(error).remove(position));
        };
        const auto streamed = fetch(true);
        EXPECT_EQ(streamed, fetch(false));
        // Cut fault messages stay under 2200 characters on the streamed path too.
        EXPECT_LT(streamed.second.size(), 2200);
        // The first request sent is marked as a document request.
        EXPECT_TRUE(transport.requests.at(0).document);
    }
}
