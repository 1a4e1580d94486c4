#pragma once
// Reads from the read replica (connection 1) as the statement runner does them:
// a replica that cannot be reached hands the reads back to connection 0; a read
// that follows a write waits until the replica has that write, and is answered by
// connection 0 when the replica does not get there in time or has stopped following.

#include <functional>

namespace modMySQL_Func::ReplicaReads {

// At most this long a read waits for the replica to catch up with a write.
inline constexpr int CatchUpSeconds = 2;

// Connection 1 could not be opened or reopened: reads go to connection 0 from now on.
void FallBackToPrimary();
// A statement through connection 0 changed rows, or may have.
void NoteWrite();
// Before a read meant for the replica: true when the replica may answer it. After a write
// it waits, once, until the replica has applied what the primary had written by then. A
// replica that is late, or whose replication has stopped, answers no read until it follows
// again.
bool ReplicaMayAnswer();
// Whether the replica follows the account database, as far as the last read could tell.
bool Following();
// Called when the replica stops following, and when it follows again; the window says so.
void setFollowingListener(std::function<void(bool following)> listener);
// DBInit and DBClose start afresh.
void Reset();

} // namespace modMySQL_Func::ReplicaReads
