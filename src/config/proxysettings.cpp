/*
 * Reads the proxy options and builds the QNetworkProxy from them. readProxySettings gathers the
 * stored texts, networkProxyFor checks the port and builds the proxy, and networkProxyFromOptions
 * chains the two.
 */
#include "config/proxysettings.h"

#include "config/keystring.h"
#include "config/options.h"
#include "util/velmaroerror.h"

ProxySettings readProxySettings()
{
    ProxySettings settings;
    // The comparison is exact and case-sensitive, so "true" or " True" leave the proxy off.
    settings.useProxy = ReadOption(OptionKeys::UseProxy.name) == u"True";
    settings.server = ReadOption(OptionKeys::ProxyServer.name);
    settings.port = ReadOption(OptionKeys::ProxyPort.name);
    settings.user = unscrambleCredential(ReadOption(OptionKeys::ProxyUser.name));
    settings.password = unscrambleCredential(ReadOption(OptionKeys::ProxyPass.name));
    return settings;
}

QNetworkProxy networkProxyFor(const ProxySettings &settings)
{
    if (!settings.useProxy)
        return QNetworkProxy(QNetworkProxy::DefaultProxy);

    bool ok = false;
    // Blanks around the number are ignored, so " 8080 " gives 8080, while "80a" or "-1" leave ok
    // false.
    const uint port = settings.port.trimmed().toUInt(&ok);
    if (!ok || port > 65535) {
        constexpr qsizetype kShown = 20;
        // At most 20 characters are quoted, so a 30-character entry shows its first 20 followed by
        // an ellipsis.
        const QString shown =
            settings.port.size() <= kShown ? settings.port : settings.port.left(kShown) + u"…"_qs;
        throw VelmaroError(u"Der gespeicherte Proxy-Port „%1“ ist keine gültige Portnummer (0 bis "
                           u"65535). Bitte korrigieren Sie ihn unter „Datei“ → "
                           u"„Proxy-Einstellungen“."_qs.arg(shown));
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, settings.server, quint16(port), settings.user,
                         settings.password);
}

QNetworkProxy networkProxyFromOptions()
{
    return networkProxyFor(readProxySettings());
}
