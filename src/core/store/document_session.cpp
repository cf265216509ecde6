/*
 * Keeps one document open for editing. The constructor moves the document's catalogue tree and
 * entries into a Catalogue and empties the four scratch files (page, link, music and attachment).
 * Each edit compresses its data, appends it to a scratch file, points the catalogue entry there
 * with source 1, then calls markChanged. open keeps the source file handle and its identity for
 * the session's life, so checkSource can refuse a save once that file has changed. reader() builds
 * a fresh ItemReader over the current view, the catalogue entries and the scratch, upgrade and
 * source data.
 */
#include "store/document_session.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "document/checksum.h"
#include "document/password_slot.h"
#include "document/version.h"
#include "store/save_io.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

// nameBlock fills at most the first 15 of these bytes and leaves the rest zero.
constexpr size_t kNameBlockSize = 30;
// In savedata, a rich-text page whose stored length is above 65536 bytes gets its search text as a
// separate part.
constexpr int32_t kSearchPartThreshold = 65536;

void createEmpty(const fs::path& path) {
    writeFile(path, {});
}

// Catalogue offsets and lengths are int32. Anything above INT32_MAX (2147483647) throws a
// TavloError naming `what`, so 3000000000 fails instead of wrapping to a negative value.
int32_t checkedLength(uint64_t n, const char* what) {
    if (n > static_cast<uint64_t>(INT32_MAX))
        throw TavloError(std::string(what) + " is too large for the format");
    return static_cast<int32_t>(n);
}

// setMusic gives an entry with music storage 3 or 4. Storing a compressed page turns either of
// these into 4 and any other value into 1, the value clearMusic pairs with 4.
uint8_t compressedStorage(uint8_t storage) {
    return (storage == 3 || storage == 4) ? 4 : 1;
}

// Gives the extension with its dot, lowered through unsigned char so non-ASCII bytes never reach
// tolower as negative values. "Clip.JPG" gives ".jpg", and a name without an extension gives "".
std::string lowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// "hhnnsszzzyymmdd": the name a stored PDF, CHM or program page is extracted under.
std::string nameBlockTimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    // The seven fields of 2, 2, 2, 3, 2, 2 and 2 digits make 15 characters, exactly what nameBlock
    // keeps.
    std::snprintf(text, sizeof text, "%02d%02d%02d%03d%02d%02d%02d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(ms), local.tm_year % 100, local.tm_mon + 1, local.tm_mday);
    return text;
}

Bytes nameBlock(const std::string& name) {
    // A longer name is cut: a 20-byte name keeps its first 15 bytes, and bytes 15 to 29 stay zero.
    Bytes block(kNameBlockSize, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 15), block.begin());
    return block;
}

}  // namespace

// Page kinds by extension of a stored foreign file; ".txt" is a plain-text page.
static std::optional<uint8_t> pageKindForExtension(const std::string& ext) {
    // Extensions are matched exactly, so callers must pass a lowered extension with its dot. An
    // unknown extension gives nullopt, which savehtmdata turns into a SaveError.
    static const std::pair<const char*, uint8_t> kinds[] = {
        {".mht", 1},  {".doc", 2},  {".xls", 3},  {".pdf", 4},  {".chm", 5},  {".exe", 6},  {".ppt", 7},
        {".jpg", 11}, {".gif", 12}, {".swf", 13}, {".ico", 14}, {".tif", 15}, {".bmp", 16}, {".txt", 0},
    };
    for (const auto& [e, kind] : kinds)
        if (ext == e) return kind;
    return std::nullopt;
}

