/*
 * Turns a parsed rich-text document into XHTML body markup. richTextXhtml walks the paragraphs and
 * opens and closes table, row and cell tags from each paragraph's table flags. Each paragraph's
 * format becomes a style attribute, and ParagraphWriter turns its inlines into styled spans, tabs,
 * breaks, pictures and links. Pictures, links and notes go through the RichPageContext, and its
 * empty pictures, links and notes members switch those features off. Text is UTF-8, while link
 * lookups work in GBK.
 */
#include "export/epub_rich_page.h"

#include <cstdio>

#include "common/gbk.h"
#include "richtext/link_list.h"

namespace tavlo {

namespace {

// Twips to points, twenty to a point: 360 twips gives "18pt".
std::string points(int twips) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%gpt", twips / 20.0);
    return buf;
}

std::string hexColour(Rgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

// A font name that can stand quoted in a style attribute.
bool usableFontName(std::string_view name) {
    // Quotes, backslash, semicolon, angle brackets, ampersand and control characters are refused,
    // since any of them could end the quoted value or the declaration early.
    if (name.empty()) return false;
    for (const char c : name)
        if (c == '\'' || c == '"' || c == '\\' || c == ';' || c == '<' || c == '>' || c == '&' ||
            static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

std::string charStyle(const CharFormat& f) {
    std::string style;
    if (f.bold) style += "font-weight:bold;";
    if (f.italic) style += "font-style:italic;";
    if (f.underline || f.strike) {
        style += "text-decoration:";
        style += f.underline && f.strike ? "underline line-through;"
                 : f.underline           ? "underline;"
                                         : "line-through;";
    }
    if (f.colour) style += "color:" + hexColour(*f.colour) + ";";
    // Sizes are in half points, and 24 (12pt) is left to the reader's default; 21 gives
    // "font-size:10.5pt;".
    if (f.sizeHalfPoints > 0 && f.sizeHalfPoints != 24) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "font-size:%gpt;", f.sizeHalfPoints / 2.0);
        style += buf;
    }
    if (usableFontName(f.fontName)) style += "font-family:'" + xmlText(f.fontName) + "';";
    return style;
}

std::string paraStyle(const ParaFormat& f) {
    std::string style;
    switch (f.alignment) {
        case Alignment::Right:
            style += "text-align:right;";
            break;
        case Alignment::Centre:
            style += "text-align:center;";
            break;
        case Alignment::Justify:
            style += "text-align:justify;";
            break;
        case Alignment::Left:
            break;
    }
    if (f.leftIndent) style += "margin-left:" + points(f.leftIndent) + ";";
    if (f.rightIndent) style += "margin-right:" + points(f.rightIndent) + ";";
    if (f.firstIndent) style += "text-indent:" + points(f.firstIndent) + ";";
    if (f.spaceBefore) style += "margin-top:" + points(f.spaceBefore) + ";";
    if (f.spaceAfter) style += "margin-bottom:" + points(f.spaceAfter) + ";";
    // Multiple spacing counts 240 to a line, so 360 gives "line-height:1.5;". Other spacing is a
    // height in twips whose sign is dropped, so -300 gives 15pt. Multiple spacing that is zero or
    // negative writes nothing.
    if (f.lineSpacing != 0) {
        if (f.lineMultiple && f.lineSpacing > 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "line-height:%g;", f.lineSpacing / 240.0);
            style += buf;
        } else if (!f.lineMultiple) {
            style += "line-height:" + points(f.lineSpacing < 0 ? -f.lineSpacing : f.lineSpacing) + ";";
        }
    }
    return style;
}

std::string styled(const std::string& inner, const std::string& style) {
    if (style.empty()) return inner;
    return "<span style=\"" + style + "\">" + inner + "</span>";
}

class ParagraphWriter {
public:
    ParagraphWriter(const Paragraph& p, RichPageContext& c) : m_para(p), m_context(c) {}

    std::string write() {
        std::string out;
        const auto& inlines = m_para.inlines;
        for (size_t i = 0; i < inlines.size();) {
            const Inline& in = inlines[i];
            // Only text runs can be links; a kind of 0 is handled as plain content.
            const int kind = in.kind == Inline::Kind::Text ? linkKindOfColour(in.format.colour) : 0;
            if (kind == 0) {
                out += inlineXhtml(in);
                ++i;
                continue;
            }
            // A link is the run of text in one link colour, up to a line break.
            size_t end = i;
            std::string anchor, inner;
            // The raw text is collected for the lookup and the escaped, styled text for display; a
            // tab, break or picture ends the run.
            while (end < inlines.size() && inlines[end].kind == Inline::Kind::Text &&
                   inlines[end].format.colour == in.format.colour) {
                anchor += inlines[end].text;
                inner += inlineXhtml(inlines[end]);
                ++end;
            }
            out += linkXhtml(kind, anchor, inner);
            i = end;
        }
        return out;
    }

private:
    std::string inlineXhtml(const Inline& in) {
        switch (in.kind) {
            case Inline::Kind::Text:
                return styled(xmlText(in.text), charStyle(in.format));
            case Inline::Kind::Tab:
                return "<span class=\"tab\">\t</span>";
            case Inline::Kind::LineBreak:
                return "<br/>";
            case Inline::Kind::Picture:
                return pictureXhtml(*in.picture);
        }
        return {};
    }

