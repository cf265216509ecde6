/*
 * Builds the GBK-encoded HTML the viewer writes itself: a blank page, a rewrite of a page's body
 * tag so it uses the document's background picture, and the reading-mode script added to pages.
 * The background rewrite searches an ASCII-lowercased copy of the page and cuts the original at
 * the same offsets. The template in the header passes its callable to this file as a function
 * pointer plus a context pointer.
 */
#include "page_templates.h"

#include <algorithm>
#include <cctype>

#include "common/gbk.h"

namespace tavlo {

namespace {

// Declares gb2312 so the GBK texts built here and in the document's pages are read with the right
// charset.
const char kPageHead[] =
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
    "<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 4.0\">\n"
    "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\n";

std::string asciiLower(std::string_view s) {
    std::string out(s);
    // Each byte is cast to unsigned char before tolower, so GBK bytes above 127 pass through
    // unchanged. The copy also keeps the input's length, which lets offsets found in it index the
    // original.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Any kind not listed gives an empty view, which is how PicturePageView tells picture kinds from
// the rest.
std::string_view pictureExtension(int pageKind) {
    switch (pageKind) {
    case 11: return "jpg";
    case 12: return "gif";
    case 14: return "ico";
    case 15: return "tif";
    case 16: return "bmp";
    default: return "";
    }
}

std::string blankPageHtml(std::string_view backgroundExtension) {
    std::string html = kPageHead;
    html += "<title>New Page 1</title>\n</head>\n";
    // The extension is appended right after "tvbkimage" with nothing between, the same attribute
    // text applyBackgroundPictureImpl inserts.
    if (!backgroundExtension.empty()) {
        html += "<body background=tvbkimage";
        html += backgroundExtension;
        html += ">\n";
    } else {
        html += "<body>\n";
    }
    html += "</body>\n</html>\n";
    return html;
}

std::string applyBackgroundPictureImpl(std::string_view html, std::string_view extension,
                                       bool (*has)(void*, const std::string&), void* ctx) {
    const std::string lower = asciiLower(html);
    const size_t body = lower.find("<body");
    if (body == std::string::npos) return std::string(html);
    const std::string attribute = " background=tvbkimage" + std::string(extension);
    const size_t afterBody = body + 5;
    const size_t bg = lower.find("background", afterBody);
    // A "background" counts as the body tag's own only when it starts at most 10 characters after
    // "<body". For "<body background=a.jpg>", body is 0, afterBody 5 and bg 6, and 16 is not above
    // 25. In every other case the attribute is inserted right after "<body".
    if (bg == std::string::npos || bg + 10 > afterBody + 20) {
        std::string out(html);
        out.insert(afterBody, attribute);
        return out;
    }
    // Without a closing '>' the value runs to the page's end, and the replacement below drops
    // everything from the attribute on.
    size_t end = lower.find('>', bg);
    if (end == std::string::npos) end = lower.size();
    // The value is the rest of the tag after the word, trimmed, so "=\"bk.jpg\"" becomes "bk.jpg".
    // Any attributes after it stay part of the value.
    std::string value(html.substr(bg + 10, end - bg - 10));
    const std::string leading = " \"'.=\\";
    const std::string trailing = " '\"";
    const size_t first = value.find_first_not_of(leading);
    value = first == std::string::npos ? std::string() : value.substr(first);
    const size_t last = value.find_last_not_of(trailing);
    value = last == std::string::npos ? std::string() : value.substr(0, last + 1);
    // A page that brings its own background keeps it.
    if (!value.empty() && has(ctx, value)) return std::string(html);
    // The attribute runs from the blank before "background" to the tag's end.
    size_t start = bg;
    while (start > afterBody && html[start - 1] == ' ') --start;
    // Everything from the blanks before "background" up to, but not including, the tag's '>' is
    // replaced, so attributes that follow it in the tag are dropped.
    std::string out(html.substr(0, start));
    out += attribute;
    out += html.substr(end);
    return out;
}

std::string readingModeScript(bool autoScroll, int scrollSpeed, bool copyForbidden) {
    // Converted to GBK so the alert text matches the page's gb2312 charset.
    const std::string noCopy = utf8ToGbk("没有复制权限!");
    if (!autoScroll) {
        // Nothing to add; addReadingScript then leaves the file as it is.
        if (!copyForbidden) return {};
        return "<Script Language=\"javascript\">\nfunction Click(){\nif(event.button==2){alert\n('" +
               noCopy +
               "');}}\ndocument.onmousedown=Click;\n"
               "document.onselectstart=new Function(\"event.returnValue=false;\");\n"
               "document.onkeydown=new Function(\"event.returnValue=false;\");\n</Script>";
    }
    // The interval in milliseconds between one-pixel scroll steps. 0, negative values or values
    // above 200 fall back to 25, while 200 itself is kept.
    if (scrollSpeed <= 0 || scrollSpeed > 200) scrollSpeed = 25;
    std::string s = "<script language\"javascript\">\nvar currentpos,timer;\nfunction initialize()\n{\n"
                    "  timer=setInterval(\"scrollwindow()\"," +
                    std::to_string(scrollSpeed) + ");\n}\nfunction sc(){\n";
    if (copyForbidden) s += "if (event.button==2){alert\n('" + noCopy + "');}\n";
    // A double click starts the timer and a left button press stops it. scrollwindow stops itself
    // once a step no longer moves the page, that is at the bottom.
    for (const char* line :
         {"if (event.button==0){", "  clearInterval(timer);}", "} ", "function scrollwindow()", " {",
          "   currentpos=document.body.scrollTop;", "   window.scroll(0,++currentpos);",
          "   if (currentpos != document.body.scrollTop)", "     clearInterval(timer);", " }",
          " document.onmousedown=sc", " document.ondblclick=initialize"}) {
        s += line;
        s += "\n";
    }
    if (copyForbidden) {
        s += " document.onselectstart=new Function(\"event.returnValue=false;\");\n";
        s += " document.onkeydown=new Function(\"event.returnValue=false;\");\n";
    }
    s += " </script>";
    return s;
}

}  // namespace tavlo
