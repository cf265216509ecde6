// Writes the sample document the build ships for trying the programs: a
// Chinese catalogue in three levels with a rich-text page, a plain-text page,
// a web page with its folder, a picture, a PDF, attachments and music.
// Usage: make_sample OUTPUT.tdk
//
// Everything is generated here (picture by libjpeg, PDF and MIDI by hand), so
// the build needs no data files and no window system.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "support/document_builder.h"

using namespace tavlo;

namespace {

// RTF as a rich-edit control writes it: a bold red heading, then the body.
std::string richPage(const std::string& headingUtf8, const std::string& bodyUtf8) {
    // Converts the text to GBK and writes each byte of 0x80 or above as a \'xx hex escape, so one
    // two-byte GBK character becomes two escapes. A newline becomes a paragraph mark, and
    // backslash and braces are escaped because they are RTF control characters.
    auto escape = [](const std::string& utf8) {
        std::string out;
        for (unsigned char ch : utf8ToGbk(utf8)) {
            if (ch >= 0x80) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\'%02x", ch);
                out += buf;
            } else if (ch == '\n') {
                out += "\\par\r\n";
            } else {
                if (ch == '\\' || ch == '{' || ch == '}') out += '\\';
                out += static_cast<char>(ch);
            }
        }
        return out;
    };
    // Code page 936 and charset 134 make readers take the escaped bytes as GBK. Colour 1 is the
    // dark red, and font sizes are in half-points, so the heading is 16 pt bold in colour 1. Size,
    // bold and colour are reset before the body.
    return "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
           "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\colortbl ;\\red192\\green0\\blue0;}\r\n"
           "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs32\\cf1\\b " +
           escape(headingUtf8) + "\\b0\\cf0\\fs21\\par\r\n" + escape(bodyUtf8) + "\\par\r\n}\r\n";
}

// A landscape-like gradient with a sun, as a baseline JPEG.
Bytes pictureJpeg(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // t runs from 0 at the top row to just under 1 at the bottom, shading both the sky and
            // the grass.
            const double t = static_cast<double>(y) / height;
            // The hill line lies at 65% of the height, plus or minus 8%; for a height of 300 it
            // stays between rows 171 and 219.
            const double hill = height * (0.65 + 0.08 * std::sin(x * 0.02));
            const double sun = std::hypot(x - width * 0.75, y - height * 0.25);
            // The sun is a disc with a radius of 10% of the height, centred three quarters across
            // and a quarter down; for 480 by 300 that is radius 30 around (360, 75).
            if (sun < height * 0.1) {
                p[0] = 250, p[1] = 210, p[2] = 80;
            } else if (y > hill) {
                p[0] = 40, p[1] = static_cast<uint8_t>(110 + 60 * (1 - t)), p[2] = 60;
            } else {
                p[0] = static_cast<uint8_t>(60 + 150 * t), p[1] = static_cast<uint8_t>(120 + 110 * t), p[2] = 230;
            }
        }
    // The error manager must be attached before jpeg_create_compress. jpeg_set_defaults must
    // follow in_color_space, because the defaults it picks depend on that colour space.
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The library advances next_scanline itself, so rows are fed one at a time until the whole
    // image height is written.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(info.next_scanline) * width * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before cleanup; jpeg_mem_dest allocated the buffer itself because
    // out started as null, so it is released with free.
    Bytes jpeg(out, out + outSize);
    jpeg_destroy_compress(&info);
    std::free(out);
    return jpeg;
}

// A one-page PDF: a Latin heading and a Chinese line in the standard
// Adobe-GB1 font, which PDF viewers supply themselves.
Bytes pdfDocument() {
    // Writes each UTF-16 code unit as four hex digits, the two-byte codes the UniGB-UCS2-H
    // encoding expects; 'P' (0x50) becomes 0050.
    auto utf16Hex = [](const std::u16string& s) {
        std::string hex;
        char buf[8];
        for (char16_t c : s) {
            std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
            hex += buf;
        }
        return hex;
    };
    const std::string content = "BT /F1 24 Tf 72 720 Td (Tavlo sample PDF) Tj ET\n"
                                "BT /F2 18 Tf 72 680 Td <" +
                                utf16Hex(u"年度报告：PDF 页面示例") + "> Tj ET\n";
    // Object i here is written as object number i + 1, so the references 2 0 R to 6 0 R depend on
    // this order. The stream length is taken from the content itself.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
        "/FontDescriptor << /Type /FontDescriptor /FontName /STSong-Light /Flags 4 "
        "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 "
        "/StemV 93 >> >>] >>",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // The cross-reference table needs the byte offset at which each "N 0 obj" header starts, so it
    // is recorded before appending.
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry count is the six objects plus the free object 0. Every entry is exactly 20 bytes: a
    // 10-digit offset, a 5-digit generation, the type letter, spaces and a newline.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t off : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    // startxref gives the byte offset of the xref keyword recorded above.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return toBytes(pdf);
}