DocumentSession::DocumentSession(Document doc, ScratchFiles scratch)
    : m_doc(std::move(doc)), m_scratch(std::move(scratch)) {
    // A counter shared by all sessions gives each one its own id. Relaxed ordering is enough
    // because only uniqueness matters.
    static std::atomic<uint64_t> nextId{1};
    m_id = nextId.fetch_add(1, std::memory_order_relaxed);
    // From here on only m_catalogue holds the tree and the entries. The document's moved-from
    // members are reset to empty ones.
    m_catalogue = Catalogue(std::move(m_doc.catalogue), std::move(m_doc.entries));
    m_doc.catalogue = CatalogueTree();
    m_doc.entries.clear();
    // Every scratch file starts at length zero, so offsets recorded by later edits count from the
    // start of a fresh file.
    for (const fs::path* p : {&m_scratch.page, &m_scratch.link, &m_scratch.music, &m_scratch.attachment})
        createEmpty(*p);
}

DocumentSession::DocumentSession(DocumentSession&&) noexcept = default;
DocumentSession& DocumentSession::operator=(DocumentSession&&) noexcept = default;
DocumentSession::~DocumentSession() = default;

DocumentSession DocumentSession::createNew(const ScratchFiles& scratch, const SaveContext* context) {
    const SaveContext& ctx = context ? *context : defaultSaveContext();
    Random& random = ctx.random();
    Document doc;
    doc.header = DocumentHeader::forNewDocument(random);
    doc.identity = documentIdentityNow();
    doc.extension = ExtensionBlock::forNewDocument(random, doc.identity);
    doc.version = std::string(kProgramVersion);
    doc.openingMode = OpeningMode::Normal;
    doc.defaultFormatting = ctx.defaultFormatting().value_or(Bytes(kDefaultFormattingSize, 0));
    // The formatting always ends up kDefaultFormattingSize bytes: a shorter one is padded with
    // zeros and a longer one is cut.
    doc.defaultFormatting->resize(kDefaultFormattingSize, 0);
    DocumentSession session(std::move(doc), scratch);
    session.m_state = ChangeState::UntitledChanged;
    return session;
}

DocumentSession DocumentSession::open(const fs::path& path, const ScratchFiles& scratch,
                                      const OpenOptions& options) {
    // The file stays open for the session's life: items are copied from it,
    // whatever happens to the name later.
    auto source = std::make_shared<const FileHandle>(path, O_RDONLY);
    Document doc = openDocument(source, path, options);
    Bytes webFolder;
    // The 4-byte length in front of the section is read too. Position P and length L read L+4
    // bytes starting at P-4, the same layout setWebFolder builds.
    if (doc.webFolder.present())
        webFolder = source->readAt(doc.webFolder.position - 4, doc.webFolder.length + 4);
    const bool readOnly = doc.readOnly();
    // The running program's own document and an embedded document get an untitled state, for which
    // changePassword never rewrites a file.
    const bool ownDocument = options.runningProgram || doc.embedded();
    DocumentSession session(std::move(doc), scratch);
    session.m_webFolderSection = std::move(webFolder);
    session.m_sourceIdentity = source->identity();
    session.m_source = std::move(source);
    session.m_readOnly = readOnly;
    session.m_state = ownDocument ? ChangeState::UntitledUnchanged : ChangeState::NamedUnchanged;
    return session;
}

ScratchLengths DocumentSession::scratchLengths() const {
    return {static_cast<int64_t>(fileSize(m_scratch.page)), static_cast<int64_t>(fileSize(m_scratch.link)),
            static_cast<int64_t>(fileSize(m_scratch.music))};
}

void DocumentSession::moveScratchFiles(const ScratchFiles& to) {
    const fs::path* from[] = {&m_scratch.page, &m_scratch.link, &m_scratch.music, &m_scratch.attachment};
    const fs::path* dest[] = {&to.page, &to.link, &to.music, &to.attachment};
    // Copies first (a rename is its own copy), removals only once all four
    // arrived, so a failure leaves the session's files where they were.
    bool renamed[4] = {};
    try {
        for (int i = 0; i < 4; ++i) {
            if (*from[i] == *dest[i]) continue;
            std::error_code ec;
            // If the rename fails (for example across file systems), copy_file is used instead; it
            // throws on failure, which reaches the catch.
            fs::rename(*from[i], *dest[i], ec);
            if (!ec) {
                renamed[i] = true;
                continue;
            }
            fs::copy_file(*from[i], *dest[i], fs::copy_options::overwrite_existing);
        }
    } catch (const std::exception& e) {
        // Only renamed files are moved back. The originals of copied files have not been removed
        // yet, so all four are again at their old paths.
        for (int i = 0; i < 4; ++i) {
            std::error_code ec;
            if (renamed[i]) fs::rename(*dest[i], *from[i], ec);
        }
        throw IoError(std::string("cannot move the scratch files: ") + e.what());
    }
    // The originals of copied files are removed only after all four have reached their new paths.
    // A failed removal is ignored.
    for (int i = 0; i < 4; ++i) {
        std::error_code ec;
        if (!renamed[i] && *from[i] != *dest[i]) fs::remove(*from[i], ec);
    }
    m_scratch = to;
    // The reader built over the old paths is dropped; the next reader() call builds one over the
    // new paths.
    m_reader.reset();
}

