#pragma once
// Locating and decoding the items of an opened document: page (main part and
// search part), link list, music, attachment records and data, and writing a
// page out as the viewer does.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "store/attachment_record.h"
#include "store/document.h"
#include "store/file_handle.h"

namespace tavlo {

namespace fs = std::filesystem;

class BoundedFile;

// The scratch files of the run (source 1 and the changed-music and
// changed-attachment flags); supplied by whoever owns the run directory.
struct ScratchFiles {
    fs::path page;        // tag + ".tmp"
    fs::path link;        // "lk" + tag + ".tmp"
    fs::path music;       // "mu" + tag + ".tmp"
    fs::path attachment;  // "fj" + tag + ".tmp"
};

// A merged upgrade file: the source of entries with `source` n + 1.
struct UpgradeSource {
    fs::path path;
    uint64_t pageBase = 0;
    uint64_t linkBase = 0;
    uint64_t musicBase = 0;
};

struct DataSources {
    ScratchFiles scratch;
    std::vector<UpgradeSource> upgrades;  // [0] is upgrade file 1 (source 2)
    // The document file as opened: items in it are read from here, whatever
    // the name now refers to. Null = open the document's path.
    std::shared_ptr<const FileHandle> document;
};

// Where an item's bytes lie: the first byte after its 4-byte prefix.
struct ItemLocation {
    fs::path path;
    uint64_t position = 0;
    uint64_t length = 0;
};

class ItemReader {
public:
    explicit ItemReader(const Document& document, DataSources sources = {});
    // The same over records held apart from the document (kept live, not
    // copied: an editing session's records as they are now).
    ItemReader(const Document& document, const std::vector<CatalogueEntry>& entries, DataSources sources = {});

    // The document's places (path, section bases, version); its records may
    // be held apart: the records items are located by are entries().
    const Document& document() const { return m_doc; }
    const std::vector<CatalogueEntry>& entries() const { return *m_entries; }

    // Nothing when the entry has no such item. A missing source file throws
    // TavloError with code DataFileDeleted; an entry index out of range or an
    // item outside its file throws FormatError.
    std::optional<ItemLocation> locatePage(size_t index) const;
    std::optional<ItemLocation> locateLinks(size_t index) const;
    std::optional<ItemLocation> locateMusic(size_t index) const;

    // The page as the viewer uses it: stored items unscrambled, compressed ones
    // expanded, without the search part; kinds 4 to 6 without the name block;
    // kind 10 the packed web page as stored.
    Bytes readPage(size_t index) const;
    // The expanded plain text of the search part; empty when there is none.
    Bytes readSearchText(size_t index) const;
    // Kinds 4 to 6: the 15-character file name of the name block (raw bytes,
    // up to the first zero); empty for other kinds.
    std::string pageFileName(size_t index) const;
    // The expanded link data of a rich-text page; empty when none.
    Bytes readLinks(size_t index) const;
    // The music or video file; empty when none.
    Bytes readMusic(size_t index) const;

    std::vector<AttachmentRecord> attachments(size_t index) const;
    // Attachment n (from 0) of the entry, expanded.
    Bytes readAttachment(size_t index, size_t n) const;

    // Writes the main part (or the search part) of the page to a file;
    // false when the entry has no page data.
    bool getdatafile(const fs::path& destination, size_t index, bool searchPart) const;

private:
    const CatalogueEntry& entry(size_t index) const;
    const UpgradeSource& upgrade(uint8_t source) const;
    // The held document file answers for the document's path.
    bool held(const fs::path& path) const { return m_sources.document && path == m_doc.path; }
    void requireSource(const fs::path& path) const;
    BoundedFile open(const ItemLocation& location) const;
    Bytes readItem(const ItemLocation& location, uint64_t offset, uint64_t count,
                   const std::string& what) const;
    int32_t readPrefix(const ItemLocation& location) const;

    const Document& m_doc;
    const std::vector<CatalogueEntry>* m_entries;
    DataSources m_sources;
};

// The notice for a page kind this version does not know (UTF-8).
std::string newerVersionMessage(const std::string& fileVersion);

// Writes the page of an entry into `folder` the way the viewer does and
// returns the main file: rich text as an .rtf (.txt for plain-text pages),
// kind 10 unpacked with its folder, kinds 4 to 6 under their stored names,
// pictures with their picture page (the page is the main file), the other
// kinds under the viewer's scratch names. Every name is confined to `folder`.
fs::path extractPage(const ItemReader& reader, size_t index, const fs::path& folder);

// The picture page written beside a picture of entry `index`.
std::string picturePageHtml(size_t index, const std::string& extension);

}  // namespace tavlo
