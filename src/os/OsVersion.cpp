/*
 * Answers version queries from a test-installed source when one is set, else from the platform's
 * systemRecord, and copies the answer into the caller's record.
 */
#include "OsVersion.h"

namespace OsVersion {
namespace {
std::function<std::optional<Record>()> g_source;
}

bool query(Record& record)
{
    if (record.size != ExtendedRecordSize)
        return false;
    const std::optional<Record> answer = g_source ? g_source() : systemRecord();
    if (!answer)
        return false;
    record = *answer;
    // A record from a test source may carry any size, so the extended size is put back.
    record.size = ExtendedRecordSize;
    return true;
}

void setQuerySource(std::function<std::optional<Record>()> source)
{
    g_source = std::move(source);
}

} // namespace OsVersion
