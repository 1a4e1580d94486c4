#pragma once
// The program's connections in the tests reach the sandbox as a desk's do: over TLS, the
// server's certificate checked against the sandbox's CA (scripts/sandbox-db start --tls). The desk
// login has no other way in. Every test labelled db starts so.

namespace SandboxTls {

// Checked TLS for the connections made from now on.
void use();
// Clear text, for the tests whose fault proxy reads the statements on their way (with the desk
// login's plain twin); such a test puts use() back when it ends.
void off();

} // namespace SandboxTls
