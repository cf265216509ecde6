#pragma once
// Running the real tdk binary on documents written by the fixture writer.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/gbk.h"
#include "support/document_builder.h"
#include "support/test_support.h"

namespace tavlo::test {

inline RunResult tdk(const std::vector<std::string>& args) { return runProgram(TDK_BINARY, args); }

inline std::string writeDocument(const TempDir& dir, const Bytes& bytes, const std::string& name = "doc.tdk") {
    const fs::path path = dir / name;
    writeFile(path, bytes);
    return path.string();
}

inline Bytes patternBytes(size_t n, uint32_t seed = 1) {
    Bytes b(n);
    uint32_t x = seed;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

// A document with a page of every main kind and storage form, every section,
// music and attachments. Entry order:
//   0 第一章 (rich text, compressed, search part, links, music, 2 attachments)
//   1 第一节 (depth 1, stored and window-scrambled with key 10)
//   2 PDF文件 (depth 1, kind 4, stored with key 5, name block)
//   3 网页 (kind 10 with folder, search part)
//   4 图片 (kind 11)
//   5 纯文本 (plain-text page)
inline DocumentSpec inspectorSpec() {
    DocumentSpec s;
    s.title = "测试文书";
    s.caption = "标题!end!状态";
    s.description = toBytes(richEditRtf(gbk("说明文字")));
    s.notes = gbk("..标题\r\n内容\r\n....\r\n");
    s.linkAddressList = "http://a.example";
    s.webFolder = {{true, "web", {}}, {false, "softbkimg.jpg", toBytes("SKIN")}};
    s.hiddenMenuCodes = {2, 16};
    s.identity = "13093015.bj";

    EntrySpec rtf;
    rtf.name = "第一章";
    rtf.page = toBytes(richEditRtf(gbk("正文内容")));
    rtf.searchText = gbk("正文内容");
    rtf.links = toBytes("LINKS");
    rtf.attachments = {{"说明.txt", toBytes("attachment one")}, {"b.bin", patternBytes(5000)}};
    rtf.music = toBytes("MThd-music");
    rtf.musicKind = 1;
    rtf.storage = 4;
    rtf.bookmarked = 1;
    rtf.iconIndex = 5;
    rtf.displayFlags = 11;

    EntrySpec stored;
    stored.name = "第一节";
    stored.depth = 1;
    stored.page = patternBytes(25000, 2);
    stored.storage = 0;
    stored.prefixKey = 10;
    stored.noCopy = 1;

    EntrySpec pdf;
    pdf.name = "PDF文件";
    pdf.depth = 1;
    pdf.pageKind = 4;
    pdf.page = toBytes("%PDF-1.4 fake");
    pdf.nameBlock = "120000123261213";
    pdf.storage = 3;
    pdf.prefixKey = 5;
    pdf.music = toBytes("mp3 data");
    pdf.musicKind = 2;

    EntrySpec web;
    web.name = "网页";
    web.pageKind = 10;
    web.page = packRecords({{false, "index.htm", toBytes("<html>page</html>")},
                            {true, "index.files", {}},
                            {false, "a.gif", toBytes("GIF89a")}});
    web.searchText = "page";

    EntrySpec picture;
    picture.name = "图片";
    picture.pageKind = 11;
    picture.page = toBytes("JPEGDATA");

    EntrySpec plain;
    plain.name = "纯文本";
    plain.page = toBytes(gbk("纯文本内容\r\n"));
    plain.plainText = true;

    s.entries = {rtf, stored, pdf, web, picture, plain};
    return s;
}

}  // namespace tavlo::test
