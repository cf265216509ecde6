/*
 * Wraps POSIX file descriptors for the writer. FileHandle reads and writes at explicit offsets
 * with pread and pwrite, retries on EINTR and turns each failure into IoError carrying the path
 * and the errno text. copyRange appends a byte range of one handle to another, first through
 * copy_file_range and then through a buffer. PendingFile creates a locked hidden file beside a
 * save target and first removes earlier ones whose lock is free; on commit it syncs the file,
 * renames it over the target and syncs the folder. ScratchAppend remembers a scratch file's length
 * so that an unfinished item is cut off again.
 */
#include "store/save_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "common/error.h"
#include "store/save_job.h"
#include "common/file_io.h"

namespace tavlo {

namespace {
// errno is read when the message is built, so this must be called straight after the failing
// system call, before anything else can change errno.
[[noreturn]] void fail(const std::string& what, const fs::path& path) {
    throw IoError(what + " " + pathToUtf8(path) + ": " + std::strerror(errno));
}
constexpr size_t kCopyBuffer = 1 << 20;
}  // namespace

// O_CLOEXEC is added to every open, so no descriptor passes to a program started later; mode only
// counts when flags include O_CREAT.
FileHandle::FileHandle(const fs::path& path, int flags, int mode) : m_path(path) {
    m_fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (m_fd < 0) fail("cannot open", path);
}

FileHandle::~FileHandle() {
    if (m_fd >= 0) ::close(m_fd);
}

// The held descriptor is closed first, and the source is left at -1 so its destructor closes
// nothing; a self-move keeps the descriptor open.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

// The length is asked of the kernel on each call, so it includes bytes appended through any other
// handle on the same file.
uint64_t FileHandle::size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) fail("cannot stat", m_path);
    return static_cast<uint64_t>(st.st_size);
}

// pwrite may write fewer bytes than asked, so this loops, moving the offset on by what is done;
// EINTR is retried.
void FileHandle::writeAt(uint64_t position, ByteView bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(position + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", m_path);
        }
        done += static_cast<size_t>(n);
    }
}

// The end is taken from fstat at the moment of the call, so the handle does not need O_APPEND.
void FileHandle::append(ByteView bytes) {
    writeAt(size(), bytes);
}

// The length is checked before the buffer is allocated, so a request past the end fails without
// allocating count bytes.
Bytes FileHandle::readAt(uint64_t position, uint64_t count) const {
    if (position + count > size()) throw IoError("cannot read past the end of " + pathToUtf8(m_path));
    Bytes out(count);
    readInto(position, out.data(), count);
    return out;
}

void FileHandle::readInto(uint64_t position, uint8_t* out, uint64_t count) const {
    uint64_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(m_fd, out + done, static_cast<size_t>(count - done), static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("cannot read", m_path);
        // A zero return means the file ended before count bytes arrived; it gets the same message
        // as readAt's check.
        if (n == 0) throw IoError("cannot read past the end of " + pathToUtf8(m_path));
        done += static_cast<uint64_t>(n);
    }
}

namespace {
// Device and inode tell whether a name still refers to the same file; size and modification time
// tell whether its contents changed. For example, a time of 12 s and 5 ns gives 12000000005.
FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<uint64_t>(st.st_size);
    id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}
}  // namespace

FileIdentity FileHandle::identity() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) fail("cannot stat", m_path);
    return identityOf(st);
}

// Any stat failure, a missing file included, gives nothing instead of an exception; stat follows
// symbolic links.
std::optional<FileIdentity> fileIdentityAt(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identityOf(st);
}

void FileHandle::truncate(uint64_t size) {
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) fail("cannot truncate", m_path);
}

void FileHandle::sync() {
    if (::fsync(m_fd) != 0) fail("cannot flush", m_path);
}

void FileHandle::close() {
    if (m_fd >= 0 && ::close(m_fd) != 0) {
        // The descriptor is marked closed before the throw, so the destructor does not close it a
        // second time.
        m_fd = -1;
        fail("cannot close", m_path);
    }
    m_fd = -1;
}

void copyRange(const FileHandle& src, uint64_t srcPosition, uint64_t count, FileHandle& dst) {
    if (count == 0) return;
    // The whole range is checked against the source first; the output offset starts at dst's
    // current size, so the bytes are appended.
    if (srcPosition + count > src.size())
        throw IoError("an item runs past the end of " + pathToUtf8(src.path()));
    auto in = static_cast<off_t>(srcPosition);
    auto out = static_cast<off_t>(dst.size());
    uint64_t left = count;
    // copy_file_range lets the kernel move the bytes (or share them on file
    // systems that can); fall back to a large buffer where it is refused.
    while (left > 0) {
        // copy_file_range moves in and out forward itself, so a partial copy just goes round
        // again.
        const ssize_t n = ::copy_file_range(src.fd(), &in, dst.fd(), &out, left, 0);
        if (n > 0) {
            left -= static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) throw IoError("an item runs past the end of " + pathToUtf8(src.path()));
        // Other errors leave in and out where the kernel stopped, and the buffered loop goes on
        // from there.
        break;  // EXDEV, ENOSYS, EINVAL...: copy by hand
    }
    if (left == 0) return;
    // The buffer is at most 1 MiB (1 << 20) and no larger than what is left: a 300-byte item gets
    // a 300-byte buffer.
    std::vector<uint8_t> buffer(std::min<uint64_t>(left, kCopyBuffer));
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        const ssize_t n = ::pread(src.fd(), buffer.data(), want, in);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot read", src.path());
        dst.writeAt(static_cast<uint64_t>(out), ByteView(buffer.data(), static_cast<size_t>(n)));
        in += n;
        out += n;
        left -= static_cast<uint64_t>(n);
    }
}

