#pragma once
// The slot table of an executable e-book: fixed 32-bit records in the zero
// padding of the program header that locate the appended main document, the
// help document and the shipped blobs.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/bytes.h"

namespace tavlo {

namespace fs = std::filesystem;

inline constexpr uint32_t kMainDocumentSlot = 940;
inline constexpr uint32_t kHelpDocumentSlot = 970;
inline constexpr uint32_t kWordBlobSlot = 985;
inline constexpr uint32_t kExcelBlobSlot = 993;
inline constexpr uint32_t kSkinPackSlot = 1001;
inline constexpr uint32_t kSlotTableEnd = 1009;  // the skin pack slot ends here (exclusive)

// A 16-byte document slot: marker, start, reserved, length.
struct DocumentSlot {
    int32_t marker = 0;
    int32_t start = 0;
    int32_t reserved = 0;
    int32_t length = 0;

    // A document is present only when the marker exceeds 256 and the length is set.
    bool present() const { return marker > 256 && length != 0; }
};

// An (offset, length) pair of a shipped blob.
struct BlobSlot {
    int32_t offset = 0;
    int32_t length = 0;
};

struct SlotTable {
    DocumentSlot main;
    DocumentSlot help;
    BlobSlot word;
    BlobSlot excel;
    BlobSlot skinPack;
};

// Reads the table from the first bytes of a program file. Bytes beyond the
// given prefix read as zero, so a short file simply has no documents.
SlotTable readSlotTable(ByteView programPrefix);
SlotTable readSlotTable(const fs::path& program);
DocumentSlot readDocumentSlot(ByteView programPrefix, uint32_t slotOffset);

// Writes the table into a program image of at least 1010 bytes. Throws
// FormatError when the image is too short or when the help length and the Word
// blob offset would disagree about the byte they share (985): the help document
// must be shorter than 16 MiB and the Word blob offset a multiple of 256.
void writeSlotTable(Bytes& program, const SlotTable& table);
// Writes one document slot; the marker is drawn from 345 to 682 when 0.
void writeDocumentSlot(Bytes& program, uint32_t slotOffset, DocumentSlot slot);

// Where a document lies inside an executable: the absolute start and length,
// checked against the file size.
struct EmbeddedDocument {
    uint64_t start = 0;
    uint64_t length = 0;
};
// The document of the slot, or nothing when the slot is empty. Throws
// FormatError when the slot points outside the file.
std::optional<EmbeddedDocument> locateEmbeddedDocument(const fs::path& program, uint32_t slotOffset);

// State the slot reader sets for the document being opened.
struct ExecutableDocumentState {
    int32_t documentBase = 0;
    bool inExecutable = false;
};

// The slot reader: mode 0 or 1 records the start as the document base, sets the
// in-executable state and returns 1 when the slot holds a document (else 0);
// mode 2 returns the start (0 when none) and changes nothing; other modes 0.
// An unreadable program counts as one without a document.
int iniopenfile(const fs::path& programPath, uint32_t slotOffset, int mode,
                ExecutableDocumentState& state);

}  // namespace tavlo
