#pragma once
// An opened document: everything the reader takes from a document file, as
// one model shared by the writer, the command-line tool and the desktop
// program. No window state lives here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_tree.h"
#include "common/bytes.h"
#include "document/catalogue_entry.h"
#include "document/document_header.h"
#include "document/extension_block.h"

namespace tavlo {

namespace fs = std::filesystem;

// Where the document's bytes were found.
enum class DocumentOrigin : uint8_t {
    File,            // a document file
    UpgradeFile,     // an upgrade file ("-n.wsj"): document marker plus "!"
    ExecutableMain,  // the main document slot of an executable e-book
    ExecutableHelp,  // the help document slot of an executable e-book
};

// Absolute file positions of the sections, found while opening.
struct SectionBases {
    uint64_t document = 0;     // where the header starts (0, or inside an executable)
    uint64_t documentEnd = 0;  // one past the document's last byte
    uint64_t description = 0;
    uint64_t entryRecords = 0;
    uint64_t catalogueText = 0;
    uint64_t page = 0;
    uint64_t link = 0;
    uint64_t extension = 0;
    uint64_t music = 0;
    uint64_t attachmentRecords = 0;
    uint64_t attachmentData = 0;
};

// A picture or text carried by the document, expanded.
struct EmbeddedPicture {
    uint8_t format = 0;  // as the extension block codes it for this picture
    Bytes bytes;
    bool present() const { return !bytes.empty(); }
};

enum class CoverType : uint8_t { None = 0, Picture = 1, Text = 2 };

struct Cover {
    CoverType type = CoverType::None;
    uint8_t pictureFormat = 0;  // 0 BMP, 1 JPG, 3 GIF
    Bytes bytes;                // the picture, or the cover text (GBK)
    // "qdpic.bmp", "qdpic.jpg" or "qdpic.gif" for a picture cover.
    std::string pictureFileName() const;
};

// The packed web folder section: position of its records and their length.
struct WebFolderSection {
    uint64_t position = 0;
    uint64_t length = 0;
    bool present() const { return length > 0; }
};

// Decoded passwords (GBK); empty = none. A damaged slot reads "wvty".
struct DocumentPasswords {
    std::string open;
    std::string modify;
    std::optional<std::string> upgrade;  // only when the file carries one
};

inline constexpr size_t kDefaultFormattingSize = 396;
inline constexpr size_t kMaxEntries = 10002;

class Document {
public:
    DocumentHeader header;
    ExtensionBlock extension;
    std::string version;  // H+21 of the file as read
    std::vector<CatalogueEntry> entries;
    CatalogueTree catalogue;       // node i = entry i
    int32_t storedEntryCount = 0;  // H+56; the catalogue decides the entry count
    SectionBases bases;

    Bytes description;  // rich text, unscrambled
    Cover cover;
    std::string notesText;                   // GBK
    EmbeddedPicture titleBarPicture;         // format 1 JPG, 2 BMP, 3 GIF
    EmbeddedPicture backgroundPicture;       // format 1 BMP, 2 JPG, 3 GIF
    std::string linkAddressList;             // GBK, unscrambled
    std::optional<Bytes> defaultFormatting;  // the 396-byte block, files newer than "5.1.9"
    WebFolderSection webFolder;

    DocumentPasswords passwords;
    std::string identity;  // X+268 after the identity rule
    bool identityRenewed = false;
    OpeningMode openingMode = OpeningMode::Normal;
    bool copyForbidden = false;
    std::array<bool, kMenuCodeCount> hiddenMenus{};  // index code - 1

    fs::path path;
    DocumentOrigin origin = DocumentOrigin::File;

    size_t entryCount() const { return entries.size(); }
    bool embedded() const {
        return origin == DocumentOrigin::ExecutableMain || origin == DocumentOrigin::ExecutableHelp;
    }
    std::string title() const { return extension.title(); }  // GBK
    bool isMenuHidden(int code) const { return code >= 1 && code <= kMenuCodeCount && hiddenMenus[code - 1]; }
    // Read-only by opening mode, or because a modify password was not given.
    bool readOnly(bool modifyPasswordGiven = false) const {
        return openingMode != OpeningMode::Normal || (!passwords.modify.empty() && !modifyPasswordGiven);
    }
    // The name of the entry (GBK).
    std::string_view entryName(size_t index) const { return catalogue.name(index); }
};

}  // namespace tavlo
