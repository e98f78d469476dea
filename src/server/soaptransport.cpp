#include "server/soaptransport.h"

#include "config/options.h"
#include "server/httpfetch.h"
#include "server/networkthread.h"
#include "util/velmaroerror.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace {

// A plain pointer: nothing to destroy when the thread ends, which MinGW's thread_local cannot
// be trusted with.
constinit thread_local const ThreadAbortCheck *t_abortCheck = nullptr;

// Every call waiting for its answer waits on this one condition: a reply that arrives, or a
// wake-up for the abort checks, wakes them all, and each looks at what concerns it.
std::mutex g_waitMutex;
std::condition_variable g_waitCondition;
quint64 g_wakeUps = 0; // wakeWaitingCalls() so far

// The abort checks are let alone for this long, so a quick answer is never cut off.
constexpr std::chrono::seconds kAbortCheckAfter{1};

// The groups whose waiters wakeWaitingCalls() wakes as well.
std::mutex g_groupsMutex;
std::set<SoapCallGroup *> g_groups;

// What a finished fetch gives the caller, the password masked.
SoapResult soapResultOf(const HttpFetchResult &fetched, const QString &password)
{
    SoapResult result{fetched.ok, fetched.httpStatus, fetched.errorText, fetched.body,
                      fetched.aborted};
    result.errorText = withoutSecret(result.errorText, password);
    return result;
}

SoapResult abortedResult()
{
    SoapResult result;
    result.aborted = true;
    result.errorText = u"Der Abruf wurde abgebrochen."_qs;
    return result;
}

// Sends `request` from the network thread as a call of `calls`; `done` follows there with its
// result, the password masked. Every call of HttpSoapTransport, waited for or not, goes here.
void sendFromNetworkThread(HttpFetchRequest request, const QString &password, SoapCallGroup &calls,
                           const SoapTransport::Done &done)
{
    QMetaObject::invokeMethod(
        NetworkThread::context(),
        [request = std::move(request), password, &calls, done]() mutable {
            if (calls.isAborted()) {
                done(abortedResult(), nullptr);
                return;
            }
            QNetworkAccessManager &manager = NetworkThread::acquire(request.caCertificateFile);
            auto *fetch = new HttpFetch(manager, std::move(request), NetworkThread::context());
            const QPointer<HttpFetch> alive(fetch);
            const quint64 id = calls.add([alive] {
                QMetaObject::invokeMethod(
                    NetworkThread::context(),
                    [alive] {
                        if (alive)
                            alive->abort();
                    },
                    Qt::QueuedConnection);
            });
            QObject::connect(
                fetch, &HttpFetch::finished, fetch,
                [&calls, id, fetch, &manager, password, done](const HttpFetchResult &result) {
                    calls.remove(id);
                    NetworkThread::release(manager);
                    fetch->deleteLater();
                    done(soapResultOf(result, password), nullptr);
                });
            fetch->start();
            // An abort of the whole group may have come between the first look and add().
            if (calls.isAborted())
                fetch->abort();
        },
        Qt::QueuedConnection);
}

// Waits for `result` (under g_waitMutex) to be set; `check` (may be empty) is asked as
// SoapTransport says, and `abort` is called once when it says so.
SoapResult waitFor(std::optional<SoapResult> &result, const std::function<bool()> &check,
                   const std::function<void()> &abort)
{
    const auto checkFrom = std::chrono::steady_clock::now() + kAbortCheckAfter;
    std::unique_lock lock(g_waitMutex);
    bool abortSent = false;
    for (;;) {
        if (result)
            return std::move(*result);
        if (!check || abortSent) {
            g_waitCondition.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < checkFrom) {
            g_waitCondition.wait_until(lock, checkFrom);
            continue;
        }
        const quint64 seen = g_wakeUps;
        lock.unlock();
        // A check that fails ends the call.
        bool wanted = true;
        try {
            wanted = check();
        } catch (...) {
        }
        if (wanted)
            abort();
        lock.lock();
        if (wanted) {
            abortSent = true;
            continue;
        }
        g_waitCondition.wait(lock, [&] { return result || g_wakeUps != seen; });
    }
}

// Tests shorten the limits before a run starts; runs read them on their own threads.
std::mutex g_testLimitsMutex;
HttpTestLimits g_testLimits;

} // namespace

