/*
 * Builds packs of a web page with its files and folders, as a run of records. Each record starts
 * with a fixed head whose first byte is the record type. File records carry a GBK name and a
 * compressed body with its size; directory records carry the GBK path that later files belong to;
 * an end record closes the pack. PackWriter emits the records through a PackSink, which either
 * collects bytes in memory or appends to a file and cuts it back unless committed. Names on disk
 * are converted to GBK along the way, and a name GBK cannot hold stops the pack with
 * PackNameError.
 */
#include "webfolder/packed_folder.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

PackNameError::PackNameError(const std::string& nameUtf8, const std::string& reason)
    : TavloError("“" + nameUtf8 + "”：" + reason), m_name(nameUtf8) {}

namespace {

// A name as the pack stores it: GBK. A name on disk may be UTF-8 or GBK
// bytes; one GBK cannot hold stops the pack.
std::string packName(const std::string& nameBytes) {
    // nameBytesToGbk takes disk name bytes in either UTF-8 or GBK. The error carries the name in a
    // form fit to show.
    try {
        return nameBytesToGbk(nameBytes);
    } catch (const GbkUnrepresentable& e) {
        throw PackNameError(nameBytesShown(nameBytes), e.messageFor("网页文件名"));
    }
}
std::string packName(const fs::path& name) { return packName(name.string()); }

std::string packedPageFileName(const fs::path& page) {
    const std::string bytes = page.filename().string();
    try {
        return packName(packedPageName(nameBytesToUtf8(bytes)));
    } catch (const GbkUnrepresentable& e) {
        throw PackNameError(nameBytesShown(bytes), e.messageFor("网页文件名"));
    }
}

// Where record bytes go: memory or the end of a file.
class PackSink {
public:
    virtual ~PackSink() = default;
    virtual void write(ByteView bytes) = 0;
    // Appends the file as a block or chunk sequence and returns its size.
    virtual uint64_t writeCompressed(const fs::path& file, int level) = 0;
    // Overwrites 4 bytes at a pack position already written.
    virtual void patchI32(uint64_t at, int32_t value) = 0;
    // Counts the bytes written through this sink from its own start. Positions passed to patchI32
    // are given in this count.
    uint64_t size() const { return m_size; }

protected:
    uint64_t m_size = 0;
};

class MemorySink : public PackSink {
public:
    void write(ByteView bytes) override {
        appendBytes(m_bytes, bytes);
        m_size += bytes.size();
    }
    uint64_t writeCompressed(const fs::path& file, int level) override {
        const Bytes item = compressItem(readFile(file), level);
        write(item);
        return item.size();
    }
    // at is an offset into m_bytes, which is already at least at + 4 long because the placeholder
    // was written first.
    void patchI32(uint64_t at, int32_t value) override { writeI32(m_bytes.data() + at, value); }
    Bytes take() { return std::move(m_bytes); }

private:
    Bytes m_bytes;
};

// Appends to a file; cut back to its old length unless committed.
class FileSink : public PackSink {
public:
    // A missing target is created empty, so its length can be read and later appends have a file
    // to go to. m_base is the length before this sink wrote anything.
    explicit FileSink(const fs::path& target) : m_target(target) {
        std::error_code ec;
        m_existed = fs::exists(target, ec);
        if (!m_existed) writeFile(target, {});
        m_base = fileSize(target);
    }
    // Without commit, for example when an exception leaves the pack half written, the file goes
    // back to its old length. If this sink created the file, it is removed.
    ~FileSink() override {
        if (m_committed) return;
        std::error_code ec;
        if (m_existed)
            fs::resize_file(m_target, m_base, ec);
        else
            fs::remove(m_target, ec);
    }
    void write(ByteView bytes) override {
        appendFile(m_target, bytes);
        m_size += bytes.size();
    }
    uint64_t writeCompressed(const fs::path& file, int level) override {
        const uint64_t n = appendCompressedFile(file, 0, UINT64_MAX, m_target, level);
        m_size += n;
        return n;
    }
    // Adds m_base to turn a sink position into a file position. Opening for both in and out keeps
    // the existing contents from being truncated.
    void patchI32(uint64_t at, int32_t value) override {
        std::fstream f(m_target, std::ios::binary | std::ios::in | std::ios::out);
        uint8_t b[4];
        writeI32(b, value);
        f.seekp(static_cast<std::streamoff>(m_base + at));
        f.write(reinterpret_cast<const char*>(b), 4);
        if (!f) throw IoError("cannot write " + pathToUtf8(m_target));
    }
    void commit() { m_committed = true; }

private:
    fs::path m_target;
    bool m_existed = false;
    bool m_committed = false;
    uint64_t m_base = 0;
};

Bytes recordHead(PackRecordType type) {
    Bytes head(kPackRecordHeadSize, 0);
    head[0] = static_cast<uint8_t>(type);
    return head;
}

class PackWriter {
public:
    PackWriter(PackSink& sink, int level) : m_sink(sink), m_level(level) {}

