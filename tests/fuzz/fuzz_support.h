#pragma once
// Helpers shared by the fuzz targets: reading structured values off the input,
// a scratch folder per process, and checks that end the run on a broken
// invariant (a trap, so libFuzzer saves the input and the replay test fails).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace tavlo::fuzz {

namespace fs = std::filesystem;

// A broken invariant: say which, then stop hard.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    __builtin_trap();
}
#define FUZZ_CHECK(condition)                      \
    do {                                           \
        if (!(condition)) ::tavlo::fuzz::fail(#condition); \
    } while (0)

// Runs f; an error the code reports is an accepted outcome.
template <typename Error, typename F>
void refusedIsFine(F&& f) {
    try {
        f();
    } catch (const Error&) {
    }
}

// Structured values taken from the front of the input; running out gives
// zeros and empty strings, never an error.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t remaining() const { return m_size - m_pos; }
    bool empty() const { return m_pos == m_size; }

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    bool flag() { return byte() & 1; }
    // Low part first; separate statements, so every compiler reads the same way.
    uint16_t u16() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    uint32_t u32() {
        const uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }
    uint64_t u64() {
        const uint64_t low = u32();
        return low | (static_cast<uint64_t>(u32()) << 32);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }

    // Up to n bytes.
    std::string bytes(size_t n) {
        n = std::min(n, remaining());
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }
    // A length byte, then that many bytes.
    std::string shortString() { return bytes(byte()); }
    // Everything that is left.
    std::string rest() { return bytes(remaining()); }
    ByteView restView() {
        ByteView v(m_data + m_pos, remaining());
        m_pos = m_size;
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A scratch folder of this process, emptied at every run, with the folder
// `t` in it that a target may write to. Anything else that appears in the
// folder (besides names the target declares as its own inputs) is a write
// outside the target.
class Scratch {
public:
    explicit Scratch(const std::string& name)
        : m_root(fs::temp_directory_path() / ("tavlo-fuzz-" + name + "-" + std::to_string(::getpid()))) {}
    // A replay or a fuzzing run that ends normally leaves nothing behind.
    ~Scratch() { clear(); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return m_root; }
    fs::path target() const { return m_root / "t"; }

    // Empties the root and makes the target folder.
    void reset() const {
        std::error_code ec;
        fs::remove_all(m_root, ec);
        fs::create_directories(target());
    }
    void clear() const {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // Traps when the root holds anything but the target and the given inputs.
    void checkOnlyTargetAnd(std::initializer_list<fs::path> inputs = {}) const {
        for (const auto& entry : fs::directory_iterator(m_root)) {
            bool known = entry.path() == target();
            for (const auto& p : inputs) known = known || entry.path() == p;
            if (!known) {
                std::fprintf(stderr, "written outside the target: %s\n", entry.path().c_str());
                fail("nothing is written outside the target folder");
            }
        }
    }

private:
    fs::path m_root;
};

inline void writeBytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace tavlo::fuzz
