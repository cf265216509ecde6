/*
 * Checks page-text extraction. htmlBodyInnerText turns HTML into the text a browser would show for
 * the body. webPageBodyText first unpacks a saved web archive (a MIME multipart/related message),
 * or takes plain HTML as it is, and then extracts that same text. Each table case runs under
 * SCOPED_TRACE, so a failure names its case.
 */
#include "search/web_page_text.h"

#include <gtest/gtest.h>

#include "common/gbk.h"

namespace tavlo::search {
namespace {

TEST(WebPageText, BodyTextAsABrowserShowsIt) {
    struct Case {
        const char* name;
        std::string html;
        std::string expected;
    };
    // The expected strings carry the layout rules. Runs of blanks and newlines become one space.
    // Block elements and <br> start a new line, and no newline is added at the end. Cells in one
    // row are joined by a tab.
    const Case cases[] = {
        {"head, scripts, styles and comments left out",
         "<html><head><title>标题</title><style>p{color:red}</style></head>"
         "<body><script>var s = '秘密';</script><!-- 注释 -->正文<noscript>no</noscript></body></html>",
         "正文"},
        {"white space collapsed, blocks and breaks end lines",
         "<body>  第一  行\n继续<br>第二行<p>第三段</p><div>第四</div></body>",
         "第一 行 继续\n第二行\n第三段\n第四"},
        {"entities", "<body>A&amp;B &lt;c&gt; &#20013;&#x6587; &nbsp;x &unknown; &copy;</body>",
         "A&B <c> 中文  x &unknown; ©"},  // a no-break space does not collapse
        {"table cells separated by tabs",
         "<body><table><tr><td>甲</td><td>乙</td></tr><tr><td>丙</td></tr></table>", "甲\t乙\n丙"},
        {"pre keeps its white space", "<body><pre>a  b\n  c</pre></body>", "a  b\n  c"},
        {"quoted '>' inside a tag", "<body><a title=\"x>y\" href='a>b'>链接</a></body>", "链接"},
        {"no body element", "<p>只有段落</p>", "只有段落"},
        {"a lone '<' is text", "<body>1 < 2</body>", "1 < 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(htmlBodyInnerText(c.html), c.expected);
    }
}

TEST(WebPageText, WebArchivesAreDecoded) {
    // The HTML is turned into GBK bytes, so the archive part needs its declared gb2312 charset to
    // decode. The loop below then quoted-printable-encodes those bytes by hand.
    const std::string gbkHtml = gbk("<html><body><p>网页正文 Text</p></body></html>");
    std::string qp;
    for (unsigned char c : gbkHtml) {
        // Bytes at or above 0x80, and '=' itself, are escaped as =XX, and every other byte passes
        // through. For example, '=' (0x3D) becomes "=3D".
        if (c >= 0x80 || c == '=') {
            char buf[4];
            snprintf(buf, sizeof buf, "=%02X", c);
            qp += buf;
        } else {
            qp += static_cast<char>(c);
        }
        // Once the encoded text reaches a length of 69 mod 70, a soft break "=\r\n" is inserted.
        // It may fall between the two escaped bytes of one character, so the decoder must drop it
        // before decoding the text.
        if (qp.size() % 70 == 69) qp += "=\r\n";  // soft line breaks
    }
    // The archive holds the HTML part first and an image part after it; only the HTML part should
    // give text.
    const std::string quotedPrintable =
        "From: <Saved by Windows Internet Explorer 8>\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
        "Content-Type: "
        "multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"----=_NextPart_000_0000_01D2\"\r\n"
        "\r\nThis is a multi-part message in MIME format.\r\n\r\n------=_NextPart_000_0000_01D2\r\n"
        "Content-Type: text/html;\r\n\tcharset=\"gb2312\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"
        "Content-Location: file:///C:/a.htm\r\n\r\n" +
        qp +
        "\r\n\r\n------=_NextPart_000_0000_01D2\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n"
        "R0lGODlh\r\n\r\n------=_NextPart_000_0000_01D2--\r\n";
    EXPECT_EQ(webPageBodyText(quotedPrintable), "网页正文 Text");

    const std::string base64 =  // "<body>中文 ok</body>" in UTF-8
        "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b1\n\n--b1\n"
        "Content-Type: text/css\n\nbody{}\n--b1\nContent-Type: text/html; charset=utf-8\n"
        "Content-Transfer-Encoding: base64\n\nPGJvZHk+5Lit5paHIG9rPC9ib2R5Pg==\n--b1--\n";
    EXPECT_EQ(webPageBodyText(base64), "中文 ok");

    // Input with no MIME headers is read as a plain HTML page.
    EXPECT_EQ(webPageBodyText(gbk("<html><body>普通网页</body></html>")), "普通网页");
}

}  // namespace
}  // namespace tavlo::search
