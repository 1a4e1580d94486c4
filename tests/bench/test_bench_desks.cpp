// bench_desks for a few seconds with a few desks against the sandbox (or its cluster, when
// ACCT_SANDBOX_CLUSTER is set): its audit of every change must find nothing amiss. The figures are
// the bench's own and are not judged here.
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(BenchDesks, FewDesksBrieflyPassTheirAudit)
{
    QProcess bench;
    bench.setProcessChannelMode(QProcess::MergedChannels);
    // Short thinking and half the turns on the hot accounts: desks meet on the same accounts.
    bench.start(QStringLiteral(BENCH_DESKS),
                {"--desks", "3", "--seconds", "12", "--think", "150", "--hot-share", "0.5"});
    ASSERT_TRUE(bench.waitForFinished(480000));
    const QString output = QString::fromUtf8(bench.readAll());
    EXPECT_EQ(bench.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bench.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("desks: ok"))) << output.toStdString();
    // The desks did change accounts, and each change the desks were told of has its row.
    const QRegularExpressionMatch audit =
        QRegularExpression(
            QStringLiteral("audit: (\\d+) changes told succeeded, (\\d+) log rows, (\\d+) made by their "
                           "tokens; 0 mismatches"))
            .match(output);
    ASSERT_TRUE(audit.hasMatch()) << output.toStdString();
    EXPECT_GT(audit.captured(1).toInt(), 5) << output.toStdString();
    EXPECT_EQ(audit.captured(1), audit.captured(2));
}