    // Writes the head, the name length and the GBK name, then a four-byte zero placeholder for the
    // body size. The size is known only after compressing, so it is patched in afterwards at the
    // placeholder's position.
    void fileRecord(const std::string& nameGbk, const fs::path& file) {
        Bytes head = recordHead(PackRecordType::File);
        appendI32(head, static_cast<int32_t>(nameGbk.size()));
        appendBytes(head, nameGbk);
        m_sink.write(head);
        const uint64_t sizeAt = m_sink.size();
        m_sink.write(Bytes(4, 0));
        const uint64_t packed = m_sink.writeCompressed(file, m_level);
        // The size is stored as a signed 32-bit value, so bodies larger than INT32_MAX are refused
        // before the narrowing cast.
        if (packed > static_cast<uint64_t>(INT32_MAX)) throw TavloError("file too large to pack");
        m_sink.patchI32(sizeAt, static_cast<int32_t>(packed));
    }

    // The folder and everything under it; relGbk is its path in the pack.
    void folder(const fs::path& dir, const std::string& relGbk) {
        // The directory record comes first, so the files directly inside dir are filed under
        // relGbk.
        directoryRecord(relGbk);
        std::vector<fs::directory_entry> entries;
        std::error_code ec;
        // A listing error ends the listing, so an unreadable part of the folder is left out
        // instead of stopping the pack.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        // Sorting by name gives the same record order on every run, whatever order the file system
        // lists entries in.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        for (const auto& entry : entries) {
            // Links are skipped: they could loop or reach outside the folder.
            const auto status = entry.symlink_status(ec);
            if (ec) continue;
            const std::string nameGbk = packName(entry.path().filename());
            // Anything that is neither a folder nor a regular file is passed over. This includes
            // links, since symlink_status does not follow them.
            if (fs::is_directory(status)) {
                // Subpaths are joined with a backslash. When relGbk is empty, the top folder's
                // children use their name alone.
                folder(entry.path(), relGbk.empty() ? nameGbk : relGbk + "\\" + nameGbk);
            } else if (fs::is_regular_file(status)) {
                // After recursing, the last directory record names a subfolder, so a record for
                // relGbk is written again before this file. For files a, sub/x and b, the records
                // run dir, a, dir sub, x, dir, b.
                if (m_lastDirectory != relGbk) directoryRecord(relGbk);
                fileRecord(nameGbk, entry.path());
            }
        }
    }

    void endRecord() {
        // An end record is written only when the sink already holds bytes.
        if (m_sink.size() > 0) m_sink.write(recordHead(PackRecordType::End));
    }

    void directory(const std::string& relGbk) { directoryRecord(relGbk); }

private:
    void directoryRecord(const std::string& relGbk) {
        // The GBK length must stay below kPackMaxDirectoryName; the error names the path in UTF-8.
        if (relGbk.size() >= kPackMaxDirectoryName) throw PathTooLongError(gbkToUtf8(relGbk));
        Bytes head = recordHead(PackRecordType::Directory);
        appendI32(head, static_cast<int32_t>(relGbk.size()));
        appendBytes(head, relGbk);
        m_sink.write(head);
        m_lastDirectory = relGbk;
    }

    PackSink& m_sink;
    int m_level;
    std::string m_lastDirectory;
};

// lexically_normal keeps a trailing separator as an empty filename, so "w/img/" becomes "w/img" by
// taking the parent.
fs::path withoutTrailingSeparator(const fs::path& p) {
    fs::path n = p.lexically_normal();
    if (n.filename().empty() && n.has_parent_path()) n = n.parent_path();
    return n;
}

// A folder counts as enterable when a directory iterator can be opened on it.
bool canEnter(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    return !ec;
}

// A relative path in the pack's form: GBK, backslash separators.
std::string packPath(const fs::path& relative) {
    std::string out;
    // Empty and "." parts are skipped. Each part goes through packName, so a name GBK cannot hold
    // throws PackNameError.
    for (const auto& part : relative) {
        const std::string s = pathToUtf8(part);
        if (s.empty() || s == ".") continue;
        if (!out.empty()) out += '\\';
        out += packName(part);
    }
    return out;
}

// The folder's path relative to the page's own folder; a folder elsewhere is
// stored under its own name, since unpacking puts it beside the page.
std::string folderNameForPage(const fs::path& page, const fs::path& folder) {
    const fs::path dir = withoutTrailingSeparator(folder);
    const fs::path rel = dir.lexically_relative(page.parent_path().lexically_normal());
    // For page /w/index.htm, folder /w/img/ is stored as img and /w/a/img as a\img, while /x/img,
    // outside /w, is stored as img. The comparison is purely lexical.
    if (rel.empty() || *rel.begin() == "..") return packPath(dir.filename());
    return packPath(rel);
}

