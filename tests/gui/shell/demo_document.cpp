// Writes a small demonstration document with a Chinese catalogue and one
// page of each common kind (rich text, web page with folder, picture, PDF),
// for the screenshot script and for trying the program by hand.
// Usage: tavlo_demo_document OUTPUT.tdk [--decorated]
// --decorated adds a title-bar picture and a catalogue background picture
// (in the document's web folder), as authors decorate their e-books.

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <string>

#include "common/file_io.h"
#include "common/gbk.h"
#include "support/document_builder.h"

using namespace tavlo;

namespace {

// Copies the byte array's contents into a Bytes buffer.
Bytes bytesOf(const QByteArray& a) {
    return Bytes(a.begin(), a.end());
}

// RTF as a rich-edit control writes it, with a heading in bold red.
std::string richPage(const std::string& heading, const std::string& body) {
    // Converts the text to GBK. Each byte of 0x80 or above becomes a \'xx hex escape, so a
    // two-byte GBK character turns into two escapes. A newline becomes \par with CRLF, and every
    // other ASCII byte is copied as it is.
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
                out += static_cast<char>(ch);
            }
        }
        return out;
    };
    // The header declares code page 936 and a font with charset 134, plus a colour table whose
    // entry 1 is red. The heading is set at \fs32 (half-points, so 16 pt) in colour 1 and bold.
    // \b0\cf0\fs21 then returns the body to plain 10.5 pt text.
    return "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
           "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\colortbl ;\\red192\\green0\\blue0;}\r\n"
           "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs32\\cf1\\b " +
           escape(heading) + "\\b0\\cf0\\fs21\\par\r\n" + escape(body) + "\\par\r\n}\r\n";
}

// Draws a 640×400 diagonal gradient with a centred caption and encodes it as JPEG at quality 90,
// all in memory.
QByteArray picture() {
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 640, 400);
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(1, QColor(230, 240, 250));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Noto Sans CJK SC"), 36);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("山水图片 640×400"));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return out;
}

// Renders the PDF into an in-memory buffer. The text rectangles use the writer's own device units,
// with the width taken from writer.width().
QByteArray pdf() {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("年度报告"));
    QPainter p(&writer);
    QFont f(QStringLiteral("Noto Sans CJK SC"), 20);
    p.setFont(f);
    p.drawText(QRect(0, 0, writer.width(), 1200), Qt::AlignCenter, QStringLiteral("年度报告（PDF 文档）"));
    f.setPointSize(12);
    p.setFont(f);
    p.drawText(QRect(0, 1500, writer.width(), 4000), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("本报告说明文书中的 PDF 页面如何显示。\n第二行文字：中文字符应清晰可读。"));
    p.end();
    return out;
}

// A title-bar banner, 35 pixels high.
QByteArray banner() {
    // Draws a horizontal gradient strip with a centred caption and saves it as BMP.
    QImage image(220, 30, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 220, 0);
    g.setColorAt(0, QColor(160, 30, 30));
    g.setColorAt(1, QColor(240, 190, 90));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Noto Sans CJK SC"), 13);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("示例文书 · 电子书"));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return out;
}

// A pale tile for the catalogue background.
QByteArray paper() {
    // Draws a flat 64×64 tile with a darker line on its bottom and right edges, so tiles repeated
    // side by side form a faint grid.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(250, 244, 226));
    QPainter p(&image);
    p.setPen(QColor(235, 224, 196));
    p.drawLine(0, 63, 63, 63);
    p.drawLine(63, 0, 63, 63);
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // --decorated counts only as the exact third argument. Any other argument count, or an unknown
    // second argument, leads to the usage message and exit code 2.
    const bool decorated = argc == 3 && std::string(argv[2]) == "--decorated";
    if (argc != 2 && !decorated) {
        std::fprintf(stderr, "usage: %s OUTPUT.tdk [--decorated]\n", argv[0]);
        return 2;
    }
    // Set before QGuiApplication is built, so drawing images, text and PDFs needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    test::DocumentSpec spec;
    spec.title = "示例文书";
    // Returns a reference to the entry just appended, so the caller can set extra fields. The
    // reference is only valid until the next push_back, which may reallocate the vector.
    auto add = [&](const char* name, int depth, uint8_t kind, Bytes page) -> test::EntrySpec& {
        test::EntrySpec e;
        e.name = name;
        e.depth = depth;
        e.pageKind = kind;
        e.page = std::move(page);
        spec.entries.push_back(std::move(e));
        return spec.entries.back();
    };
    add("第一章 总论", 0, 0,
        toBytes(richPage("第一章 总论",
                         "Tavlo文书是一个制作和阅读中文电子文书的桌面程序。\n"
                         "左边是目录，右边显示当前目录的页面：文本、网页、图片或 PDF 文档。\n"
                         "本页是一个带格式的文本页面。")));
    add("1.1 背景", 1, 0,
        toBytes(richPage("1.1 背景", "电子文书把许多页面收在一个文件里，便于发布和阅读。")));
    // The markup declares gb2312 and is stored as GBK below. Its img tag names photo.jpg, the
    // second record packed beside it.
    const std::string html =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>网页</title></head><body style=\"font-family:sans-serif\">"
        "<h1 style=\"color:#1e5aa0\">网页示例</h1><p>这是一个带文件夹的网页，文件夹里有一张图片：</p>"
        "<p><img src=\"photo.jpg\" width=\"320\" height=\"200\"></p>"
        "<ul><li>第一项：中文列表</li><li>第二项：链接与表格</li></ul></body></html>";
    add("1.2 网页示例", 1, 10,
        test::packRecords(
            {{false, "index.htm", toBytes(utf8ToGbk(html))}, {false, "photo.jpg", bytesOf(picture())}}));
    add("第二章 图片", 0, 11, bytesOf(picture()));
    auto& report = add("第三章 PDF文档", 0, 4, bytesOf(pdf()));
    // Set right away, before the next add could invalidate the reference.
    report.nameBlock = "202601011200001";
    add("附录 空白页", 0, 0, {});

    if (decorated) {
        spec.titleBarPicture = bytesOf(banner());
        spec.titleBarFormat = 2;  // ".bmp"
        spec.webFolder = {{false, "softmlimg.bmp", bytesOf(paper())}};
    }

    try {
        // Any exception from building or writing is printed, and the program exits with 1.
        writeFile(pathFromUtf8(argv[1]), test::buildDocument(spec));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