SaveRefusal DocumentSession::checkSource(const fs::path& target) const {
    if (!m_source) return SaveRefusal::None;
    FileIdentity now;
    try {
        now = m_source->identity();
    } catch (const IoError&) {
        return SaveRefusal::SourceChanged;
    }
    // Written in place: the items the records point at may be gone.
    if (now.size != m_sourceIdentity.size || now.modifiedNs != m_sourceIdentity.modifiedNs)
        return SaveRefusal::SourceChanged;
    // Writing over the name: it must still be the file that was opened.
    if (!target.empty() && target.lexically_normal() == m_doc.path.lexically_normal()) {
        // The comparison is lexical: "a/./doc" matches "a/doc", but a symbolic link does not. A
        // missing file, or another file put under the name, refuses the save.
        const auto atPath = fileIdentityAt(target);
        if (!atPath || !(*atPath == m_sourceIdentity)) return SaveRefusal::SourceChanged;
    }
    return SaveRefusal::None;
}

void DocumentSession::holdSource(std::shared_ptr<const FileHandle> file) {
    m_sourceIdentity = file->identity();
    m_source = std::move(file);
    m_reader.reset();
}

void DocumentSession::markChanged() {
    if (m_state == ChangeState::NamedUnchanged)
        m_state = ChangeState::NamedChanged;
    else if (m_state == ChangeState::UntitledUnchanged)
        m_state = ChangeState::UntitledChanged;
}

void DocumentSession::flushPage() {
    if (!m_pageDirty) return;
    if (m_flusher) m_flusher(*this);
    m_pageDirty = false;
}

const ItemReader& DocumentSession::reader() const {
    // Although reader() is const, it refreshes the view from the document on every call, so it
    // sees the current path, origin, bases and version.
    m_view.path = m_doc.path;
    m_view.origin = m_doc.origin;
    m_view.bases = m_doc.bases;
    m_view.version = m_doc.version;
    // The records are read where the catalogue keeps them: copying them for
    // every page shown cost time in proportion to the document.
    m_reader = std::make_unique<ItemReader>(m_view, m_catalogue.entries(), DataSources{m_scratch, m_upgrades, m_source});
    return *m_reader;
}

// --- pages ---

