/*
 * Switches the program's database transport between verified TLS and clear text. A global
 * GoogleTest environment, registered at static initialisation, calls use() before the first test
 * runs.
 */
#include "SandboxTls.h"

#include "TestEnv.h"
#include "db/cMySQL.h"

namespace SandboxTls {

void use()
{
    cMySQL::SetTransportSecurity(cMySQL::Tls::Verify, TestEnv::sandboxTlsFile(QStringLiteral("ca.pem")));
}

void off()
{
    cMySQL::SetTransportSecurity(cMySQL::Tls::Off);
}

} // namespace SandboxTls

namespace {

class SandboxTlsEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override { SandboxTls::use(); }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new SandboxTlsEnvironment);

} // namespace
