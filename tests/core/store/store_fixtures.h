#pragma once
// Documents shared by the store tests.

#include "common/gbk.h"
#include "support/document_builder.h"

namespace tavlo::test {

inline Bytes sequenceBytes(size_t n, uint32_t seed = 1) {
    Bytes b(n);
    uint32_t x = seed;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

// A document with one entry of every main storage form and every section.
inline DocumentSpec richSpec() {
    DocumentSpec s;
    s.title = "测试文书";
    s.caption = "标题!end!状态";
    s.description = toBytes(richEditRtf(gbk("说明文字")));
    s.coverType = 1;
    s.coverFormat = 1;
    s.cover = toBytes("JPEGCOVER");
    s.notes = gbk("..标题\r\n内容\r\n....\r\n");
    s.titleBarPicture = toBytes("TITLEBAR");
    s.backgroundPicture = toBytes("BACKGROUND");
    s.linkAddressList = "http://a.example;;;http://b.example";
    s.defaultFormatting = Bytes(396, 7);
    s.webFolder = {{true, "web", {}}, {false, "softbkimg.jpg", toBytes("SKIN")}};
    s.hiddenMenuCodes = {2, 16};

    EntrySpec rtf;
    rtf.name = "第一章";
    rtf.page = toBytes(richEditRtf(gbk("正文内容")));
    rtf.searchText = gbk("正文内容");
    rtf.links = toBytes("LINKS");
    rtf.attachments = {{"说明.txt", toBytes("attachment one")}, {"b.bin", sequenceBytes(5000)}};
    rtf.music = toBytes("MIDI-DATA");
    rtf.musicKind = 1;
    rtf.storage = 4;
    rtf.source = 1;               // ignored on reading
    rtf.attachmentsChanged = 1;   // ignored on reading
    rtf.displayFlags = 11;        // becomes 10

    EntrySpec stored;
    stored.name = "第一节";
    stored.depth = 1;
    stored.page = sequenceBytes(25000, 2);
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
    pdf.music = toBytes("compressed music");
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