void DocumentSession::savedata(size_t index, const RichTextPage& page) {
    // The entry is edited as a copy and written back only after every append succeeds, so a
    // failure leaves the catalogue as it was.
    CatalogueEntry e = m_catalogue.entry(index);
    try {
        ScratchAppend out(m_scratch.page);
        // Each item starts with 4 zero bytes, and pageLength counts only what follows them.
        Bytes item(4, 0);
        appendBytes(item, compressItem(page.rtf));
        out.file().append(item);
        // Offsets are stored one past the append position: an item appended at byte 0 is recorded
        // as 1.
        e.pageOffset = checkedLength(out.start() + 1, "the page scratch file");
        e.pageKind = 0;
        e.source = 1;
        e.searchTextLength = 0;
        e.storage = compressedStorage(e.storage);
        e.pageLength = checkedLength(item.size() - 4, "the page");
        // Example: a 70000-byte page with a 3000-byte search block ends with pageLength 70000 +
        // 3000 + 4 = 73004.
        if (!page.plainText && e.pageLength > kSearchPartThreshold && !page.searchText.empty()) {
            Bytes search(4, 0);
            const Bytes block = compressBlock(asBytes(page.searchText));
            appendBytes(search, block);
            out.file().append(search);
            e.searchTextLength = checkedLength(block.size(), "the search text");
            e.pageLength = checkedLength(uint64_t(e.pageLength) + block.size() + 4, "the page");
        }
        e.linkLength = 0;
        // A plain-text page gets linkOffset -1. A rich-text page keeps 0 unless a link item is
        // written below.
        e.linkOffset = page.plainText ? -1 : 0;
        std::optional<ScratchAppend> links;
        if (!page.plainText && !page.links.empty()) {
            links.emplace(m_scratch.link);
            Bytes linkItem(4, 0);
            const Bytes block = compressBlock(page.links);
            appendBytes(linkItem, block);
            links->file().append(linkItem);
            // As with the page, the link offset is one past the append position, and linkLength
            // leaves out the 4-byte prefix.
            e.linkOffset = checkedLength(links->start() + 1, "the link scratch file");
            e.linkLength = checkedLength(block.size(), "the link data");
        }
        out.done();
        if (links) links->done();
    } catch (const TavloError& err) {
        // Any TavloError from the appends or the length checks leaves as an IoError with
        // SaveDataError, keeping the original text.
        throw IoError(std::string("the page could not be stored: ") + err.what(), MessageCode::SaveDataError);
    }
    m_catalogue.entry(index) = e;
    m_pageDirty = false;
    markChanged();
}

void DocumentSession::storePage(size_t index, uint8_t pageKind, ByteView bytes,
                                const std::string& nameBlockName, const std::string& searchText) {
    CatalogueEntry e = m_catalogue.entry(index);
    ScratchAppend out(m_scratch.page);
    Bytes item(4, 0);
    if (hasNameBlock(pageKind))
        appendBytes(item, nameBlock(nameBlockName.empty() ? nameBlockTimeStamp() : nameBlockName));
    // pageLength counts from after the prefix and any name block. A 4-byte prefix, a 30-byte name
    // block and 1000 compressed bytes give a 1034-byte item with pageLength 1000.
    const size_t before = item.size();
    appendBytes(item, compressItem(bytes));
    e.pageOffset = checkedLength(out.start() + 1, "the page scratch file");
    e.source = 1;
    e.pageKind = pageKind;
    // A kind-0 page with content is marked as plain text with linkOffset -1, as savedata does.
    e.linkOffset = pageKind == 0 && !bytes.empty() ? -1 : 0;
    e.linkLength = 0;
    e.reserved13 = 0;
    e.searchTextLength = 0;
    e.pageLength = checkedLength(item.size() - before, "the page");
    // The search part goes into the same item right after the page, behind its own 4 zero bytes.
    // This happens only for kinds that mayHaveSearchPart accepts.
    if (!searchText.empty() && mayHaveSearchPart(pageKind)) {
        const Bytes block = compressBlock(asBytes(searchText));
        appendI32(item, 0);
        appendBytes(item, block);
        e.searchTextLength = checkedLength(block.size(), "the search text");
        e.pageLength = checkedLength(uint64_t(e.pageLength) + block.size() + 4, "the page");
    }
    e.storage = compressedStorage(e.storage);
    out.file().append(item);
    out.done();
    m_catalogue.entry(index) = e;
    markChanged();
}

void DocumentSession::savehtmdata(size_t index, const fs::path& file,
                                  const std::optional<std::string>& searchText) {
    const auto kind = pageKindForExtension(lowerExtension(file));
    if (!kind) throw TavloError("no page kind for " + pathToUtf8(file.filename()), MessageCode::SaveError);
    Bytes bytes;
    try {
        bytes = readFile(file);
    } catch (const IoError& err) {
        throw TavloError(err.what(), MessageCode::SaveError);
    }
    // Search text is kept only for kinds 1 and 2 (".mht" and ".doc"); for other kinds it is
    // dropped even when given.
    const bool searchable = *kind == 1 || *kind == 2;
    storePage(index, *kind, bytes, {}, searchable && searchText ? *searchText : std::string());
    // A stored text file is a plain-text page.
    if (*kind == 0) m_catalogue.entry(index).linkOffset = -1;
}

