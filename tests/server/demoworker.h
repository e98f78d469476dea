#pragma once

#include "server/networkthread.h"
#include "server/soapservices.h"
#include "soaptestsupport.h"
#include "support/demoserverprocess.h"

#include <QThread>

#include <functional>
#include <memory>

// Runs `work` with the stand-in server's data-access service on a thread of its own, as the
// program does, and returns the text of the VelmaroError it threw. The network connections
// close as it ends, so the server can stop at once.
inline QString runOnWorkerThread(const DemoServerProcess &server,
                                 const std::function<void(IDataAccessServicePortType &)> &work,
                                 const HttpTransportSettings &settings = {})
{
    QString error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        error = errorOf([&] {
            DataAccessService service(
                std::make_shared<HttpSoapTransport>(settings),
                dataAccessEndpoint(server.baseUrl(), u"demo"_qs, u"10001"_qs, u"1"_qs, u"demo"_qs),
                SoapNamespaces::defaults());
            work(service);
        });
    }));
    worker->start();
    worker->wait();
    NetworkThread::closeIdleConnections();
    return error;
}
