#pragma once
// Test data shared by the store, command-line and checksum tests: a
// reproducible byte pattern and a document with a page of every main kind.

#include <cstdint>

#include "common/gbk.h"
#include "support/document_builder.h"

namespace tavlo::test {

// n bytes from a fixed linear congruential sequence: the same for the same
// seed, and not compressible to nothing.
inline Bytes patternBytes(size_t n, uint32_t seed = 1) {
    Bytes b(n);
    uint32_t x = seed;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

// A document with one entry of every main storage form and most sections.
// Entry order:
//   0 第一章 (rich text, compressed, search part, links, music, 2 attachments)
//   1 第一节 (depth 1, stored and window-scrambled with key 10)
//   2 PDF文件 (depth 1, kind 4, stored with key 5, name block, music)
//   3 网页 (kind 10 with folder, search part)
//   4 图片 (kind 11)
inline DocumentSpec sampleDocumentSpec() {
    DocumentSpec s;
    s.title = "测试文书";
    s.caption = "标题!end!状态";
    s.description = toBytes(richEditRtf(gbk("说明文字")));
    s.notes = gbk("..标题\r\n内容\r\n....\r\n");
    s.linkAddressList = "http://a.example";
    s.webFolder = {{true, "web", {}}, {false, "softbkimg.jpg", toBytes("SKIN")}};
    s.hiddenMenuCodes = {2, 16};

    EntrySpec rtf;
    rtf.name = "第一章";
    rtf.page = toBytes(richEditRtf(gbk("正文内容")));
    rtf.searchText = gbk("正文内容");
    rtf.links = toBytes("LINKS");
    rtf.attachments = {{"说明.txt", toBytes("attachment one")}, {"b.bin", patternBytes(5000)}};
    rtf.music = toBytes("MThd-music");
    rtf.musicKind = 1;
    rtf.storage = 4;
    rtf.displayFlags = 11;

    EntrySpec stored;
    stored.name = "第一节";
    stored.depth = 1;
    stored.page = patternBytes(25000, 2);
    stored.storage = 0;
    stored.prefixKey = 10;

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

    s.entries = {rtf, stored, pdf, web, picture};
    return s;
}

}  // namespace tavlo::test
