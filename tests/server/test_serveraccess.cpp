// Logon, client choice and the service factories with scripted prompts, against the stand-in
// customs server and against scripted answers.

#include "config/optionkeys.h"
#include "config/options.h"
#include "server/serveraccess.h"
#include "soaptestsupport.h"
#include "support/demoserverprocess.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

// Answers the server access's questions from a script and records what it was asked.
class ScriptedPrompts : public ServerPrompts
{
public:
    // Counts every host prompt. Without a scripted host answer it reports a cancelled prompt and
    // leaves `korvanHost` untouched; otherwise it hands over the scripted host.
    bool askHost(QString &korvanHost) override
    {
        ++hostPrompts;
        if (!hostAnswer)
            return false;
        korvanHost = *hostAnswer;
        return true;
    }
    // Records the prefill of every login prompt, and with no scripted logins it reports a cancel.
    // While more than one login remains, each prompt consumes the front one, so the last login
    // answers every later prompt. With two logins, the first prompt gets the first and the second
    // and all later prompts get the second.
    bool askLogin(const KorvanLogin &prefill, KorvanLogin &runWide) override
    {
        loginPrefills.append(prefill);
        if (logins.isEmpty())
            return false;
        const KorvanLogin typed = logins.size() > 1 ? logins.takeFirst() : logins.front();
        runWide = typed;
        return true;
    }
    // Records each list it is offered, in the order given, and returns the scripted choice; an
    // unset choice acts as a cancelled choice.
    std::optional<QString> chooseMandant(const QList<MandantEntry> &serverOrder) override
    {
        offered.append(serverOrder);
        return choice;
    }

    std::optional<QString> hostAnswer;
    QList<KorvanLogin> logins; // the last one repeats
    std::optional<QString> choice;

    // These record what was asked, for the tests to check after the calls.
    int hostPrompts = 0;
    QList<KorvanLogin> loginPrefills;
    QList<QList<MandantEntry>> offered;
};

// Joins each entry as "name=number", so one comparison checks order, names and numbers together.
QStringList names(const QList<MandantEntry> &entries)
{
    QStringList out;
    for (const MandantEntry &e : entries)
        out.append(e.name + u'=' + e.number);
    return out;
}

class ServerAccessAgainstDemoServer : public testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    // A positive port shows the demo server process is listening. Its base URL becomes the host,
    // so the host prompt is never needed; the first test checks that `hostPrompts` stays 0.
    void SetUp() override
    {
        ASSERT_GT(server.port(), 0);
        values.KorvanHost = server.baseUrl();
    }

    // Each call builds a new access over the same values and prompts. What one access writes into
    // `values` (client, typed login) is therefore what the next one sees, like successive actions
    // of one run.
    ServerAccess access()
    {
        return ServerAccess(values, prompts, httpFactory, SoapNamespaces::defaults());
    }

    // One overview request, to prove the data-access account is accepted.
    static int overviewCount(IDataAccessServicePortType &service)
    {
        // Queries from five years back to one year ahead, wide enough to take in all the server's
        // declarations.
        const QDate today = QDate::currentDate();
        return int(service
                       .getUebersichtVorgangExpByCriteria(
                           {periodCriteria(today.addYears(-5), today.addYears(1))}, {})
                       .size());
    }

    // Five declarations, which is why every overview here counts 5.
    DemoServerProcess server{{u"--declarations"_qs, u"5"_qs}};
    LoginValues values;
    ScriptedPrompts prompts;
    SoapTransportFactory httpFactory = [] { return std::make_shared<HttpSoapTransport>(); };
};

