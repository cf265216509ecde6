// Document bytes in: the opening checks, then every section loaded (past the
// checks, so damaged headers reach the loader) and every item of every entry
// decoded and extracted. Anything may be refused with an error; nothing may
// crash, hang, allocate without bound or write outside the target folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/error.h"
#include "store/document_reader.h"
#include "store/item_reader.h"

namespace fs = std::filesystem;
using namespace tavlo;

namespace {

// Enough entries to reach every code path; the rest only repeat them.
constexpr size_t kMaxEntriesDecoded = 64;

template <typename F>
void refusedIsFine(F&& f) {
    try {
        f();
    } catch (const TavloError&) {
    }
}

void decodeEntry(const ItemReader& reader, size_t i, const fs::path& target) {
    refusedIsFine([&] { reader.readPage(i); });
    refusedIsFine([&] { reader.readSearchText(i); });
    refusedIsFine([&] { reader.pageFileName(i); });
    refusedIsFine([&] { reader.readLinks(i); });
    refusedIsFine([&] { reader.readMusic(i); });
    refusedIsFine([&] {
        const auto records = reader.attachments(i);
        for (size_t n = 0; n < records.size() && n < 8; ++n) refusedIsFine([&] { reader.readAttachment(i, n); });
    });
    refusedIsFine([&] { extractPage(reader, i, target); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = fs::temp_directory_path() / ("tavlo-fuzz-reader-" + std::to_string(::getpid()));
    const fs::path file = root / "doc.tdk";
    const fs::path target = root / "t";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(target);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    refusedIsFine([&] {
        OpenOptions options = detectDocument(file);
        refusedIsFine([&] { checkDocument(file, options); });
        refusedIsFine([&] { openDocument(file, options); });
        const Document doc = loadDocument(file, options);
        const ItemReader reader(doc);
        for (size_t i = 0; i < doc.entryCount() && i < kMaxEntriesDecoded; ++i) decodeEntry(reader, i, target);
    });
    refusedIsFine([&] { loadDocument(file, detectDocument(file, true)); });

    // The document file is read, never written; everything else stays in the target.
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path() != target && entry.path() != file) __builtin_trap();
    fs::remove_all(root, ec);
    return 0;
}
