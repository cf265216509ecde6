#pragma once
// Running the real tdk binary on documents written by the fixture writer.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/gbk.h"
#include "support/document_builder.h"
#include "support/sample_data.h"
#include "support/test_support.h"

namespace tavlo::test {

inline RunResult tdk(const std::vector<std::string>& args) { return runProgram(TDK_BINARY, args); }

inline std::string writeDocument(const TempDir& dir, const Bytes& bytes, const std::string& name = "doc.tdk") {
    const fs::path path = dir / name;
    writeFile(path, bytes);
    return path.string();
}

// The sample document with a plain-text page after it, a bookmark, an icon,
// a no-copy entry and its own identity. Entry order:
//   0 第一章 (rich text, compressed, search part, links, music, 2 attachments)
//   1 第一节 (depth 1, stored and window-scrambled with key 10)
//   2 PDF文件 (depth 1, kind 4, stored with key 5, name block)
//   3 网页 (kind 10 with folder, search part)
//   4 图片 (kind 11)
//   5 纯文本 (plain-text page)
inline DocumentSpec inspectorSpec() {
    DocumentSpec s = sampleDocumentSpec();
    s.identity = "13093015.bj";
    EntrySpec& rtf = s.entries[0];
    rtf.bookmarked = 1;
    rtf.iconIndex = 5;
    s.entries[1].noCopy = 1;

    EntrySpec plain;
    plain.name = "纯文本";
    plain.page = toBytes(gbk("纯文本内容\r\n"));
    plain.plainText = true;
    s.entries.push_back(plain);
    return s;
}

}  // namespace tavlo::test