void DocumentSession::saveWebPage(size_t index, const fs::path& page, const fs::path& folder,
                                  const std::string& searchText) {
    // The two overloads differ only in where the page's files come from, a folder or a PageFiles
    // list. Both append a packed page through storeWebPage.
    storeWebPage(
        index, [&] { return appendPackedPage(m_scratch.page, page, folder); }, searchText);
}

void DocumentSession::saveWebPage(size_t index, const fs::path& page, const PageFiles& local,
                                  const std::string& searchText) {
    storeWebPage(
        index, [&] { return appendPackedPage(m_scratch.page, page, local); }, searchText);
}

void DocumentSession::storeWebPage(size_t index, const std::function<uint64_t()>& appendPack,
                                   const std::string& searchText) {
    CatalogueEntry e = m_catalogue.entry(index);
    // The scratch size before the pack is where the pack starts, so the recorded offset is that
    // size plus one.
    const uint64_t start = fileSize(m_scratch.page);
    const uint64_t packed = appendPack();
    e.pageOffset = checkedLength(start + 1, "the page scratch file");
    e.source = 1;
    e.pageKind = static_cast<uint8_t>(PageKind::WebWithFolder);
    e.linkOffset = 0;
    e.linkLength = 0;
    e.reserved13 = 0;
    e.searchTextLength = 0;
    e.pageLength = checkedLength(packed, "the web page");
    // The search block follows the pack directly, with its 4-byte zero prefix, and pageLength
    // grows by the block size plus those 4 bytes.
    if (!searchText.empty()) {
        ScratchAppend out(m_scratch.page);
        const Bytes block = compressBlock(asBytes(searchText));
        Bytes item(4, 0);
        appendBytes(item, block);
        out.file().append(item);
        out.done();
        e.searchTextLength = checkedLength(block.size(), "the search text");
        e.pageLength = checkedLength(uint64_t(e.pageLength) + block.size() + 4, "the web page");
    }
    e.storage = compressedStorage(e.storage);
    m_catalogue.entry(index) = e;
    markChanged();
}

// --- music ---

void DocumentSession::setMusic(size_t index, const fs::path& file) {
    const std::string ext = lowerExtension(file);
    const uint8_t kind = musicKindFromExtension(ext.c_str());
    if (kind == 0) throw TavloError("not a music or video file: " + pathToUtf8(file.filename()));
    setMusic(index, readFile(file), kind);
}

void DocumentSession::setMusic(size_t index, ByteView bytes, uint8_t musicKind) {
    CatalogueEntry e = m_catalogue.entry(index);
    ScratchAppend out(m_scratch.music);
    // Attached music is kept compressed (storage 3 or 4 says so).
    const Bytes block = compressItem(bytes);
    out.file().append(block);
    // The music offset is one past the append position. musicLength is the whole compressed block,
    // since no prefix is written.
    e.musicOffset = checkedLength(out.start() + 1, "the music scratch file");
    e.musicLength = checkedLength(block.size(), "the music");
    e.musicKind = musicKind;
    // Only the ones digit of displayFlags changes, to 1: 37 becomes 31.
    e.displayFlags = static_cast<uint8_t>((e.displayFlags / 10) * 10 + 1);
    // The compressed-page state is kept: storage becomes 4 if the entry is compressed, otherwise
    // 3.
    e.storage = e.isCompressed() ? 4 : 3;
    out.done();
    m_catalogue.entry(index) = e;
    markChanged();
}