void wakeWaitingCalls()
{
    {
        std::lock_guard lock(g_waitMutex);
        ++g_wakeUps;
        g_waitCondition.notify_all();
    }
    std::lock_guard lock(g_groupsMutex);
    for (SoapCallGroup *group : g_groups) {
        std::function<void()> wake;
        {
            std::lock_guard groupLock(group->m_mutex);
            wake = group->m_wake;
        }
        if (wake)
            wake();
    }
}

SoapCallGroup::SoapCallGroup()
{
    std::lock_guard lock(g_groupsMutex);
    g_groups.insert(this);
}

SoapCallGroup::~SoapCallGroup()
{
    std::lock_guard lock(g_groupsMutex);
    g_groups.erase(this);
}

void SoapCallGroup::abortAll()
{
    std::map<quint64, std::function<void()>> calls;
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        calls = m_calls;
    }
    for (const auto &[id, abort] : calls)
        abort();
    // Blocking calls run beside (runBesideCalls) ask their checks again.
    wakeWaitingCalls();
}

bool SoapCallGroup::abortWanted() const
{
    std::function<bool()> check;
    {
        std::lock_guard lock(m_mutex);
        check = m_abortCheck;
    }
    if (!check)
        return false;
    try {
        return check();
    } catch (...) {
        return true;
    }
}

void SoapCallGroup::setWake(std::function<void()> wake)
{
    std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

quint64 SoapCallGroup::add(std::function<void()> abort)
{
    std::lock_guard lock(m_mutex);
    m_calls.emplace(++m_lastId, std::move(abort));
    return m_lastId;
}

void SoapCallGroup::remove(quint64 id)
{
    std::lock_guard lock(m_mutex);
    m_calls.erase(id);
}

void SoapCallGroup::offerAbortCheck(const std::function<bool()> &check)
{
    std::lock_guard lock(m_mutex);
    if (!m_abortCheck && check)
        m_abortCheck = check;
}

void runBesideCalls(SoapCallGroup &calls, std::function<void()> task)
{
    // As many threads as a run may have calls in flight; the global pool has one per core.
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(16);
        return threads;
    }();
    pool->start([&calls, task = std::move(task)] {
        const ThreadAbortCheck abortWithGroup([&calls] { return calls.isAborted(); });
        task();
    });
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

void SoapTransport::postAsync(const SoapRequest &request, BodySink sink, SoapCallGroup &calls,
                              Done done)
{
    runBesideCalls(calls, [this, request, sink = std::move(sink), done = std::move(done)] {
        SoapResult result;
        std::exception_ptr failure;
        try {
            result = sink ? postStreamed(request, sink) : post(request);
        } catch (...) {
            failure = std::current_exception();
        }
        done(std::move(result), failure);
    });
}

HttpFetchRequest HttpSoapTransport::fetchRequest(const SoapRequest &request,
                                                 const BodySink &sink) const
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
    // The sink is called on the network thread while this thread waits for the end.
    fetch.sink = sink;
    fetch.maxStreamedBytes = m_settings.maxStreamedDocumentBytes;
    return fetch;
}

SoapResult HttpSoapTransport::send(const SoapRequest &request, const BodySink &sink)
{
    HttpFetchRequest fetch = fetchRequest(request, sink);
    std::function<bool()> check = m_abortCheck;
    if (const ThreadAbortCheck *threadCheck = ThreadAbortCheck::current())
        check = [threadCheck, own = m_abortCheck] { return (*threadCheck)() || (own && own()); };
    // The asynchronous call, waited for: its own group aborts it.
    SoapCallGroup call;
    std::optional<SoapResult> result;
    sendFromNetworkThread(std::move(fetch), request.password, call,
                          [&result](SoapResult answer, std::exception_ptr) {
                              std::lock_guard lock(g_waitMutex);
                              result = std::move(answer);
                              g_waitCondition.notify_all();
                          });
    return waitFor(result, check, [&call] { call.abortAll(); });
}

void HttpSoapTransport::postAsync(const SoapRequest &request, BodySink sink, SoapCallGroup &calls,
                                  Done done)
{
    calls.offerAbortCheck(m_abortCheck);
    sendFromNetworkThread(fetchRequest(request, sink), request.password, calls, done);
}