// Account 10001 has a single client, so it is taken as number 1 without offering a choice.
TEST_F(ServerAccessAgainstDemoServer, OneClientIsTakenWithoutChoiceAndTheLogonHappensOncePerRun)
{
    values.KorvanKunde = u"10001"_qs;
    prompts.logins = {{u"10001"_qs, u"demo"_qs, u"demo"_qs}};

    std::unique_ptr<IDataAccessServicePortType> first = access().GetIDataAccessServicePortType();
    ASSERT_TRUE(first);
    EXPECT_EQ(values.KorvanMndant, u"1"_qs);
    EXPECT_TRUE(values.KorvanMandantChoosen);
    EXPECT_TRUE(prompts.offered.isEmpty());
    EXPECT_EQ(overviewCount(*first), 5);

    // The second action shows the login again, prefilled, and makes no logon call.
    std::unique_ptr<IDataAccessServicePortType> second = access().GetIDataAccessServicePortType();
    ASSERT_TRUE(second);
    EXPECT_EQ(overviewCount(*second), 5);
    // Two prefills: the first comes from `values` with no password, and the second already carries
    // the password typed for the first action.
    ASSERT_EQ(prompts.loginPrefills.size(), 2);
    EXPECT_EQ(prompts.loginPrefills[0].KorvanKunde, u"10001"_qs);
    EXPECT_TRUE(prompts.loginPrefills[0].KorvanPass.isEmpty());
    EXPECT_EQ(prompts.loginPrefills[1].KorvanPass, u"demo"_qs);
    EXPECT_EQ(prompts.hostPrompts, 0);

    // Two overview calls but one logon, so the second access reused the logon of the run.
    EXPECT_EQ(server.stop(), QByteArray("COUNTS\ngetUebersichtVorgangExpByCriteria 2\n"
                                        "logon 1\nEND\n"));
}

TEST_F(ServerAccessAgainstDemoServer, SeveralClientsAreOfferedInServerOrderAndTheChosenNumberIsUsed)
{
    prompts.logins = {{u"10002"_qs, u"multi"_qs, u"multi"_qs}};
    prompts.choice = u"13"_qs;

    std::unique_ptr<IDataAccessServicePortType> service = access().GetIDataAccessServicePortType();
    ASSERT_TRUE(service);
    ASSERT_EQ(prompts.offered.size(), 1);
    // The offered order is the server's, not sorted: lowercase "zoll Nord" comes first and
    // "Ärztebedarf" precedes "beta Logistik".
    EXPECT_EQ(names(prompts.offered[0]),
              (QStringList{u"zoll Nord=11"_qs, u"Export Süd (Default)=12"_qs, u"Ärztebedarf=13"_qs,
                           u"beta Logistik=14"_qs}));
    EXPECT_EQ(values.KorvanMndant, u"13"_qs);
    EXPECT_EQ(overviewCount(*service), 5);
}

TEST_F(ServerAccessAgainstDemoServer, CancelledChoiceKeepsThePreviousClientAndEndsTheLogon)
{
    prompts.logins = {{u"10002"_qs, u"multi"_qs, u"multi"_qs}};
    // No choice is scripted, so the choice prompt is cancelled. The earlier client 12 stays, it
    // counts as chosen, and the next access offers no choice again.
    values.KorvanMndant = u"12"_qs;

    std::unique_ptr<IDataAccessServicePortType> service = access().GetIDataAccessServicePortType();
    ASSERT_TRUE(service);
    EXPECT_EQ(values.KorvanMndant, u"12"_qs);
    EXPECT_TRUE(values.KorvanMandantChoosen);
    ASSERT_TRUE(access().GetIDataAccessServicePortType());
    EXPECT_EQ(prompts.offered.size(), 1);
}

