#pragma once
// Batch import ("批量导入文档"): files turned into new entries, one per file,
// named after the file and placed by the import position setting.
//
// Pages are independent, so they are read and compressed on several threads
// in batches of bounded size; only the appends to the page scratch file and
// the catalogue changes run in file order on the calling thread. Nothing is
// added to the catalogue unless every file was stored.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/bytes.h"
#include "import/import_kinds.h"
#include "import/import_refused.h"
#include "import/word_text.h"
#include "richtext/page_format.h"

namespace tavlo {

namespace fs = std::filesystem;

// libdeflate level of imported pages: within 1% of zlib level 9's size at a
// fraction of its time (bench_import measures both).
inline constexpr int kImportCompressionLevel = 8;

struct ImportOptions {
    ImportPosition position = ImportPosition::Sibling;
    bool titleFromFirstLine = false;  // "导入文本文档取第一行为标题"
    bool webSearchText = true;        // off: "导入的网页格式文档不需要全文搜索"
    // The document's default page formatting, for text files that become
    // rich-text pages (characters GBK cannot hold).
    DefaultPageFormat textFormat;
    NewEntryOptions newEntry;
    int level = kImportCompressionLevel;
    unsigned threads = 2;
    // Bytes of source files read and compressed together before their pages
    // are appended; bounds the memory an import holds.
    uint64_t batchBytes = 64ull << 20;
    // The 15-character name of a PDF, CHM or program page ("hhnnsszzzyymmdd");
    // empty = the current local time.
    std::function<std::string()> nameBlockClock;
    // The text of Word documents, kept as their search text; none when empty
    // (the setting "导入的Word文档不需要全文搜索"). Called once per import.
    WordTextSource wordText;
};

// A page ready to be appended: the record (page fields set, pageOffset still
// 0) and the item bytes that follow the zero prefix.
struct PreparedPage {
    fs::path file;
    std::string name;  // GBK
    CatalogueEntry record;
    Bytes item;
};

// Reads one file and builds its page; no shared state is touched, so this
// runs on any thread. TavloError for an extension the import does not take,
// IoError when the file cannot be read, ImportRefused when the entry name or
// a file name cannot be written in GBK (the message names the character).
// A text file is read in its own encoding (import/text_import.h). A Word
// document's wordText (GBK) becomes its search text.
PreparedPage prepareImport(const fs::path& file, const ImportOptions& options,
                           const std::string& nameBlockName = {},
                           const std::optional<std::string>& wordText = std::nullopt);

// The page scratch file the pages are appended to.
class PageScratchFile {
public:
    explicit PageScratchFile(fs::path path) : m_path(std::move(path)) {}
    // Appends a zero prefix and the item; returns the prefix position.
    uint64_t append(ByteView item);
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// The name-block time "hhnnsszzzyymmdd" of now.
std::string nameBlockTimeNow();

// Imports the files: checks every extension and the catalogue limit first
// (CatalogueLimitError "已达到最大目录数，..." when they would not all fit),
// stores every page, then adds the entries by the position rule starting at
// `selected`. Returns the new entries' indices in file order (the indices as
// they stand after the whole import).
std::vector<size_t> importFiles(Catalogue& catalogue, std::optional<size_t> selected,
                                const std::vector<fs::path>& files, const ImportOptions& options,
                                PageScratchFile& scratch);

}  // namespace tavlo
