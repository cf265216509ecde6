/*
 * Merges another document file into the open session in two steps. prepareMerge loads and checks
 * the other file: its header, opening mode, passwords, entry limit, the reach of its items and
 * attachments, and its rebased offsets. Only then does it append the file's page, link, music and
 * attachment data to the session's scratch files, under a ScratchRollback that holds their old
 * lengths. commitMerge appends the catalogue entries and writes the attachment headers, erasing
 * the added block if that fails. Only after that is the rollback disarmed; a plan dropped earlier
 * cuts the scratch files back.
 */
#include "import/merge_document.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "store/document_reader.h"
#include "store/document_session.h"
#include "store/item_reader.h"

namespace tavlo {

namespace {

// Copies go in chunks of 1 MiB; a shorter range gets a buffer of its own length.
constexpr size_t kCopyBuffer = 1 << 20;

// Appends [offset, offset + length) of src to dst; the caller cuts dst back on failure.
void appendRange(const fs::path& src, uint64_t offset, uint64_t length, const fs::path& dst) {
    // A zero length returns before opening either file, so an empty section leaves dst untouched.
    if (length == 0) return;
    std::ifstream in(src, std::ios::binary);
    std::ofstream out(dst, std::ios::binary | std::ios::app);
    if (!in || !out) throw IoError("cannot copy the merged data");
    // A seek past the end is not reported here; the first read then comes up short and throws.
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> buf(static_cast<size_t>(std::min<uint64_t>(length, kCopyBuffer)));
    while (length > 0) {
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(length, buf.size()));
        if (!in.read(buf.data(), n)) throw IoError("the merged file is shorter than its header says");
        if (!out.write(buf.data(), n)) throw IoError("cannot write " + pathToUtf8(dst));
        length -= static_cast<uint64_t>(n);
    }
    // Flushing before the check makes a buffered write error show here rather than in the
    // destructor, where it would be lost.
    out.flush();
    if (!out) throw IoError("cannot write " + pathToUtf8(dst));
}

// Scratch files cut back to their old lengths unless the merge completes.
class ScratchRollback {
public:
    // A file that does not exist yet is recorded with length 0, so if the merge creates it, the
    // destructor empties it again.
    explicit ScratchRollback(const std::vector<fs::path>& files) {
        for (const auto& f : files) {
            std::error_code ec;
            m_files.push_back({f, fs::exists(f, ec) ? fs::file_size(f, ec) : 0});
        }
    }
    // Errors are kept in ec and ignored, because the destructor can run while an exception unwinds
    // and must not throw.
    ~ScratchRollback() {
        if (m_done) return;
        for (const auto& [path, size] : m_files) {
            std::error_code ec;
            if (fs::exists(path, ec)) fs::resize_file(path, size, ec);
        }
    }
    void done() { m_done = true; }

private:
    std::vector<std::pair<fs::path, uint64_t>> m_files;
    bool m_done = false;
};

// One message for every damaged or unfitting file, whichever check finds it.
const char* const kBadFile = "被添加文件的格式不对或被修改过!";

// Every page, link and music item of the other document lies inside its section.
bool itemsFitTheirSections(const Document& doc) {
    // Section sizes come from consecutive bases: pages run from bases.page to bases.link, links
    // from bases.link to bases.extension, and a negative music size counts as 0.
    const auto pageSize = static_cast<int64_t>(doc.bases.link - doc.bases.page);
    const auto linkSize = static_cast<int64_t>(doc.bases.extension - doc.bases.link);
    const int64_t musicSize = std::max(doc.extension.musicSectionSize(), 0);
    // Offsets are 1-based. An item at offset 1 with a 4-byte head and length 10 ends at byte 1 - 1
    // + 4 + 10 = 14, so it fits a section of 14 bytes or more.
    auto fits = [](int64_t offset, int64_t length, int64_t head, int64_t section) {
        return length >= 0 && offset - 1 + head + length <= section;
    };
    for (const auto& e : doc.entries) {
        // A page item has a 4-byte head, plus 30 bytes when its kind has a name block. An entry
        // with a zero offset or length carries no page and is skipped.
        if (e.pageOffset > 0 && e.pageLength > 0 &&
            !fits(e.pageOffset, e.pageLength, 4 + (hasNameBlock(e.pageKind) ? 30 : 0), pageSize))
            return false;
        // Link data is checked only for entries whose page kind is 0.
        if (e.pageKind == 0 && e.linkOffset > 0 && e.linkLength > 0 &&
            !fits(e.linkOffset, e.linkLength, 4, linkSize))
            return false;
        // Music has no head, and its length need not be positive, so a negative length fails
        // inside fits.
        if (e.musicOffset > 0 && !fits(e.musicOffset, e.musicLength, 0, musicSize)) return false;
    }
    return true;
}

}  // namespace

