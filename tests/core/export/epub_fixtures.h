#pragma once
// Documents for the EPUB export tests: one holding every kind of page and
// the things a rich-text page can carry (formats, links, notes, pictures, a
// character GBK cannot hold), and the small pictures they embed.

#include <cstdio>
#include <string>

#include "common/gbk.h"
#include "export/epub_pictures.h"
#include "richtext/link_list.h"
#include "support/document_builder.h"

namespace tavlo::test {

// U+0E01 (Thai ko kai): a character GBK has no code for.
inline const std::string kNonGbk = "\xE0\xB8\x81";

inline std::string hexOf(const Bytes& bytes) {
    std::string out;
    char buf[3];
    for (const uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

// A 2 x 2 bitmap without its file header, 24 bits, rows bottom to top:
// top row red, green; bottom row blue, white.
inline Bytes tinyDib() {
    Bytes dib(40, 0);
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 2;
    dib[12] = 1;
    dib[14] = 24;
    const uint8_t rows[] = {0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0,   // bottom: blue, white, padding
                            0,    0, 0xFF, 0,    0xFF, 0,    0, 0};  // top: red, green, padding
    dib.insert(dib.end(), std::begin(rows), std::end(rows));
    return dib;
}

inline Bytes tinyBmpFile() {
    const Bytes dib = tinyDib();
    Bytes file = {'B', 'M'};
    const uint32_t size = static_cast<uint32_t>(14 + dib.size());
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(size >> (8 * i)));
    file.insert(file.end(), {0, 0, 0, 0, 54, 0, 0, 0});
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

inline Bytes tinyPng() {
    RgbImage image;
    image.width = 1;
    image.height = 1;
    image.rgb = {10, 20, 30};
    return encodePng(image);
}

inline Bytes tinyGif() {
    static const uint8_t gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                  0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                  0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                  0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    return Bytes(std::begin(gif), std::end(gif));
}

// RTF text escapes for GBK bytes.
inline std::string rtfGbk(const std::string& utf8) {
    std::string out;
    char buf[8];
    for (const unsigned char c : utf8ToGbk(utf8)) {
        if (c >= 0x80) {
            std::snprintf(buf, sizeof buf, "\\'%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Colour table entries: 1 red, 2 entry link, 3 Internet link, 4 note, 5 file link.
inline std::string formattedRtf() {
    return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red3\\green3\\blue253;\\red3\\green4\\blue252;"
           "\\red2\\green3\\blue253;\\red3\\green5\\blue250;}\\uc1"
           "\\pard\\qc\\f0\\fs32\\b " +
           rtfGbk("粗体标题") +
           "\\b0\\fs24\\par"
           "\\pard\\li720 \\i " +
           rtfGbk("斜体") + "\\i0  \\ul " + rtfGbk("下划线") + "\\ulnone  \\cf1 " + rtfGbk("红字") +
           "\\cf0  \\u3585?\\par"
           "\\pard " +
           rtfGbk("见") + "\\cf2\\ul " + rtfGbk("第二章") + "\\cf0\\ulnone " + rtfGbk("和") + "\\cf2\\ul " +
           rtfGbk("后一页") + "\\cf0\\ulnone " + rtfGbk("，") + "\\cf3\\ul " + rtfGbk("网站") +
           "\\cf0\\ulnone " + rtfGbk("，") + "\\cf4 " + rtfGbk("注释词") + "\\cf0 " + rtfGbk("，") +
           "\\cf5\\ul " + rtfGbk("说明书") +
           "\\cf0\\ulnone\\par"
           "\\pard {\\pict\\pngblip\\picw1\\pich1\\picwgoal300\\pichgoal300 " +
           hexOf(tinyPng()) +
           "}"
           "{\\pict\\dibitmap0\\picw2\\pich2\\picwgoal600\\pichgoal600 " +
           hexOf(tinyDib()) +
           "}"
           "{\\pict\\wmetafile8\\picw10\\pich10 0100090000}\\par"
           "\\trowd\\cellx2000\\cellx4000\\pard\\intbl " +
           rtfGbk("甲") + "\\cell " + rtfGbk("乙") + "\\cell\\row\\pard " + rtfGbk("表后") + "\\par}";
}

// A web page that needs repair: blocks inside inline content, items and
// cells out of place, scripts, entities, links to entries and notes.
inline std::string messyHtml() {
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
           "<title>网页</title><script>document.write('x')</script><style>p{color:red}</style></head>"
           "<body bgcolor=white><p align=center>段落<div>块中文字</div><span><table><tr><td>格子<td "
           "colspan=2>宽格</table></span>"
           "<li>孤立的项<ul>列表里的字<li>第一项</ul><dl><dd>说明<p>不该在这</dl>"
           "<a href=\"http:ml-第二章\">跳到第二章</a> <a href=\"http:zs-注释词\">看注释</a> "
           "<a href=\"www.example.com/a b\">网站</a> <a href=\"other.htm\">本地页</a><a><a href=#x>锚</a></a>"
           "<img src=\"index.files/a.png\"><img src=\"index.files/missing.png\" alt=\"缺图\">"
           "<img src=\"index.files/a.bmp\" width=20 height=x>"
           "<font color=red size=5>红</font><center>居中</center>&nbsp;&copy;&#x0E01;<form><input "
           "value=1><button>按钮</button></form><iframe src=a.htm></iframe>&#1;"
           "</body></html>";
}

inline std::string notesText() {
    return gbk("..注释词\r\n注释的内容\r\n第二行\r\n....\r\n");
}

// 0 第一章 (rich text with formats, links, note, pictures, table)
// 1   第一节 (plain text, depth 1)
// 2   网页 (web page with folder, depth 1)
// 3     框架 (single-file web page that is only a frameset, depth 2)
// 4 第二章 (Word)
// 5   图片 (bitmap picture page, depth 1)
// 6   动图 (GIF picture page, depth 1)
// 7 末页 (rich text, "前一页" link)
inline DocumentSpec epubSpec() {
    DocumentSpec s;
    s.title = "电子书测试";
    s.identity = "20261213.bj";
    s.notes = notesText();

    EntrySpec rich;
    rich.name = "第一章";
    rich.page = toBytes(formattedRtf());
    rich.links = toBytes(*makeLinkRecord(gbk("网站"), "www.example.com"));

    EntrySpec plain;
    plain.name = "第一节";
    plain.depth = 1;
    plain.page = toBytes(gbk("第一行 <纯文本> & 符号\r\n第二行\r\n"));
    plain.plainText = true;

    EntrySpec web;
    web.name = "网页";
    web.depth = 1;
    web.pageKind = 10;
    web.page = packRecords({{false, "index.htm", toBytes(utf8ToGbk(messyHtml()))},
                            {true, "index.files", {}},
                            {false, "a.png", tinyPng()},
                            {false, "a.bmp", tinyBmpFile()}});

    EntrySpec frames;
    frames.name = "框架";
    frames.depth = 2;
    frames.pageKind = 1;
    frames.page = toBytes(
        "<html><frameset cols=\"50%,50%\"><frame src=\"a.htm\"><frame src=\"b.htm\"></frameset></html>");

    EntrySpec word;
    word.name = "第二章";
    word.pageKind = 2;
    word.page = toBytes("\xD0\xCF\x11\xE0 not really a document");

    EntrySpec bitmap;
    bitmap.name = "图片";
    bitmap.depth = 1;
    bitmap.pageKind = 16;
    bitmap.page = tinyBmpFile();

    EntrySpec gif;
    gif.name = "动图";
    gif.depth = 1;
    gif.pageKind = 12;
    gif.page = tinyGif();

    EntrySpec last;
    last.name = "末页";
    last.page = toBytes("{\\rtf1\\ansi{\\colortbl ;\\red3\\green3\\blue253;}\\cf1 " + rtfGbk("前一页") +
                        "\\cf0  \\cf1 " + rtfGbk("首页") + "\\cf0\\par}");

    s.entries = {rich, plain, web, frames, word, bitmap, gif, last};
    return s;
}

}  // namespace tavlo::test

namespace tavlo::test {

// Markup soup: random runs of tags (open and close, in any order), text,
// entities and broken bits, as careless pages and editors leave them.
inline std::string markupSoup(uint32_t seed, size_t tokens) {
    static const char* const vocabulary[] = {
        "<p>",
        "</p>",
        "<div>",
        "</div>",
        "<span>",
        "</span>",
        "<ul>",
        "</ul>",
        "<ol>",
        "</ol>",
        "<li>",
        "</li>",
        "<table>",
        "</table>",
        "<tr>",
        "</tr>",
        "<td>",
        "</td>",
        "<th colspan=2>",
        "<thead>",
        "<tbody>",
        "</tbody>",
        "<dl>",
        "<dt>",
        "<dd>",
        "</dl>",
        "<a href=\"http://a.example/x\">",
        "</a>",
        "<a href=\"http:ml-第二章\">",
        "<a href=\"http:zs-注释词\">",
        "<a name=top>",
        "<b>",
        "</b>",
        "<i>",
        "</i>",
        "<h2>",
        "</h2>",
        "<pre>",
        "</pre>",
        "<br>",
        "<hr>",
        "<img src=\"x.png\" alt=\"图\">",
        "<center>",
        "</center>",
        "<font color=red>",
        "</font>",
        "<blockquote>",
        "<caption>",
        "<label>",
        "<form>",
        "<input value=1>",
        "<button>按</button>",
        "<select><option>选</select>",
        "<q>",
        "<sub>",
        "<code>",
        "<marquee>",
        "<address>",
        "<nobr>",
        "<menu>",
        "<frameset>",
        "<iframe>",
        "<object>o</object>",
        "<script>s()</script>",
        "<noscript>n</noscript>",
        "<style>p{}</style>",
        "<!-- c -->",
        "<![CDATA[x]]>",
        "<?pi x?>",
        "文字",
        "text ",
        "&amp;",
        "&nbsp;",
        "&copy;",
        "&#1;",
        "&#x0E01;",
        "&bogus;",
        "<",
        ">",
        "&",
        "\"",
        "'",
        "\t",
        "\n",
        "<body>",
        "</body>",
        "<html>",
        "<head>",
        "<title>t</title>",
        "<p align=center>",
        "<td rowspan=0>",
        "<p style=\"color:red;position:fixed;margin-left:-3px\">",
        "<span style=\"text-align:center;font-weight:bold;text-indent:2em\">",
        "<img>",
        "<a href=\"javascript:x()\">",
        "<h1><p>",
        "<li><ul><li>",
        "</td></tr>",
    };
    constexpr size_t count = sizeof vocabulary / sizeof vocabulary[0];
    std::string out;
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < tokens; ++i) {
        x = x * 1103515245u + 12345u;
        out += vocabulary[(x >> 8) % count];
    }
    return out;
}

}  // namespace tavlo::test