TEST_F(ServerAccessAgainstDemoServer, RejectedLogonEndsTheActionAndTheNextActionLogsOnAgain)
{
    // The first login has a wrong password. Because the front login is consumed, the second action
    // gets the correct one.
    prompts.logins = {{u"10001"_qs, u"demo"_qs, u"falsch-123"_qs},
                      {u"10001"_qs, u"demo"_qs, u"demo"_qs}};

    const QString error = errorOf([&] { access().GetIDataAccessServicePortType(); });
    EXPECT_TRUE(error.contains(u"HTTP-Status 401"_qs)) << error.toStdString();
    // The reported error must not contain the typed password.
    EXPECT_FALSE(error.contains(u"falsch-123"_qs));
    EXPECT_FALSE(values.KorvanMandantChoosen);
    EXPECT_EQ(values.KorvanPass, u"falsch-123"_qs); // the login dialog's values stay

    ASSERT_TRUE(access().GetIDataAccessServicePortType());
    EXPECT_EQ(values.KorvanMndant, u"1"_qs);
    const QByteArray counts = server.stop();
    // Two logons: the rejected one did not count as done, so the next action logged on again.
    EXPECT_TRUE(counts.contains("logon 2\n")) << counts.constData();
}

TEST_F(ServerAccessAgainstDemoServer, ConnectionCheckUsesTheFixedAccount)
{
    // No login is scripted, yet the check succeeds and only `verifyConnection` reaches the server.
    // The connection check therefore makes no logon call.
    EXPECT_TRUE(access().GetIConnectionVerifyServicePortType()->verifyConnection());
    EXPECT_EQ(server.stop(), QByteArray("COUNTS\nverifyConnection 1\nEND\n"));
}

// Scripted transport: what the factories send where, without a server.
class ServerAccessScripted : public testing::Test
{
protected:
    ServerAccess access()
    {
        // The factory returns the same shared transport every time, so every request of every
        // factory collects in `transport->requests`.
        return ServerAccess(
            values, prompts, [this] { return transport; }, SoapNamespaces::defaults());
    }

    LoginValues values;
    ScriptedPrompts prompts;
    // Scripted replies: a logon answer with an empty body, then a goods answer.
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(
        QList<SoapResult>{okBody(responseEnvelope("logon", nullptr)),
                          okBody(responseEnvelope("getExpDatWareByVorgang", nullptr))});
};

TEST_F(ServerAccessScripted, CancelledHostOrLoginGivesNoServiceAndSendsNothing)
{
    // There is no host in `values` and no host answer, so the host prompt is cancelled and the
    // login is never asked.
    EXPECT_FALSE(access().GetIDataAccessServicePortType());
    EXPECT_EQ(prompts.hostPrompts, 1);
    EXPECT_TRUE(prompts.loginPrefills.isEmpty());

    // With a host given but no login scripted, the login prompt is now cancelled.
    prompts.hostAnswer = u"https://zoll.example"_qs;
    EXPECT_FALSE(access().GetIDataAccessServicePortType());
    EXPECT_EQ(prompts.loginPrefills.size(), 1);

    // Without a host, the logon factory throws with this message and the connection-check factory
    // throws `NoConnectionError`, instead of returning nothing.
    EXPECT_EQ(errorOf([&] {
                  values.KorvanHost.clear();
                  prompts.hostAnswer.reset();
                  access().GetILogonServicePortType();
              }),
              u"Die Verbindung zum Server konnte nicht hergestellt werden!"_qs);
    EXPECT_THROW(access().GetIConnectionVerifyServicePortType(), NoConnectionError);
    EXPECT_TRUE(transport->requests.isEmpty());
}

TEST_F(ServerAccessScripted, LogonWithoutRecordFailsTheRequestAndLeavesTheLogonDue)
{
    // The host ends in a slash.
    values.KorvanHost = u"https://zoll.example/"_qs;
    prompts.logins = {{u"K1"_qs, u"U1"_qs, u"P1"_qs}};

    const QString error = errorOf([&] { access().GetIDataAccessServicePortType(); });
    EXPECT_TRUE(error.contains(u"keinen Mandanten"_qs)) << error.toStdString();
    EXPECT_FALSE(values.KorvanMandantChoosen);
    // Only the logon went out: no request authenticates as "U1@K1@".
    ASSERT_EQ(transport->requests.size(), 1);
    // The host is taken as typed: its trailing slash doubles before the path.
    EXPECT_EQ(transport->requests[0].endpoint.toString(),
              u"https://zoll.example//pelto/cxf/logonService"_qs);
    // The user name sent is user and customer joined by "@".
    EXPECT_EQ(transport->requests[0].userName, u"U1@K1"_qs);
}

