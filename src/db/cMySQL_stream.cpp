// The read whose rows are handed over while they arrive: the call's thread copies each row
// off the link into batches, and the caller takes the batches on its own thread, during the
// call from its event loop and afterwards the rest. Nothing holds the whole result: the
// caller keeps what it takes, and a batch goes once taken.
#include "cMySQL.h"

#include "os/Clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace {

// Rows as the library handed them, each value's bytes with a NUL after them, one after
// another in one block; a row is its fields' pointers into the block (null for no value).
struct Batch
{
    // A batch goes to the caller once it holds this much (or a single larger row).
    static constexpr size_t Bytes = 64 * 1024;

    explicit Batch(size_t capacity, unsigned fields)
        : block(new char[capacity]), capacity(capacity), fields(fields)
    {
        values.reserve(capacity / 16);
    }
    bool holds(size_t bytes) const { return used + bytes <= capacity; }
    void add(const MYSQL_ROW row, const unsigned long* lengths)
    {
        for (unsigned i = 0; i < fields; ++i) {
            if (!row[i]) {
                values.push_back(nullptr);
                continue;
            }
            char* to = block.get() + used;
            std::memcpy(to, row[i], lengths[i]);
            to[lengths[i]] = '\0';
            used += lengths[i] + 1;
            values.push_back(to);
        }
        ++rows;
    }
    const char* const* row(int k) const { return values.data() + size_t(k) * fields; }

    std::unique_ptr<char[]> block;
    size_t capacity;
    size_t used = 0;
    unsigned fields;
    std::vector<const char*> values;
    int rows = 0;
};

// The batches on their way from the call's thread to the caller's.
class BatchQueue
{
  public:
    // Answers whether the queue was empty: the caller then needs waking.
    bool push(std::shared_ptr<Batch> batch)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_batches.push_back(std::move(batch));
        return m_batches.size() == 1;
    }
    std::shared_ptr<Batch> pop()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_batches.empty())
            return nullptr;
        std::shared_ptr<Batch> batch = std::move(m_batches.front());
        m_batches.pop_front();
        return batch;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_batches.clear();
    }

  private:
    std::mutex m_lock;
    std::deque<std::shared_ptr<Batch>> m_batches;
};

// The client library's number for memory that ran out.
constexpr int OutOfMemory = 2008;

// How long one turn of taking batches may keep the caller's event loop from its other work
// (painting, the wait window, the operator's stop).
constexpr int TurnMs = 20;

} // namespace

int cMySQL::queryRows(const QString& SQL, bool Silent, const RowSink& sink)
{
    m_streamedRows = -1;
    m_rowsArrivedTick.reset();
    runQuery(SQL, Silent, nullptr, &sink);
    return m_streamedRows;
}

