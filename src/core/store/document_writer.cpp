// The writer: gathering items into the scratch files, then writing a new
// document file section by section beside the target and moving it over the
// target once it is complete and stamped. Works on a snapshot only.
#include <fcntl.h>

#include <algorithm>

#include "blocks/compressed_block.h"
#include "catalogue/entry_naming.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "document/checksum.h"
#include "document/password_slot.h"
#include "document/scrambling.h"
#include "document/version.h"
#include "store/document_writer.h"

namespace tavlo {

namespace {

int32_t fit(uint64_t n, const char* what) {
    // Offsets and sizes are stored in 32-bit signed fields. Anything above INT32_MAX, such as a
    // 2^31-byte section, throws a FormatError that names what was too large, rather than wrapping.
    if (n > static_cast<uint64_t>(INT32_MAX))
        throw FormatError(std::string(what) + " is too large for the format");
    return static_cast<int32_t>(n);
}

// These are the bytes of an entry's name block that lie outside pageLength. Every page-item copy
// and offset step adds them to the 4-byte prefix and pageLength.
uint64_t itemExtra(const CatalogueEntry& e) {
    return nameBlockOutsidePageLength(e);
}
bool hasPage(const CatalogueEntry& e) {
    // Item offsets are 1-based, so 0 means no item; a zero length also counts as none.
    return e.pageLength > 0 && e.pageOffset > 0;
}
bool hasLinks(const CatalogueEntry& e) {
    // Only page kind 0 carries a link list; the link fields of other kinds are ignored.
    return e.pageKind == 0 && e.linkOffset > 0 && e.linkLength > 0;
}
bool hasMusic(const CatalogueEntry& e) {
    return e.musicLength > 0 && e.musicOffset > 0;
}

}  // namespace

std::string trimmed(std::string_view s) {
    // Strips every byte up to and including space, control bytes too, at both ends. The unsigned
    // cast keeps GBK bytes (0x80 and up) from counting as blanks. Two spaces, ab, then CR LF gives
    // ab; an all-blank string gives an empty one.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Moves the items of entries [first, end) that still lie in the document file to the end of the
// scratch files, and points the snapshot's records at them. A following write then copies
// everything from the scratch files. Each scratch file is opened only when something is appended
// to it.
void DocumentWriter::gather(size_t first, size_t end) {
    // Items are located by the records as they were before this gather.
    Document view;
    view.path = m_s.doc.path;
    view.origin = m_s.doc.origin;
    view.bases = m_s.doc.bases;
    view.version = m_s.doc.version;
    // The reader and every copy below use these pre-gather records, even while m_s.catalogue is
    // overwritten entry by entry.
    view.entries = m_s.catalogue.entries();
    const ItemReader reader(view, DataSources{m_s.scratch, m_s.upgrades, m_s.source});
    std::optional<FileHandle> byName;
    // Prefers the held handle; otherwise the document is opened by name once, on first use.
    auto docFile = [&]() -> const FileHandle& {
        if (m_s.source) return *m_s.source;
        if (!byName) byName.emplace(m_s.doc.path, O_RDONLY);
        return *byName;
    };
    std::optional<FileHandle> page, link, music, attach;
    auto open = [](std::optional<FileHandle>& h, const fs::path& p) -> FileHandle& {
        if (!h) h.emplace(p, O_RDWR);
        return *h;
    };
    for (size_t i = first; i < end; ++i) {
        const CatalogueEntry& old = view.entries[i];
        CatalogueEntry e = old;
        // Source 2 and up means an upgrade file, which gather cannot read. The gather stops with a
        // FormatError, and the entries before i keep their rewritten records.
        if (old.source >= 2)
            throw FormatError("entry " + std::to_string(i) + " lies in an upgrade file that is not open");
        if (old.source == 0) {
            if (hasPage(old)) {
                FileHandle& dst = open(page, m_s.scratch.page);
                const uint64_t at = dst.size();
                // Source offsets are 1-based from the section base. An item at offset 1 with
                // pageLength 100 and no name block outside it copies 104 bytes starting at
                // bases.page.
                copyRange(docFile(), view.bases.page + uint64_t(old.pageOffset) - 1,
                          4 + itemExtra(old) + uint64_t(old.pageLength), dst);
                // The new offset is 1-based into the scratch file: an item appended to an empty
                // file gets offset 1.
                e.pageOffset = fit(at + 1, "the page scratch file");
            }
            if (hasLinks(old)) {
                FileHandle& dst = open(link, m_s.scratch.link);
                const uint64_t at = dst.size();
                copyRange(docFile(), view.bases.link + uint64_t(old.linkOffset) - 1,
                          4 + uint64_t(old.linkLength), dst);
                e.linkOffset = fit(at + 1, "the link scratch file");
            }
            // Source 1 means the entry's page and links are now read from the scratch files.
            e.source = 1;
        }
        // Music is read from the document file whatever the entry's source, unless it was attached
        // in this run and so already lies in the music scratch file.
        if (hasMusic(old) && !old.musicAttachedThisRun()) {
            FileHandle& dst = open(music, m_s.scratch.music);
            const uint64_t at = dst.size();
            copyRange(docFile(), view.bases.music + uint64_t(old.musicOffset) - 1, uint64_t(old.musicLength),
                      dst);
            e.musicOffset = fit(at + 1, "the music scratch file");
            // Keeps the tens digit and sets the units to 1, so 23 becomes 21.
            e.displayFlags = static_cast<uint8_t>((old.displayFlags / 10) * 10 + 1);
        }
        if (old.attachmentCount > 0) {
            std::vector<AttachmentRecord> records = reader.attachments(i);
            // A header block not yet rewritten in this run still lies in the document, so it is
            // rewritten even when no data moves.
            bool moved = old.attachmentsChanged != 1;
            for (AttachmentRecord& r : records) {
                // Data at location 1 is already in the attachment scratch file.
                if (r.location == 1) continue;
                if (r.dataOffset < 0 || r.compressedLength < 0)
                    throw FormatError("an attachment record is damaged");
                FileHandle& dst = open(attach, m_s.scratch.attachment);
                const uint64_t at = dst.size();
                // Attachment data offsets are 0-based, unlike page offsets, and each copy includes
                // the data prefix.
                copyRange(docFile(), view.bases.attachmentData + uint64_t(r.dataOffset),
                          AttachmentRecord::kDataPrefixSize + uint64_t(r.compressedLength), dst);
                r.dataOffset = fit(at, "the attachment scratch file");
                r.location = 1;
                moved = true;
            }
            if (moved) {
                FileHandle& dst = open(attach, m_s.scratch.attachment);
                const uint64_t at = dst.size();
                // The record block goes after the data it points to. The entry's 0-based
                // attachmentOffset, with attachmentsChanged set to 1, marks it as living in the
                // scratch file.
                Bytes block(records.size() * AttachmentRecord::kSize);
                for (size_t k = 0; k < records.size(); ++k)
                    records[k].toImage(block.data() + k * AttachmentRecord::kSize);
                dst.append(block);
                e.attachmentOffset = fit(at, "the attachment scratch file");
                e.attachmentsChanged = 1;
            }
        }
        m_s.catalogue.entry(i) = e;
    }
}

void DocumentWriter::applyContext(ExtensionBlock& x, DocumentHeader& h) const {
    // Each group of settings overrides the document's own only when the context supplies it; a
    // missing group leaves the header and extension block as loaded.
    if (const auto tabs = m_ctx.sideTabs()) {
        for (int t = 0; t < 4; ++t)
            x.setSideTabHidden(static_cast<SideTab>(t), tabs->hidden[static_cast<size_t>(t)]);
        x.setSideTabsAsButtons(tabs->asButtons);
    }
    if (const auto g = m_ctx.windowGeometry()) {
        x.setWindowLeft(g->left);
        // A maximized window is stored as kMaximizedTop in place of its top.
        x.setWindowTop(g->maximized ? ExtensionBlock::kMaximizedTop : g->top);
        x.setWindowWidth(g->width);
        x.setWindowHeight(g->height);
    }
    if (const auto c = m_ctx.colours()) {
        h.setPageBackgroundColour(c->pageBackground);
        h.setTreeBackgroundColour(c->treeBackground);
        x.setWindowBackgroundColour(c->windowBackground);
        for (int k = 0; k < 4; ++k) x.setInterfaceColour(k, c->further[static_cast<size_t>(k)]);
        x.setButtonColour(c->button);
    }
    if (const auto f = m_ctx.treeFont()) {
        x.setTreeFontName(f->name);
        x.setTreeFontSize(f->size);
        x.setTreeFontColour(f->colour);
    }
    if (const auto p = m_ctx.panels()) {
        x.setAttachmentIconView(p->attachmentIconView);
        x.setAttachmentPanelHeight(p->attachmentPanelHeight);
        x.setCataloguePanelWidth(p->cataloguePanelWidth);
    }
}

void DocumentWriter::writeBackup(const DocumentHeader& h, size_t first, size_t end, const Bytes& treeBlock) {
    // "bf" + tag + ".tmp" in the run directory: the live records for the
    // recovery tool, should the save be interrupted.
    const fs::path backup =
        m_s.scratch.page.parent_path() / ("bf" + m_s.scratch.page.stem().string() + ".tmp");
    Bytes out(h.image().begin(), h.image().end());
    // Holds one record slot more than the range, left zeroed. The output is the header as it
    // stands (sizes set, not yet stamped), the count records, the tree block, then all the slots
    // including the zeroed one. For count 2 that is the header, 2 records, the tree, then 3 slots.
    // These records carry scratch offsets, not the new file's.
    Bytes records((end - first + 1) * CatalogueEntry::kImageSize, 0);
    for (size_t i = first; i < end; ++i)
        m_s.catalogue.entry(i).toImage(records.data() + (i - first) * CatalogueEntry::kImageSize);
    out.insert(out.end(), records.begin(), records.end() - CatalogueEntry::kImageSize);
    appendBytes(out, treeBlock);
    appendBytes(out, records);
    writeFile(backup, out);
}

// Writes entries [first, end) as a complete document at target through a pending file; step(n)
// before each stage lets the fault hook fail the save at that step. Every item of the range must
// already be in the scratch files (source 1), because the sections are copied only from there. On
// success, writtenFile, writtenHeader and writtenExtension hold what the commit needs.
void DocumentWriter::write(const fs::path& target, size_t first, size_t end, SaveMode mode,
                           bool keepPasswords, bool wholeDocument) {
    const Document& doc = m_s.doc;
    Random& random = m_ctx.random();
    const size_t count = end - first;

    // filestartdataini
    step(21);
    DocumentHeader h = doc.header;
    ExtensionBlock x = doc.extension;
    h.setSaveDate(m_ctx.today());
    applyContext(x, h);
    h.setFiller107(static_cast<uint8_t>(random.between(0, 255)));
    h.setCopyMode(doc.copyForbidden ? CopyMode::Forbidden : CopyMode::Allowed, random);
    OpeningMode written = doc.openingMode;
    // In-place saves store Normal and upgrade files store Browse; other modes keep the document's
    // opening mode.
    if (mode == SaveMode::InPlace) written = OpeningMode::Normal;
    if (mode == SaveMode::UpgradeFile) written = OpeningMode::Browse;
    h.setOpeningMode(written, random);
    h.setHasCustomCaption(x.customCaptionNonBlank());
    // The key drawn here scrambles the description below, so it must be drawn first.
    h.drawScrambleKey(random);
    h.setEntryCount(fit(count, "the entry count"));
    h.setEntryRecordsSize(fit(count * CatalogueEntry::kImageSize, "the entry records"));

    // New offsets on a copy of the records.
    step(22);
    std::vector<CatalogueEntry> records(m_s.catalogue.entries().begin() + static_cast<std::ptrdiff_t>(first),
                                        m_s.catalogue.entries().begin() + static_cast<std::ptrdiff_t>(end));
    // Offsets are laid out in entry order: two pages of 100 and 50 bytes with no name block
    // outside them get offsets 1 and 105, and P ends at 158. Attachment offsets are 0-based at 120
    // bytes per record, so entries with 2 and 3 attachments get offsets 0 and 240.
    uint64_t P = 0, L = 0, M = 0, A = 0;
    for (CatalogueEntry& e : records) {
        if (hasPage(e)) {
            e.pageOffset = fit(P + 1, "the page section");
            P += uint64_t(e.pageLength) + 4 + itemExtra(e);
        }
        if (hasLinks(e)) {
            e.linkOffset = fit(L + 1, "the link section");
            L += uint64_t(e.linkLength) + 4;
        }
        if (hasMusic(e)) {
            e.musicOffset = fit(M + 1, "the music section");
            M += uint64_t(e.musicLength);
        }
        if (e.attachmentCount > 0) {
            e.attachmentOffset = fit(A, "the attachment records");
            A += 120 * uint64_t(e.attachmentCount);
        }
    }
    // Only the page and link sizes go in the header; M is set in the extension block after the
    // music copy.
    h.setPageSectionSize(fit(P, "the page section"));
    h.setLinkSectionSize(fit(L, "the link section"));

    // Description, records, catalogue text.
    step(23);
    PendingFile pending(target);
    FileHandle& out = pending.file();
    // A zeroed placeholder; the header is written over it once the description, record and tree
    // sizes are known.
    out.append(Bytes(DocumentHeader::kSize, 0));
    Bytes description = doc.description;
    scrambleDescription(description, h.scrambleKey());
    h.setDescriptionSize(fit(description.size(), "the description"));
    out.append(description);
    step(24);
    Bytes recordImages(count * CatalogueEntry::kImageSize);
    for (size_t i = 0; i < count; ++i)
        records[i].toImage(recordImages.data() + i * CatalogueEntry::kImageSize);
    out.append(recordImages);
    step(25);
    // A range writes the subtree at its first entry; the whole document, or an empty range, writes
    // the full tree.
    const std::string treeText = wholeDocument || count == 0 ? m_s.catalogue.tree().toTreeText()
                                                             : m_s.catalogue.tree().subtreeText(first);
    const Bytes treeBlock = compressBlock(asBytes(treeText));
    h.setCatalogueTextSize(fit(treeBlock.size(), "the catalogue text"));
    out.append(treeBlock);
    // The backup is written after the tree block and before anything is stamped.
    writeBackup(h, first, end, treeBlock);

    // filestartini, password slots, header sum.
    step(26);
    // The slots are derived from the header after stamping, and the header sum comes last so it
    // covers them. Without keepPasswords, both slots hold an empty password.
    h.stampForSave(random);
    const std::string openPw = keepPasswords ? doc.passwords.open : std::string();
    const std::string modifyPw = keepPasswords ? doc.passwords.modify : std::string();
    h.setPasswordSlot(1, tdkmijj(h, openPw, random));
    h.setPasswordSlot(2, tdkmijj(h, modifyPw, random));
    h.updateHeaderSum();
    // An upgrade file: "!" after the marker and H+228 one more, before the
    // header is written; the checksum stamped from the bytes on disk at the
    // end then verifies by the ordinary rule.
    if (mode == SaveMode::UpgradeFile) h.markAsUpgradeFile();
    out.writeAt(0, ByteView(h.image()));

    // Page and link sections, straight from the scratch files.
    step(27);
    {
        // These copies walk the same entries with the same tests as the offset pass, so each item
        // lands at the offset given to its record. The source offsets are the 1-based scratch
        // ones.
        const FileHandle src(m_s.scratch.page, O_RDONLY);
        for (size_t i = first; i < end; ++i) {
            const CatalogueEntry& e = m_s.catalogue.entry(i);
            if (hasPage(e))
                copyRange(src, uint64_t(e.pageOffset) - 1, 4 + itemExtra(e) + uint64_t(e.pageLength), out);
        }
    }
    step(28);
    {
        const FileHandle src(m_s.scratch.link, O_RDONLY);
        for (size_t i = first; i < end; ++i) {
            const CatalogueEntry& e = m_s.catalogue.entry(i);
            if (hasLinks(e)) copyRange(src, uint64_t(e.linkOffset) - 1, 4 + uint64_t(e.linkLength), out);
        }
    }

    // Extension block placeholder, then the sections after it.
    step(29);
    const uint64_t extensionAt = out.size();
    out.append(Bytes(ExtensionBlock::kSize, 0));
    // The title is cut to 20 with gbkTruncate before the block is settled.
    x.setTitle(gbkTruncate(x.title(), 20));
    step(30);
    // The cover is written only into an executable payload; every other mode stores size 0.
    if (mode == SaveMode::ExecutablePayload && doc.cover.type != CoverType::None &&
        !doc.cover.bytes.empty()) {
        const Bytes block = compressBlock(doc.cover.bytes);
        out.append(block);
        x.setCoverSize(fit(block.size(), "the cover"));
        x.setCoverType(static_cast<uint8_t>(doc.cover.type));
        x.setCoverPictureFormat(doc.cover.pictureFormat);
    } else {
        x.setCoverSize(0);
    }
    step(31);
    if (!doc.notesText.empty()) {
        const Bytes block = compressBlock(asBytes(doc.notesText));
        out.append(block);
        x.setNotesTextSize(fit(block.size(), "the notes text"));
    } else {
        x.setNotesTextSize(0);
    }
    // Only save-as and executable payloads keep the title-bar picture.
    if ((mode == SaveMode::SaveAs || mode == SaveMode::ExecutablePayload) && doc.titleBarPicture.present()) {
        const Bytes block = compressBlock(doc.titleBarPicture.bytes);
        out.append(block);
        x.setTitleBarPictureSize(fit(block.size(), "the title-bar picture"));
        x.setTitleBarPictureFormat(doc.titleBarPicture.format);
    } else {
        x.setTitleBarPictureSize(0);
    }
    // The remaining extension fields are settled here; the block itself is written into its
    // placeholder at step 37.
    x.setReserved336(0);
    x.updateBytesBeforeMusic();
    x.setUpgradePassword(doc.passwords.upgrade.value_or(std::string()), random);
    x.setLastOpeningMode(static_cast<uint8_t>(doc.openingMode));
    x.clearTail();

    step(32);
    {
        const FileHandle src(m_s.scratch.music, O_RDONLY);
        for (size_t i = first; i < end; ++i) {
            const CatalogueEntry& e = m_s.catalogue.entry(i);
            if (hasMusic(e)) copyRange(src, uint64_t(e.musicOffset) - 1, uint64_t(e.musicLength), out);
        }
    }
    // M is the music total from the offset pass, which matches the bytes just copied.
    x.setMusicSectionSize(fit(M, "the music section"));

    step(33);
    // Upgrade files carry no background picture.
    if (mode != SaveMode::UpgradeFile && doc.backgroundPicture.present()) {
        const Bytes block = compressBlock(doc.backgroundPicture.bytes);
        out.append(block);
        x.setBackgroundPictureSize(fit(block.size(), "the background picture"));
        x.setBackgroundPictureFormat(doc.backgroundPicture.format);
    } else {
        x.setBackgroundPictureSize(0);
    }
    // The link address list is trimmed. Its length is stored even when 0, and only a non-empty
    // list is scrambled and appended.
    const std::string list = trimmed(doc.linkAddressList);
    x.setLinkAddressListLength(fit(list.size(), "the link address list"));
    if (!list.empty()) {
        Bytes scrambled = toBytes(list);
        scrambleLinkAddressList(scrambled);
        out.append(scrambled);
    }
    // Always exactly kDefaultFormattingSize bytes: zeros when absent, a shorter value padded with
    // zeros, a longer one cut.
    Bytes formatting = doc.defaultFormatting.value_or(Bytes(kDefaultFormattingSize, 0));
    formatting.resize(kDefaultFormattingSize, 0);
    out.append(formatting);

    step(34);
    // The packed web folder is copied as held, unchanged.
    if (!m_s.webFolderSection.empty()) {
        out.append(m_s.webFolderSection);
        x.setWebFolderSize(fit(m_s.webFolderSection.size(), "the web folder"));
    } else {
        x.setWebFolderSize(0);
    }

    // Attachments: the records with their data positions, then the data.
    step(35);
    x.setAttachmentRecordsPosition(fit(out.size(), "the attachment records position"));
    std::vector<AttachmentRecord> all;
    {
        const FileHandle src(m_s.scratch.attachment, O_RDONLY);
        uint64_t D = 0;
        Bytes images;
        // Record images are read from the attachment scratch file at each entry's 0-based
        // attachmentOffset. Each record gets location 0 and a new data offset counted from the
        // start of the data section. all keeps the records as read, with their scratch offsets,
        // for the data copy below. Compressed lengths 1000 then 500 give offsets 0 and 1000 +
        // kDataPrefixSize.
        for (size_t i = first; i < end; ++i) {
            const CatalogueEntry& e = m_s.catalogue.entry(i);
            if (e.attachmentCount <= 0) continue;
            const Bytes block = src.readAt(uint64_t(e.attachmentOffset),
                                           uint64_t(e.attachmentCount) * AttachmentRecord::kSize);
            for (int32_t k = 0; k < e.attachmentCount; ++k) {
                AttachmentRecord r =
                    AttachmentRecord::fromImage(block.data() + size_t(k) * AttachmentRecord::kSize);
                all.push_back(r);
                r.dataOffset = fit(D, "the attachment data");
                r.location = 0;
                D += uint64_t(r.compressedLength) + AttachmentRecord::kDataPrefixSize;
                images.resize(images.size() + AttachmentRecord::kSize);
                r.toImage(images.data() + images.size() - AttachmentRecord::kSize);
            }
        }
        out.append(images);
        step(36);
        x.setAttachmentDataPosition(fit(out.size(), "the attachment data position"));
        // The data is copied in the same order as the records, so each block lands at the offset
        // just given.
        for (const AttachmentRecord& r : all)
            copyRange(src, uint64_t(r.dataOffset),
                      AttachmentRecord::kDataPrefixSize + uint64_t(r.compressedLength), out);
    }

    // Extension block, checksum, then into place.
    step(37);
    // The extension block goes into its placeholder now that every size in it is set.
    out.writeAt(extensionAt, ByteView(x.image()));
    const uint64_t size = out.size();
    // The checksum covers a length derived from the final size; only its four bytes are rewritten
    // in the header.
    Bytes covered = out.readAt(0, checksumCoveredLength(size));
    h.setChecksum(computeDocumentChecksum(covered));
    out.writeAt(DocumentHeader::kChecksumOffset,
                ByteView(h.image()).subspan(DocumentHeader::kChecksumOffset, 4));
    step(38);
    // Opened before commit moves the pending file over target, so writtenFile is the new document
    // file.
    auto newFile = std::make_shared<const FileHandle>(pending.path(), O_RDONLY);
    pending.commit();
    writtenFile = std::move(newFile);
    writtenHeader = h;
    writtenExtension = x;
}

}  // namespace tavlo