// A prepared merge holds the loaded document and the scratch lengths before the append, which are
// the base for rebasing. It also holds each carried entry's attachment records, already pointed at
// their scratch copies, and the rollback guard.
struct MergePlan::State {
    Document doc;
    ScratchLengths lengths;
    struct Carried {
        size_t entry;
        std::vector<AttachmentRecord> records;
    };
    std::vector<Carried> attachments;
    std::optional<ScratchRollback> rollback;
};

MergePlan::MergePlan() = default;
MergePlan::MergePlan(MergePlan&&) noexcept = default;
MergePlan& MergePlan::operator=(MergePlan&&) noexcept = default;
MergePlan::~MergePlan() = default;

// Once commitMerge resets the state, this gives 0.
size_t MergePlan::entryCount() const {
    return m_state ? m_state->doc.entryCount() : 0;
}

MergePlan prepareMerge(const DocumentSession& session, const fs::path& other, bool paste) {
    if (session.readOnly()) throw MergeRefused("当前文件要处于可修改模式下才可添加另一文件!");

    MergePlan plan;
    plan.m_state = std::make_unique<MergePlan::State>();
    MergePlan::State& st = *plan.m_state;
    Document& doc = st.doc;
    try {
        // A paste skips this header check and the empty-password rule below.
        if (!paste && checkDocument(other) != HeaderCheck::Ok) throw MergeRefused(kBadFile);
        doc = loadDocument(other);
    } catch (const MergeRefused&) {
        throw;
    } catch (const FormatError&) {
        // Sizes that do not fit the file, or no document at all.
        throw MergeRefused(kBadFile);
    }
    if (doc.openingMode != OpeningMode::Normal) throw MergeRefused("被添加的文件必须是普通打开模式");
    if (!paste && (!doc.passwords.open.empty() || !doc.passwords.modify.empty()))
        throw MergeRefused("被添加的文件打开密码和修改密码必须为空!");
    // The limit is checked here and again at commit, because edits made between the two steps can
    // grow the catalogue.
    session.catalogue().checkMergeLimit(doc.entryCount());
    if (!itemsFitTheirSections(doc)) throw MergeRefused(kBadFile);

    // Attachment records and the reach of their data, all checked before any write.
    const ItemReader otherReader(doc);
    for (size_t i = 0; i < doc.entryCount(); ++i) {
        if (doc.entries[i].attachmentCount <= 0) continue;
        MergePlan::State::Carried c{i, {}};
        try {
            c.records = otherReader.attachments(i);
        } catch (const FormatError&) {
            throw MergeRefused(kBadFile);
        }
        for (const auto& r : c.records) {
            // The offset is clamped to 0 inside the sum so a negative value cannot wrap the
            // unsigned start; the test below still refuses it. Each record's prefix and compressed
            // bytes must lie wholly before documentEnd.
            const uint64_t start =
                doc.bases.attachmentData + static_cast<uint64_t>(std::max(r.dataOffset, 0));
            if (r.dataOffset < 0 || r.compressedLength < 0 ||
                start + AttachmentRecord::kDataPrefixSize + static_cast<uint64_t>(r.compressedLength) >
                    doc.bases.documentEnd)
                throw MergeRefused(kBadFile);
        }
        st.attachments.push_back(std::move(c));
    }

    const ScratchFiles& scratch = session.scratch();
    // These are the scratch lengths before anything is appended; merged offsets are rebased onto
    // them.
    st.lengths = session.scratchLengths();
    const uint64_t musicSize = static_cast<uint64_t>(std::max(doc.extension.musicSectionSize(), 0));
    // Rebased offsets must fit the 32-bit fields: checked by rebasing first.
    try {
        // The rebased entries are thrown away, since commit rebases again. This call only makes
        // any overflow throw before the first write.
        for (const auto& e : doc.entries) (void)rebaseMergedEntry(e, st.lengths);
    } catch (const FormatError&) {
        throw MergeRefused(kBadFile);
    }

    // The guard is armed after every check and before the first append, so any throw from here on
    // cuts all four scratch files back.
    st.rollback.emplace(std::vector<fs::path>{scratch.page, scratch.link, scratch.music, scratch.attachment});
    appendRange(doc.path, doc.bases.page, doc.bases.link - doc.bases.page, scratch.page);
    appendRange(doc.path, doc.bases.link, doc.bases.extension - doc.bases.link, scratch.link);
    appendRange(doc.path, doc.bases.music, musicSize, scratch.music);
    for (auto& c : st.attachments) {
        for (auto& r : c.records) {
            std::error_code ec;
            // Each record's new offset is the size of the attachment scratch file just before its
            // copy, so the record points at that copy; the offset must fit the int32 field.
            const uint64_t at =
                fs::exists(scratch.attachment, ec) ? fs::file_size(scratch.attachment, ec) : 0;
            if (at > static_cast<uint64_t>(INT32_MAX)) throw IoError("the attachment scratch file is full");
            appendRange(doc.path, doc.bases.attachmentData + static_cast<uint64_t>(r.dataOffset),
                        AttachmentRecord::kDataPrefixSize + static_cast<uint64_t>(r.compressedLength),
                        scratch.attachment);
            r.dataOffset = static_cast<int32_t>(at);
            r.location = 1;
        }
    }
    return plan;
}

