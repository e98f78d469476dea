#pragma once

#include <QNetworkProxy>
#include <QString>

// The HTTP proxy of the program's own downloads (update check and update download), as the
// proxy dialog keeps it in the options. The SOAP connections do not use it.
struct ProxySettings
{
    bool useProxy = false; // only the stored text "True" switches it on
    QString server;
    QString port;     // as stored; checked when the proxy is built
    QString user;     // plain
    QString password; // plain
};

// The proxy options with user and password unscrambled. Throws VelmaroError when the options
// file cannot be read.
ProxySettings readProxySettings();

// The proxy for a QNetworkAccessManager. Switched off gives QNetworkProxy::DefaultProxy, so a
// manager that had a proxy set earlier in the run goes back to the default at once. Throws
// VelmaroError (German, without user or password) when the proxy is on and the port is not a
// whole number from 0 to 65535.
QNetworkProxy networkProxyFor(const ProxySettings &settings);

// readProxySettings() turned into the proxy by networkProxyFor().
QNetworkProxy networkProxyFromOptions();
