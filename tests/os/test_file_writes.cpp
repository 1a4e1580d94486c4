// Files replaced when the disk refuses the new bytes, or when the old file cannot be read:
// the old file keeps every byte, nothing is left beside it, and the writer says it failed.
#include "os/ProfileIni.h"
#include "os/ProgramFiles.h"
#include "os/SettingsStore.h"
#include "os/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SettingsApp = QStringLiteral("관리자");

// While it lives, the kernel refuses every byte of a file beyond `bytes`, for any user,
// root included, much as a full disk does.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

struct Writer
{
    const char* name;
    QString fileName;
    std::function<bool(const QString& folder)> write;
};

const Writer writers[] = {
    {"profile file", "config.ini",
     [](const QString& folder) {
         return WritePrivateProfileString("LPID", "root", "18", folder + "/config.ini");
     }},
    {"settings store", SettingsApp + ".ini",
     [](const QString& folder) {
         SettingsStore::setRoot(folder);
         const bool saved = SaveSetting(SettingsApp, "Config", "passwd", "새 암호");
         SettingsStore::setRoot(QString());
         return saved;
     }},
    {"program file", "AutoUpdateV1",
     [](const QString& folder) {
         return ProgramFiles::write(folder + "/AutoUpdateV1", QByteArray(3000, 'P'), true);
     }},
};

const QByteArray OldBytes = "[LPID]\r\nroot=17\r\n[LPID2]\r\nroot=16\r\n[Config]\r\nSQLSlowTime=\"0.5\"\r\n"
                            "passwd=\"old\"\r\n[FrmMain]\r\nspMain_ColsWidth=12\r\n";

std::string bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

TEST(FileWrites, RefusedBytesLeaveTheOldFileAndReportFailure)
{
    // No byte at all fits, or the new file is cut short after a few.
    const rlim_t limits[] = {0, 16};
    for (const Writer& writer : writers) {
        for (const bool existed : {true, false}) {
            for (const rlim_t limit : limits) {
                SCOPED_TRACE(std::string(writer.name) + (existed ? ", replacing a file" : ", a new file") +
                             ", limit " + std::to_string(limit));
                QTemporaryDir dir;
                ASSERT_TRUE(dir.isValid());
                const QString path = dir.filePath(writer.fileName);
                if (existed)
                    writeAll(path, OldBytes);
                bool written = false;
                {
                    FileSizeLimit full(limit);
                    ASSERT_TRUE(full.active());
                    written = writer.write(dir.path());
                }
                EXPECT_FALSE(written);
                EXPECT_EQ(bytesOf(path), existed ? OldBytes.toStdString() : "<missing>");
                EXPECT_EQ(filesIn(dir.path()), existed ? QStringList{writer.fileName} : QStringList());
            }
        }
    }
}

// The helper's own answer for reads: a missing file is told from one that is there but unreadable.
TEST(FileWrites, ReadTellsAMissingFileFromAnUnreadableOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QByteArray bytes = "stale";
    EXPECT_EQ(WholeFile::read(path, bytes), WholeFile::ReadResult::Missing);
    EXPECT_TRUE(bytes.isEmpty());
    writeAll(path, OldBytes);
    EXPECT_EQ(WholeFile::read(path, bytes), WholeFile::ReadResult::Read);
    EXPECT_EQ(bytes, OldBytes);
    WholeFile::setReadFailure([&path](const QString& p) { return p == path; });
    QString error;
    EXPECT_EQ(WholeFile::read(path, bytes, &error), WholeFile::ReadResult::Failed);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    WholeFile::setReadFailure({});
}

// A profile file that is there but cannot be read is not taken for an empty one and
// replaced by the one key: nothing is written. Made unreadable by the helper's test hook
// (which holds for root too) and, where the test does not run as root, by its mode.
TEST(FileWrites, UnreadableProfileFileIsLeftAsItIs)
{
    enum class Way { Hook, Mode };
    for (const Writer& writer : {writers[0], writers[1]}) {
        for (const Way way : {Way::Hook, Way::Mode}) {
            SCOPED_TRACE(std::string(writer.name) +
                         (way == Way::Hook ? ", read fails" : ", no read permission"));
            if (way == Way::Mode && ::geteuid() == 0)
                continue; // root reads whatever the mode says
            QTemporaryDir dir;
            const QString path = dir.filePath(writer.fileName);
            writeAll(path, OldBytes);
            const QByteArray native = QFile::encodeName(path);
            if (way == Way::Hook)
                WholeFile::setReadFailure([&path](const QString& p) { return p == path; });
            else
                ASSERT_EQ(::chmod(native.constData(), 0200), 0);
            const bool written = writer.write(dir.path());
            WholeFile::setReadFailure({});
            ::chmod(native.constData(), 0600);
            EXPECT_FALSE(written);
            EXPECT_EQ(bytesOf(path), OldBytes.toStdString());
            EXPECT_EQ(filesIn(dir.path()), QStringList{writer.fileName});
        }
    }
}

} // namespace
