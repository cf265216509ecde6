/*
 * Reads the items of a document's catalogue entries (pages, search text, link data, music and
 * attachments) from wherever each lies: the document file, the scratch files or an upgrade file,
 * and writes a page out as a file. Each read first resolves an entry to an ItemLocation (path,
 * position of the item's first byte, length) through a locate method or inline code. It then opens
 * a BoundedFile through open() and reads a checked slice with readItem. Compressed items are
 * expanded; stored page bytes are unscrambled with the int32 key in the 4 bytes before the item.
 * extractPage chooses file names from the page kind and writes the results into a folder.
 */
#include "store/item_reader.h"

#include <algorithm>

#include "blocks/compressed_block.h"
#include "blocks/item_scrambling.h"
#include "common/error.h"
#include "common/file_io.h"
#include "document/scrambling.h"
#include "store/bounded_file.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

// Pages whose kind has a name block begin with these 30 bytes; only the first 15 hold the name
// (see pageFileName).
constexpr size_t kNameBlockSize = 30;
constexpr size_t kNameLength = 15;

bool isStored(const CatalogueEntry& e) {
    return !e.isCompressed();
}

// Offsets are 1-based and point at the item's 4-byte prefix, so adding 3 lands past it: offset 1
// at base 100 puts the prefix at 100..103 and the item at 104, which is why readPrefix reads at
// position - 4.
uint64_t positionAfterPrefix(uint64_t base, int32_t offset, const char* what) {
    if (offset < 1) throw FormatError(std::string(what) + " has an invalid offset");
    return base + static_cast<uint64_t>(offset) + 3;
}

// Rewraps only FormatError so the message names the damaged item; other exceptions pass through
// unchanged.
Bytes expandNamed(ByteView bytes, const std::string& what) {
    try {
        return expandItem(bytes);
    } catch (const FormatError& e) {
        throw FormatError(what + " is damaged: " + e.what());
    }
}

// A stored name made safe as one file name inside the target folder.
std::string safeFileName(std::string name, const std::string& fallback) {
    // Every byte other than ASCII letters, digits, '_', '-' and '.' becomes '_', so path
    // separators cannot survive; bytes from 0x80 up are kept so multibyte names stay readable.
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        c == '_' || c == '-' || c == '.' || u >= 0x80;
        if (!ok) c = '_';
    }
    // An empty name or one made only of dots ("." or "..") takes the fallback instead.
    if (name.find_first_not_of('.') == std::string::npos) return fallback;
    return name;
}

}  // namespace

// Uses the document's own entry list.
ItemReader::ItemReader(const Document& document, DataSources sources)
    : ItemReader(document, document.entries, std::move(sources)) {}

// Keeps only a pointer to entries, so that vector must outlive the reader.
ItemReader::ItemReader(const Document& document, const std::vector<CatalogueEntry>& entries, DataSources sources)
    : m_doc(document), m_entries(&entries), m_sources(std::move(sources)) {}

const CatalogueEntry& ItemReader::entry(size_t index) const {
    if (index >= m_entries->size())
        throw FormatError("entry " + std::to_string(index) + " does not exist (the document has " +
                          std::to_string(m_entries->size()) + " entries)");
    return (*m_entries)[index];
}

// Sources 0 and 1 are not upgrades; source 2 maps to upgrades[0], and the message counts from 1,
// so source 2 reports "upgrade file 1". The source < 2 test runs first, so the wrapped n is never
// used.
const UpgradeSource& ItemReader::upgrade(uint8_t source) const {
    const size_t n = static_cast<size_t>(source) - 2;
    if (source < 2 || n >= m_sources.upgrades.size())
        throw TavloError("upgrade file " + std::to_string(source - 1) + " is not available",
                         MessageCode::DataFileDeleted);
    return m_sources.upgrades[n];
}

// A held path passes without touching the filesystem; otherwise an empty path or one that is not a
// regular file throws DataFileDeleted.
void ItemReader::requireSource(const fs::path& path) const {
    if (held(path)) return;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        throw TavloError("data file missing: " + pathToUtf8(path), MessageCode::DataFileDeleted);
}

// A held path reuses the open document handle; a path equal to the document's gets the document's
// bounds, any other file gets 0 for both.
BoundedFile ItemReader::open(const ItemLocation& loc) const {
    requireSource(loc.path);
    if (held(loc.path)) return BoundedFile(m_sources.document, m_doc.bases.document, m_doc.bases.documentEnd);
    const bool inDocument = loc.path == m_doc.path;
    return BoundedFile(loc.path, inDocument ? m_doc.bases.document : 0,
                       inDocument ? m_doc.bases.documentEnd : 0);
}

