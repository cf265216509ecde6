// Unpacking of packed web folders. Everything here reads names from documents,
// so every path is checked to stay inside the target folder.
#include <algorithm>
#include <fstream>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "webfolder/pack_names.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

// The pack's bytes, addressed from the pack's start.
class PackSource {
public:
    // Members take positions counted from the pack's start. The Unpacker keeps every read and
    // expansion below its end position, which never exceeds size().
    virtual ~PackSource() = default;
    virtual uint64_t size() const = 0;
    virtual void read(uint64_t pos, uint8_t* out, size_t n) = 0;
    // Expands the compressed item of `length` bytes at `pos` into the file `dst` and returns a
    // byte count that becomes the logged lastResult.
    virtual uint64_t expandTo(uint64_t pos, uint64_t length, const fs::path& dst) = 0;
    virtual uint64_t absolute(uint64_t pos) const { return pos; }
};

class MemorySource : public PackSource {
public:
    explicit MemorySource(ByteView bytes) : m_bytes(bytes) {}
    uint64_t size() const override { return m_bytes.size(); }
    void read(uint64_t pos, uint8_t* out, size_t n) override {
        std::copy_n(m_bytes.data() + pos, n, out);
    }
    uint64_t expandTo(uint64_t pos, uint64_t length, const fs::path& dst) override {
        const Bytes data = expandItem(m_bytes.subspan(pos, length));
        writeFile(dst, data);
        return data.size();
    }

private:
    ByteView m_bytes;
};

class FileSource : public PackSource {
public:
    // A start beyond the file's end gives size 0, so no record is read. Example: a 1000-byte file
    // with start 900 gives size 100.
    FileSource(const fs::path& path, uint64_t start) : m_path(path), m_start(start) {
        m_in.open(path, std::ios::binary);
        if (!m_in) throw IoError("cannot open " + pathToUtf8(path));
        m_in.seekg(0, std::ios::end);
        const auto total = static_cast<uint64_t>(m_in.tellg());
        m_size = total > start ? total - start : 0;
    }
    uint64_t size() const override { return m_size; }
    void read(uint64_t pos, uint8_t* out, size_t n) override {
        // Clearing first lets the seek take effect after an earlier read failed or hit the end of
        // the file.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(m_start + pos));
        if (!m_in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n)))
            throw IoError("cannot read " + pathToUtf8(m_path));
    }
    uint64_t expandTo(uint64_t pos, uint64_t length, const fs::path& dst) override {
        return expandItemToFile(m_path, m_start + pos, length, dst);
    }
    uint64_t absolute(uint64_t pos) const override { return m_start + pos; }

private:
    fs::path m_path;
    std::ifstream m_in;
    uint64_t m_start;
    uint64_t m_size = 0;
};

