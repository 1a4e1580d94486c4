// Whole-file writes that fail, on both platforms: whatever stops them, the old file
// keeps every byte, no temporary file is left beside it, and the writer says it
// failed. A target that another program holds open is waited for a short while.
#include "os/ProgramFiles.h"
#include "os/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString Name = QStringLiteral("AutoUpdateV1.exe");
const QByteArray OldBytes = "the old program, byte for byte";
const QByteArray NewBytes(3000, 'N');

#ifdef _WIN32
constexpr bool Windows = true;
#else
constexpr bool Windows = false;
#endif

std::string bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

#ifndef _WIN32
// Mounts of the test's own (a small file system, a read-only folder) need the right
// to mount; the test process then moves into a mount namespace of its own once, so
// nothing it mounts is seen outside.
bool ownMounts()
{
    static const bool available = ::unshare(CLONE_NEWNS) == 0
                                  && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return available;
}
#endif

// What stops a write, set up on a fresh folder that may hold the old file.
enum class Obstacle { MissingFolder, TargetIsFolder, ReadOnlyFolder, FullDisk, HeldBriefly, HeldLong };

// A folder under the obstacle, undone when it goes.
class Place
{
  public:
    // besideName: a file with the new bytes beside the target, for a writer that
    // puts it in place.
    Place(bool withOldFile, const QString& besideName)
        : m_folder(m_dir.filePath(QStringLiteral("folder"))), m_withOld(withOldFile), m_besideName(besideName)
    {
        QDir().mkpath(m_folder);
    }
    ~Place()
    {
        if (m_holder) {
            m_holder->kill();
            m_holder->waitForFinished();
        }
#ifndef _WIN32
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        if (m_chmodded)
            ::chmod(QFile::encodeName(m_folder).constData(), 0700);
#endif
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    QString folder() const { return m_folder; }
    QString target() const { return m_folder + QLatin1Char('/') + Name; }
    QString beside() const { return m_folder + QLatin1Char('/') + m_besideName; }
    // Files put beside the target: the writer's own, and what the obstacle needs.
    QStringList extraFiles() const { return m_extraFiles; }

    // Empty when the obstacle is in place, else why it cannot be here.
    QString arrange(Obstacle obstacle)
    {
        switch (obstacle) {
        case Obstacle::MissingFolder:
            QDir(m_folder).removeRecursively();
            return {};
        case Obstacle::TargetIsFolder:
            return QDir().mkdir(target()) ? oldFile() : QStringLiteral("cannot make the folder");
        case Obstacle::ReadOnlyFolder:
            return readOnly();
        case Obstacle::FullDisk:
            return fullDisk();
        case Obstacle::HeldBriefly:
            // Let go well within the retry.
            return hold(WholeFile::ReplaceRetryMs / 4);
        case Obstacle::HeldLong:
            return hold(WholeFile::ReplaceRetryMs * 5);
        }
        return QStringLiteral("unknown obstacle");
    }

  private:
    // The old file (and the writer's own) go in once the folder is what the obstacle
    // needs (a mount, say).
    QString oldFile()
    {
        if (m_withOld && !writeAll(target(), OldBytes))
            return QStringLiteral("no old file");
        if (!m_besideName.isEmpty()) {
            if (!writeAll(beside(), NewBytes))
                return QStringLiteral("no file to put in place");
            m_extraFiles << m_besideName;
        }
        return {};
    }

    QString readOnly()
    {
#ifdef _WIN32
        return QStringLiteral("a Windows folder has no read-only mode for its files");
#else
        const QString failed = oldFile();
        if (!failed.isEmpty())
            return failed;
        const QByteArray native = QFile::encodeName(m_folder);
        if (::geteuid() != 0) {
            m_chmodded = ::chmod(native.constData(), 0500) == 0;
            return m_chmodded ? QString() : QStringLiteral("chmod failed");
        }
        // Root writes into any folder whatever its mode; not into a read-only mount.
        if (!ownMounts())
            return QStringLiteral("root without the right to mount");
        m_mounted = ::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (!m_mounted
            || ::mount(nullptr, native.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return QStringLiteral("cannot mount the folder read-only");
        return {};
#endif
    }

    QString fullDisk()
    {
#ifdef _WIN32
        return QStringLiteral("no small volume to fill under Wine");
#else
        if (!ownMounts())
            return QStringLiteral("no right to mount a small file system");
        const QByteArray native = QFile::encodeName(m_folder);
        m_mounted = ::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k,mode=0700") == 0;
        if (!m_mounted)
            return QStringLiteral("cannot mount a small file system");
        const QString failed = oldFile();
        if (!failed.isEmpty())
            return failed;
        // Everything else on it goes to a file outside the target's name.
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return QStringLiteral("no filler");
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        m_extraFiles << QStringLiteral("filler");
        return {};
#endif
    }

    QString hold(int milliseconds)
    {
        if (!m_withOld)
            return QStringLiteral("nothing to hold");
        const QString failed = oldFile();
        if (!failed.isEmpty())
            return failed;
        m_holder = std::make_unique<QProcess>();
        m_holder->start(QCoreApplication::applicationDirPath() + QStringLiteral("/" FILE_HOLDER_NAME),
                        {QDir::toNativeSeparators(target()), QString::number(milliseconds)});
        if (!m_holder->waitForReadyRead(20000) || m_holder->readAll().trimmed() != "held")
            return QStringLiteral("the holder did not start: ") + m_holder->errorString();
        return {};
    }

  private:
    QTemporaryDir m_dir;
    QString m_folder;
    bool m_withOld;
    QString m_besideName;
    std::unique_ptr<QProcess> m_holder;
    QStringList m_extraFiles;
#ifndef _WIN32
    bool m_mounted = false;
    bool m_chmodded = false;
#endif
};

struct Writer
{
    const char* name;
    std::function<bool(const QString& target, const QString& beside)> write;
    QString besideName; // a file of its own in the folder, which it puts in place
    bool needsSpace;    // writes bytes, or only renames
};

TEST(WholeFileFailures, TheOldFileStaysWholeAndNothingIsLeftBeside)
{
    QTemporaryDir sources;
    const QString source = sources.filePath(QStringLiteral("New_") + Name);
    ASSERT_TRUE(writeAll(source, NewBytes));
    const Writer writers[] = {
        {"whole file", [](const QString& target, const QString&) { return WholeFile::write(target, NewBytes); },
         {}, true},
        {"owner-only file",
         [](const QString& target, const QString&) { return WholeFile::writeOwnerOnly(target, NewBytes); }, {}, true},
        {"program file",
         [](const QString& target, const QString&) { return ProgramFiles::write(target, NewBytes, true); }, {}, true},
        {"program copy", [&](const QString& target, const QString&) { return ProgramFiles::copy(source, target); },
         {}, true},
        // The file changer putting the old program back.
        {"program put back",
         [](const QString& target, const QString& beside) { return ProgramFiles::replace(beside, target); },
         QStringLiteral("Old_") + Name, false},
    };
    const struct
    {
        const char* name;
        Obstacle obstacle;
        bool withOldFile;
        bool written;
    } cases[] = {
        {"folder missing", Obstacle::MissingFolder, false, false},
        {"target is a folder", Obstacle::TargetIsFolder, false, false},
        {"folder read-only, new file", Obstacle::ReadOnlyFolder, false, false},
        {"folder read-only", Obstacle::ReadOnlyFolder, true, false},
        {"disk full, new file", Obstacle::FullDisk, false, false},
        {"disk full", Obstacle::FullDisk, true, false},
        // Windows refuses to rename over an open file and is waited for; Linux does not mind.
        {"held open for a moment", Obstacle::HeldBriefly, true, true},
        {"held open past the wait", Obstacle::HeldLong, true, !Windows},
    };
    for (const auto& c : cases) {
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(c.name) + ", " + writer.name);
            Place place(c.withOldFile, writer.besideName);
            const QString why = place.arrange(c.obstacle);
            if (!why.isEmpty()) {
                std::printf("[  SKIPPED ] %s, %s: %s\n", c.name, writer.name, qPrintable(why));
                continue;
            }

            const bool written = writer.write(place.target(), place.beside());

            // A rename needs no room.
            EXPECT_EQ(written, c.written || (c.obstacle == Obstacle::FullDisk && !writer.needsSpace));
            if (c.obstacle == Obstacle::TargetIsFolder) {
                EXPECT_TRUE(QFileInfo(place.target()).isDir());
            } else {
                const QByteArray before = c.withOldFile ? OldBytes : QByteArray("<missing>");
                EXPECT_EQ(bytesOf(place.target()), (written ? NewBytes : before).toStdString());
            }
            QStringList expected = place.extraFiles();
            if (written)
                expected.removeOne(writer.besideName);
            if (QFileInfo(place.target()).isFile())
                expected << Name;
            expected.sort();
            QStringList found = filesIn(place.folder());
            found.sort();
            EXPECT_EQ(found, expected);
        }
    }
}

#ifndef _WIN32
TEST(WholeFileOwnerOnly, NewAndReplacedFilesAreTheOwnersOnly)
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const struct
    {
        const char* name;
        int oldMode; // -1: no old file
    } cases[] = {
        {"new file", -1},
        {"readable to everybody", 0644},
        {"writable to everybody", 0666},
        {"runnable", 0755},
        {"read-only", 0400},
        {"already the owner's only", 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        if (c.oldMode >= 0) {
            ASSERT_TRUE(writeAll(path, OldBytes));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(c.oldMode)), 0);
        }
        ASSERT_TRUE(WholeFile::writeOwnerOnly(path, NewBytes));
        EXPECT_EQ(bytesOf(path), NewBytes.toStdString());
        EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), ownerOnly);
        EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("settings.ini")});
    }
    // The plain writer keeps the mode it finds: a program stays runnable.
    QTemporaryDir dir;
    const QString path = dir.filePath(Name);
    ASSERT_TRUE(writeAll(path, OldBytes));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    ASSERT_TRUE(WholeFile::write(path, NewBytes));
    EXPECT_TRUE(QFile::permissions(path) & QFile::ExeOther);
}
#endif

} // namespace