    std::string pictureXhtml(const Picture& picture) {
        // Without a picture sink, or when the picture has no book form, a placeholder span stands
        // in its place.
        std::optional<BookPicture> converted = m_context.pictures ? bookPicture(picture) : std::nullopt;
        if (!converted) return "<span class=\"missing-picture\">[图片]</span>";
        const std::string src = m_context.pictures(std::move(*converted));
        std::string style;
        // The goal size in twips is scaled by percent: goalW 2880 at scaleX 50 gives 1440 twips,
        // "72pt". A zero size leaves the reader's own size.
        const int w = picture.goalW * picture.scaleX / 100, h = picture.goalH * picture.scaleY / 100;
        if (w > 0 && h > 0) style = " style=\"width:" + points(w) + ";height:" + points(h) + ";\"";
        return "<img src=\"" + xmlText(src) + "\" alt=\"图片\"" + style + "/>";
    }

    std::string linkXhtml(int kind, const std::string& anchorUtf8, const std::string& inner) {
        if (!m_context.links) return inner;
        // The anchor is looked up in GBK with surrounding blanks trimmed; a target stored in the
        // link list wins, otherwise the anchor text itself is the target.
        const std::string anchor = trimGbk(utf8ToGbk(anchorUtf8));
        const std::optional<std::string> stored = findLinkTarget(m_context.linkList, anchor);
        const std::string target = stored ? *stored : anchor;
        if (target.empty()) return inner;
        const bool noteTarget = target.rfind("zs", 0) == 0;
        // Kind 4 links and targets beginning with "zs" become note references when a note body
        // exists; otherwise they fall through to the jumps below.
        if ((kind == 4 || noteTarget) && m_context.notes) {
            if (auto body = m_context.links->note(anchor))
                return m_context.notes->reference(inner, gbkToUtf8(*body));
        }
        if (kind == 1 || kind == 4) {
            // A jump target holding "//" loses its first two and its last character.
            std::string jump = target;
            // For example "//abc/" becomes "abc".
            if (jump.find("//") != std::string::npos && jump.size() >= 3)
                jump = jump.substr(2, jump.size() - 3);
            // When entryJump gives no entry, the text falls through unlinked.
            if (auto entry = m_context.links->entryJump(m_context.index, jump, anchor))
                return "<a href=\"" + entryFileName(*entry) + "\">" + inner + "</a>";
        }
        if (kind == 2) {
            if (auto address = webAddress(gbkToUtf8(target)))
                return "<a href=\"" + xmlText(*address) + "\">" + inner + "</a>";
        }
        return inner;  // outside files and targets the book does not hold
    }

    const Paragraph& m_para;
    RichPageContext& m_context;
};

std::string paragraphXhtml(const Paragraph& p, RichPageContext& context) {
    const std::string style = paraStyle(p.format);
    std::string content = ParagraphWriter(p, context).write();
    // An empty paragraph gets a break so it still takes up a line.
    if (content.empty()) content = "<br/>";
    return style.empty() ? "<p>" + content + "</p>\n" : "<p style=\"" + style + "\">" + content + "</p>\n";
}

}  // namespace

std::string richTextXhtml(const RichDocument& doc, RichPageContext& context) {
    std::string out;
    bool inTable = false, rowOpen = false, cellOpen = false;
    auto closeTable = [&] {
        if (cellOpen) out += "</td>";
        if (rowOpen) out += "</tr>\n";
        if (inTable) out += "</table>\n";
        inTable = rowOpen = cellOpen = false;
    };
    for (const Paragraph& p : doc.paragraphs) {
        // A paragraph belongs to a table when it is flagged as in one, or when it ends a cell or a
        // row.
        const bool tableParagraph = p.format.inTable || p.end == ParaEnd::Cell || p.rowEnd;
        if (!tableParagraph) {
            closeTable();
            out += paragraphXhtml(p, context);
            continue;
        }
        // Table, row and cell are opened lazily, so a run of table paragraphs still gets
        // well-nested tags whichever flags it starts with.
        if (!inTable) out += "<table class=\"rtf-table\">\n", inTable = true;
        if (!rowOpen) out += "<tr>", rowOpen = true;
        if (!cellOpen) out += "<td>", cellOpen = true;
        out += paragraphXhtml(p, context);
        if (p.end == ParaEnd::Cell) out += "</td>", cellOpen = false;
        // A row end also closes a cell left open by a paragraph that did not end one.
        if (p.rowEnd) {
            if (cellOpen) out += "</td>", cellOpen = false;
            out += "</tr>\n", rowOpen = false;
        }
    }
    // A table still open when the paragraphs run out is closed here.
    closeTable();
    return out;
}

std::string plainTextXhtml(std::string_view utf8) {
    std::string out;
    size_t start = 0;
    while (start < utf8.size()) {
        size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos) end = utf8.size();
        const std::string line = xmlText(utf8.substr(start, end - start));
        // Splits on "\n" only. An empty line becomes a paragraph with a break, and a final newline
        // adds no paragraph: "a\n\nb\n" gives three paragraphs.
        out += line.empty() ? "<p><br/></p>\n" : "<p>" + line + "</p>\n";
        start = end + 1;
    }
    return out;
}

}  // namespace tavlo