// Compares lexically, so callers pass canonical paths. Example: root /t gives a/b for /t/a/b
// (inside) and ../x for /x (outside). An empty result means no relative path exists.
bool isInside(const fs::path& path, const fs::path& root) {
    const auto rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

class Unpacker {
public:
    Unpacker(PackSource& source, const fs::path& target, uint64_t limit, std::string sourceName)
        : m_source(source), m_target(target) {
        m_progress.sourceName = std::move(sourceName);
        // A limit of 0, or one beyond the data, means the whole source. Example: size 500 with
        // limit 0 or 800 gives 500; limit 200 gives 200.
        m_end = limit == 0 ? source.size() : std::min(limit, source.size());
    }

    UnpackResult run() {
        try {
            fs::create_directories(m_target);
            // The root is resolved once the folder exists, so containment checks compare canonical
            // paths with links already followed.
            m_root = fs::canonical(m_target);
            fs::path current = m_root;
            while (m_pos < m_end) {
                m_progress.step = static_cast<int>(UnpackStep::RecordHead);
                // Fewer than 10 bytes left ends unpacking without error, and sawEndRecord stays
                // false.
                if (m_end - m_pos < kPackRecordHeadSize) break;  // the data ends here
                uint8_t head[kPackRecordHeadSize];
                m_source.read(m_pos, head, sizeof head);
                const auto type = static_cast<PackRecordType>(head[0]);
                if (type == PackRecordType::End) {
                    advance(kPackRecordHeadSize);
                    m_result.sawEndRecord = true;
                    break;
                }
                // Only head[0] is judged. An unknown type stops reading without consuming its
                // head, so consumed points at that record.
                if (type != PackRecordType::Directory && type != PackRecordType::File) break;
                advance(kPackRecordHeadSize);
                if (type == PackRecordType::Directory)
                    current = directoryRecord();
                else
                    fileRecord(current);
            }
            m_progress.step = static_cast<int>(UnpackStep::Finish);
        } catch (const std::exception& e) {
            // Any failure, including a FormatError from the reads, is rethrown with the progress
            // as it stood, so step names the phase that failed.
            throw UnpackError(e.what(), m_progress);
        }
        m_result.consumed = m_pos;
        return m_result;
    }

private:
    void advance(uint64_t n) {
        m_pos += n;
        m_progress.consumed = m_pos;
    }

    // Reads `n` bytes that must lie inside the pack.
    void take(uint8_t* out, uint64_t n, const char* what) {
        // Compared as a difference so a huge n cannot overflow. m_pos never passes m_end, because
        // every advance is checked first.
        if (n > m_end - m_pos) throw FormatError(std::string(what) + " runs past the end of the pack");
        m_source.read(m_pos, out, static_cast<size_t>(n));
        advance(n);
    }
    uint64_t takeLength(const char* what) {
        uint8_t b[4];
        take(b, 4, what);
        const int32_t n = readI32(b);
        // The length is checked against what remains after its own 4 bytes. Example: with 3 bytes
        // left, a length of 5 throws.
        if (n < 0 || static_cast<uint64_t>(n) > m_end - m_pos)
            throw FormatError(std::string(what) + " runs past the end of the pack");
        return static_cast<uint64_t>(n);
    }
    std::string takeName(const char* what) {
        const uint64_t n = takeLength(what);
        std::string name(static_cast<size_t>(n), '\0');
        take(reinterpret_cast<uint8_t*>(name.data()), n, what);
        return name;
    }

    fs::path directoryRecord() {
        m_progress.step = static_cast<int>(UnpackStep::DirectoryName);
        // Each directory path starts again from the root, not from the current folder.
        fs::path dir = m_root;
        for (const auto& part : splitPackPath(takeName("directory name"))) dir /= pathFromUtf8(part);
        m_progress.step = static_cast<int>(UnpackStep::MakeDirectory);
        m_progress.targetFile = pathToUtf8(dir);
        fs::create_directories(dir);
        // A link left in the target must not carry later files elsewhere.
        if (!isInside(fs::canonical(dir), m_root) && fs::canonical(dir) != m_root)
            throw FormatError("directory in pack leads outside the target folder");
        ++m_result.directories;
        return dir;
    }

    void fileRecord(const fs::path& current) {
        m_progress.step = static_cast<int>(UnpackStep::FileName);
        const fs::path dst = current / pathFromUtf8(packFileName(takeName("file name")));
        m_progress.targetFile = pathToUtf8(dst);
        m_progress.step = static_cast<int>(UnpackStep::FileSize);
        const uint64_t packed = takeLength("file data");
        // The log points into the source file. Example: start 4096 plus pack position 30 logs
        // 4126.
        m_progress.dataPosition = m_source.absolute(m_pos);
        m_progress.packedSize = packed;
        std::error_code ec;
        // The error code makes a file that does not exist yet read as no link instead of throwing.
        if (fs::is_symlink(dst, ec)) throw FormatError("file in pack would overwrite a link");
        m_progress.step = static_cast<int>(UnpackStep::Expand);
        m_progress.lastResult = static_cast<int64_t>(m_source.expandTo(m_pos, packed, dst));
        // The position moves by the packed size, not by the expanded size.
        advance(packed);
        ++m_result.files;
        // The page is the first file written straight into the root.
        if (current == m_root && m_result.pagePath.empty()) m_result.pagePath = dst;
    }

    PackSource& m_source;
    fs::path m_target;
    fs::path m_root;
    uint64_t m_end = 0;
    uint64_t m_pos = 0;
    UnpackProgress m_progress;
    UnpackResult m_result;
};

}  // namespace

std::vector<std::string> UnpackProgress::logLines() const {
    return {sourceName,
            targetFile,
            std::to_string(dataPosition),
            std::to_string(packedSize),
            std::to_string(consumed),
            std::to_string(lastResult),
            std::to_string(step)};
}

UnpackResult unpackFolder(ByteView pack, const fs::path& target, uint64_t limit) {
    MemorySource source(pack);
    return Unpacker(source, target, limit, "<memory>").run();
}

UnpackResult unpackFolderFile(const fs::path& source, uint64_t start, uint64_t limit, const fs::path& target) {
    std::unique_ptr<FileSource> file;
    try {
        // Opening happens outside run(), so a failure here is wrapped with only the source name
        // and the Start step.
        file = std::make_unique<FileSource>(source, start);
    } catch (const std::exception& e) {
        UnpackProgress progress;
        progress.sourceName = pathToUtf8(source);
        throw UnpackError(e.what(), progress);
    }
    return Unpacker(*file, target, limit, pathToUtf8(source)).run();
}

}  // namespace tavlo
