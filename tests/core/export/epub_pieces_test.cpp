// The pieces of the EPUB export: XML text, addresses, web pages made into
// XHTML, and pictures made into a form every reader shows.
#include <gtest/gtest.h>
#include <zlib.h>

#include "epub_fixtures.h"
#include "export/epub_pictures.h"
#include "export/epub_web_page.h"
#include "export/epub_xhtml.h"

namespace tavlo {
namespace {

// xmlText escapes <, > and & and double quotes, but leaves single quotes alone. It drops
// characters XML forbids and replaces each byte of broken UTF-8 with U+FFFD. For example, the
// three-byte surrogate becomes three replacement characters, and the overlong two-byte form
// becomes two.
TEST(EpubXhtml, TextIsEscapedAndKeepsOnlyWhatXmlAllows) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'"},
        {"中文" + test::kNonGbk + "\xF0\x9F\x98\x80", "中文" + test::kNonGbk + "\xF0\x9F\x98\x80"},
        {"x\x01\x08y\tz\r\n", "xy\tz\n"},  // control characters out, CR dropped
        {"a\xC2\x85"
         "b",
         "ab"},  // C1 control
        {"a\xEF\xBF\xBE"
         "b",
         "ab"},  // U+FFFE
        {"a\xFF"
         "b\xC3",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},                                         // invalid UTF-8
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(xmlText(c.in), c.out);
    }
    // xmlTextOfGbk decodes GBK before escaping, so the result is UTF-8 with the angle brackets
    // escaped.
    EXPECT_EQ(xmlTextOfGbk(gbk("目录<一>")), "目录&lt;一&gt;");
}

TEST(EpubXhtml, WebAddresses) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    const std::vector<Case> cases = {
        {"http://a.example/x?y=1#z", "http://a.example/x?y=1#z"},
        {"  www.example.com ", "http://www.example.com"},
        {"HTTPS://A.example/a b", "HTTPS://A.example/a%20b"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"http://a.example/中", "http://a.example/%E4%B8%AD"},
        {"http://a.example/100%", "http://a.example/100%25"},
        {"http://a.example/%41\"<>", "http://a.example/%41%22%3C%3E"},
        {"file:///c:/a.txt", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"a.htm", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(webAddress(c.in), c.out);
    }
}

