#pragma once
// The four scratch files of a run directory, created empty, for tests that
// open or build a document session.

#include <filesystem>

#include "common/file_io.h"
#include "store/item_reader.h"

namespace tavlo::test {

inline ScratchFiles emptyScratchFiles(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    ScratchFiles s{dir / "t.tmp", dir / "lkt.tmp", dir / "mut.tmp", dir / "fjt.tmp"};
    for (const auto& p : {s.page, s.link, s.music, s.attachment}) writeFile(p, {});
    return s;
}

}  // namespace tavlo::test
