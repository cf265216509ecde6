/*
 * Builds an e-book program from a source executable. It copies out the bare program, may replace
 * its icon, writes the payload's start and length into the header's main document slot, and
 * appends the payload. saveexefile refuses a target that is the running program, the source or
 * read-only; it builds everything in the run directory and moves the result onto the target only
 * at the end. extractEmbeddedDocument does the reverse and copies a slot's document out to a file.
 * Fd, writeAll and copyChunks carry the POSIX I/O and turn its failures into IoError.
 */
#include "package/executable_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <random>

#include "common/error.h"
#include "common/file_io.h"
#include "package/program_reader.h"

namespace tavlo {

namespace {

// Owns one POSIX descriptor, opened close-on-exec so child processes do not inherit it. close()
// reports a close error, which the destructor would ignore.
class Fd {
public:
    Fd(const fs::path& path, int flags, mode_t mode = 0644) : m_fd(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
        if (m_fd < 0) throw IoError("cannot open " + pathToUtf8(path) + ": " + std::strerror(errno));
    }
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // The descriptor is cleared before ::close, so if this throws, the destructor has nothing left
    // to close a second time.
    void close() {
        int fd = m_fd;
        m_fd = -1;
        if (fd >= 0 && ::close(fd) != 0) throw IoError(std::string("cannot close a file: ") + std::strerror(errno));
    }

private:
    int m_fd;
};

// Loops because write may take fewer bytes than asked. EINTR retries, and a return of 0 counts as
// a failure so the loop cannot spin.
void writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw IoError(std::string("cannot write: ") + std::strerror(errno));
        p += put;
        n -= static_cast<size_t>(put);
    }
}

// Copies up to `count` bytes from the current position of `in` to the end of
// `out`, kPackageChunkSize at a time; returns the bytes copied (fewer at end
// of file).
uint64_t copyChunks(int in, int out, uint64_t count) {
    uint8_t buf[kPackageChunkSize];
    uint64_t done = 0;
    // In-kernel copies spare the trip through our buffer; file systems or
    // kernels without them fall back to reading and writing.
    bool inKernel = true;
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, sizeof buf));
        if (inKernel) {
            // With null offsets, copy_file_range moves both file positions forward, so a fallback
            // to read and write continues from the same place.
            ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (moved < 0 && errno == EINTR) continue;
            if (moved > 0) {
                done += static_cast<uint64_t>(moved);
                continue;
            }
            // A return of 0 means the end of the input, just as read returning 0 does.
            if (moved == 0) break;
            // Any other failure switches the rest of the copy to read and write; bytes already
            // copied in the kernel stay counted in done.
            inKernel = false;
        }
        ssize_t got = ::read(in, buf, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw IoError(std::string("cannot read: ") + std::strerror(errno));
        if (got == 0) break;
        writeAll(out, buf, static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
    }
    return done;
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
}

// A file counts as read-only when no write bit is set or the process lacks write access. A path
// whose status cannot be read counts as writable.
bool isReadOnly(const fs::path& path) {
    std::error_code ec;
    const auto perms = fs::status(path, ec).permissions();
    if (ec) return false;
    constexpr auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (perms & anyWrite) == fs::perms::none || ::access(path.c_str(), W_OK) != 0;
}

// Existing files are compared by identity, so links and different spellings of one file match;
// otherwise the normalised absolute paths are compared.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

// A document file has, at offset 238, a length byte of 14 followed by one of four 14-character
// marker strings.
bool hasDocumentMarker(const fs::path& path) {
    ProgramReader reader(path);
    uint8_t marker[16];
    if (!reader.read(238, marker, sizeof marker)) return false;
    static const char* const kMarkers[] = {"!!!tdkchina!!!", "!!!kmrchina!!!", "!!!kzbchina!!!", "!!!kqwchina!!!"};
    for (const char* m : kMarkers)
        if (marker[0] == 14 && std::memcmp(marker + 1, m, 14) == 0) return true;
    return false;
}

// Writes a copy of `source` into `target` (created beside it first, then moved
// over it), so the target is never seen half written.
void copyIntoPlace(const fs::path& source, const fs::path& target) {
    // The random suffix keeps two writers of one target from sharing a partial file.
    fs::path tmp = target;
    tmp += ".part" + std::to_string(std::random_device{}() % 100000);
    try {
        std::error_code ec;
        fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
        if (ec) throw IoError("cannot copy to " + pathToUtf8(tmp) + ": " + ec.message());
        commitFile(tmp, target);
    } catch (...) {
        removeQuietly(tmp);
        throw;
    }
}

}  // namespace