namespace {

// For a target "book.dat" this gives ".book.dat.saving"; the constructor appends digits to it.
std::string pendingPrefix(const fs::path& target) {
    return "." + target.filename().string() + ".saving";
}

// lstat is used, so a symbolic link at the name never counts as the held file; a name that now
// points at another file gives false.
bool sameInode(int fd, const fs::path& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Temporary files of earlier saves to this target whose writer is gone (the
// process was killed): a writer holds a lock on its file until the file is
// moved over the target, so a file that can be locked is abandoned.
void removeAbandoned(const fs::path& dir, const std::string& prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only the prefix followed by one or more digits is taken: ".x.saving123" matches, while
        // ".x.saving" and ".x.saving12a" do not.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Getting the lock means no writer holds it; the name is checked again after locking so
        // that a file renamed away in between is not unlinked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameInode(fd, it->path())) ::unlink(it->path().c_str());
        ::close(fd);
    }
}

// Errors are ignored; the fsync of the folder makes the preceding rename durable.
void syncFolder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

PendingFile::PendingFile(const fs::path& target) : m_target(target) {
    std::random_device rd;
    // A target without a folder part is placed in the current folder.
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = pendingPrefix(target);
    removeAbandoned(dir, prefix);
    for (int attempt = 0;; ++attempt) {
        if (attempt > 50) fail("cannot create", m_path);
        // The name is the prefix plus a random number below 1000000; O_EXCL on the next line keeps
        // an existing file from being reused, and EEXIST tries another number.
        m_path = dir / (prefix + std::to_string(rd() % 1000000));
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) fail("cannot create", m_path);
            continue;
        }
        ::close(fd);
        m_file = FileHandle(m_path, O_RDWR);
        // Locked before anything is written; another save's clean-up may
        // have taken the file in the moment before: then take another name.
        if (::flock(m_file.fd(), LOCK_EX | LOCK_NB) == 0 && sameInode(m_file.fd(), m_path)) break;
        m_file = FileHandle();
    }
}

// The file is unlinked while still open and locked, so no other save's clean-up can take the name
// in between.
PendingFile::~PendingFile() {
    if (!m_committed) {
        std::error_code ec;
        fs::remove(m_path, ec);
        m_file = FileHandle();
    }
}

// The order is: copy the permission bits, fsync, rename, fsync the folder, close.
void PendingFile::commit() {
    // Keep the old file's permission bits.
    struct stat st {};
    // The bits of an existing target, setuid and sticky included (07777), are copied; a failing
    // fchmod is ignored.
    if (::stat(m_target.c_str(), &st) == 0) ::fchmod(m_file.fd(), st.st_mode & 07777);
    m_file.sync();
    // Moved while still open and locked, so no clean-up can take it first.
    std::error_code ec;
    fs::rename(m_path, m_target, ec);
    // On failure m_committed stays false, so the destructor removes the pending file.
    if (ec) throw IoError("cannot move " + pathToUtf8(m_path) + " to " + pathToUtf8(m_target));
    // Set straight after the rename, so the destructor removes nothing even when the folder sync
    // or close that follow fail.
    m_committed = true;
    syncFolder(m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path());
    m_file.close();
}

ScratchAppend::ScratchAppend(const fs::path& path) : m_file(path, O_RDWR | O_CREAT) {
    m_start = m_file.size();
}

ScratchAppend::~ScratchAppend() {
    if (!m_done) {
        try {
            // A destructor must not throw, so a failed truncate is swallowed and the partial item
            // stays.
            m_file.truncate(m_start);
        } catch (...) {
        }
    }
}

// Write and search permission on the folder are tested with access(); "out.dat" with no folder
// part tests ".".
SaveRefusal unwritableTarget(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return SaveRefusal::TargetIsFolder;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0)
        return SaveRefusal::TargetFolderNotWritable;
    return SaveRefusal::None;
}

// A missing file is not read-only, since it can be created. A file with no write bit for anyone
// counts as read-only outright; otherwise access() decides.
bool isReadOnlyFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    const auto perms = fs::status(path, ec).permissions();
    if ((perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
        fs::perms::none)
        return true;
    return ::access(path.c_str(), W_OK) != 0;
}

}  // namespace tavlo
