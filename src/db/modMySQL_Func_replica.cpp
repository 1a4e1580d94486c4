// Reads from a read replica: fall-back to the primary, read-after-write, and a replica
// that has stopped following.
#include "ReplicaReads.h"

#include "modMySQL_Func.h"

#include <utility>

namespace modMySQL_Func::ReplicaReads {
namespace {

bool g_written = false;
// Off for the rest of the run once the servers cannot tell positions (a primary without a
// binary log, or one older than global transaction IDs).
bool g_positionsWork = true;
bool g_following = true;
std::function<void(bool)> g_listener;

// The first row of a silent query on one connection; false when it failed or had none.
bool firstRow(cMySQL& conn, const QString& sql, QStringList* values)
{
    RecordsetPtr rs = conn.query(sql, true);
    conn.free_result();
    if (!rs || rs->Eof())
        return false;
    for (int i = 0; i < rs->FieldCount(); ++i)
        values->append(rs->Value(i));
    CloseRecordset(rs);
    return true;
}

void setFollowing(bool following)
{
    if (following == g_following)
        return;
    g_following = following;
    if (g_listener)
        g_listener(following);
}

// Replication threads as the replica reports them; true when it cannot tell (a server
// without the status value), and the position wait decides.
bool replicationRuns()
{
    QStringList running;
    if (!firstRow(*g_Conn[1], QStringLiteral("SHOW GLOBAL STATUS LIKE 'Slave_running'"), &running))
        return true;
    return running.value(1).compare(QLatin1String("OFF"), Qt::CaseInsensitive) != 0;
}

enum class Wait { Reached, Late, NotFollowing, Unknown };

// Waits until the replica has applied what the primary has written so far: by the primary's
// global transaction IDs, which any login may read and wait for (the binary log's file and
// position would need a right that also reads the binary log itself).
Wait waitForPrimaryPosition()
{
    QStringList primary;
    if (!firstRow(*g_Conn[0], QStringLiteral("SELECT @@gtid_binlog_pos"), &primary) || primary.isEmpty()) {
        g_positionsWork = false;
        return Wait::Unknown;
    }
    const QString wait = QStringLiteral("SELECT MASTER_GTID_WAIT('") + SQLQuoted(primary[0]) + QStringLiteral("', ") +
                         QString::number(CatchUpSeconds) + QStringLiteral(")");
    QStringList waited;
    if (!firstRow(*g_Conn[1], wait, &waited))
        return Wait::Unknown;
    // NULL: the replica cannot wait for these IDs (it does not replicate from this primary).
    if (waited.value(0).isEmpty())
        return Wait::NotFollowing;
    return waited.value(0).toLongLong() >= 0 ? Wait::Reached : Wait::Late;
}

// A node of a cluster named for the searches: its reads are causal (they see whatever the
// cluster had committed when they began, the writes through the balancer among them), so it
// answers whenever it is synced with the cluster.
bool clusterNodeMayAnswer()
{
    QStringList state;
    const bool known = firstRow(*g_Conn[1], QStringLiteral("SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'"),
                                &state);
    if (!g_Conn[1]->isConnected()) {
        FallBackToPrimary();
        return false;
    }
    const bool synced = known && state.value(1) == QLatin1String("Synced");
    setFollowing(synced);
    g_written = false;
    return synced;
}

} // namespace

void FallBackToPrimary()
{
    g_ConnIndex = 0;
    g_Conn[1].reset();
    g_written = false;
}

void NoteWrite()
{
    if (g_ConnIndex == 1)
        g_written = true;
}

bool ReplicaMayAnswer()
{
    if (g_ConnIndex != 1 || !g_Conn[0] || !g_Conn[1])
        return g_ConnIndex == 1;
    if (g_Conn[1]->onCluster())
        return clusterNodeMayAnswer();
    const bool runs = replicationRuns();
    if (!g_Conn[1]->isConnected()) {
        // Lost, and its reconnect failed with the connect box: the primary answers from now on.
        FallBackToPrimary();
        return false;
    }
    if (!runs) {
        setFollowing(false);
        return false;
    }
    if (g_following && !g_written)
        return true;
    // After a write, or until a replica that stopped is seen to follow again: it answers once
    // it has what the primary has.
    if (!g_positionsWork) {
        // Nothing tells whether the replica has the write: that read goes to the primary.
        const bool wrote = std::exchange(g_written, false);
        setFollowing(true);
        return !wrote;
    }
    switch (waitForPrimaryPosition()) {
    case Wait::Reached:
        g_written = false;
        setFollowing(true);
        return true;
    case Wait::Late:
        // Waited for again before the next read.
        return false;
    case Wait::NotFollowing:
        setFollowing(false);
        return false;
    case Wait::Unknown:
        g_written = false;
        return false;
    }
    return false;
}

bool Following()
{
    return g_following;
}

void setFollowingListener(std::function<void(bool)> listener)
{
    g_listener = std::move(listener);
}

void Reset()
{
    g_written = false;
    g_positionsWork = true;
    g_following = true;
}

} // namespace modMySQL_Func::ReplicaReads
