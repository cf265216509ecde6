#pragma once
// Shared pieces of the packaging command tests: running tdk and e-books,
// and the sample documents they pack.

#include <string>
#include <vector>

#include "common/file_io.h"
#include "package/slot_table.h"
#include "support/document_builder.h"
#include "support/test_support.h"

namespace tavlo::test {

inline RunResult tdk(const std::vector<std::string>& args) { return runProgram(TDK_BINARY, args); }

// A program e-books can be made from: a copy of tdk, which keeps its slot
// table free and carries the program icon.
inline fs::path programCopy(const TempDir& dir) {
    const fs::path copy = dir / "program";
    fs::copy_file(TDK_BINARY, copy, fs::copy_options::overwrite_existing);
    return copy;
}

inline DocumentSpec sampleSpec(int openingMode = 1, const std::string& upgradePassword = {}) {
    DocumentSpec spec;
    spec.title = "样书";
    spec.openingMode = openingMode;
    spec.upgradePassword = upgradePassword;
    spec.identity = "24101530.bj";
    EntrySpec a;
    a.name = "第一章";
    a.page = toBytes(richEditRtf(gbkText("第一章的内容")));
    EntrySpec b = a;
    b.name = "第二章";
    b.depth = 1;
    spec.entries = {a, b};
    return spec;
}

inline fs::path writeSample(const TempDir& dir, const std::string& name, const DocumentSpec& spec = sampleSpec()) {
    writeFile(dir / name, buildDocument(spec));
    return dir / name;
}

}  // namespace tavlo::test
