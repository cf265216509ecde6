// The bounded reader of program files and the header facts packaging takes
// from ELF and PE programs. The input is the program; a short tail picks the
// reads and the range asked about.
//
// Invariants:
// - nothing crashes or reads outside the data, whatever the headers claim;
// - a read succeeds exactly when the bytes are there, and gives those bytes;
// - a program read from a file and from memory gives the same answers;
// - nothing is written outside the target folder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "fuzz_support.h"
#include "package/program_reader.h"

namespace fs = std::filesystem;
using namespace tavlo;
using tavlo::fuzz::Input;
using tavlo::fuzz::Scratch;

namespace {

constexpr size_t kTail = 40;

// A position near the interesting places: the start, the end, or anywhere.
uint64_t position(Input& in, uint64_t size) {
    const uint8_t how = in.byte();
    const uint64_t v = in.u32();
    switch (how % 4) {
        case 0:
            return v % 256;
        case 1:
            return size - std::min<uint64_t>(size, v % 16);
        case 2:
            return v;
        default:
            return (uint64_t{v} << 32) | in.u32();
    }
}

void checkReads(const ProgramReader& memory, const ProgramReader& file, ByteView program, Input& in) {
    FUZZ_CHECK(memory.size() == program.size() && file.size() == program.size());
    for (int i = 0; i < 4; ++i) {
        const uint64_t offset = position(in, program.size());
        const size_t n = in.byte() % 12;
        uint8_t a[16] = {}, b[16] = {};
        const bool there = offset <= program.size() && n <= program.size() - offset;
        FUZZ_CHECK(memory.read(offset, a, n) == there);
        FUZZ_CHECK(file.read(offset, b, n) == there);
        if (there && n > 0) FUZZ_CHECK(std::memcmp(a, program.data() + offset, n) == 0 && std::memcmp(b, a, n) == 0);
        FUZZ_CHECK(memory.u16(offset) == file.u16(offset));
        FUZZ_CHECK(memory.u32(offset) == file.u32(offset));
        FUZZ_CHECK(memory.u64(offset) == file.u64(offset));
        const Bytes upTo = memory.readUpTo(offset, n);
        FUZZ_CHECK(upTo == file.readUpTo(offset, n));
        FUZZ_CHECK(upTo.size() <= n && (offset >= program.size() || upTo.size() == std::min<uint64_t>(n, program.size() - offset)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch("program-reader");
    scratch.reset();
    // The tail steers the reads; the rest is the program.
    const size_t tail = std::min(size, kTail);
    const ByteView program(data, size - tail);
    Input in(data + program.size(), tail);
    const fs::path path = scratch.target() / "program";
    fuzz::writeBytes(path, asChars(program));

    const ProgramReader memory(program);
    const ProgramReader file(path);
    checkReads(memory, file, program, in);

    const ProgramFormat format = programFormat(memory);
    FUZZ_CHECK(format == programFormat(file));
    if (format == ProgramFormat::Elf) FUZZ_CHECK(program.size() >= 4 && std::memcmp(program.data(), "\x7F" "ELF", 4) == 0);
    if (format == ProgramFormat::Pe) FUZZ_CHECK(program.size() >= 2 && program[0] == 'M' && program[1] == 'Z');

    const uint64_t begin = position(in, program.size());
    const uint64_t end = begin + in.u16();
    const bool free = programHasFreeRange(memory, begin, end);
    FUZZ_CHECK(free == programHasFreeRange(file, begin, end));
    if (format == ProgramFormat::Unknown) FUZZ_CHECK(free);
    scratch.checkOnlyTargetAnd();
    return 0;
}
