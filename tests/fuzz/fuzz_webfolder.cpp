// Unpacking arbitrary bytes must stay inside its target folder: after each run
// the scratch root holds nothing but the target.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/error.h"
#include "webfolder/packed_folder.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = fs::temp_directory_path() / ("tavlo-fuzz-webfolder-" + std::to_string(::getpid()));
    const fs::path target = root / "t";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(target);
    // The first byte picks a length limit, so both ways of ending are explored.
    uint64_t limit = 0;
    if (size > 0 && data[0] & 1) limit = data[0];
    try {
        tavlo::unpackFolder(tavlo::ByteView(data, size), target, limit);
    } catch (const tavlo::UnpackError&) {
    }
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path() != target) __builtin_trap();
    fs::remove_all(root, ec);
    return 0;
}