TEST(EpubXhtml, EntryJumps) {
    // A tree of three entries: 甲 at 0, 乙 at 1 nested under 甲, and 丙 at 2. Positions are catalogue
    // order, so 前一页 and 后一页 move by one position regardless of nesting.
    const CatalogueTree tree = CatalogueTree::fromTreeText(gbk("甲\r\n\t乙\r\n丙\r\n"));
    const BookLinks links(tree, test::notesText());
    struct Case {
        size_t current;
        std::string target, anchor;
        std::optional<size_t> to;
    };
    // An entry name jumps even when the anchor text differs, as 看乙 does. The position words jump
    // only when the anchor equals the target, which is why the last case gives nullopt although
    // entry 1 exists. Stepping past either end also gives nullopt.
    const std::vector<Case> cases = {
        {0, "丙", "丙", 2},
        {2, "乙", "看乙", 1},
        {1, "前一页", "前一页", 0},
        {1, "上一页", "上一页", 0},
        {1, "后一页", "后一页", 2},
        {1, "下一页", "下一页", 2},
        {2, "首页", "首页", 0},
        {0, "前一页", "前一页", std::nullopt},
        {2, "后一页", "后一页", std::nullopt},
        {0, "丁", "丁", std::nullopt},
        {1, "--WebBot-Next--", "--WebBot-Next--", 2},
        {0, "后一页", "别的", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(links.entryJump(c.current, gbk(c.target), gbk(c.anchor)), c.to);
    }
    // The note's lines come back joined by CRLF without the final line break. A word with no note
    // gives nullopt.
    EXPECT_EQ(links.note(gbk("注释词")), gbk("注释的内容\r\n第二行"));
    EXPECT_EQ(links.note(gbk("没有")), std::nullopt);
}

std::string bodyOf(const std::string& html) {
    WebPageContext context;
    const auto body = webPageXhtml(html, context);
    return body ? *body : "<none>";
}

TEST(EpubWebPage, MarkupIsPlacedWhereXhtmlAllowsIt) {
    struct Case {
        const char* what;
        std::string html;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"plain paragraphs", "<p>一<p>二", "<p>一</p><p>二</p>"},
        {"entities and line breaks", "<body>a&nbsp;&lt;&amp;<br>b", "a\xC2\xA0&lt;&amp;<br/>b"},
        {"block inside inline", "<span>a<div>b</div>c</span>", "<span>ab<br/>c</span>"},
        {"text and items in a list", "<ul>x<li>a</li><p>b</p></ul>",
         "<ul><li>x</li><li>a</li><li><p>b</p></li></ul>"},
        {"item outside a list", "<body><li>a</li>", "<div>a</div>"},
        {"row groups flattened, stray content in a cell",
         "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>1<td>2</tr></tbody><p>x</p></table>",
         "<table><tr><th>h</th></tr><tr><td>1</td><td>2</td></tr><tr><td><p>x</p></td></tr></table>"},
        {"cell spans kept when numeric", "<table><tr><td colspan=2 rowspan=x>a</td></tr></table>",
         "<table><tr><td colspan=\"2\">a</td></tr></table>"},
        {"definition list as blocks", "<dl><dd>d<p>x</p><dt>t<p>y</p></dl>",
         "<div><div>d<p>x</p></div><div>ty<br/></div></div>"},
        {"nested links", "<a href=\"http://a.example\">x<a href=\"http://b.example\">y</a></a>",
         "<a href=\"http://a.example\">x</a><a href=\"http://b.example\">y</a>"},
        {"link without a usable address", "<a href=\"page2.htm\">x</a><a name=\"n\">y</a>", "xy"},
        {"dropped elements",
         "<script>s()</script><style>p{}</style><form><input><select><option>o</select>"
         "<textarea>t</textarea></form><object>o</object>z",
         "z"},
        {"unknown elements keep their content", "<blink><o:p>a</o:p></blink>", "<p>a</p>"},
        {"alignment and colours",
         "<p align=RIGHT>r</p><center>c</center><font color=\"#F00\" face=x>f</font>"
         "<font color=\"red;x:y\">g</font>",
         "<p style=\"text-align:right;\">r</p><div style=\"text-align:center;\">c</div>"
         "<span style=\"color:#f00;\">f</span><span>g</span>"},
        {"plain style declarations kept, others left out",
         "<p style=\"text-align:CENTER; "
         "color:#00f;font-weight:bold;font-style:italic;text-decoration:underline;"
         "margin-left:2cm; text-indent:-1.5em;position:absolute;background:url(x.png);color:expression(x);"
         "margin-right:1;background-color:yellow\">a</p><span style=\"{}:;;text-align:middle\">b</span>",
         "<p "
         "style=\"text-align:center;color:#00f;font-weight:bold;font-style:italic;text-decoration:underline;"
         "margin-left:2cm;text-indent:-1.5em;background-color:yellow;\">a</p><span>b</span>"},
        {"pictures without a folder keep their text", "<img src=\"a.png\" alt=\"图\"><img src=\"b.png\">",
         "图"},
        {"headings inside a paragraph lose their level", "<p>a<span><h2>b</h2></span></p>",
         "<p>a<span>b<br/></span></p>"},
        {"frameset has no body", "<html><frameset><frame src=a.htm></frameset></html>", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = bodyOf(c.html);
        EXPECT_EQ(body, c.body);
        // Each produced body is also wrapped in a full page and parsed, so a case that matched
        // text but broke XML would still fail.
        if (body != "<none>") EXPECT_TRUE(isWellFormedXml(xhtmlPage("t", body))) << body;
    }
}

TEST(EpubWebPage, MarkupSoupAlwaysGivesWellFormedPages) {
    // Four hundred pseudo-random pages of 80 tokens each. Pages that give no body are not checked,
    // and every other one must parse as XML.
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        const std::string html = test::markupSoup(seed, 80);
        WebPageContext context;
        const auto body = webPageXhtml(html, context);
        if (body) EXPECT_TRUE(isWellFormedXml(xhtmlPage("t", *body))) << html << "\n" << *body;
    }
}

TEST(EpubWebPage, CharactersOutsideGbkSurvive) {
    // A hex character reference, the raw UTF-8 character and a decimal reference outside the BMP
    // must all come out as plain UTF-8 characters.
    const std::string body = bodyOf("<p>&#x0E01;" + test::kNonGbk + "&#128512;</p>");
    EXPECT_EQ(body, "<p>" + test::kNonGbk + test::kNonGbk + "\xF0\x9F\x98\x80</p>");
}

TEST(EpubWebPage, WellFormedCheck) {
    EXPECT_TRUE(isWellFormedXml("<a><b/>x</a>"));
    EXPECT_FALSE(isWellFormedXml("<a><b></a>"));
    // &nbsp; is an HTML entity that plain XML does not define, so a page containing it is
    // rejected. The converter must write the character itself, as in the entities case above.
    EXPECT_FALSE(isWellFormedXml("<a>&nbsp;</a>"));
    EXPECT_FALSE(isWellFormedXml(""));
}

// The pixels a PNG made by encodePng holds (its single IDAT inflated).
Bytes pngRows(const Bytes& png) {
    // The length must cover the 8-byte signature, the 25-byte IHDR chunk (length, type, 13 data
    // bytes, CRC), and at least two 12-byte empty chunks.
    EXPECT_GT(png.size(), 8u + 25 + 12 + 12);
    // 8 + 25 = 33 is where the first chunk after IHDR begins. encodePng is expected to put one
    // IDAT there.
    const size_t at = 8 + 25;
    const uint32_t length = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    EXPECT_EQ(std::string(png.begin() + at + 4, png.begin() + at + 8), "IDAT");
    // 64 KiB is far more than the inflated rows of these few-pixel images.
    Bytes out(1 << 16);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, &png[at + 8], length), Z_OK);
    out.resize(size);
    return out;
}

