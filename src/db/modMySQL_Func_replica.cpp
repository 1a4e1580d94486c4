// Reads from a read replica: fall-back to the primary and read-after-write.
#include "db/ReplicaReads.h"

#include "db/modMySQL_Func.h"

namespace modMySQL_Func::ReplicaReads {
namespace {

bool g_written = false;
// Off for the rest of the run once the servers cannot tell positions (a login without the
// right to ask, a primary without a binary log, a replica that does not follow it).
bool g_catchUpWorks = true;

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

void CatchUp()
{
    if (!g_written || g_ConnIndex != 1 || !g_Conn[0] || !g_Conn[1])
        return;
    g_written = false;
    if (!g_catchUpWorks)
        return;
    // By binary log file and position: every replica keeps them, GTID or not.
    QStringList master;
    if (!firstRow(*g_Conn[0], QStringLiteral("SHOW MASTER STATUS"), &master) || master.size() < 2) {
        g_catchUpWorks = false;
        return;
    }
    const QString wait = QStringLiteral("SELECT MASTER_POS_WAIT('") + SQLQuoted(master[0]) +
                         QStringLiteral("', ") + QString::number(master[1].toLongLong()) +
                         QStringLiteral(", ") + QString::number(CatchUpSeconds) + QStringLiteral(")");
    QStringList waited;
    // NULL: not replicating from this primary, so nothing to wait for now or later. A replica
    // that is only late (-1) is waited for again after the next write.
    if (!firstRow(*g_Conn[1], wait, &waited) || waited.value(0).isEmpty())
        g_catchUpWorks = false;
}

void Reset()
{
    g_written = false;
    g_catchUpWorks = true;
}

} // namespace modMySQL_Func::ReplicaReads
