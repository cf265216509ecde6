/*
 * Writes exports of a document session: the plain text of its rich-text pages, the catalogue tree
 * text, and sub-trees saved through Savemltofile into a document or the paste buffer, which
 * pasteSubtree merges back. The text and tree exports go through PendingFile. PendingFile writes a
 * temporary file beside the target and moves it over the target only on commit. An exception
 * before commit lets the destructor remove the temporary file.
 */
#include "export/document_export.h"

#include <fstream>

#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "import/merge_document.h"
#include "richtext/page_text.h"
#include "store/document_session.h"

namespace tavlo {

namespace {

// A file written beside its target and moved over it once complete.
class PendingFile {
public:
    // The temporary name is the target plus ".tvpart", and trunc discards any leftover file of
    // that name.
    explicit PendingFile(const fs::path& target) : m_target(target), m_temp(target) {
        m_temp += ".tvpart";
        m_out.open(m_temp, std::ios::binary | std::ios::trunc);
        if (!m_out) throw IoError("cannot write " + pathToUtf8(target));
    }
    // Without a commit, as when write throws, the stream is closed and the partial temporary file
    // is removed, ignoring errors.
    ~PendingFile() {
        if (m_done) return;
        m_out.close();
        std::error_code ec;
        fs::remove(m_temp, ec);
    }
    void write(std::string_view bytes) {
        if (!m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            throw IoError("cannot write " + pathToUtf8(m_target));
    }
    // Flushing before the state check catches buffered write failures. m_done is set only after
    // commitFile returns, so a throwing commit still cleans up.
    void commit() {
        m_out.flush();
        if (!m_out) throw IoError("cannot write " + pathToUtf8(m_target));
        m_out.close();
        commitFile(m_temp, m_target);
        m_done = true;
    }

private:
    fs::path m_target;
    fs::path m_temp;
    std::ofstream m_out;
    bool m_done = false;
};

// Guards the index before any catalogue call uses it.
void checkIndex(const Catalogue& catalogue, size_t index) {
    if (index >= catalogue.size())
        throw TavloError("entry " + std::to_string(index) + " does not exist (the catalogue has " +
                         std::to_string(catalogue.size()) + " entries)");
}

}  // namespace

void exportText(const DocumentSession& session, const fs::path& out) {
    const Catalogue& catalogue = session.catalogue();
    if (catalogue.empty()) throw ExportRefused("没数据可导出!");
    if (session.readOnly()) throw ExportRefused("当前文件要处于可修改模式下才可导出文件!");
    PendingFile file(out);
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const CatalogueEntry& e = catalogue.entry(i);
        // Only rich-text pages are exported; other kinds are silently skipped.
        if (e.pageKind != static_cast<uint8_t>(PageKind::RichText)) continue;
        // An entry with no page bytes still writes its heading, followed by an empty page.
        const Bytes page = e.pageLength > 0 ? session.readPage(i) : Bytes{};
        file.write(exportPageText(catalogue.name(i), asChars(page), e.hasPlainTextPage()));
    }
    file.commit();
}

void exportTree(const Catalogue& catalogue, const fs::path& out) {
    PendingFile file(out);
    file.write(catalogue.tree().toTreeText());
    file.commit();
}

void saveSubtree(DocumentSession& session, size_t index, const fs::path& out) {
    checkIndex(session.catalogue(), index);
    RangeSaveOptions options;
    options.first = index;
    // The range runs from the entry to the position getnextnodepos returns for it.
    options.last = session.catalogue().getnextnodepos(index);
    // This is the only difference from copySubtree: the saved document keeps the passwords.
    options.keepPasswords = true;
    options.mode = SaveMode::SaveAs;
    session.Savemltofile(out, options);
}

void copySubtree(DocumentSession& session, size_t index, const fs::path& buffer) {
    checkIndex(session.catalogue(), index);
    RangeSaveOptions options;
    options.first = index;
    options.last = session.catalogue().getnextnodepos(index);
    options.mode = SaveMode::SaveAs;
    session.Savemltofile(buffer, options);
}

size_t pasteSubtree(DocumentSession& session, std::optional<size_t> before, const fs::path& buffer) {
    std::error_code ec;
    if (!fs::is_regular_file(buffer, ec))
        throw TavloError("nothing to paste: copy entries with tdk copy first");
    if (before) checkIndex(session.catalogue(), *before);
    // The merge returns the index of the first merged entry, which starts out as the pasted index.
    const size_t first = opentdkfile11(session, buffer, true);
    Catalogue& catalogue = session.catalogue();
    size_t pasted = first;
    // The move is tried only when a position was given and the merge added an entry. If Treemove
    // yields nothing, the pasted index stays first.
    if (before && first < catalogue.size()) {
        if (const auto moved = catalogue.Treemove(first, *before, AttachMode::Before)) pasted = moved->to;
    }
    session.setCurrentEntry(pasted);
    session.markChanged();
    return pasted;
}

}  // namespace tavlo