void DocumentSession::clearMusic(size_t index) {
    CatalogueEntry& e = m_catalogue.entry(index);
    e.musicOffset = 0;
    e.musicLength = 0;
    e.musicKind = 0;
    // The ones digit goes to 0 (31 becomes 30). Storage 3 and 4 fall back to 0 and 1, and other
    // values stay; the music bytes remain in the scratch file.
    e.displayFlags = static_cast<uint8_t>((e.displayFlags / 10) * 10);
    if (e.storage == 3) e.storage = 0;
    if (e.storage == 4) e.storage = 1;
    markChanged();
}

// --- attachments and web folder ---

void DocumentSession::writeAttachmentHeaders(size_t index, const std::vector<AttachmentRecord>& records) {
    CatalogueEntry& e = m_catalogue.entry(index);
    // With no records, count and offset are cleared without touching the scratch file or
    // attachmentsChanged.
    if (records.empty()) {
        e.attachmentCount = 0;
        e.attachmentOffset = 0;
        markChanged();
        return;
    }
    ScratchAppend out(m_scratch.attachment);
    Bytes block(records.size() * AttachmentRecord::kSize);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].toImage(block.data() + i * AttachmentRecord::kSize);
    out.file().append(block);
    // Unlike the page, link and music offsets, the attachment offset is the append position
    // itself, without the added one.
    e.attachmentOffset = checkedLength(out.start(), "the attachment scratch file");
    e.attachmentCount = checkedLength(records.size(), "the attachment count");
    e.attachmentsChanged = 1;
    out.done();
    markChanged();
}

void DocumentSession::setWebFolder(const fs::path& folder) {
    const Bytes pack = packFolder(folder);
    if (pack.empty()) throw IoError("cannot read the web folder " + pathToUtf8(folder));
    Bytes section;
    // The section is a 4-byte length followed by the pack, the layout open reads from the file.
    appendI32(section, checkedLength(pack.size(), "the web folder"));
    appendBytes(section, pack);
    m_webFolderSection = std::move(section);
    markChanged();
}

void DocumentSession::clearWebFolder() {
    m_webFolderSection.clear();
    markChanged();
}

// --- passwords ---

void DocumentSession::changePassword(int which, const std::string& oldGbk, const std::string& newGbk,
                                     bool rewriteFile) {
    if (which != 1 && which != 2) throw std::invalid_argument("password slot 1 or 2");
    std::string& current = which == 1 ? m_doc.passwords.open : m_doc.passwords.modify;
    // The new password is checked for fit before the old one is compared.
    checkPasswordFitsSlot(newGbk);
    if (oldGbk != current) throw TavloError("the old password is wrong", MessageCode::WrongOldPassword);
    const std::string previous = current;
    const DocumentHeader previousHeader = m_doc.header;
    const bool previousReadOnly = m_readOnly;
    std::error_code ec;
    // A header rewrite needs a regular file on disk that is not embedded and whose origin is File.
    const bool fileExists = !m_doc.path.empty() && fs::is_regular_file(m_doc.path, ec) && !m_doc.embedded() &&
                            m_doc.origin == DocumentOrigin::File;
    // An untitled session has no file of its own, so its password change only marks the session as
    // changed.
    const bool rewrite = rewriteFile && fileExists && m_state != ChangeState::UntitledUnchanged &&
                         m_state != ChangeState::UntitledChanged;
    if (rewrite && isReadOnlyFile(m_doc.path)) throw SaveRefused(SaveRefusal::ReadOnlyTarget);
    current = newGbk;
    Random& random = defaultSaveContext().random();
    // tdkmijj computes the slot value from the header, the new password and the random source.
    m_doc.header.setPasswordSlot(which, tdkmijj(m_doc.header, current, random));
    // Setting the modify password lifts the session's read-only state.
    if (which == 2) m_readOnly = false;
    // With a rewrite, the new header goes straight into the file and the session is not marked as
    // changed.
    if (rewrite) {
        try {
            rewriteHeaderInPlace();
        } catch (...) {
            // The file keeps its passwords, and so does the session.
            current = previous;
            m_doc.header = previousHeader;
            m_readOnly = previousReadOnly;
            throw;
        }
    } else
        markChanged();
}

}  // namespace tavlo
