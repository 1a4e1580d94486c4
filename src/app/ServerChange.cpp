/*
 * Builds the CALL of the account server's procedure for one change, sends it, and reads back what
 * the server recorded under the change's token. Text values go through literal and numbers are
 * written bare. ask turns the stored outcome word into an Answer; a read that fails leaves the
 * Reply's default Unreadable, which is kept apart from Absent.
 */
#include "ServerChange.h"

#include "db/modMySQL_Func.h"

using modMySQL_Func::SQLQuoted;

namespace ServerChange {

namespace {

// Wraps the escaped text in single quotes for use as an SQL string.
QString literal(const QString& text)
{
    return QStringLiteral("'") + SQLQuoted(text) + QStringLiteral("'");
}

// The match is exact and case-sensitive against six words, so "Changed" matches none and gives
// Unreadable.
Answer answerOf(const QString& outcome)
{
    static const struct
    {
        const char* text;
        Answer answer;
    } outcomes[] = {{"changed", Answer::Changed},     {"already", Answer::Already},
                    {"noaccount", Answer::NoAccount}, {"refused", Answer::Refused},
                    {"begun", Answer::Begun},         {"interrupted", Answer::Interrupted}};
    for (const auto& o : outcomes)
        if (outcome == QLatin1String(o.text))
            return o.answer;
    // An answer of a later procedure than this program knows: not taken for any.
    return Answer::Unreadable;
}

} // namespace

QString callStatement(const LostChange::Change& c)
{
    // The arguments go in this order: token, user ID, app_id, new value, log type, remark, host
    // and IP.
    return QStringLiteral("CALL cs_change_account(") + literal(c.token) + QStringLiteral(", ") + literal(c.userId) +
           QStringLiteral(", ") + QString::number(c.appId) + QStringLiteral(", ") + QString::number(c.newValue) +
           QStringLiteral(", ") + QString::number(c.logtype) + QStringLiteral(", ") + literal(c.action) +
           QStringLiteral(", ") + literal(c.host) + QStringLiteral(", ") + literal(c.ip) + QStringLiteral(")");
}

Reply ask(const QString& token)
{
    Reply reply;
    RecordsetPtr rs;
    const QString sql = QStringLiteral("SELECT outcome, last_loghost, last_logip, last_logtime FROM cs_change_token "
                                       "WHERE token = ") +
                        literal(token);
    // A failed read or a null recordset returns the default reply, Unreadable.
    if (modMySQL_Func::DBReadBack(rs, sql) < 0 || !rs) {
        modMySQL_Func::CloseRecordset(rs);
        return reply;
    }
    // No row for the token means no call with it reached the server.
    if (rs->Eof()) {
        reply.answer = Answer::Absent;
    } else {
        reply.answer = answerOf(rs->Value(0));
        reply.lastHost = rs->Value(1);
        reply.lastIp = rs->Value(2);
        reply.lastTime = rs->Value(3);
    }
    modMySQL_Func::CloseRecordset(rs);
    return reply;
}

bool call(const LostChange::Change& change)
{
    // Any result other than an error counts, so what the procedure did must still be read with
    // ask.
    return modMySQL_Func::DBChange(callStatement(change)) >= 0;
}

} // namespace ServerChange
