// The bookmark side file of an executable e-book, its path, and the bookmark
// list driven by a sequence of commands.
//
// Invariants:
// - nothing crashes; the indices read never outnumber what the file holds
//   (memory bounded by the file, whatever its count says);
// - writing the bookmarked entries and reading the file back gives them
//   again; storing none removes the file;
// - the side file of a program lies in the program's folder;
// - the bookmark list only ever lists bookmarked entries, and a removal
//   selects a position inside the list;
// - nothing is written outside the target folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bookmarks/bookmarks.h"
#include "common/bytes.h"
#include "common/error.h"
#include "common/file_io.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;
using namespace tavlo;
using tavlo::fuzz::Input;
using tavlo::fuzz::Scratch;

namespace {

Catalogue catalogueOf(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "e" + std::to_string(i) + "\r\n";
    return Catalogue(CatalogueTree::fromTreeText(text), std::vector<CatalogueEntry>(count));
}

void checkSidePath(const std::string& name, const fs::path& folder) {
    const fs::path program = folder / fs::path(name);
    const fs::path side = bookmarkSideFilePath(program);
    FUZZ_CHECK(side.parent_path() == program.parent_path());
    const std::string sideName = side.filename().string();
    const std::string suffix = "\xE4\xB9\xA6\xE7\xAD\xBE.ysq";  // 书签.ysq
    FUZZ_CHECK(sideName.size() >= suffix.size() && sideName.compare(sideName.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// The list commands: add, flag, remove, rebuild.
void runList(Input& in, Catalogue& catalogue) {
    BookmarkList list;
    list.rebuild(catalogue);
    for (int step = 0; step < 32 && !in.empty(); ++step) {
        const uint8_t command = in.byte();
        const size_t index = in.byte() % (catalogue.size() + 1);
        try {
            switch (command % 4) {
                case 0:
                    list.add(catalogue, index);
                    break;
                case 1:
                    list.flag(catalogue, index);
                    break;
                case 2:
                    if (const auto selected = list.remove(catalogue, index)) FUZZ_CHECK(*selected < list.indices().size());
                    break;
                default:
                    list.rebuild(catalogue);
                    break;
            }
        } catch (const std::out_of_range&) {
            // A position or entry that is not there.
        }
        for (size_t i : list.indices()) FUZZ_CHECK(i < catalogue.size() && catalogue.entry(i).bookmarked);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch("bookmarks");
    scratch.reset();
    Input in(data, size);
    const size_t entries = in.byte();
    const bool changed = in.flag();
    checkSidePath(in.shortString(), scratch.target());
    const std::string sideBytes = in.bytes(in.u16());
    const fs::path side = scratch.target() / "book\xE4\xB9\xA6\xE7\xAD\xBE.ysq";
    fuzz::writeBytes(side, sideBytes);

    const std::vector<int32_t> read = readBookmarkSideFile(side);
    const size_t held = sideBytes.size() < 4 ? 0 : (sideBytes.size() - 4) / 4;
    FUZZ_CHECK(read.size() <= held);
    if (sideBytes.size() >= 4) {
        const int32_t count = readI32(reinterpret_cast<const uint8_t*>(sideBytes.data()));
        FUZZ_CHECK(read.size() == (count <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(count), held)));
        for (size_t i = 0; i < read.size(); ++i)
            FUZZ_CHECK(read[i] == readI32(reinterpret_cast<const uint8_t*>(sideBytes.data()) + 4 + 4 * i));
    }

    Catalogue catalogue = catalogueOf(entries);
    const size_t set = applyBookmarks(catalogue, read);
    FUZZ_CHECK(set == size_t(std::count_if(read.begin(), read.end(), [&](int32_t i) {
                   return i >= 0 && static_cast<size_t>(i) < entries;
               })));
    runList(in, catalogue);

    // What the reader keeps at shutdown reads back as the bookmarked entries.
    const std::vector<size_t> bookmarked = catalogue.bookmarkedIndices();
    FUZZ_CHECK(storeReaderBookmarks(side, bookmarked, changed));
    if (bookmarked.empty()) {
        FUZZ_CHECK(!fs::exists(side));
    } else if (changed) {
        const auto back = readBookmarkSideFile(side);
        FUZZ_CHECK(back.size() == bookmarked.size());
        for (size_t i = 0; i < back.size(); ++i) FUZZ_CHECK(static_cast<size_t>(back[i]) == bookmarked[i]);
    } else {
        FUZZ_CHECK(fuzz::readBytes(side) == sideBytes);
    }
    scratch.checkOnlyTargetAnd();
    return 0;
}
