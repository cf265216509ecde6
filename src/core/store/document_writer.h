#pragma once
// Inside the store: the writer of Savefile and its relatives, working on a
// snapshot of a session (never on the live session), so a save can run on
// another thread while the session is read.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/bytes.h"
#include "store/document.h"
#include "store/item_reader.h"
#include "store/save_context.h"
#include "store/save_io.h"
#include "store/save_job.h"

namespace tavlo {

// A private copy of everything the writer reads. The gather rewrites the
// records of `catalogue` as the items move into the scratch files.
struct SaveSnapshot {
    Document doc;  // document-wide fields (its entries and catalogue are unused)
    Catalogue catalogue;
    ScratchFiles scratch;
    std::vector<UpgradeSource> upgrades;
    Bytes webFolderSection;
    // The document file as opened; items still in it (`source` 0) are copied
    // from here, never reopened by name. Null for an untitled document.
    std::shared_ptr<const FileHandle> source;
};

// Delphi's Trim on GBK bytes: control characters and spaces at both ends.
std::string trimmed(std::string_view s);

class DocumentWriter {
public:
    DocumentWriter(SaveSnapshot& snapshot, const SaveContext& ctx, std::function<void(int)> hook)
        : m_s(snapshot), m_ctx(ctx), m_hook(std::move(hook)) {}

    // Sets the step counter reported when writing fails; runs the fault hook.
    void step(int n) {
        m_step = n;
        if (m_hook) m_hook(n);
    }
    int currentStep() const { return m_step; }

    // Copies the items of entries [first, end) still lying in the document
    // file into the scratch files, so every item has one source.
    void gather(size_t first, size_t end);
    // Writes entries [first, end) to target (beside it, then moved over it).
    void write(const fs::path& target, size_t first, size_t end, SaveMode mode, bool keepPasswords,
               bool wholeDocument);

    // The header and extension block as written.
    DocumentHeader writtenHeader;
    ExtensionBlock writtenExtension;
    // The file written, open for reading (it stays the same file after the
    // move over the target).
    std::shared_ptr<const FileHandle> writtenFile;

private:
    void applyContext(ExtensionBlock& x, DocumentHeader& h) const;
    void writeBackup(const DocumentHeader& h, size_t first, size_t end, const Bytes& treeBlock);

    SaveSnapshot& m_s;
    const SaveContext& m_ctx;
    std::function<void(int)> m_hook;
    int m_step = 20;
};

}  // namespace tavlo