void writePage(PackSink& sink, const fs::path& page, const fs::path& folder, int level) {
    PackWriter writer(sink, level);
    writer.fileRecord(packedPageFileName(page), page);
    // The folder is optional: when it is empty or cannot be entered, only the page record and the
    // end record are written.
    if (!folder.empty() && canEnter(folder)) writer.folder(folder, folderNameForPage(page, folder));
    writer.endRecord();
}

// The path of p below the page's folder, empty when p is not inside it.
fs::path insidePageFolder(const fs::path& page, const fs::path& p) {
    std::error_code ec;
    // Both paths go through weakly_canonical, so links and dot steps do not hide where a file
    // really lies. Any error excludes the path.
    const fs::path base = fs::weakly_canonical(page.parent_path(), ec);
    if (ec) return {};
    const fs::path full = fs::weakly_canonical(p, ec);
    if (ec) return {};
    const fs::path rel = withoutTrailingSeparator(full).lexically_relative(base);
    // The page's folder itself gives ".", which is excluded together with paths outside it.
    if (rel.empty() || rel == "." || *rel.begin() == "..") return {};
    return rel;
}

void writePageFiles(PackSink& sink, const fs::path& page, const PageFiles& local, int level) {
    PackWriter writer(sink, level);
    writer.fileRecord(packedPageFileName(page), page);
    std::vector<std::pair<std::string, fs::path>> files;  // by folder in the pack
    for (const fs::path& file : local.files) {
        const fs::path rel = insidePageFolder(page, file);
        std::error_code ec;
        // Files outside the page's folder are left out, as is anything that is not a regular file,
        // links included.
        if (rel.empty() || !fs::is_regular_file(fs::symlink_status(file, ec))) continue;
        files.emplace_back(packPath(rel.parent_path()), file);
    }
    // Files beside the page first: before any directory record they lie in
    // the page's own folder.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string directory;
    for (const auto& [dir, file] : files) {
        if (dir != directory) writer.directory(dir);
        directory = dir;
        writer.fileRecord(packName(file.filename()), file);
    }
    for (const fs::path& folder : local.folders) {
        const fs::path rel = insidePageFolder(page, folder);
        std::error_code ec;
        if (rel.empty() || !fs::is_directory(fs::symlink_status(withoutTrailingSeparator(folder), ec)) ||
            !canEnter(folder))
            continue;
        // Each folder writes its own directory record first, so its files never fall under the
        // previous file group's folder.
        writer.folder(folder, packPath(rel));
    }
    writer.endRecord();
}

void writeFolder(PackSink& sink, const fs::path& folder, int level) {
    // A folder that is empty or cannot be entered yields no records at all, not even an end
    // record.
    if (folder.empty() || !canEnter(folder)) return;
    PackWriter writer(sink, level);
    writer.folder(folder, packPath(withoutTrailingSeparator(folder).filename()));
    writer.endRecord();
}

}  // namespace

PathTooLongError::PathTooLongError(const std::string& relativePathUtf8)
    : TavloError(relativePathUtf8 + "目录名太长!"), m_path(relativePathUtf8) {}

std::string packedPageName(const std::string& fileNameUtf8) {
    const auto cut = fileNameUtf8.find(kScratchPageSuffix);
    if (cut == std::string::npos) return fileNameUtf8;
    // Everything from the suffix on is replaced: a name with the suffix becomes its part before
    // the suffix plus .htm, and a name without it is kept as is.
    return fileNameUtf8.substr(0, cut) + ".htm";
}

Bytes packPage(const fs::path& page, const fs::path& folder, int level) {
    MemorySink sink;
    writePage(sink, page, folder, level);
    return sink.take();
}

Bytes packFolder(const fs::path& folder, int level) {
    MemorySink sink;
    writeFolder(sink, folder, level);
    return sink.take();
}

uint64_t appendPackedPage(const fs::path& target, const fs::path& page, const fs::path& folder, int level) {
    FileSink sink(target);
    // Four zero bytes lead the appended pack. They are left out of the returned size, which counts
    // only the records.
    sink.write(Bytes(4, 0));
    writePage(sink, page, folder, level);
    // Commit comes only after every record is written, so any exception along the way makes the
    // destructor undo the append.
    sink.commit();
    return sink.size() - 4;
}

uint64_t appendPackedPage(const fs::path& target, const fs::path& page, const PageFiles& local, int level) {
    FileSink sink(target);
    sink.write(Bytes(4, 0));
    writePageFiles(sink, page, local, level);
    sink.commit();
    return sink.size() - 4;
}

uint64_t appendPackedFolder(const fs::path& target, const fs::path& folder, int level) {
    FileSink sink(target);
    writeFolder(sink, folder, level);
    sink.commit();
    // There are no lead bytes here, so the whole appended length is returned. A folder that is
    // empty or cannot be entered appends nothing and returns 0.
    return sink.size();
}

}  // namespace tavlo
