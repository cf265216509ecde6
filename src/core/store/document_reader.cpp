/*
 * Checks document files (format marker, header sum, byte-sum checksum) and loads their sections
 * into a Document. openDocument runs checkOpened and then loadOpened on one BoundedFile, so the
 * start of the document is read once. The checksum pass keeps the header and description in memory
 * and, when planPreread allows, reads the entry records and catalogue straight into buffers that
 * loading takes over. Old headers are rewritten in memory and, by policy, in the file, after which
 * loading starts from a fresh BoundedFile. loadOpened walks the sections in file order, each
 * position following from the sizes before it, and detectDocument finds where in a file the
 * document lies.
 */
#include "store/document_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "blocks/compressed_block.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "document/checksum.h"
#include "document/password_slot.h"
#include "document/scrambling.h"
#include "document/version.h"
#include "package/slot_table.h"
#include "store/bounded_file.h"

namespace tavlo {

namespace {

// Headers with versions older than this are rewritten to it.
constexpr std::string_view kRewriteVersion = "2.2";

uint64_t documentEnd(const BoundedFile& file, const OpenOptions& options) {
    // A length of 0 means the document runs to the end of the file.
    return options.length == 0 ? file.fileSize() : options.base + options.length;
}

DocumentHeader readHeader(BoundedFile& file, const OpenOptions& options) {
    DocumentHeader header;
    // options.base is the bounded file's begin, as openBounded sets it.
    file.readInto(options.base, header.data(), DocumentHeader::kSize, "the document header");
    return header;
}

// How much of the start of a document opening reads more than once: the
// checksum range, which also holds the header, records and catalogue of all
// but the largest documents.
uint64_t openingPrefix(const BoundedFile& file) {
    return checksumCoveredLength(file.end() - file.begin());
}

// The header, description, entry records and catalogue text: what loading
// parses from the start of the document.
uint64_t upToCatalogue(const DocumentHeader& h) {
    // Negative sizes count as 0 here, so the sum only sizes a preload; loading refuses negative
    // sizes itself.
    return DocumentHeader::kSize + static_cast<uint64_t>(std::max(h.descriptionSize(), 0)) +
           static_cast<uint64_t>(std::max(h.entryCount(), 0)) * CatalogueEntry::kImageSize +
           static_cast<uint64_t>(std::max(h.catalogueTextSize(), 0));
}

// The entry records and the catalogue block, read by the checksum's pass
// straight into the buffers loading keeps, so they are neither copied out of
// a preloaded buffer nor read twice.
struct PrereadSections {
    // Set only once the checksum pass has filled both buffers and the checksum was valid.
    bool present = false;
    uint64_t recordsPosition = 0;
    // Filled with raw bytes written into the objects' memory, then normalised by loadOpened.
    std::vector<CatalogueEntry> records;  // stored images, not yet normalised
    uint64_t cataloguePosition = 0;
    Bytes catalogueBlock;
};

// Sizes the buffers of `preread` and returns where to read them, when the
// records are images of entries' memory and both sections lie inside the
// checksum range (which bounds what is allocated before anything is parsed).
std::vector<BoundedFile::ReadTarget> planPreread(const BoundedFile& file, const DocumentHeader& h,
                                                 PrereadSections& preread) {
    // Records older than 5.0 use the old image size, and only memory-layout images can be read
    // straight into CatalogueEntry objects. Either way nothing is preread, and loading reads from
    // the file.
    if (!CatalogueEntry::kImageIsMemory || versionOlder(h.version(), "5.0")) return {};
    // Negative sizes leave the preread off; loading then refuses them with a named error.
    if (h.descriptionSize() < 0 || h.entryCount() < 0 || h.catalogueTextSize() < 0) return {};
    const auto count = static_cast<uint64_t>(h.entryCount());
    const uint64_t recordsAt = DocumentHeader::kSize + static_cast<uint64_t>(h.descriptionSize());
    const uint64_t recordsSize = count * CatalogueEntry::kImageSize;
    const auto catalogueSize = static_cast<uint64_t>(h.catalogueTextSize());
    // The sizes come from the header before it is verified, so the sections must fit inside the
    // checksum range. This bounds the allocation by what the pass reads anyway.
    if (recordsAt + recordsSize + catalogueSize > openingPrefix(file)) return {};
    preread.recordsPosition = file.begin() + recordsAt;
    preread.records.resize(static_cast<size_t>(count));
    preread.cataloguePosition = preread.recordsPosition + recordsSize;
    preread.catalogueBlock.resize(static_cast<size_t>(catalogueSize));
    // Two targets in file order, records then catalogue, adjacent without overlap as preloadSummed
    // requires.
    return {{preread.recordsPosition, reinterpret_cast<uint8_t*>(preread.records.data()), recordsSize},
            {preread.cataloguePosition, preread.catalogueBlock.data(), catalogueSize}};
}

// The checksum over the document's own extent (upgrade files by the same
// rule). The range is read once; the first `keep` bytes stay for loading and
// the targets are read into their buffers on the way.
ChecksumResult verifyChecksum(BoundedFile& file, uint64_t keep,
                              std::span<const BoundedFile::ReadTarget> targets = {}) {
    const uint64_t size = file.end() - file.begin();
    // A document too short to hold a checksum counts as altered, not as a read error.
    if (size < kChecksumMinimumSize) return ChecksumResult::Invalid;
    const std::optional<uint32_t> t = file.preloadSummed(keep, checksumCoveredLength(size), targets);
    if (!t) return ChecksumResult::Error;
    uint8_t field[4];
    try {
        // Usually served from the kept prefix. checksumFromSum derives the expected value from the
        // sum T and the stored field's bytes, and equality means valid.
        file.readInto(file.begin() + DocumentHeader::kChecksumOffset, field, 4, "the checksum");
    } catch (const TavloError&) {
        return ChecksumResult::Error;
    }
    return readU32(field) == checksumFromSum(*t, field) ? ChecksumResult::Valid : ChecksumResult::Invalid;
}

bool markerAccepted(const DocumentHeader& header, const OpenOptions& options) {
    // An upgrade file must carry the upgrade marker; every other origin takes the ordinary marker
    // test.
    if (options.origin == DocumentOrigin::UpgradeFile) return header.isUpgradeFile();
    return header.markerAccepted();
}

// The old-header rewrite: version "2.2", fresh header sum, checksum zero (restamped).
void rewriteOldHeader(DocumentHeader& header) {
    header.setVersion(kRewriteVersion);
    header.updateHeaderSum();
    header.setChecksum(0);
}

// Turns a failed check into OpenRefused with its message code. Silent and any other value become
// the generic read or write failure.
[[noreturn]] void refuse(HeaderCheck check) {
    switch (check) {
        case HeaderCheck::Tampered:
            throw OpenRefused("the document was altered (checksum or header sum)", MessageCode::Tampered,
                              check);
        case HeaderCheck::BadFormat:
            throw OpenRefused("not a document (format marker)", MessageCode::BadFormat, check);
        default:
            throw OpenRefused("the document checksum could not be read or written", MessageCode::None, check);
    }
}

// The per-entry read rules of one version, decided once per document rather
// than once per entry.
struct EntryRules {
    bool noLinkLength, noPageKind, noStorage, noNoCopy;
    explicit EntryRules(std::string_view version)
        : noLinkLength(versionOlder(version, "1.5")),
          noPageKind(versionOlder(version, "4.8")),
          noStorage(versionOlder(version, "5.0.6")),
          noNoCopy(versionOlder(version, "5.1.5")) {}
};

void normaliseEntry(CatalogueEntry& e, const EntryRules& rules) {
    // Fields not taken from the file are cleared: source and attachmentsChanged always, and any
    // field the version lacked is set to 0. displayFlags collapses to 10 or 0, so 12 becomes 10
    // and 7 becomes 0.
    e.source = 0;
    e.attachmentsChanged = 0;
    e.displayFlags = e.displayFlags >= 10 ? 10 : 0;
    if (rules.noLinkLength) e.linkLength = 0;
    if (rules.noPageKind) e.pageKind = 0;
    if (rules.noStorage) e.storage = 0;
    if (rules.noNoCopy) e.noCopy = 0;
}

uint64_t sectionSize(int32_t size, const char* what) {
    // A negative header size is a FormatError naming the section.
    if (size < 0) throw FormatError(std::string(what) + " has a negative size");
    return static_cast<uint64_t>(size);
}

Bytes expandNamed(ByteView block, const std::string& what) {
    try {
        // The expansion error is prefixed with the section's name.
        return expandItem(block);
    } catch (const FormatError& e) {
        throw FormatError(what + " is damaged: " + e.what());
    }
}

Bytes expandSection(BoundedFile& file, uint64_t position, uint64_t size, const std::string& what) {
    // scratch holds the bytes only when they lie outside the preloaded prefix. Expansion yields a
    // new buffer, so the view is finished with before scratch goes.
    Bytes scratch;
    return expandNamed(file.view(position, size, what, scratch), what);
}

// `preread` (when loading follows): the bytes loading parses are kept from
// the checksum's read.
HeaderCheck checkOpened(BoundedFile& file, const fs::path& path, const OpenOptions& options,
                        PrereadSections* preread, bool& fileRewritten);
Document loadOpened(BoundedFile& file, const fs::path& path, const OpenOptions& options,
                    PrereadSections* preread = nullptr);

BoundedFile openBounded(std::shared_ptr<const FileHandle> file, const OpenOptions& options) {
    // A length of 0 maps to end 0, BoundedFile's "to the end of the file".
    return BoundedFile(std::move(file), options.base,
                       options.length == 0 ? 0 : options.base + options.length);
}
BoundedFile openBounded(const fs::path& path, const OpenOptions& options) {
    return openBounded(std::make_shared<const FileHandle>(path, O_RDONLY), options);
}

}  // namespace

HeaderCheck checkDocument(const fs::path& path, const OpenOptions& options) {
    // Checks only: no preread buffers, but the RewriteFile policy can still rewrite an old header
    // in the file.
    BoundedFile file = openBounded(path, options);
    bool fileRewritten = false;
    return checkOpened(file, path, options, nullptr, fileRewritten);
}

Document openDocument(const fs::path& path, const OpenOptions& options) {
    return openDocument(std::make_shared<const FileHandle>(path, O_RDONLY), path, options);
}

Document openDocument(std::shared_ptr<const FileHandle> handle, const fs::path& path,
                      const OpenOptions& options) {
    // One read of the start of the file serves the checks and the loading.
    BoundedFile file = openBounded(handle, options);
    bool fileRewritten = false;
    PrereadSections preread;
    const HeaderCheck check = checkOpened(file, path, options, &preread, fileRewritten);
    // A refusal throws before anything is loaded.
    if (check != HeaderCheck::Ok) refuse(check);
    Document doc;
    if (fileRewritten) {
        // The old-header rewrite changed the file under the preloaded bytes.
        BoundedFile fresh = openBounded(handle, options);
        doc = loadOpened(fresh, path, options);
    } else {
        doc = loadOpened(file, path, options, &preread);
    }
    // The open password is compared only after loading, which decodes it. An empty stored password
    // needs none.
    if (!doc.passwords.open.empty() && (!options.password || *options.password != doc.passwords.open))
        throw OpenRefused("wrong open password", MessageCode::WrongOpenPassword, HeaderCheck::Ok);
    return doc;
}

Document loadDocument(const fs::path& path, const OpenOptions& options) {
    BoundedFile file = openBounded(path, options);
    // Loads with no checks and no open-password test.
    return loadOpened(file, path, options);
}

namespace {

HeaderCheck checkOpened(BoundedFile& file, const fs::path& path, const OpenOptions& options,
                        PrereadSections* preread, bool& fileRewritten) {
    DocumentHeader header = readHeader(file, options);
    bool checksumFresh = false;
    // Upgrade files keep their header as it is.
    if (versionOlder(header.version(), kRewriteVersion) && options.origin != DocumentOrigin::UpgradeFile) {
        rewriteOldHeader(header);
        // The file is changed only for a plain document file, under the RewriteFile policy, and
        // when runningProgram is not set.
        if (options.oldHeader == OldHeaderPolicy::RewriteFile && !options.runningProgram &&
            options.origin == DocumentOrigin::File) {
            Bytes image(header.image().begin(), header.image().end());
            fileRewritten = true;
            {
                std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
                // Failing to open, write or stamp gives Silent, which openDocument turns into
                // OpenRefused.
                if (!out) return HeaderCheck::Silent;
                out.seekp(static_cast<std::streamoff>(options.base));
                out.write(reinterpret_cast<const char*>(image.data()),
                          static_cast<std::streamsize>(image.size()));
                if (!out) return HeaderCheck::Silent;
            }
            if (stampDocumentChecksum(path, options.base) == ChecksumResult::Error)
                return HeaderCheck::Silent;
        }
        // For any old header, rewritten in the file or only in memory, the checksum pass below is
        // skipped.
        checksumFresh = true;
    }
    if (!options.runningProgram && !checksumFresh) {
        // Without preread, as in checkDocument, only the header is kept.
        uint64_t keep = DocumentHeader::kSize;
        std::vector<BoundedFile::ReadTarget> targets;
        if (preread) {
            targets = planPreread(file, header, *preread);
            // With the records and catalogue read apart, the header and the
            // description stay in the preloaded start.
            keep = targets.empty() ? upToCatalogue(header)
                                   : DocumentHeader::kSize + static_cast<uint64_t>(header.descriptionSize());
        }
        const ChecksumResult result = verifyChecksum(file, keep, targets);
        if (result == ChecksumResult::Error) return HeaderCheck::Silent;
        if (result == ChecksumResult::Invalid) return HeaderCheck::Tampered;
        // Marked only after a valid checksum, so loading never takes buffers from a failed pass.
        if (preread && !targets.empty()) preread->present = true;
    }
    // runningProgram skips both the checksum and the marker test, but the header sum below is
    // checked on every path.
    if (!options.runningProgram && !markerAccepted(header, options)) return HeaderCheck::BadFormat;
    if (!header.headerSumValid()) return HeaderCheck::Tampered;
    return HeaderCheck::Ok;
}

Document loadOpened(BoundedFile& file, const fs::path& path, const OpenOptions& options,
                    PrereadSections* preread) {
    // A preread that the checks did not fill is ignored, and everything is read from the file.
    if (preread && !preread->present) preread = nullptr;
    Document doc;
    doc.path = path;
    doc.origin = options.origin;
    doc.bases.document = options.base;
    doc.bases.documentEnd = documentEnd(file, options);

    // Header and its version rules.
    doc.header = readHeader(file, options);
    // The same rewrite the checks made, applied again to this freshly read header so loading sees
    // the rewritten version.
    if (versionOlder(doc.header.version(), kRewriteVersion)) rewriteOldHeader(doc.header);
    doc.version = doc.header.version();
    const std::string& v = doc.version;
    doc.header.applyReadVersionRules(v);
    doc.passwords.open = tdkmeji(doc.header, 1);
    doc.passwords.modify = tdkmeji(doc.header, 2);
    doc.copyForbidden = doc.header.copyMode() == CopyMode::Forbidden;
    // A header without a recognised opening mode reads as Normal.
    doc.openingMode = doc.header.openingMode().value_or(OpeningMode::Normal);

    // The header, description, records and catalogue text are read from one
    // buffer (already there when the checks ran on this file), unless the
    // checks read the records and catalogue into their own buffers.
    const uint64_t parsedFromStart =
        preread ? DocumentHeader::kSize + static_cast<uint64_t>(std::max(doc.header.descriptionSize(), 0))
                : upToCatalogue(doc.header);
    // Capped at the checksum range, so huge header sizes cannot force a huge preload. When the
    // checks already kept this much, nothing is read.
    file.preload(std::min(parsedFromStart, openingPrefix(file)));

    // Description.
    uint64_t pos = options.base + DocumentHeader::kSize;
    doc.bases.description = pos;
    const uint64_t descriptionSize = sectionSize(doc.header.descriptionSize(), "the description");
    // Copied rather than viewed, because unscrambling changes the bytes in place.
    doc.description = file.read(pos, descriptionSize, "the description");
    unscrambleDescription(doc.description, doc.header.scrambleKey());
    pos += descriptionSize;

    // Entry records.
    doc.bases.entryRecords = pos;
    doc.storedEntryCount = doc.header.entryCount();
    if (doc.storedEntryCount < 0) throw FormatError("the entry count is negative");
    // Files older than 5.0 store the smaller old record image.
    const size_t recordSize =
        versionOlder(v, "5.0") ? CatalogueEntry::kOldImageSize : CatalogueEntry::kImageSize;
    const auto count = static_cast<uint64_t>(doc.storedEntryCount);
    // Checked first, so a damaged count fails before view can size scratch.
    file.require(pos, count * recordSize, "the entry records");
    // Preread records are used only at exactly this position, with the current image size and the
    // same count; any mismatch falls back to the file.
    const bool recordsPreread = preread && preread->recordsPosition == pos &&
                                recordSize == CatalogueEntry::kImageSize && preread->records.size() == count;
    Bytes recordScratch;
    const ByteView records =
        recordsPreread ? ByteView() : file.view(pos, count * recordSize, "the entry records", recordScratch);
    pos += count * recordSize;

    // Catalogue text: compressed, or plain bytes minus the key up to "5.0.5".
    doc.bases.catalogueText = pos;
    const uint64_t catalogueSize = sectionSize(doc.header.catalogueTextSize(), "the catalogue text");
    Bytes treeText;
    const bool cataloguePreread =
        preread && preread->cataloguePosition == pos && preread->catalogueBlock.size() == catalogueSize;
    if (catalogueSize > 0) {
        // Up to 5.0.5 the catalogue text is stored plain and unscrambled with the header key;
        // later versions store it compressed.
        if (versionUpTo(v, "5.0.5")) {
            treeText = cataloguePreread ? std::move(preread->catalogueBlock)
                                        : file.read(pos, catalogueSize, "the catalogue text");
            unscrambleDescription(treeText, doc.header.scrambleKey());
        } else if (cataloguePreread) {
            treeText = expandNamed(preread->catalogueBlock, "the catalogue text");
        } else {
            treeText = expandSection(file, pos, catalogueSize, "the catalogue text");
        }
    }
    doc.catalogue = CatalogueTree::fromTreeText(std::move(treeText), static_cast<size_t>(count));
    pos += catalogueSize;

    // The catalogue decides the node count; records follow it (missing ones
    // are empty, surplus ones dropped).
    const size_t nodeCount = doc.catalogue.size();
    // Example: 10 stored records and 8 catalogue nodes decode 8 records. 10 records and 12 nodes
    // decode 10, and the resize after normalising adds 2 empty entries.
    const size_t decoded = static_cast<size_t>(std::min<uint64_t>(count, nodeCount));
    if (recordsPreread) {
        doc.entries = std::move(preread->records);
        doc.entries.resize(decoded);
    } else {
        doc.entries.reserve(nodeCount);
        // records holds count * recordSize bytes and decoded <= count, so the slice fits.
        CatalogueEntry::appendFromImages(records.first(decoded * recordSize), recordSize, doc.entries);
    }
    const EntryRules rules(v);
    for (CatalogueEntry& e : doc.entries) normaliseEntry(e, rules);
    doc.entries.resize(nodeCount);

    // Page and link sections, extension block.
    doc.bases.page = pos;
    const uint64_t pageSize = sectionSize(doc.header.pageSectionSize(), "the page section");
    // The page and link sections are only bounds-checked here; their positions stay in bases for
    // later reads.
    file.require(pos, pageSize, "the page section");
    doc.bases.link = pos + pageSize;
    const uint64_t linkSize = sectionSize(doc.header.linkSectionSize(), "the link section");
    file.require(doc.bases.link, linkSize, "the link section");
    doc.bases.extension = doc.bases.link + linkSize;
    ExtensionBlock::Image image;
    // The extension block's position follows from the page and link sizes.
    file.readInto(doc.bases.extension, image.data(), ExtensionBlock::kSize, "the extension block");
    doc.extension = ExtensionBlock(image);
    ExtensionBlock& x = doc.extension;
    x.applyReadVersionRules(v);
    // An identity that is not 11 bytes long, or any file older than 4.9.7, gets a new identity and
    // is flagged identityRenewed.
    if (x.identity().size() != 11 || versionOlder(v, "4.9.7")) {
        x.setIdentity(documentIdentityNow());
        doc.identityRenewed = true;
    }
    doc.identity = x.identity();
    if (x.hasUpgradePassword(v)) doc.passwords.upgrade = x.upgradePassword();
    // Menu codes are 1-based and decoded under the file's version rules.
    for (int code = 1; code <= kMenuCodeCount; ++code) doc.hiddenMenus[code - 1] = x.isMenuHidden(code, v);

    // Sections after the extension block.
    const uint64_t extensionEnd = doc.bases.extension + ExtensionBlock::kSize;
    pos = extensionEnd;
    // Each optional section is present only when its version and its size in the extension block
    // call for it; pos advances by exactly the stored size.
    if (versionNewer(v, "4.9.5") && x.coverSize() > 0) {
        const uint64_t size = sectionSize(x.coverSize(), "the cover");
        doc.cover.bytes = expandSection(file, pos, size, "the cover");
        doc.cover.type =
            versionOlder(v, "5.2.0") || x.coverType() != 2 ? CoverType::Picture : CoverType::Text;
        doc.cover.pictureFormat = x.coverPictureFormat();
        pos += size;
    }
    if (versionNewer(v, "4.9.6") && x.notesTextSize() > 0) {
        const uint64_t size = sectionSize(x.notesTextSize(), "the notes text");
        // Up to 5.0.5 the notes are stored plain; later versions compress them.
        doc.notesText = versionUpTo(v, "5.0.5") ? toString(file.read(pos, size, "the notes text"))
                                                : toString(expandSection(file, pos, size, "the notes text"));
        pos += size;
    }
    if (x.titleBarPictureSize() > 0) {
        const uint64_t size = sectionSize(x.titleBarPictureSize(), "the title-bar picture");
        doc.titleBarPicture.bytes = expandSection(file, pos, size, "the title-bar picture");
        doc.titleBarPicture.format = x.titleBarPictureFormat();
        pos += size;
    }
    doc.bases.music = pos;
    // Newer files store the music section's distance from the end of the extension block, which
    // replaces the running position.
    if (versionNewer(v, "4.9.9")) {
        const uint64_t before = sectionSize(x.bytesBeforeMusic(), "the music section position");
        file.require(extensionEnd, before, "the music section");
        doc.bases.music = extensionEnd + before;
    }
    const uint64_t musicSize = sectionSize(x.musicSectionSize(), "the music section");
    file.require(doc.bases.music, musicSize, "the music section");
    // Later sections follow the music section, however its position was found.
    pos = doc.bases.music + musicSize;
    if (x.backgroundPictureSize() > 0) {
        const uint64_t size = sectionSize(x.backgroundPictureSize(), "the background picture");
        doc.backgroundPicture.bytes = expandSection(file, pos, size, "the background picture");
        doc.backgroundPicture.format = x.backgroundPictureFormat();
        pos += size;
    }
    if (!versionOlder(v, "5.2.0")) {
        const uint64_t size = sectionSize(x.linkAddressListLength(), "the link address list");
        file.require(pos, size, "the link address list");
        // Longer lists are ignored, but their bytes are still skipped.
        if (size <= static_cast<uint64_t>(ExtensionBlock::kMaxLinkAddressListLength)) {
            Bytes list = file.read(pos, size, "the link address list");
            unscrambleLinkAddressList(list);
            doc.linkAddressList = toString(list);
        }
        pos += size;
    }
    if (versionNewer(v, "5.1.9")) {
        // A fixed-size block; the read throws FormatError if the document ends before it.
        doc.defaultFormatting = file.read(pos, kDefaultFormattingSize, "the default page formatting");
        pos += kDefaultFormattingSize;
    }
    if (versionNewer(v, "5.2.5.9") && x.webFolderSize() > 0) {
        const uint64_t size = sectionSize(x.webFolderSize(), "the web folder");
        file.require(pos, size, "the web folder");
        // The first 4 bytes of the web folder section are skipped. A section of 4 bytes or fewer
        // leaves webFolder empty, but pos still passes it.
        if (size > 4) doc.webFolder = {pos + 4, size - 4};
        pos += size;
    }
    doc.bases.attachmentRecords = pos;
    const int32_t dataPosition = x.attachmentDataPosition();
    // A positive stored data position counts from the document's start; otherwise the data is
    // taken to start where the attachment records do.
    doc.bases.attachmentData = dataPosition > 0 ? options.base + static_cast<uint64_t>(dataPosition) : pos;
    return doc;
}

}  // namespace

OpenOptions detectDocument(const fs::path& path, bool helpDocument) {
    OpenOptions options;
    // A help document is looked for only in its executable slot.
    if (helpDocument) {
        const auto found = locateEmbeddedDocument(path, kHelpDocumentSlot);
        if (!found) throw FormatError("帮助文件已损坏!");
        options.base = found->start;
        options.length = found->length;
        options.origin = DocumentOrigin::ExecutableHelp;
        return options;
    }
    const uint64_t size = fileSize(path);
    // A file shorter than a header cannot be a plain document and goes straight to the executable
    // search.
    if (size >= DocumentHeader::kSize) {
        const DocumentHeader header =
            DocumentHeader::fromBytes(readFileRange(path, 0, DocumentHeader::kSize));
        // The upgrade marker is tested first, then the ordinary one. Either keeps base 0 and the
        // whole file.
        if (header.isUpgradeFile()) {
            options.origin = DocumentOrigin::UpgradeFile;
            return options;
        }
        if (header.markerAccepted()) return options;
    }
    // If no slot is found either, the defaults are returned and the checks decide.
    if (const auto found = locateEmbeddedDocument(path, kMainDocumentSlot)) {
        options.base = found->start;
        options.length = found->length;
        options.origin = DocumentOrigin::ExecutableMain;
    }
    return options;
}

}  // namespace tavlo
