// The proxy of the program's own downloads, built from the stored proxy options.
#include "config/proxysettings.h"

#include "config/keystring.h"
#include "config/options.h"
#include "support/testutil.h"
#include "util/velmaroerror.h"

#include <optional>

namespace {

// nullopt means the option is never written, which differs from an empty string: an empty string
// is written and stored as an empty value.
struct StoredProxy
{
    std::optional<QString> use, server, port, user, password; // nullopt: option absent
};

// User and password are stored through scrambleCredential, while the cases expect plain text on
// the proxy, so reading must undo the scrambling.
void storeProxyOptions(const StoredProxy &stored)
{
    // Absent values are skipped, so "nothing stored" leaves the options file without any proxy
    // key.
    const auto put = [](const OptionKey &key, const std::optional<QString> &value) {
        if (value)
            WriteOption(key.name, *value);
    };
    put(OptionKeys::UseProxy, stored.use);
    put(OptionKeys::ProxyServer, stored.server);
    put(OptionKeys::ProxyPort, stored.port);
    // Empty strings are scrambled too; the "on, empty stored login" case expects them to come back
    // as an empty user and password.
    put(OptionKeys::ProxyUser,
        stored.user ? std::optional(scrambleCredential(*stored.user)) : std::nullopt);
    put(OptionKeys::ProxyPass,
        stored.password ? std::optional(scrambleCredential(*stored.password)) : std::nullopt);
}

} // namespace

// Each case gets a fresh home and a new options file, stores its values, and reads the proxy back.
TEST(ProxySettings, OptionsBecomeTheDownloadProxy)
{
    // The "off keeps a broken port unread" case shows the port is parsed only when the proxy is
    // on: "kein port" with "False" raises no error. A proxy that stays off keeps type
    // DefaultProxy, an empty host and port 0.
    const struct
    {
        const char *name;
        StoredProxy stored;
        QNetworkProxy::ProxyType type;
        QString host;
        quint16 port;
        QString user, password;
    } cases[] = {
        {"on with login",
         {u"True"_qs, u"proxy.example"_qs, u"8080"_qs, u"hans"_qs, u"gehéim 1"_qs},
         QNetworkProxy::HttpProxy,
         u"proxy.example"_qs,
         8080,
         u"hans"_qs,
         u"gehéim 1"_qs},
        {"on without login",
         {u"True"_qs, u"10.0.0.2"_qs, u"3128"_qs, {}, {}},
         QNetworkProxy::HttpProxy,
         u"10.0.0.2"_qs,
         3128,
         {},
         {}},
        {"on, empty stored login",
         {u"True"_qs, u"p"_qs, u"0"_qs, u""_qs, u""_qs},
         QNetworkProxy::HttpProxy,
         u"p"_qs,
         0,
         {},
         {}},
        {"highest port",
         {u"True"_qs, u"p"_qs, u"65535"_qs, {}, {}},
         QNetworkProxy::HttpProxy,
         u"p"_qs,
         65535,
         {},
         {}},
        // Only the exact text switches it on; anything else leaves the downloads direct.
        {"lower case true",
         {u"true"_qs, u"p"_qs, u"8080"_qs, u"u"_qs, u"x"_qs},
         QNetworkProxy::DefaultProxy,
         {},
         0,
         {},
         {}},
        {"off keeps a broken port unread",
         {u"False"_qs, u"p"_qs, u"kein port"_qs, {}, {}},
         QNetworkProxy::DefaultProxy,
         {},
         0,
         {},
         {}},
        {"nothing stored", {}, QNetworkProxy::DefaultProxy, {}, 0, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHome home;
        // The file must exist before WriteOption stores anything into it.
        ASSERT_TRUE(initOptionsFile());
        storeProxyOptions(c.stored);

        const QNetworkProxy proxy = networkProxyFromOptions();
        EXPECT_EQ(proxy.type(), c.type);
        EXPECT_EQ(proxy.hostName(), c.host);
        // Ports are compared as quint16: "0" and "65535" both pass, the ends of that range.
        EXPECT_EQ(proxy.port(), c.port);
        EXPECT_EQ(proxy.user(), c.user);
        EXPECT_EQ(proxy.password(), c.password);
    }
}

// Each text is rejected: empty, letters, a trailing letter, a negative, 65536 (one past quint16),
// a decimal, and 4294967297, which is 2^32 + 1 and would turn into 1 if narrowed to 16 or 32 bits
// without a range check.
TEST(ProxySettings, APortThatIsNoPortNumberIsAnErrorWithoutTheLogin)
{
    for (const QString &port :
         {u""_qs, u"abc"_qs, u"80a"_qs, u"-1"_qs, u"65536"_qs, u"4294967297"_qs, u"8.0"_qs}) {
        SCOPED_TRACE(port.toStdString());
        // The proxy is on, so the port has to be parsed; the login is set only to show that it
        // stays out of the error.
        const ProxySettings settings{true, u"proxy.example"_qs, port, u"hans"_qs,
                                     u"streng-geheim"_qs};
        try {
            // Must throw; reaching the next line means the port was accepted.
            networkProxyFor(settings);
            ADD_FAILURE() << "no error";
        } catch (const VelmaroError &e) {
            // The bad port is quoted in „…“, so even the empty port shows up as „“ in the message.
            EXPECT_TRUE(e.message().contains(u"„%1“"_qs.arg(port))) << e.what();
            // Neither the password nor the user name may appear in the message.
            EXPECT_FALSE(e.message().contains(u"streng-geheim"_qs)) << e.what();
            EXPECT_FALSE(e.message().contains(u"hans"_qs)) << e.what();
        }
    }
}

TEST(ProxySettings, AnUnreadableOptionsFileIsAnError)
{
    // No options file at all must give a VelmaroError, not a proxy built from default values.
    IsolatedHome home; // no options file at all
    EXPECT_THROW(readProxySettings(), VelmaroError);
}