// The document file is used in place; the run directory goes unused, and the only check is the
// marker.
fs::path DocumentFilePayload::prepare(const fs::path&) {
    if (!hasDocumentMarker(m_document))
        throw FormatError(pathToUtf8(m_document) + " is not a document file", MessageCode::BadFormat);
    return m_document;
}

// Drops the last four bytes as the extension and adds ".tdk": "book.exe" gives "book.tdk", and a
// name shorter than four bytes gives just ".tdk".
fs::path tdkCopyPath(const fs::path& target) {
    std::string s = pathToUtf8(target);
    s = s.size() >= 4 ? s.substr(0, s.size() - 4) : std::string();
    return pathFromUtf8(s + ".tdk");
}

// Names the mount point that holds the path, for disk-space messages. It first walks up to a
// folder that exists, then keeps going up while the parent has the same st_dev, and adds a
// trailing '/'. If stat fails, that folder is returned as it is.
std::string volumeOf(const fs::path& path) {
    std::error_code ec;
    fs::path dir = fs::absolute(path, ec).parent_path();
    while (!dir.empty() && !fs::exists(dir, ec) && dir.has_relative_path()) dir = dir.parent_path();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return pathToUtf8(dir);
    while (dir.has_relative_path()) {
        struct stat up {};
        if (::stat(dir.parent_path().c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
        dir = dir.parent_path();
    }
    std::string s = pathToUtf8(dir);
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

PackageResult saveexefile(const PackageRequest& request) {
    PackageResult result;
    if (!request.payload) throw TavloError("nothing to package");

    // The checks run in order: running program, source or reader build, then read-only target.
    // Each returns a status and a message without touching any file.
    if (sameFile(request.target, request.runningProgram)) {
        result.status = PackageStatus::TargetIsRunningProgram;
        result.tdkCopyPath = tdkCopyPath(request.target);
        result.message = "不能生成应用程序本身，是否保存成该文件副本(.tdk)?";
        return result;
    }
    std::error_code ec;
    // Writing over the program the e-book is built from (or over a reader
    // build) would turn the program itself into this one e-book.
    if (sameFile(request.target, request.source) || request.target.filename() == "tdkexe.exs") {
        result.status = PackageStatus::TargetIsProgramSource;
        result.message = "不能把电子书生成到程序文件" + pathToUtf8(request.target.filename()) + "上，请另选文件名!";
        return result;
    }
    if (fs::exists(request.target, ec) && isReadOnly(request.target)) {
        result.status = PackageStatus::TargetReadOnly;
        result.message = "该文件的属性是只读或不可写！请另存一文件!";
        return result;
    }
    // When the source is missing, the running program is used as the source instead.
    const fs::path source = fs::exists(request.source, ec) ? request.source : request.runningProgram;

    ProgramReader sourceReader(source);
    // The slot table sits in the program header, so the range from the main slot to kSlotTableEnd
    // must be free there.
    if (!programHasFreeRange(sourceReader, kMainDocumentSlot, kSlotTableEnd))
        throw FormatError(pathToUtf8(source) + " has no room for the slot table in its header");
    const Bytes prefix = sourceReader.readUpTo(0, kSlotTableEnd);
    const DocumentSlot sourceSlot = readDocumentSlot(prefix, kMainDocumentSlot);
    const auto sourcePerms = fs::status(source, ec).permissions();

    fs::create_directories(request.runDirectory, ec);
    fs::path working = request.runDirectory / (source.filename().string() + "1");
    fs::path payloadFile;
    auto cleanUp = [&] {
        removeQuietly(working);
        if (request.payload->isScratch()) removeQuietly(payloadFile);
    };

    try {
        // When the source has no main document, or one starting before kMinDocumentStart, the
        // whole file is copied. Otherwise only the bytes before that start are copied, which drops
        // the old document.
        if (!sourceSlot.present() || sourceSlot.start < kMinDocumentStart) {
            fs::copy_file(source, working, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                removeQuietly(working);
                result.status = PackageStatus::SourceCopyFailed;
                result.message = volumeOf(working) + "盘空间不足!或文件已打开!";
                return result;
            }
        } else {
            // Only the bare program: everything in front of the old main document.
            const uint64_t start = static_cast<uint64_t>(sourceSlot.start);
            // If the slot's start lies past the end of the file, the copy stops at the file size
            // and the result records this.
            result.sourceStartBeyondEnd = start > sourceReader.size();
            Fd in(source, O_RDONLY);
            Fd out(working, O_WRONLY | O_CREAT | O_TRUNC);
            copyChunks(in.get(), out.get(), std::min<uint64_t>(start, sourceReader.size()));
            out.close();
        }
        // The source's permissions are carried over so the working copy stays executable; a
        // failure here is ignored.
        fs::permissions(working, sourcePerms, ec);

        payloadFile = request.payload->prepare(request.runDirectory);

        if (request.iconFile && fs::exists(*request.iconFile, ec)) {
            result.iconAttempted = true;
            const fs::path replaced = request.runDirectory / (source.filename().string() + "2");
            // The icon step writes a new file; on success it becomes the working file and the old
            // copy is removed.
            result.icon = converticon(*request.iconFile, working, replaced);
            if (result.icon.status != ConvertIconStatus::Written) {
                cleanUp();
                result.status = PackageStatus::IconFailed;
                result.message = result.icon.message;
                return result;
            }
            removeQuietly(working);
            working = result.icon.written;
        }

        const uint64_t bare = fileSize(working);
        const uint64_t length = fileSize(payloadFile);
        // The slot fields are 32-bit, so bare size plus payload must stay at or below INT32_MAX; a
        // 50 MB program with a 2.1 GB payload is refused.
        if (bare + length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            throw FormatError("the e-book would be larger than 2 GiB");

        Fd out(working, O_RDWR);
        Bytes head(kSlotTableEnd);
        if (::pread(out.get(), head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
            throw IoError("cannot read the program header of " + pathToUtf8(working));
        // The payload's start is the bare program's length, because it is appended right at the
        // end.
        result.slot = DocumentSlot{0, static_cast<int32_t>(bare), 0, static_cast<int32_t>(length)};
        writeDocumentSlot(head, kMainDocumentSlot, result.slot);
        // Read back so the result holds exactly what the header now encodes.
        result.slot = readDocumentSlot(head, kMainDocumentSlot);
        // Only the 16 bytes of the main slot are rewritten; the rest of the header is left as it
        // was.
        if (::pwrite(out.get(), head.data() + kMainDocumentSlot, 16, kMainDocumentSlot) != 16)
            throw IoError("cannot write the slot table of " + pathToUtf8(working));
        if (::lseek(out.get(), 0, SEEK_END) < 0) throw IoError("cannot seek in " + pathToUtf8(working));
        Fd in(payloadFile, O_RDONLY);
        // A payload that shrank since its size was taken yields fewer bytes than that size, and
        // this check refuses it.
        if (copyChunks(in.get(), out.get(), length) != length)
            throw IoError(pathToUtf8(payloadFile) + " changed while it was appended");
        out.close();
    } catch (...) {
        cleanUp();
        throw;
    }

    // Into place in one step: a rename when the folders share a file system,
    // else a full copy beside the target that is then moved over it.
    try {
        // A plain commit is tried first; if it fails with IoError, the file is copied beside the
        // target and moved over it, and the working file is removed.
        try {
            commitFile(working, request.target);
        } catch (const IoError&) {
            copyIntoPlace(working, request.target);
            removeQuietly(working);
        }
    } catch (const IoError&) {
        result.status = PackageStatus::FinalCopyFailed;
        result.message = volumeOf(request.target) + "盘空间不足!!!或文件已打开";
        return result;
    }
    if (request.payload->isScratch()) removeQuietly(payloadFile);
    result.status = PackageStatus::Written;
    return result;
}

// Returns the number of bytes written. The output appears only complete, through a temporary file
// that is committed at the end, and the temporary file is removed on any failure.
uint64_t extractEmbeddedDocument(const fs::path& program, uint32_t slotOffset, const fs::path& output) {
    auto document = locateEmbeddedDocument(program, slotOffset);
    if (!document)
        throw TavloError(pathToUtf8(program) +
                         (slotOffset == kHelpDocumentSlot ? " carries no help document" : " carries no document"));
    // This refuses an output that names the e-book being read from.
    if (sameFile(program, output)) throw TavloError("the output would overwrite the e-book itself");

    fs::path tmp = output;
    tmp += ".part" + std::to_string(std::random_device{}() % 100000);
    try {
        Fd in(program, O_RDONLY);
        if (::lseek(in.get(), static_cast<off_t>(document->start), SEEK_SET) < 0)
            throw IoError("cannot seek in " + pathToUtf8(program));
        Fd out(tmp, O_WRONLY | O_CREAT | O_TRUNC);
        if (copyChunks(in.get(), out.get(), document->length) != document->length)
            throw IoError(pathToUtf8(program) + " is shorter than its slot table says");
        out.close();
        commitFile(tmp, output);
    } catch (...) {
        removeQuietly(tmp);
        throw;
    }
    return document->length;
}

}  // namespace tavlo
