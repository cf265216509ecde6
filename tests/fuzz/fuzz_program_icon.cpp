// The icon of a program file and its replacement. The input is the program;
// the first byte picks the new icon (a proper 32x32 16-colour icon, or the
// program's own bytes taken as one).
//
// Invariants:
// - nothing crashes; an icon is bounded (its image at most 1 MB and a head);
// - a program read from a file and from memory gives the same icon, and the
//   bytes the icon claims to lie at in the file are there verbatim;
// - the bitmap search only answers positions where the chunks match;
// - replacing the icon never changes the program, and a written result is
//   the program with at most the 640 bitmap bytes changed, written into the
//   target folder only (no scratch copies left behind).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/error.h"
#include "fuzz_support.h"
#include "package/program_icon.h"

namespace fs = std::filesystem;
using namespace tavlo;
using tavlo::fuzz::Scratch;

namespace {

Bytes goodIcon(uint8_t seed) {
    const ByteView own = embeddedProgramIcon();
    Bytes ico(own.begin(), own.end());
    for (size_t i = 0; i < kIconPixelSize; ++i) ico[kIconPixelOffset + i] = static_cast<uint8_t>(seed + i * 7);
    return ico;
}

void checkIcon(const std::optional<ProgramIcon>& icon, ByteView program) {
    if (!icon) return;
    FUZZ_CHECK(icon->image.size() <= (1u << 20) + 22);
    if (!icon->pixelOffset) return;
    // The image from byte 126 on is the file from the claimed offset on.
    const uint64_t at = *icon->pixelOffset;
    const size_t n = icon->image.size() - kIconPixelOffset;
    FUZZ_CHECK(at <= program.size() && n <= program.size() - at);
    FUZZ_CHECK(std::memcmp(program.data() + at, icon->image.data() + kIconPixelOffset, n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch("program-icon");
    scratch.reset();
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const ByteView program(data + 1, size - 1);
    const fs::path executable = scratch.target() / "book.exe";
    fuzz::writeBytes(executable, asChars(program));

    const auto fromMemory = firstProgramIcon(program);
    const auto fromFile = firstProgramIcon(executable);
    FUZZ_CHECK(fromMemory.has_value() == fromFile.has_value());
    if (fromMemory) FUZZ_CHECK(fromMemory->image == fromFile->image && fromMemory->pixelOffset == fromFile->pixelOffset);
    checkIcon(fromMemory, program);

    // The search, with the found icon or the program's first bytes as the image.
    const Bytes image = fromMemory && fromMemory->image.size() >= kIconImageSize
                            ? fromMemory->image
                            : Bytes(program.begin(), program.begin() + std::min<size_t>(program.size(), kIconImageSize));
    if (const auto p = findIconBitmaps(program, image, choice * 64u)) {
        FUZZ_CHECK(image.size() >= kIconImageSize && *p < program.size() && *p < choice * 64u);
        FUZZ_CHECK(program[*p + 10] == image[kIconPixelOffset + 10]);
    }

    const Bytes newIcon = choice & 1 ? goodIcon(choice) : image;
    const fs::path iconFile = scratch.target() / "new.ico";
    fuzz::writeBytes(iconFile, asChars(newIcon));
    const fs::path output = scratch.target() / "out" / "book.exe";
    fs::create_directories(output.parent_path());
    const ConvertIconResult result = converticon(iconFile, executable, output);
    FUZZ_CHECK(fuzz::readBytes(executable) == asChars(program));
    if (result.status == ConvertIconStatus::Written) {
        FUZZ_CHECK(result.written == output);
        const std::string written = fuzz::readBytes(output);
        FUZZ_CHECK(written.size() == program.size());
        size_t first = written.size(), last = 0;
        for (size_t i = 0; i < written.size(); ++i) {
            if (static_cast<uint8_t>(written[i]) == program[i]) continue;
            first = std::min(first, i);
            last = i;
        }
        FUZZ_CHECK(first == written.size() || last - first < kIconPixelSize);
    } else {
        FUZZ_CHECK(!fs::exists(output));
    }
    for (const auto& entry : fs::recursive_directory_iterator(scratch.target()))
        FUZZ_CHECK(entry.path().string().find(".part") == std::string::npos);
    scratch.checkOnlyTargetAnd();
    return 0;
}
