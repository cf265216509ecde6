#pragma once
// Shared helpers for tests: a scratch folder per test and running tdk.

#include <filesystem>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace tavlo::test {

namespace fs = std::filesystem;

// A fresh folder that is removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments (no shell) and collects its output.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdinText = {});

fs::path testDataDir();

}  // namespace tavlo::test
