#pragma once
// A small document writer for test fixtures: builds a complete document file
// of any version with any storage form, and executable e-books around it.
// It writes the format from its own byte offsets (independent of the core's
// header classes), so tests compare the reader against a second opinion.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace tavlo::test {

// One record of a packed web page or folder.
struct PackRecord {
    bool directory = false;
    std::string name;  // GBK
    Bytes data;        // files only, stored compressed
};
// A packed folder: the records followed by the end record.
Bytes packRecords(const std::vector<PackRecord>& records);

struct AttachmentSpec {
    std::string name;  // UTF-8
    Bytes data;
};

struct EntrySpec {
    std::string name;  // UTF-8
    int depth = 0;
    uint8_t pageKind = 0;
    Bytes page;         // the page as the viewer uses it (kind 10: the packed page)
    uint8_t storage = 1;  // 0 stored, 1 compressed, 3 stored + music, 4 compressed + music
    uint8_t prefixKey = 0;  // key of a stored item (window scrambling)
    std::string nameBlock;  // kinds 4 to 6: the 15-character file name
    std::optional<std::string> searchText;  // compressed copy after the main part
    std::optional<Bytes> links;  // rich-text pages: the link data
    bool plainText = false;      // linkOffset -1
    Bytes music;
    uint8_t musicKind = 0;
    std::vector<AttachmentSpec> attachments;
    uint8_t iconIndex = 0;
    uint8_t bookmarked = 0;
    uint8_t noCopy = 0;
    uint8_t displayFlags = 0;
    uint8_t source = 0;  // written as given; readers must ignore it
    uint8_t attachmentsChanged = 0;
};

struct DocumentSpec {
    std::string version = "5.5.1";
    std::string marker = "!!!tdkchina!!!";
    std::string title = "测试文书";  // UTF-8
    std::string caption;            // UTF-8, X+0
    std::string openPassword;
    std::string modifyPassword;
    std::string upgradePassword;
    int openingMode = 1;  // 1 normal, 2 read-only, 3 browse
    bool musicOnByDefault = false;  // X+304
    bool copyForbidden = false;
    std::vector<int> hiddenMenuCodes;  // 1 to 17
    uint8_t descriptionKey = 50;
    Bytes description;
    std::string identity = "12345678.bj";
    uint8_t coverType = 0;  // 0 none, 1 picture, 2 text
    uint8_t coverFormat = 1;
    Bytes cover;
    std::string notes;  // GBK
    Bytes titleBarPicture;
    uint8_t titleBarFormat = 1;
    Bytes backgroundPicture;
    uint8_t backgroundFormat = 2;
    std::string linkAddressList;
    std::optional<Bytes> defaultFormatting;  // 396 bytes; zero-filled when absent
    std::vector<PackRecord> webFolder;
    std::vector<EntrySpec> entries;
    // Catalogue text as written; empty = built from the entries' names.
    std::optional<std::string> catalogueText;
};

Bytes buildDocument(const DocumentSpec& spec);

// Stamps the document checksum of a finished image (H+228 at base).
void stampChecksum(Bytes& file, size_t base = 0);
// Recomputes the header sum at H+227 and restamps the checksum.
void resealHeader(Bytes& file, size_t base = 0);

// Window scrambling (the inverse of the reader's unscrambling over the same positions).
void scrambleWindow(Bytes& bytes, uint8_t key);

// Fake program images with room for the slot table, shaped like an ELF or a PE file.
Bytes fakeElfProgram(size_t size = 4096);
Bytes fakePeProgram(size_t size = 4096);
// Program + optional help document + optional main document, with the slot table.
Bytes buildExecutable(Bytes program, const std::optional<Bytes>& mainDocument,
                      const std::optional<Bytes>& helpDocument = std::nullopt);

// A word of filler text with Chinese characters, in GBK.
std::string gbkText(const std::string& utf8);
// A rich-edit style RTF page holding the given GBK text.
std::string richEditRtf(const std::string& gbkPlainText);

// Version comparison as the format does it (bytewise, a prefix is smaller).
int compareVersionText(const std::string& a, const std::string& b);

}  // namespace tavlo::test