Bytes ItemReader::readItem(const ItemLocation& loc, uint64_t offset, uint64_t count,
                           const std::string& what) const {
    BoundedFile file = open(loc);
    // Compared as count > length - offset so the sum cannot overflow: with length 10 and offset 4,
    // count 6 passes and count 7 throws.
    if (offset > loc.length || count > loc.length - offset)
        throw FormatError(what + " lies outside its item");
    return file.read(loc.position + offset, count, what);
}

int32_t ItemReader::readPrefix(const ItemLocation& loc) const {
    BoundedFile file = open(loc);
    uint8_t b[4];
    file.readInto(loc.position - 4, b, 4, "an item prefix");
    return readI32(b);
}

std::optional<ItemLocation> ItemReader::locatePage(size_t index) const {
    const CatalogueEntry& e = entry(index);
    // A non-positive page length means the entry has no page.
    if (e.pageLength <= 0) return std::nullopt;
    ItemLocation loc;
    // The item length adds the part of the name block that pageLength does not count.
    loc.length = static_cast<uint64_t>(e.pageLength) + nameBlockOutsidePageLength(e);
    if (e.source == 0) {
        loc.path = m_doc.path;
        loc.position = positionAfterPrefix(m_doc.bases.page, e.pageOffset, "the page");
    } else if (e.source == 1) {
        loc.path = m_sources.scratch.page;
        loc.position = positionAfterPrefix(0, e.pageOffset, "the page");
    } else {
        const UpgradeSource& u = upgrade(e.source);
        loc.path = u.path;
        loc.position = positionAfterPrefix(u.pageBase, e.pageOffset, "the page");
    }
    requireSource(loc.path);
    return loc;
}

// Only kind 0 pages carry link data, and only with a positive length and offset.
std::optional<ItemLocation> ItemReader::locateLinks(size_t index) const {
    const CatalogueEntry& e = entry(index);
    if (e.pageKind != 0 || e.linkLength <= 0 || e.linkOffset < 1) return std::nullopt;
    ItemLocation loc;
    loc.length = static_cast<uint64_t>(e.linkLength);
    if (e.source == 0) {
        loc.path = m_doc.path;
        loc.position = positionAfterPrefix(m_doc.bases.link, e.linkOffset, "the link data");
    } else if (e.source == 1) {
        loc.path = m_sources.scratch.link;
        loc.position = positionAfterPrefix(0, e.linkOffset, "the link data");
    } else {
        const UpgradeSource& u = upgrade(e.source);
        loc.path = u.path;
        loc.position = positionAfterPrefix(u.linkBase, e.linkOffset, "the link data");
    }
    requireSource(loc.path);
    return loc;
}

std::optional<ItemLocation> ItemReader::locateMusic(size_t index) const {
    const CatalogueEntry& e = entry(index);
    if (e.musicLength <= 0 || e.musicOffset < 1) return std::nullopt;
    ItemLocation loc;
    loc.length = static_cast<uint64_t>(e.musicLength);
    // Music offsets are 1-based with no prefix to skip: offset 1 is the base byte itself.
    const auto offset = static_cast<uint64_t>(e.musicOffset) - 1;
    // Music attached this run lies in the scratch music file whatever the source; sources 0 and 1
    // otherwise both read it from the document.
    if (e.musicAttachedThisRun()) {
        loc.path = m_sources.scratch.music;
        loc.position = offset;
    } else if (e.source >= 2) {
        const UpgradeSource& u = upgrade(e.source);
        loc.path = u.path;
        loc.position = u.musicBase + offset;
    } else {
        loc.path = m_doc.path;
        loc.position = m_doc.bases.music + offset;
    }
    requireSource(loc.path);
    return loc;
}

Bytes ItemReader::readPage(size_t index) const {
    const CatalogueEntry& e = entry(index);
    const auto loc = locatePage(index);
    if (!loc) return {};
    // With pageLength 1000, nothing outside, and 200 bytes of search text, viewLength is 800 and
    // mainLength 796, so the 4 bytes before the search text are read but not returned.
    const bool searchPart = e.searchTextLength > 0 && mayHaveSearchPart(e.pageKind);
    // The viewer reads everything before the search text (its zero prefix included).
    const auto outside = static_cast<int64_t>(nameBlockOutsidePageLength(e));
    const int64_t viewLength = int64_t{e.pageLength} + outside - (searchPart ? e.searchTextLength : 0);
    const int64_t mainLength = viewLength - (searchPart ? 4 : 0);
    if (mainLength < 0) throw FormatError("the page's search part is longer than the page");
    Bytes bytes = readItem(*loc, 0, static_cast<uint64_t>(viewLength), "the page");
    size_t start = 0;
    if (hasNameBlock(e.pageKind)) {
        if (bytes.size() < kNameBlockSize) throw FormatError("the page is shorter than its name block");
        start = kNameBlockSize;
    }
    // These pages come back without expansion or unscrambling, cut to mainLength with any name
    // block left in place.
    if (e.pageKind == static_cast<uint8_t>(PageKind::WebWithFolder)) {
        bytes.resize(static_cast<size_t>(mainLength));
        return bytes;
    }
    if (e.isCompressed()) {
        return expandNamed(ByteView(bytes).subspan(start, static_cast<size_t>(mainLength) - start),
                           "the page");
    }
    // Unscrambling runs from the end of the name block over the whole view before it is cut to
    // mainLength and the name block is erased.
    const int32_t key = readPrefix(*loc);
    unscrambleWindows(std::span<uint8_t>(bytes).subspan(start), key, WindowEnd::KeepLastByte);
    bytes.resize(static_cast<size_t>(mainLength));
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return bytes;
}

