#pragma once
// Reads from the read replica (connection 1) as the statement runner does them:
// a replica that cannot be reached hands the reads back to connection 0, and a
// read that follows a write waits until the replica has that write.

namespace modMySQL_Func::ReplicaReads {

// At most this long a read waits for the replica to catch up with a write.
inline constexpr int CatchUpSeconds = 2;

// Connection 1 could not be opened or reopened: reads go to connection 0 from now on.
void FallBackToPrimary();
// A statement through connection 0 changed rows.
void NoteWrite();
// Before a read from the replica: waits, once after each write, until the replica
// has applied what the primary had written by then.
void CatchUp();
// DBInit and DBClose start afresh.
void Reset();

} // namespace modMySQL_Func::ReplicaReads