// Every file write has already happened in prepareMerge; this step only changes the catalogue and
// the attachment headers, then disarms the rollback.
size_t commitMerge(DocumentSession& session, MergePlan& plan) {
    if (!plan.m_state) throw std::logic_error("commitMerge: no prepared merge");
    MergePlan::State& st = *plan.m_state;
    Catalogue& catalogue = session.catalogue();
    // The catalogue may have changed since the plan was made.
    catalogue.checkMergeLimit(st.doc.entryCount());
    // appendDocument rebases the records itself; hand it the originals.
    const size_t first = catalogue.appendDocument(st.doc.catalogue, st.doc.entries, st.lengths);
    try {
        for (const auto& c : st.attachments) session.writeAttachmentHeaders(first + c.entry, c.records);
    } catch (...) {
        // Erasing the appended block restores the catalogue. The scratch data stays covered by the
        // still-armed rollback, which cuts it back when the plan is dropped.
        catalogue.eraseBlock(first, st.doc.entryCount());
        throw;
    }
    // Disarming must come before the reset, because the reset destroys the State and so runs the
    // rollback's destructor.
    st.rollback->done();
    plan.m_state.reset();
    session.setPageDirty(false);
    session.markChanged();
    return first;
}

// If either step throws, the local plan is dropped, and its rollback cuts the scratch files back.
size_t opentdkfile11(DocumentSession& session, const fs::path& other, bool paste) {
    MergePlan plan = prepareMerge(session, other, paste);
    return commitMerge(session, plan);
}

}  // namespace tavlo