Bytes ItemReader::readSearchText(size_t index) const {
    const CatalogueEntry& e = entry(index);
    if (e.searchTextLength <= 0 || !mayHaveSearchPart(e.pageKind)) return {};
    const auto loc = locatePage(index);
    if (!loc) return {};
    // The search text and its 4-byte lead must fit inside pageLength.
    if (int64_t{e.searchTextLength} + 4 > e.pageLength)
        throw FormatError("the page's search part is longer than the page");
    const auto length = static_cast<uint64_t>(e.searchTextLength);
    // The search text is the last searchTextLength bytes of the item: with item length 1000 and
    // 200 bytes of text it starts at 800. It is always expanded, even for stored pages.
    const Bytes block = readItem(*loc, loc->length - length, length, "the search text");
    return expandNamed(block, "the search text");
}

std::string ItemReader::pageFileName(size_t index) const {
    const CatalogueEntry& e = entry(index);
    if (!hasNameBlock(e.pageKind)) return {};
    const auto loc = locatePage(index);
    if (!loc) return {};
    if (loc->length < kNameBlockSize) throw FormatError("the page is shorter than its name block");
    Bytes block = readItem(*loc, 0, kNameBlockSize, "the page's name block");
    // Only stored pages have a scrambled name block; a compressed page's block is used as read.
    if (isStored(e)) unscrambleNameBlock(block, readPrefix(*loc));
    std::string name(block.begin(), block.begin() + kNameLength);
    // The name ends at the first NUL; with none, find gives npos and all 15 bytes are kept.
    name.resize(std::min(name.find('\0'), name.size()));
    return name;
}

Bytes ItemReader::readLinks(size_t index) const {
    const auto loc = locateLinks(index);
    if (!loc) return {};
    return expandNamed(readItem(*loc, 0, loc->length, "the link data"), "the link data");
}

Bytes ItemReader::readMusic(size_t index) const {
    const CatalogueEntry& e = entry(index);
    const auto loc = locateMusic(index);
    if (!loc) return {};
    Bytes bytes = readItem(*loc, 0, loc->length, "the music");
    // Only storage values 3 and 4 are expanded; any other music is returned as read.
    if (e.storage == 3 || e.storage == 4) return expandNamed(bytes, "the music");
    return bytes;
}

std::vector<AttachmentRecord> ItemReader::attachments(size_t index) const {
    const CatalogueEntry& e = entry(index);
    if (e.attachmentCount <= 0) return {};
    if (e.attachmentOffset < 0) throw FormatError("the attachment records have an invalid offset");
    const uint64_t size = static_cast<uint64_t>(e.attachmentCount) * AttachmentRecord::kSize;
    ItemLocation loc;
    loc.length = size;
    // Changed records lie in the scratch attachment file at the raw offset; otherwise they are
    // read from the document's attachment record area.
    if (e.attachmentsChanged == 1) {
        loc.path = m_sources.scratch.attachment;
        loc.position = static_cast<uint64_t>(e.attachmentOffset);
    } else {
        loc.path = m_doc.path;
        loc.position = m_doc.bases.attachmentRecords + static_cast<uint64_t>(e.attachmentOffset);
    }
    const Bytes bytes = readItem(loc, 0, size, "the attachment records");
    std::vector<AttachmentRecord> records;
    for (int32_t i = 0; i < e.attachmentCount; ++i) {
        AttachmentRecord r =
            AttachmentRecord::fromImage(bytes.data() + static_cast<size_t>(i) * AttachmentRecord::kSize);
        // Records read from the document have location forced to 0 so readAttachment takes their
        // data from the document too.
        if (e.attachmentsChanged != 1) r.location = 0;
        records.push_back(std::move(r));
    }
    return records;
}