TEST(EpubPictures, BitmapsBecomePngOfTheirPixels) {
    struct Case {
        const char* what;
        Bytes dib;
        int width, height;
        Bytes rgb;
    };
    // Builds a 40-byte info header. Width is one byte at 4, height is a signed little-endian
    // 32-bit value at 8 (negative means top-down rows), planes at 12, bit count at 14, and colours
    // used at 32.
    auto header = [](int w, int h, int bits, uint32_t colours = 0) {
        Bytes d(40, 0);
        d[0] = 40;
        d[4] = static_cast<uint8_t>(w);
        for (int i = 0; i < 4; ++i) d[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(h) >> (8 * i));
        d[12] = 1;
        d[14] = static_cast<uint8_t>(bits);
        d[32] = static_cast<uint8_t>(colours);
        return d;
    };
    auto join = [](Bytes a, std::initializer_list<uint8_t> b) {
        a.insert(a.end(), b);
        return a;
    };
    // 32 bits: pixels stored blue, green, red, unused, so 1,2,3 reads as 3,2,1. 1 bit: a two-entry
    // palette of black then white, and byte 0xA0 gives bits 1,0,1, which decode to white, black,
    // white. 8 bits: indexes 1 and 0 pick palette BGR 1,2,3 and 9,8,7, giving 3,2,1 then 7,8,9,
    // with the row padded to 4 bytes.
    const std::vector<Case> cases = {
        {"24 bits, bottom up", test::tinyDib(), 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
        {"32 bits, top down", join(header(1, -2, 32), {1, 2, 3, 0, 4, 5, 6, 0}), 1, 2, {3, 2, 1, 6, 5, 4}},
        {"1 bit with palette",
         join(header(3, 1, 1), {0, 0, 0, 0, 255, 255, 255, 0, 0xA0, 0, 0, 0}),
         3,
         1,
         {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"8 bits, two colours used",
         join(header(2, 1, 8, 2), {9, 8, 7, 0, 1, 2, 3, 0, 1, 0, 0, 0}),
         2,
         1,
         {3, 2, 1, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImage image;
        ASSERT_TRUE(decodeDib(c.dib, image));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.rgb, c.rgb);
        // Each row of the PNG: filter byte 0, then the pixels.
        Bytes rows;
        // Rows are taken top to bottom, width times 3 bytes each. Each row gets filter byte 0, so
        // the inflated IDAT must equal this exactly.
        for (int y = 0; y < c.height; ++y) {
            rows.push_back(0);
            rows.insert(rows.end(), c.rgb.begin() + y * c.width * 3, c.rgb.begin() + (y + 1) * c.width * 3);
        }
        const Bytes png = encodePng(image);
        EXPECT_EQ(pngRows(png), rows);
        // A DIB picture from RTF must come out as PNG bytes identical to encodePng's output for
        // the same pixels.
        const auto picture = bookPicture(Picture{.format = PictureFormat::Dib, .data = c.dib});
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->mediaType, "image/png");
        EXPECT_EQ(picture->bytes, png);
    }
}

TEST(EpubPictures, WhatIsNotAPictureIsRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes tooBig = test::tinyDib();
    // Width and height of 65535 each describe far more pixel data than the 16 bytes that follow
    // the header.
    tooBig[4] = 0xFF, tooBig[5] = 0xFF, tooBig[8] = 0xFF, tooBig[9] = 0xFF;
    Bytes compressed = test::tinyDib();
    // Offset 16 is the compression field, and 1 marks run-length coding, which decodeDib must
    // refuse.
    compressed[16] = 1;  // run-length coded
    Bytes shortRows = test::tinyDib();
    // The 40-byte header plus 10 bytes, where two padded rows need 16.
    shortRows.resize(50);
    const std::vector<Case> cases = {
        {"empty", {}},
        {"text", toBytes("JPEGDATA")},
        {"bigger than its data", tooBig},
        {"compressed bitmap", compressed},
        {"rows cut short", shortRows},
        {"bitmap file cut short", toBytes("BM0123456789abcd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each input must be refused both as a book picture and as a bitmap to decode.
        EXPECT_FALSE(bookPicture(ByteView(c.bytes)));
        RgbImage image;
        EXPECT_FALSE(decodeDib(c.bytes, image));
    }
    struct Known {
        Bytes bytes;
        const char* type;
    };
    // Formats are recognised by their leading bytes. PNG and GIF keep their type, a BMP file is
    // converted to PNG, and six bytes with the JPEG start marker are already taken as JPEG.
    for (const Known& k : {Known{test::tinyPng(), "image/png"}, Known{test::tinyGif(), "image/gif"},
                           Known{test::tinyBmpFile(), "image/png"},
                           Known{Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, "image/jpeg"}}) {
        SCOPED_TRACE(k.type);
        const auto picture = bookPicture(ByteView(k.bytes));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->mediaType, k.type);
    }
    // Metafiles have no form in a book.
    EXPECT_FALSE(bookPicture(Picture{.format = PictureFormat::Wmf, .data = toBytes("0100")}));
}

}  // namespace
}  // namespace tavlo