TEST_F(ServerAccessScripted, LogonWithoutAUsableClientFailsTheRequest)
{
    values.KorvanHost = u"https://zoll.example"_qs;
    prompts.logins = {{u"K1"_qs, u"U1"_qs, u"P1"_qs}};
    struct Case
    {
        const char *out;
        const char16_t *error;
    } cases[] = {
        {"<c:LogonDto/>", u"keinen Mandanten"},
        {"<c:LogonDto><c:mandantDtoList/></c:LogonDto>", u"keinen Mandanten"},
        {"<c:mandantDtoList><c:MandantDto><c:name>Nord</c:name></c:MandantDto>"
         "</c:mandantDtoList>",
         u"keine Nummer"},
        {"<c:mandantDtoList><c:MandantDto><c:name>Nord</c:name>"
         "<c:number xsi:nil=\"true\"/></c:MandantDto></c:mandantDtoList>",
         u"keine Nummer"},
    };
    // Assigning through the pointer keeps the object the factory returns but replaces its script
    // and clears its requests. Each case therefore sees exactly one request, the logon.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        *transport = ScriptedTransport({okBody(responseEnvelope("logon", c.out))});
        const QString error = errorOf([&] { access().GetIDataAccessServicePortType(); });
        EXPECT_TRUE(error.contains(QString::fromUtf16(c.error))) << error.toStdString();
        EXPECT_FALSE(values.KorvanMandantChoosen);
        EXPECT_EQ(transport->requests.size(), 1);
    }
}

// Customer and user are set but the password is missing, so the prompt is prefilled with nothing
// and the typed login is what gets sent.
TEST_F(ServerAccessScripted, LogonFactoryAsksForTheWholeLoginWhenAnyPartIsMissing)
{
    values.KorvanHost = u"https://zoll.example"_qs;
    values.KorvanKunde = u"K1"_qs;
    values.KorvanUser = u"U1"_qs;
    prompts.logins = {{u"K2"_qs, u"U2"_qs, u"P2"_qs}};

    access().GetILogonServicePortType()->logon();
    ASSERT_EQ(prompts.loginPrefills.size(), 1);
    EXPECT_TRUE(prompts.loginPrefills[0].KorvanKunde.isEmpty());
    EXPECT_TRUE(prompts.loginPrefills[0].KorvanUser.isEmpty());
    EXPECT_EQ(transport->requests[0].userName, u"U2@K2"_qs);
    EXPECT_EQ(transport->requests[0].password, u"P2"_qs);
}

// Stored host and user replace the run-wide ones. The customer has no stored value, so the typed
// one stays, as do the password, client number and choice flag.
TEST(LoginValuesRefresh, StoredValuesReplaceRunWideOnesOnlyWhenNotEmpty)
{
    IsolatedHome home;
    ASSERT_TRUE(initOptionsFile());
    setOptionValue(OptionKeys::KorvanHost, u"https://gespeichert.example"_qs);
    setOptionValue(OptionKeys::KorvanUser, u"anna"_qs);

    LoginValues values;
    values.KorvanKunde = u"getippt"_qs;
    values.KorvanPass = u"geheim"_qs;
    values.KorvanMndant = u"12"_qs;
    values.KorvanMandantChoosen = true;
    refreshLoginValues(values);
    EXPECT_EQ(values.KorvanHost, u"https://gespeichert.example"_qs);
    EXPECT_EQ(values.KorvanKunde, u"getippt"_qs);
    EXPECT_EQ(values.KorvanUser, u"anna"_qs);
    EXPECT_EQ(values.KorvanPass, u"geheim"_qs);
    EXPECT_EQ(values.KorvanMndant, u"12"_qs);
    EXPECT_TRUE(values.KorvanMandantChoosen);
}

} // namespace