void cMySQL::sendAndStream(const QByteArray& sql, const RowSink& sink)
{
    m_streamedRows = -1;
    BatchQueue queue;
    // The fields of the answer, named on the call's thread before its first batch.
    Recordset reader;
    const AnsiCodec codec = m_codec;
    const auto decode = [codec](const char* bytes, qsizetype length, std::vector<char16_t>& text) {
        appendText(codec, bytes, length, text);
    };
    int handed = 0;
    std::exception_ptr sinkFailure;
    // The caller can take no more: the rest of the rows are not copied.
    std::atomic<bool> abandoned{false};
    bool taking = false;
    // Hands over what has arrived, for at most `ms` (no limit: all of it). Answers whether
    // the time ran out with batches left.
    const auto take = [&](int ms) {
        if (taking || sinkFailure)
            return false;
        taking = true;
        bool left = false;
        QElapsedTimer turn;
        turn.start();
        for (;;) {
            if (ms >= 0 && turn.elapsed() >= ms) {
                left = true;
                break;
            }
            const std::shared_ptr<Batch> batch = queue.pop();
            if (!batch)
                break;
            try {
                const Batch* rows = batch.get();
                reader.OpenInPlace(
                    batch, batch->rows, [rows](int k) { return rows->row(k); }, decode);
                sink(reader, handed);
                handed += batch->rows;
                reader.Close();
            } catch (...) {
                sinkFailure = std::current_exception();
                abandoned = true;
                queue.clear();
                break;
            }
        }
        taking = false;
        return left;
    };

    // The caller's thread is woken by an event for a context of its own: deleted on return,
    // it takes along any wake still pending. A call run in place takes each batch as it comes.
    QObject wakeContext;
    std::atomic<bool> wakePending{false};
    // What the rows cost the caller while the call's own thread took them, left out of the
    // answer's time.
    std::uint32_t takenInCall = 0;
    std::thread::id callThread;
    std::function<void()> wake;
    wake = [&] {
        if (QThread::currentThread() == wakeContext.thread()) {
            const bool inCall = std::this_thread::get_id() == callThread;
            const std::uint32_t from = inCall ? Clock::GetTickCount() : 0;
            take(-1);
            if (inCall)
                takenInCall += Clock::tickDiff(from, Clock::GetTickCount());
            return;
        }
        if (wakePending.exchange(true))
            return;
        QMetaObject::invokeMethod(
            &wakeContext,
            [&] {
                wakePending = false;
                // What this turn left is taken at the next.
                if (take(TurnMs))
                    wake();
            },
            Qt::QueuedConnection);
    };

    int status = 0;
    int rows = 0;
    bool withRows = false;
    MySQLError readFailure;
    std::uint32_t arrived = 0;
    runCall([&] {
        callThread = std::this_thread::get_id();
        status = mysql_query(&m_record, sql.constData());
        if (status != 0)
            return;
        withRows = mysql_field_count(&m_record) != 0;
        if (!withRows)
            return;
        // A statement with rows replaces the stored result of an earlier one.
        m_result.reset();
        MYSQL_RES* result = mysql_use_result(&m_record);
        if (!result) {
            readFailure = {static_cast<int>(mysql_errno(&m_record)), QStringLiteral("cMysql::query"),
                           PtrToStr(mysql_error(&m_record))};
            return;
        }
        const unsigned fields = mysql_num_fields(result);
        std::shared_ptr<Batch> batch;
        const auto send = [&] {
            if (batch && batch->rows > 0 && queue.push(std::move(batch)))
                wake();
            batch.reset();
        };
        bool outOfMemory = false;
        try {
            appendFields(reader, result);
            while (const MYSQL_ROW row = mysql_fetch_row(result)) {
                if (abandoned)
                    break;
                const unsigned long* lengths = mysql_fetch_lengths(result);
                size_t bytes = fields;
                for (unsigned i = 0; i < fields; ++i)
                    bytes += lengths[i];
                if (batch && !batch->holds(bytes))
                    send();
                if (!batch)
                    batch = std::make_shared<Batch>(std::max(Batch::Bytes, bytes), fields);
                batch->add(row, lengths);
                ++rows;
            }
            if (mysql_errno(&m_record) == 0 && !abandoned)
                send();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        // The end of the rows, or a failure in their midst: the library tells which.
        if (outOfMemory)
            readFailure = {OutOfMemory, QStringLiteral("cMysql::query"),
                           QStringLiteral("MySQL client ran out of memory")};
        else if (mysql_errno(&m_record) != 0)
            readFailure = {static_cast<int>(mysql_errno(&m_record)), QStringLiteral("cMysql::query"),
                           PtrToStr(mysql_error(&m_record))};
        // What is left of an answer not read to its end is read and let go here.
        mysql_free_result(result);
        arrived = Clock::GetTickCount() - takenInCall;
    });
    if (status != 0)
        raise("cMysql::query");
    if (readFailure.number != 0)
        throw readFailure;
    m_lastAnswer = std::chrono::steady_clock::now();
    if (!withRows)
        arrived = Clock::GetTickCount() - takenInCall;
    m_rowsArrivedTick = arrived;
    take(-1);
    if (sinkFailure)
        std::rethrow_exception(sinkFailure);
    // A statement without rows hands none.
    m_streamedRows = withRows ? rows : 0;
}
