#pragma once

#include "server/soapcodec.h"
#include "server/soaptransport.h"
#include "util/velmaroerror.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <string>

// The transport tests spin event loops; one application object serves the whole process.
// It is never destroyed, so nothing of Qt's network stack is torn down after its plugins.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "server_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Records each request and answers with the next scripted result (the last one repeats).
class ScriptedTransport : public SoapTransport
{
public:
    explicit ScriptedTransport(QList<SoapResult> answers)
        : m_answers(std::move(answers))
    {
    }
    SoapResult post(const SoapRequest &request) override
    {
        requests.append(request);
        return m_answers.at(std::min(requests.size(), m_answers.size()) - 1);
    }
    QList<SoapRequest> requests;

private:
    QList<SoapResult> m_answers;
};

inline SoapResult okBody(const QByteArray &body)
{
    return {true, 200, QString(), body};
}

// A response envelope of `operation` whose "out" holds `out` (no "out" when null). The
// export and core record namespaces are bound to the prefixes "e" and "c" on the envelope.
inline QByteArray responseEnvelope(const char *operation, const char *out)
{
    const SoapNamespaces ns = SoapNamespaces::defaults();
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:e=\"";
    body += ns.exportRecord.toUtf8() + "\" xmlns:c=\"" + ns.coreRecord.toUtf8()
            + "\"><soap:Body><s:" + operation + "Response xmlns:s=\"" + ns.service.toUtf8() + "\">";
    if (out)
        body += QByteArray("<s:out>") + out + "</s:out>";
    body += QByteArray("</s:") + operation + "Response></soap:Body></soap:Envelope>";
    return body;
}

inline QByteArray faultEnvelope(const char *faultString)
{
    return QByteArray("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                      "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>")
           + faultString + "</faultstring></soap:Fault></soap:Body></soap:Envelope>";
}

// The message of the VelmaroError `f` throws, or "(kein Fehler)".
template<typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const VelmaroError &e) {
        return e.message();
    }
    return u"(kein Fehler)"_qs;
}
