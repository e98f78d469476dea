#include "server/soaptransport.h"

#include "config/options.h"
#include "server/httpfetch.h"
#include "util/velmaroerror.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>

#include <mutex>
#include <utility>

namespace {

// A plain pointer: nothing to destroy when the thread ends, which MinGW's thread_local cannot
// be trusted with.
constinit thread_local const ThreadAbortCheck *t_abortCheck = nullptr;

// Qt reuses an open connection whatever TLS configuration a later request carries, so a
// connection verified against one set of authorities must not serve another: one manager per
// thread and CA file (the program uses one CA setting, hence one manager per thread).
// QThreadStorage rather than thread_local: MinGW runs thread_local destructors after the
// thread's emulated storage is gone, which corrupts the heap when a worker thread ends.
QHash<QString, QPointer<QNetworkAccessManager>> &threadManagers()
{
    static QThreadStorage<QHash<QString, QPointer<QNetworkAccessManager>>> managers;
    return managers.localData();
}

QNetworkAccessManager &threadManager(const QString &caFile)
{
    QPointer<QNetworkAccessManager> &manager = threadManagers()[caFile];
    if (!manager) {
        manager = new QNetworkAccessManager;
        QThread *thread = QThread::currentThread();
        QCoreApplication *app = QCoreApplication::instance();
        if (app && app->thread() == thread)
            manager->setParent(app);
        else
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
    return *manager;
}

// Tests shorten the limits before a run starts; runs read them on their own threads.
std::mutex g_testLimitsMutex;
HttpTestLimits g_testLimits;

} // namespace

void releaseThreadNetwork()
{
    for (const QPointer<QNetworkAccessManager> &manager : std::as_const(threadManagers()))
        delete manager.data();
    threadManagers().clear();
}

QString withoutSecret(QString text, const QString &password)
{
    if (password.size() >= 3)
        text.replace(password, u"***"_qs);
    return text;
}

HttpTransportSettings HttpTransportSettings::fromOptions()
{
    HttpTransportSettings settings;
    settings.caCertificateFile = optionValue(OptionKeys::SoapCaFile);
    HttpTestLimits limits;
    {
        std::lock_guard lock(g_testLimitsMutex);
        limits = g_testLimits;
    }
    if (limits.timeouts.count() > 0) {
        settings.connectTimeout = limits.timeouts;
        settings.transferTimeout = limits.timeouts;
    }
    if (limits.deadline.count() > 0)
        settings.answerDeadline = limits.deadline;
    if (limits.lowSpeedTime.count() > 0)
        settings.lowSpeedTime = limits.lowSpeedTime;
    if (limits.maxAnswerBytes > 0) {
        settings.maxAnswerBytes = limits.maxAnswerBytes;
        settings.maxDocumentBytes = limits.maxAnswerBytes;
        settings.maxStreamedDocumentBytes = limits.maxAnswerBytes;
    }
    return settings;
}

void setHttpTestLimits(const HttpTestLimits &limits)
{
    std::lock_guard lock(g_testLimitsMutex);
    g_testLimits = limits;
}

HttpSoapTransport::HttpSoapTransport(HttpTransportSettings settings)
    : m_settings(std::move(settings))
{
}

SoapResult SoapTransport::postStreamed(const SoapRequest &request, const BodySink &sink)
{
    SoapResult result = post(request);
    if (!result.ok)
        return result;
    try {
        sink(std::exchange(result.body, QByteArray()));
    } catch (const VelmaroError &e) {
        result.ok = false;
        result.errorText = e.message();
    }
    return result;
}

ThreadAbortCheck::ThreadAbortCheck(std::function<bool()> check)
    : m_check(std::move(check))
    , m_outer(t_abortCheck)
{
    t_abortCheck = this;
}

ThreadAbortCheck::~ThreadAbortCheck()
{
    t_abortCheck = m_outer;
}

bool ThreadAbortCheck::operator()() const
{
    return m_check() || (m_outer && (*m_outer)());
}

const ThreadAbortCheck *ThreadAbortCheck::current()
{
    return t_abortCheck;
}

SoapResult HttpSoapTransport::post(const SoapRequest &request)
{
    return send(request, {});
}

SoapResult HttpSoapTransport::postStreamed(const SoapRequest &request, const BodySink &sink)
{
    return send(request, sink);
}

SoapResult HttpSoapTransport::send(const SoapRequest &request, const BodySink &sink)
{
    HttpFetchRequest fetch;
    fetch.url = request.endpoint;
    fetch.post = true;
    fetch.body = request.body;
    // Credentials go in the header only; the fetch drops user info typed into the address.
    fetch.headers = {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/xml; charset=utf-8")},
        {QByteArrayLiteral("SOAPAction"), QByteArrayLiteral("\"\"")},
        {QByteArrayLiteral("Authorization"),
         "Basic " + (request.userName + u':' + request.password).toUtf8().toBase64()},
    };
    fetch.peer = HttpPeer::CustomsServer;
    fetch.connectTimeout = m_settings.connectTimeout;
    fetch.transferTimeout = m_settings.transferTimeout;
    fetch.deadline = m_settings.answerDeadline;
    fetch.bodyDeadline =
        request.document ? std::chrono::milliseconds(0) : m_settings.dataAnswerDeadline;
    fetch.lowSpeedBytes = m_settings.lowSpeedBytes;
    fetch.lowSpeedTime = m_settings.lowSpeedTime;
    // A streamed document is not held: only the body of an error status is, as small as a data
    // answer.
    fetch.maxBytes =
        request.document && !sink ? m_settings.maxDocumentBytes : m_settings.maxAnswerBytes;
    fetch.caCertificateFile = m_settings.caCertificateFile;
    fetch.abortCheck = m_abortCheck;
    if (const ThreadAbortCheck *threadCheck = ThreadAbortCheck::current())
        fetch.abortCheck = [threadCheck, own = m_abortCheck] {
            return (*threadCheck)() || (own && own());
        };
    fetch.sink = sink;
    fetch.maxStreamedBytes = m_settings.maxStreamedDocumentBytes;

    const HttpFetchResult fetched =
        HttpFetch::fetchAndWait(threadManager(m_settings.caCertificateFile), std::move(fetch));
    SoapResult result{fetched.ok, fetched.httpStatus, fetched.errorText, fetched.body,
                      fetched.aborted};
    result.errorText = withoutSecret(result.errorText, request.password);
    return result;
}
