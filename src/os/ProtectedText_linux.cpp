#include "ProtectedText.h"
#include "SessionBus.h"

// Where the desktop's secret store answers (the Secret Service, through libsecret), the secret
// is kept there and the settings file holds only a mark that it is; where none answers, the
// value stays as it is, in the settings store's file that only its owner can read (mode 0600).
// The store is asked only within a session bus, and never waited on for more than a few
// seconds: a store that wants to be unlocked first counts as none.

// glib's headers name struct members after Qt's keywords.
#undef signals
#undef slots
#include <libsecret/secret.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// What the settings file holds for a secret kept in the store.
const QString InStore = QStringLiteral("{secret-service}");

const SecretSchema* schema()
{
    static const SecretSchema s = {
        "csadmin.ProtectedText",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

bool storeReachable()
{
    return SessionBus::named();
}

// Runs one call of the store with a cancellable that is cancelled after the limit.
template <typename Call> auto withinLimit(Call call)
{
    constexpr auto Limit = std::chrono::seconds(5);
    GCancellable* cancellable = g_cancellable_new();
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!done.wait_for(hold, Limit, [&] { return finished; }))
            g_cancellable_cancel(cancellable);
    });
    auto result = call(cancellable);
    {
        std::lock_guard<std::mutex> hold(lock);
        finished = true;
    }
    done.notify_all();
    watch.join();
    g_object_unref(cancellable);
    return result;
}

} // namespace

namespace ProtectedText {

QString protect(const QString& clear, const QByteArray& purpose)
{
    if (!storeReachable())
        return clear;
    if (clear.isEmpty()) {
        // Nothing remembered: nothing left in the store either.
        withinLimit([&](GCancellable* c) {
            GError* error = nullptr;
            const gboolean removed =
                secret_password_clear_sync(schema(), c, &error, "purpose", purpose.constData(), nullptr);
            g_clear_error(&error);
            return removed;
        });
        return clear;
    }
    const QByteArray text = clear.toUtf8();
    const bool stored = withinLimit([&](GCancellable* c) {
        GError* error = nullptr;
        const gboolean ok =
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "C/S 관리자", text.constData(), c,
                                       &error, "purpose", purpose.constData(), nullptr);
        g_clear_error(&error);
        return ok != FALSE;
    });
    return stored ? InStore : clear;
}

QString unprotect(const QString& stored, const QByteArray& purpose)
{
    if (stored != InStore)
        return stored;
    if (!storeReachable())
        return QString();
    return withinLimit([&](GCancellable* c) {
        GError* error = nullptr;
        gchar* secret =
            secret_password_lookup_sync(schema(), c, &error, "purpose", purpose.constData(), nullptr);
        g_clear_error(&error);
        const QString clear = secret ? QString::fromUtf8(secret) : QString();
        if (secret)
            secret_password_free(secret);
        return clear;
    });
}

} // namespace ProtectedText
