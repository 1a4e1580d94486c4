/*
 * Tests of SingleInstance, each run with the lock folder pointed at a fresh temporary directory
 * and set back to an empty path afterwards. They show that a guard's answer to previousInstance is
 * fixed when it is first asked, not at construction. They also show that a flock lock taken by an
 * outside process counts as an earlier instance until that process dies, that a program started by
 * the holder does not keep the lock alive, and that a missing lock folder is created.
 */
#include "os/SingleInstance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The lock folder is static, shared by every guard in the process, so TearDown must clear
        // it or later tests would point at a deleted directory.
        SingleInstance::setLockFolder(m_dir.path());
    }
    void TearDown() override { SingleInstance::setLockFolder(QString()); }

    QTemporaryDir m_dir;
};

TEST_F(SingleInstanceTest, SecondGuardOfTheSameNameSeesTheFirstUntilItEnds)
{
    auto first = std::make_unique<SingleInstance>(QStringLiteral("prog"));
    EXPECT_FALSE(first->previousInstance());
    EXPECT_TRUE(first->holdsLock());
    EXPECT_TRUE(first->lockFilePath().startsWith(m_dir.path() + QLatin1Char('/')));

    SingleInstance second(QStringLiteral("prog"));
    EXPECT_TRUE(second.previousInstance());
    EXPECT_FALSE(second.holdsLock());
    // The answer is fixed by the first question, even after the holder has gone.
    first.reset();
    EXPECT_TRUE(second.previousInstance());

    // Only the first guard ever held the lock; the second failed and holds nothing, so once the
    // first is gone a new guard finds the name free.
    SingleInstance third(QStringLiteral("prog"));
    EXPECT_FALSE(third.previousInstance());

    // The name picks the lock, so a different name never collides with "prog".
    SingleInstance other(QStringLiteral("another program"));
    EXPECT_FALSE(other.previousInstance());
}

TEST_F(SingleInstanceTest, LockHeldByAnotherProcessCountsAndIsFreedWhenItIsKilled)
{
    // The probe is built before the holder starts but asked only afterwards, which works because
    // the answer is fixed at the first question.
    SingleInstance probe(QStringLiteral("prog"));
    QProcess holder;
    // One process holds the lock from start to kill: the shell takes it on descriptor 9, then becomes sleep.
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                        QStringLiteral("exec 9>\"$0\" && flock -n 9 && echo locked && exec sleep 60"),
                                        probe.lockFilePath()});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAll().trimmed(), "locked");

    EXPECT_TRUE(probe.previousInstance());

    // A flock lock goes when its last descriptor closes, so killing the one process that holds
    // descriptor 9 frees it.
    holder.kill();
    holder.waitForFinished();
    SingleInstance after(QStringLiteral("prog"));
    EXPECT_FALSE(after.previousInstance());
}

TEST_F(SingleInstanceTest, ProgramsStartedByTheHolderDoNotInheritTheLock)
{
    auto guard = std::make_unique<SingleInstance>(QStringLiteral("prog"));
    ASSERT_FALSE(guard->previousInstance());
    QProcess child;
    // The child outlives the guard; the next guard must still find the name free while the child
    // runs.
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted());

    guard.reset();
    SingleInstance next(QStringLiteral("prog"));
    EXPECT_FALSE(next.previousInstance());

    child.kill();
    child.waitForFinished();
}

TEST_F(SingleInstanceTest, MissingLockFolderIsCreated)
{
    // Two levels below the temporary directory, neither of which exists yet.
    SingleInstance::setLockFolder(m_dir.filePath(QStringLiteral("runtime/sub")));
    SingleInstance guard(QStringLiteral("prog"));
    EXPECT_FALSE(guard.previousInstance());
    EXPECT_TRUE(guard.holdsLock());
}

} // namespace
