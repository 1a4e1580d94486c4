// A statement prepared on the server and run with its values bound: the values go to the server
// in the binary protocol, apart from the statement's text.
#include "cMySQL.h"

#include <memory>
#include <vector>

namespace {

// The rows of the statement's result as the recordset reads them in place: each value's bytes
// with a NUL after them (a null pointer for no value), row after row.
struct PreparedRows
{
    std::vector<QByteArray> values;
    std::vector<const char*> cells;
    int rows = 0;
};

struct StatementFailure
{
    unsigned number = 0;
    QByteArray text;
};

// Copies every row of the current result off the statement, each value as text (the library
// converts numbers and dates). False when the library failed.
bool takeRows(MYSQL_STMT* stmt, unsigned columns, PreparedRows& rows)
{
    if (mysql_stmt_store_result(stmt) != 0)
        return false;
    // No room at first: each fetch tells the lengths, and each value is fetched into its own.
    std::vector<MYSQL_BIND> binds(columns);
    std::vector<unsigned long> lengths(columns);
    std::vector<my_bool> nulls(columns), truncated(columns);
    char none[1];
    for (unsigned i = 0; i < columns; ++i) {
        binds[i] = MYSQL_BIND{};
        binds[i].buffer_type = MYSQL_TYPE_STRING;
        binds[i].buffer = none;
        binds[i].buffer_length = 0;
        binds[i].length = &lengths[i];
        binds[i].is_null = &nulls[i];
        binds[i].error = &truncated[i];
    }
    if (mysql_stmt_bind_result(stmt, binds.data()) != 0)
        return false;
    for (;;) {
        const int fetched = mysql_stmt_fetch(stmt);
        if (fetched == MYSQL_NO_DATA)
            return true;
        if (fetched != 0 && fetched != MYSQL_DATA_TRUNCATED)
            return false;
        for (unsigned i = 0; i < columns; ++i) {
            if (nulls[i]) {
                rows.values.emplace_back();
                continue;
            }
            QByteArray value(static_cast<qsizetype>(lengths[i]), '\0');
            if (lengths[i] > 0) {
                MYSQL_BIND one{};
                one.buffer_type = MYSQL_TYPE_STRING;
                one.buffer = value.data();
                one.buffer_length = lengths[i];
                if (mysql_stmt_fetch_column(stmt, &one, i, 0) != 0)
                    return false;
            }
            rows.values.push_back(value);
        }
        ++rows.rows;
    }
}

} // namespace

RecordsetPtr cMySQL::sendPrepared(const QByteArray& sql, const QStringList& parameters)
{
    m_streamedRows = -1;
    // A statement that answers with rows replaces the stored result of the last one.
    m_result.reset();
    std::vector<QByteArray> values;
    for (const QString& parameter : parameters)
        values.push_back(codec().encode(parameter));
    auto rows = std::make_shared<PreparedRows>();
    RecordsetPtr rs;
    StatementFailure failure;
    runCall([&] {
        MYSQL_STMT* stmt = mysql_stmt_init(&m_record);
        if (!stmt) {
            failure = {2008, QByteArrayLiteral("MySQL client ran out of memory")};
            return;
        }
        const auto run = [&]() -> bool {
            if (mysql_stmt_prepare(stmt, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
                return false;
            if (mysql_stmt_param_count(stmt) != values.size()) {
                failure = {2034, QByteArrayLiteral("Invalid parameter number")};
                return true;
            }
            std::vector<MYSQL_BIND> binds(values.size());
            std::vector<unsigned long> lengths(values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                lengths[i] = static_cast<unsigned long>(values[i].size());
                binds[i] = MYSQL_BIND{};
                binds[i].buffer_type = MYSQL_TYPE_STRING;
                binds[i].buffer = values[i].data();
                binds[i].buffer_length = lengths[i];
                binds[i].length = &lengths[i];
            }
            if ((!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()) != 0) ||
                mysql_stmt_execute(stmt) != 0)
                return false;
            // The first result with columns is the answer; any after it (and the status that ends
            // a compound statement) is read and let go.
            for (;;) {
                if (const unsigned columns = mysql_stmt_field_count(stmt); columns > 0) {
                    if (rs) {
                        if (mysql_stmt_store_result(stmt) != 0)
                            return false;
                        mysql_stmt_free_result(stmt);
                    } else {
                        // The columns' names live in the statement: taken before it is closed.
                        rs = std::make_shared<Recordset>();
                        std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> fields(
                            mysql_stmt_result_metadata(stmt), mysql_free_result);
                        if (!fields)
                            return false;
                        appendFields(*rs, fields.get());
                        if (!takeRows(stmt, columns, *rows))
                            return false;
                    }
                }
                if (!mysql_stmt_more_results(stmt))
                    return true;
                const int next = mysql_stmt_next_result(stmt);
                if (next > 0)
                    return false;
                if (next < 0)
                    return true;
            }
        };
        if (!run() && failure.number == 0)
            failure = {mysql_stmt_errno(stmt), QByteArray(mysql_stmt_error(stmt))};
        mysql_stmt_close(stmt);
    });
    if (failure.number != 0)
        throw MySQLError{static_cast<int>(failure.number), QStringLiteral("cMysql::query"),
                         PtrToStr(failure.text.constData())};
    m_lastAnswer = std::chrono::steady_clock::now();
    if (!rs)
        return nullptr;
    const int columns = rs->FieldCount();
    for (QByteArray& value : rows->values)
        rows->cells.push_back(value.isNull() ? nullptr : value.constData());
    rs->OpenInPlace(
        rows, rows->rows,
        [rows, columns](int row) -> const char* const* {
            return rows->cells.data() + static_cast<size_t>(row) * static_cast<size_t>(columns);
        },
        [codec = codec()](const char* bytes, qsizetype length, std::vector<char16_t>& text) {
            appendText(codec, bytes, length, text);
        });
    return rs;
}
