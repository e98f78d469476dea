// velmaro-cli's server commands against the stand-in customs server.

#include "demoserverprocess.h"
#include "testutil.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct ServerCliRun
{
    int exitCode;
    QString out;
    QString err;
};

ServerCliRun serverCli(const QStringList &args,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(VELMARO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(CliServer, CheckConnectionSaysWhetherTheServiceIsReachable)
{
    IsolatedHome home;
    DemoServerProcess server(QStringList{});
    ASSERT_GT(server.port(), 0);

    const ServerCliRun ok = serverCli({u"check-connection"_qs, u"--host"_qs, server.baseUrl()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, u"Der Webservice ist erreichbar: "_qs + server.baseUrl() + u"\n"_qs);

    // The host stored in the options is used when no flag gives one.
    ASSERT_EQ(serverCli({u"options"_qs, u"init"_qs}).exitCode, 0);
    ASSERT_EQ(serverCli({u"options"_qs, u"set"_qs, u"KorvanHost"_qs, server.baseUrl()}).exitCode,
              0);
    EXPECT_EQ(serverCli({u"check-connection"_qs}).exitCode, 0);

    const struct
    {
        QStringList args;
        QString expected;
    } failures[] = {
        {{u"--host"_qs, u"http://127.0.0.1:1"_qs}, u"hat die Verbindung abgelehnt"_qs},
        {{u"--host"_qs, server.baseUrl() + u"/falsch"_qs}, u"HTTP-Status 404"_qs},
        {{u"--host"_qs, u"zoll.example"_qs}, u"ist ungültig"_qs},
    };
    for (const auto &failure : failures) {
        const ServerCliRun run = serverCli(QStringList{u"check-connection"_qs} + failure.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.startsWith(u"Webservice konnte nicht erreicht werden"_qs))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(failure.expected)) << run.err.toStdString();
    }
    EXPECT_EQ(server.stop(), QByteArray("COUNTS\nverifyConnection 2\nEND\n"));
}

TEST(CliServer, CheckConnectionWithoutAnyHostNamesWhereToGiveIt)
{
    IsolatedHome home;
    const ServerCliRun run = serverCli({u"check-connection"_qs});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(u"--host URL"_qs)) << run.err.toStdString();
}

} // namespace