// A short General MIDI tune: a pentatonic phrase on a piano.
Bytes midiTune() {
    // Every track event starts with a delta time; this one switches channel 0 to program 0 at time
    // 0.
    Bytes track = {0x00, 0xC0, 0x00};  // program change: acoustic grand piano
    const uint8_t notes[] = {60, 62, 64, 67, 69, 67, 64, 62, 60};
    for (uint8_t n : notes) {
        // Note on with velocity 0x50, then note off after the variable-length delta 0x83 0x60,
        // which is 3 * 128 + 96 = 480 ticks.
        const uint8_t on[] = {0x00, 0x90, n, 0x50, 0x83, 0x60, 0x80, n, 0x40};  // quarter note (480 ticks)
        track.insert(track.end(), std::begin(on), std::end(on));
    }
    const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), std::begin(end), std::end(end));
    // Header length 6, format 0, one track, and a division of 0x01E0 = 480 ticks per quarter note,
    // so each note above lasts one quarter.
    Bytes midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto n = static_cast<uint32_t>(track.size());
    // The track length is written big-endian, as the chunk format requires.
    const uint8_t length[] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    midi.insert(midi.end(), std::begin(length), std::end(length));
    appendBytes(midi, track);
    return midi;
}

test::DocumentSpec sampleSpec() {
    test::DocumentSpec spec;
    spec.title = "示例文书";
    spec.caption = "Tavlo文书示例!end!欢迎阅读示例文书";
    spec.notes = utf8ToGbk("..示例注释\r\n这是一条注释的内容。\r\n....\r\n");
    spec.description = toBytes(richPage("示例文书", "这份文书演示各种页面：文本、网页、图片、PDF、附件和音乐。"));
    // The returned reference points into spec.entries and may be invalidated by the next
    // push_back. Each one below is used before add is called again.
    auto add = [&](const char* name, int depth, uint8_t kind, Bytes page) -> test::EntrySpec& {
        test::EntrySpec e;
        e.name = name;
        e.depth = depth;
        e.pageKind = kind;
        e.page = std::move(page);
        spec.entries.push_back(std::move(e));
        return spec.entries.back();
    };
    // The same JPEG serves both the web page's folder and the picture entry.
    const Bytes photo = pictureJpeg(480, 300);

    auto& intro = add("第一章 总论", 0, 0,
                      toBytes(richPage("第一章 总论",
                                       "Tavlo文书把许多页面收在一个文件里，便于发布和阅读。\n"
                                       "左边是目录，右边显示当前目录的页面。\n"
                                       "本页是带格式的文本页面，附有两个附件和一段背景音乐。")));
    intro.searchText = utf8ToGbk("第一章 总论 Tavlo文书把许多页面收在一个文件里，便于发布和阅读。");
    // Storage 4 is compressed with music, which the music and attachments set here rely on.
    intro.storage = 4;
    intro.music = midiTune();
    intro.musicKind = 1;
    intro.attachments = {{"说明.txt", toBytes(utf8ToGbk("附件：说明文字。\r\n第二行。\r\n"))},
                         {"数据表.csv", toBytes(utf8ToGbk("名称,数量\r\n苹果,3\r\n梨,5\r\n"))}};

    add("1.1 背景", 1, 0, toBytes(richPage("1.1 背景", "电子文书可以生成可执行文件，在没有安装本程序的电脑上阅读。")));
    auto& plain = add("1.1.1 纯文本页面", 2, 0,
                      toBytes(utf8ToGbk("这是一个纯文本页面，用默认字体显示。\r\n第二行：导入的文本文件就是这样保存的。\r\n")));
    // Marks the page as plain text rather than rich text, so no link data goes with it.
    plain.plainText = true;

    const std::string html =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>网页示例</title><link rel=\"stylesheet\" href=\"index.files/style.css\"></head><body>"
        "<h1>网页示例</h1><p>这是一个带文件夹的网页，文件夹里有一张图片和一个样式表：</p>"
        "<p><img src=\"index.files/photo.jpg\" width=\"480\" height=\"300\"></p>"
        "<ul><li>第一项：中文列表</li><li>第二项：链接与表格</li></ul></body></html>";
    // A kind 10 page is a packed folder: the page file first, then a directory record followed by
    // its files. The HTML refers to these as index.files/photo.jpg and index.files/style.css.
    auto& web = add("1.2 网页示例", 1, 10,
                    test::packRecords({{false, "index.htm", toBytes(utf8ToGbk(html))},
                                       {true, "index.files", {}},
                                       {false, "photo.jpg", photo},
                                       {false, "style.css", toBytes("body{font-family:sans-serif}h1{color:#1e5aa0}")}}));
    web.searchText = utf8ToGbk("网页示例 这是一个带文件夹的网页");

    add("第二章 图片", 0, 11, photo);
    auto& pdf = add("第三章 PDF文档", 0, 4, pdfDocument());
    pdf.nameBlock = "120000123261213";
    auto& stored = add("3.1 存储的页面", 1, 0, toBytes(richPage("3.1 存储的页面", "这一页未经压缩，按旧版的方式存储。")));
    // Storage 0 keeps the page uncompressed; prefixKey stays 0.
    stored.storage = 0;
    // An entry with an empty page, so the sample also covers a zero-length item.
    add("附录 空白页", 0, 0, {});
    return spec;
}

}  // namespace

// Exits with 2 on wrong usage, 1 when building or writing throws, and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.tdk\n", argv[0]);
        return 2;
    }
    try {
        // The argument is taken as UTF-8 so Chinese output paths work. Missing parent folders are
        // created before writing.
        const fs::path out = pathFromUtf8(argv[1]);
        if (out.has_parent_path()) fs::create_directories(out.parent_path());
        writeFileAtomic(out, test::buildDocument(sampleSpec()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