// Rereads all of the entry's records on each call to reach record n.
Bytes ItemReader::readAttachment(size_t index, size_t n) const {
    const auto records = attachments(index);
    if (n >= records.size())
        throw FormatError("entry " + std::to_string(index) + " has " + std::to_string(records.size()) +
                          " attachments, not " + std::to_string(n + 1));
    const AttachmentRecord& r = records[n];
    if (r.dataOffset < 0 || r.compressedLength < 0) throw FormatError("the attachment record is damaged");
    ItemLocation loc;
    loc.length = static_cast<uint64_t>(r.compressedLength);
    // The data offset points at a prefix of kDataPrefixSize bytes that is skipped.
    const uint64_t offset = static_cast<uint64_t>(r.dataOffset) + AttachmentRecord::kDataPrefixSize;
    if (r.location == 1) {
        loc.path = m_sources.scratch.attachment;
        loc.position = offset;
    } else {
        loc.path = m_doc.path;
        loc.position = m_doc.bases.attachmentData + offset;
    }
    return expandNamed(readItem(loc, 0, loc.length, "the attachment data"), "the attachment data");
}

// Returns false and writes nothing when the entry has no page; an entry without search text writes
// an empty file when searchPart is set.
bool ItemReader::getdatafile(const fs::path& destination, size_t index, bool searchPart) const {
    if (!locatePage(index)) return false;
    writeFile(destination, searchPart ? readSearchText(index) : readPage(index));
    return true;
}

std::string newerVersionMessage(const std::string& fileVersion) {
    return "该文书是用更高版本的软件制作!请用大等于" + fileVersion + "版本的Tavlo文书打开!";
}

// The image source matches the file extractPage writes: index 7 with jpg gives pic17.jpg.
std::string picturePageHtml(size_t index, const std::string& extension) {
    return "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
           "<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 4.0\">\n"
           "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\n<title>picture</title>\n</head>\n"
           "<body>\n<p><img border=\"0\" src=\"pic1" +
           std::to_string(index) + "." + extension + "\"></p>\n</body>\n</html>";
}

// Creates the folder, writes the page under a name chosen by its kind and returns the path of the
// file to show.
fs::path extractPage(const ItemReader& reader, size_t index, const fs::path& folder) {
    const Document& doc = reader.document();
    const std::vector<CatalogueEntry>& entries = reader.entries();
    if (index >= entries.size()) throw FormatError("entry " + std::to_string(index) + " does not exist");
    const CatalogueEntry& e = entries[index];
    fs::create_directories(folder);
    const std::string i = std::to_string(index);
    auto write = [&](const std::string& name, ByteView bytes) {
        const fs::path path = folder / pathFromUtf8(name);
        writeFile(path, bytes);
        return path;
    };
    // An entry without a page still yields an empty page<i>.rtf.
    if (e.pageLength <= 0) return write("page" + i + ".rtf", {});
    switch (e.pageKind) {
        case 0:
            return write("page" + i + (e.hasPlainTextPage() ? ".txt" : ".rtf"), reader.readPage(index));
        case 1:
            return write("htmtmp" + i + ".mht", reader.readPage(index));
        case 2:
            return write("tmp" + i + ".doc", reader.readPage(index));
        case 3:
            return write("tmp" + i + ".xls", reader.readPage(index));
        case 4:
        case 5:
        case 6: {
            // Kinds 4 to 6 index this table by kind - 4 (kind 5 gives .chm) and use the stored
            // name, made a single file name with "page<i>" as fallback.
            static const char* const extensions[] = {".pdf", ".chm", ".exe"};
            const std::string name = safeFileName(reader.pageFileName(index), "page" + i);
            return write(name + extensions[e.pageKind - 4], reader.readPage(index));
        }
        case 7:
            return write("tmppp" + i + ".ppt", reader.readPage(index));
        case 10: {
            const Bytes pack = reader.readPage(index);
            // The packed folder is unpacked into the target folder, and its own page path is
            // returned.
            const UnpackResult result = unpackFolder(pack, folder);
            if (result.pagePath.empty()) throw FormatError("the web page holds no page file");
            return result.pagePath;
        }
        case 11:
        case 12:
        case 14:
        case 15:
        case 16: {
            // Picture kinds write the image and then an HTML page that shows it; the HTML path is
            // returned.
            const std::string extension = e.pageKind == 11   ? "jpg"
                                          : e.pageKind == 12 ? "gif"
                                          : e.pageKind == 14 ? "ico"
                                          : e.pageKind == 15 ? "tif"
                                                             : "bmp";
            write("pic1" + i + "." + extension, reader.readPage(index));
            return write("findhtmtmp" + i + ".htm", asBytes(picturePageHtml(index, extension)));
        }
        case 13:
            return write("myftmp" + i + ".swf", reader.readPage(index));
        default:
            // Any other kind is treated as made by a newer program and reports the document's
            // version.
            throw FormatError(newerVersionMessage(doc.version));
    }
}

}  // namespace tavlo
