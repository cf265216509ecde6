// Attachment records and data: an entry's header block read from an
// arbitrary attachment scratch file or document file, each attachment
// expanded and extracted, the list edited and written back, and a file stored.
//
// Invariants:
// - nothing crashes; a header block is read only when it lies inside its
//   file, and an expanded attachment is never larger than its compressed
//   length allows (memory bounded by the input);
// - a record image reads back: fields survive toImage/fromImage, and a
//   header block written for the list reads back as the same records;
// - a stored file expands back to its bytes, under its shortened name
//   (at most 64 bytes);
// - an extracted attachment lands in the folder asked for, under a name that
//   cannot leave it; the scratch file is only ever appended to;
// - nothing is written outside the target folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "attachments/entry_attachments.h"
#include "blocks/compressed_block.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;
using namespace tavlo;
using tavlo::fuzz::Input;
using tavlo::fuzz::Scratch;

namespace {

class FixedRandom : public Random {
public:
    explicit FixedRandom(int value) : m_value(value) {}
    int between(int lo, int hi) override { return lo + m_value % (hi - lo + 1); }

private:
    int m_value;
};

template <typename F>
void refusedIsFine(F&& f) {
    fuzz::refusedIsFine<TavloError>(std::forward<F>(f));
}

bool sameFields(const AttachmentRecord& a, const AttachmentRecord& b) {
    return a.dataOffset == b.dataOffset && a.compressedLength == b.compressedLength && a.sizeKB == b.sizeKB &&
           a.location == b.location && a.name == b.name;
}

void checkRecordImage(const AttachmentRecord& r) {
    AttachmentRecord written = r;
    written.toImage(written.image.data());
    const AttachmentRecord back = AttachmentRecord::fromImage(written.image.data());
    AttachmentRecord cut = r;
    cut.name.resize(std::min(cut.name.size(), AttachmentRecord::kNameCapacity));
    FUZZ_CHECK(sameFields(back, cut));
    FUZZ_CHECK(back.image == written.image);
}

void checkNames(const std::string& gbkName) {
    const std::string stored = attachmentName(gbkName);
    FUZZ_CHECK(stored.size() <= AttachmentRecord::kNameCapacity);
    if (gbkName.size() <= kAttachmentNameKeep) FUZZ_CHECK(stored == gbkName);
    const std::string disk = attachmentDiskName(gbkName, "fallback");
    FUZZ_CHECK(!disk.empty() && disk != "." && disk != "..");
    FUZZ_CHECK(disk.find('/') == std::string::npos && disk.find('\0') == std::string::npos);
}

void checkExtraction(const AttachmentFiles& files, const AttachmentRecord& r, const fs::path& folder) {
    const uint64_t bound = maxExpandedSize(static_cast<uint64_t>(std::max(r.compressedLength, 0)));
    refusedIsFine([&] { FUZZ_CHECK(readAttachmentData(files, r).size() <= bound); });
    refusedIsFine([&] {
        const fs::path written = extractAttachmentInto(files, r, folder);
        FUZZ_CHECK(written.parent_path() == folder);
        FUZZ_CHECK(fs::file_size(written) <= bound);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch("attachments");
    scratch.reset();
    Input in(data, size);

    CatalogueEntry entry;
    entry.attachmentCount = static_cast<int8_t>(in.byte());
    entry.attachmentOffset = in.flag() ? in.i32() : in.u16();
    entry.attachmentsChanged = in.byte() % 3;
    AttachmentFiles files;
    files.scratch = scratch.target() / "fj1.tmp";
    files.document = scratch.target() / "doc.tdk";
    files.recordTable = in.u16();
    files.dataSection = in.u16();
    const bool removeOne = in.flag();
    const std::string storedName = in.shortString();
    const std::string storedContent = in.bytes(in.u16() % 4096);
    const std::string scratchBytes = in.bytes(in.u16());
    const std::string documentBytes = in.rest();
    fuzz::writeBytes(files.scratch, scratchBytes);
    fuzz::writeBytes(files.document, documentBytes);
    const fs::path out = scratch.target() / "out";
    fs::create_directories(out);

    checkNames(storedName);
    refusedIsFine([&] {
        const std::vector<AttachmentRecord> records = readAttachmentHeaders(files, entry);
        FUZZ_CHECK(records.size() == static_cast<size_t>(std::max(entry.attachmentCount, 0)));
        const std::string& source = entry.attachmentsChanged == 1 ? scratchBytes : documentBytes;
        for (const auto& r : records) {
            FUZZ_CHECK(r.name.size() <= AttachmentRecord::kNameCapacity);
            if (entry.attachmentsChanged != 1) FUZZ_CHECK(r.location == 0);
            const size_t at = (entry.attachmentsChanged == 1 ? 0 : files.recordTable) +
                              static_cast<size_t>(entry.attachmentOffset) +
                              static_cast<size_t>(&r - records.data()) * AttachmentRecord::kSize;
            FUZZ_CHECK(std::memcmp(r.image.data(), source.data() + at, AttachmentRecord::kSize) == 0);
            checkRecordImage(r);
        }
        for (size_t i = 0; i < records.size() && i < 4; ++i) checkExtraction(files, records[i], out);

        // The edited list written back as a fresh block reads back the same.
        EntryAttachments list(files, records);
        const auto rows = list.rows();
        for (size_t i = 0; i < rows.size(); ++i) FUZZ_CHECK(rows[i].number == i + 1);
        if (!records.empty() && removeOne) list.remove(records.size() / 2);
        CatalogueEntry edited = entry;
        list.commit(edited);
        const auto back = readAttachmentHeaders(files, edited);
        FUZZ_CHECK(back.size() == list.size());
        for (size_t i = 0; i < back.size(); ++i) {
            AttachmentRecord want = list.records()[i];
            want.toImage(want.image.data());
            FUZZ_CHECK(back[i].image == want.image);
        }
    });

    // A stored file expands back to its bytes.
    const fs::path source = scratch.target() / "source.bin";
    fuzz::writeBytes(source, storedContent);
    FixedRandom random(static_cast<int>(size));
    refusedIsFine([&] {
        const AttachmentRecord r = savefjdata(files.scratch, source, storedName, random);
        FUZZ_CHECK(r.location == 1 && r.name == attachmentName(storedName));
        FUZZ_CHECK(toString(readAttachmentData(files, r)) == storedContent);
        const fs::path written = extractAttachmentInto(files, r, out);
        FUZZ_CHECK(written.parent_path() == out && fuzz::readBytes(written) == storedContent);
    });

    // The scratch file was only appended to.
    const std::string scratchAfter = fuzz::readBytes(files.scratch);
    FUZZ_CHECK(scratchAfter.compare(0, scratchBytes.size(), scratchBytes) == 0);
    FUZZ_CHECK(fuzz::readBytes(files.document) == documentBytes);
    scratch.checkOnlyTargetAnd();
    return 0;
}
