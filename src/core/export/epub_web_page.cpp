/*
 * Converts an HTML page into XHTML body markup an EPUB reader accepts. libxml2's recovering HTML
 * parser builds the tree, findBody picks the first body element, and WebPageWriter walks it,
 * mapping each element through a fixed table to an output name and a category. The category and
 * the surrounding context decide whether an element is copied, flattened, wrapped or dropped, so
 * lists hold only items, tables only rows and rows only cells. Attributes are narrowed to checked
 * styles, colours, spans and sizes. Images become pictures added through the context, and links
 * become entry jumps, note references or web addresses.
 */
#include "export/epub_web_page.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <cstring>
#include <map>
#include <memory>

#include "common/file_io.h"
#include "common/gbk.h"
#include "import/html_import.h"

namespace tavlo {

namespace {

// Where an element may stand and what it may hold.
enum class Category {
    Phrasing,   // inline formatting, holds phrasing content
    Block,      // holds flow content
    TextBlock,  // paragraph, heading, pre: holds phrasing content
    List,       // ul, ol: holds li
    ListItem,
    Table,     // holds tr (row groups are flattened)
    RowGroup,  // thead, tbody, tfoot
    Row,       // holds td, th
    Cell,
    LineBreak,
    Rule,
    Image,
    Anchor,
    Drop,    // left out with its content
    Unwrap,  // its content is kept in its place
};

// The context children are placed in.
enum class Context { Flow, Phrasing, List, Table, Row };

struct Rule {
    const char* output;
    Category category;
};

// Keys are lower case, so callers lower the element name first; std::less<> lets a string_view be
// looked up without building a string. An output name of "" goes only with categories that never
// write their own tag.
const std::map<std::string, Rule, std::less<>>& rules() {
    static const std::map<std::string, Rule, std::less<>> table = {
        {"a", {"a", Category::Anchor}},
        {"abbr", {"abbr", Category::Phrasing}},
        {"address", {"div", Category::Block}},
        {"article", {"div", Category::Block}},
        {"aside", {"div", Category::Block}},
        {"b", {"b", Category::Phrasing}},
        {"big", {"span", Category::Phrasing}},
        {"blockquote", {"blockquote", Category::Block}},
        {"br", {"br", Category::LineBreak}},
        {"button", {"", Category::Drop}},
        {"caption", {"div", Category::Block}},
        {"center", {"div", Category::Block}},
        {"cite", {"cite", Category::Phrasing}},
        {"code", {"code", Category::Phrasing}},
        // Definition lists become plain blocks: their strict order of terms
        // and details is rarely what old pages hold.
        {"dd", {"div", Category::Block}},
        {"del", {"s", Category::Phrasing}},
        {"dfn", {"dfn", Category::Phrasing}},
        {"div", {"div", Category::Block}},
        {"dl", {"div", Category::Block}},
        {"dt", {"div", Category::TextBlock}},
        {"em", {"em", Category::Phrasing}},
        {"embed", {"", Category::Drop}},
        {"font", {"span", Category::Phrasing}},
        {"footer", {"div", Category::Block}},
        {"frame", {"", Category::Drop}},
        {"frameset", {"", Category::Drop}},
        {"h1", {"h1", Category::TextBlock}},
        {"h2", {"h2", Category::TextBlock}},
        {"h3", {"h3", Category::TextBlock}},
        {"h4", {"h4", Category::TextBlock}},
        {"h5", {"h5", Category::TextBlock}},
        {"h6", {"h6", Category::TextBlock}},
        {"head", {"", Category::Drop}},
        {"header", {"div", Category::Block}},
        {"hr", {"hr", Category::Rule}},
        {"i", {"i", Category::Phrasing}},
        {"iframe", {"", Category::Drop}},
        {"img", {"img", Category::Image}},
        {"input", {"", Category::Drop}},
        {"ins", {"u", Category::Phrasing}},
        {"kbd", {"kbd", Category::Phrasing}},
        {"li", {"li", Category::ListItem}},
        {"main", {"div", Category::Block}},
        {"map", {"", Category::Drop}},
        {"mark", {"mark", Category::Phrasing}},
        {"marquee", {"div", Category::Block}},
        {"math", {"", Category::Drop}},
        {"menu", {"ul", Category::List}},
        {"nav", {"div", Category::Block}},
        {"nobr", {"span", Category::Phrasing}},
        {"noscript", {"", Category::Drop}},
        {"object", {"", Category::Drop}},
        {"ol", {"ol", Category::List}},
        {"p", {"p", Category::TextBlock}},
        {"pre", {"pre", Category::TextBlock}},
        {"q", {"q", Category::Phrasing}},
        {"s", {"s", Category::Phrasing}},
        {"samp", {"samp", Category::Phrasing}},
        {"script", {"", Category::Drop}},
        {"section", {"div", Category::Block}},
        {"select", {"", Category::Drop}},
        {"small", {"small", Category::Phrasing}},
        {"span", {"span", Category::Phrasing}},
        {"strike", {"s", Category::Phrasing}},
        {"strong", {"strong", Category::Phrasing}},
        {"style", {"", Category::Drop}},
        {"sub", {"sub", Category::Phrasing}},
        {"sup", {"sup", Category::Phrasing}},
        {"svg", {"", Category::Drop}},
        {"table", {"table", Category::Table}},
        {"tbody", {"", Category::RowGroup}},
        {"td", {"td", Category::Cell}},
        {"template", {"", Category::Drop}},
        {"textarea", {"", Category::Drop}},
        {"tfoot", {"", Category::RowGroup}},
        {"th", {"th", Category::Cell}},
        {"thead", {"", Category::RowGroup}},
        {"title", {"", Category::Drop}},
        {"tr", {"tr", Category::Row}},
        {"tt", {"code", Category::Phrasing}},
        {"u", {"u", Category::Phrasing}},
        {"ul", {"ul", Category::List}},
        {"var", {"var", Category::Phrasing}},
    };
    return table;
}

// Any element not in the table is unwrapped: its tag is lost, but its content is placed as if it
// stood in the element's place.
Rule ruleOf(std::string_view name) {
    const auto& table = rules();
    const auto found = table.find(name);
    return found == table.end() ? Rule{"", Category::Unwrap} : found->second;
}

std::string_view nameOf(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

// Returns the first attribute with exactly this name, with entity references in its value
// replaced; an absent attribute and an empty one both give an empty string.
std::string attribute(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        std::string out = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return out;
    }
    return {};
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
    while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool isBlank(std::string_view s) {
    return trimmed(s).empty();
}

// One to four digits with a value above zero: "0" and "12345" are refused, while "007" is accepted
// and kept as written.
bool isSmallNumber(const std::string& s) {
    if (s.empty() || s.size() > 4) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return std::stoi(s) > 0;
}

// A colour attribute as CSS: "#rgb" or "#rrggbb", or a plain colour name.
std::string cssColour(const std::string& value) {
    // A four- or seven-character value is kept when it is '#' followed by hex digits. Otherwise a
    // name of up to 20 letters a to z is kept, unchecked against any list. "#ABC" gives "#abc",
    // "Blue" gives "blue", and "rgb(0,0,0)" gives nothing.
    const std::string v = lowered(trimmed(value));
    if (v.size() == 4 || v.size() == 7) {
        bool hex = v[0] == '#';
        for (size_t i = 1; hex && i < v.size(); ++i) hex = std::isxdigit(static_cast<unsigned char>(v[i]));
        if (hex) return v;
    }
    if (!v.empty() && v.size() <= 20) {
        for (const char c : v)
            if (c < 'a' || c > 'z') return {};
        return v;
    }
    return {};
}

std::string alignStyle(const xmlNode* node) {
    const std::string align = lowered(trimmed(attribute(node, "align")));
    if (align == "left" || align == "right" || align == "center" || align == "justify")
        return "text-align:" + align + ";";
    return {};
}

// An optional minus, one to eight digits or dots, then one of six units; a bare number is allowed
// only when it is all zeros. "1.5em" and "0" pass, "12" fails.
bool isLength(const std::string& v) {
    size_t i = 0;
    if (i < v.size() && v[i] == '-') ++i;
    const size_t digits = i;
    while (i < v.size() && (std::isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.')) ++i;
    if (i == digits || i - digits > 8) return false;
    const std::string unit = v.substr(i);
    return unit == "pt" || unit == "px" || unit == "em" || unit == "cm" || unit == "mm" || unit == "%" ||
           (unit.empty() && v.substr(digits) == std::string(v.size() - digits, '0'));
}

// The declarations of a style attribute that have a plain meaning and a
// value that can be checked here; everything else is left out.
std::string keptStyle(const std::string& style) {
    // Each ';'-separated declaration is lowered and trimmed, and declarations without a colon are
    // skipped: "Color: #FFF; position:absolute" gives "color:#fff;".
    std::string out;
    size_t start = 0;
    while (start < style.size()) {
        size_t end = style.find(';', start);
        if (end == std::string::npos) end = style.size();
        const std::string declaration = style.substr(start, end - start);
        start = end + 1;
        const size_t colon = declaration.find(':');
        if (colon == std::string::npos) continue;
        const std::string property = lowered(trimmed(declaration.substr(0, colon)));
        const std::string value = lowered(trimmed(declaration.substr(colon + 1)));
        bool keep = false;
        if (property == "text-align")
            keep = value == "left" || value == "right" || value == "center" || value == "justify";
        else if (property == "font-weight")
            keep = value == "bold" || value == "normal";
        else if (property == "font-style")
            keep = value == "italic" || value == "normal";
        else if (property == "text-decoration")
            keep = value == "underline" || value == "line-through" || value == "none";
        else if (property == "margin-left" || property == "margin-right" || property == "text-indent")
            keep = isLength(value);
        else if (property == "color" || property == "background-color")
            keep = !cssColour(value).empty();
        // Both colour properties are written in their cssColour form; other values are written
        // lowered.
        if (keep) out += property + ":" + (property.ends_with("color") ? cssColour(value) : value) + ";";
    }
    return out;
}

// Categories whose end starts a new line when their content is flattened into inline text.
bool endsLine(Category category) {
    return category == Category::Block || category == Category::TextBlock || category == Category::ListItem ||
           category == Category::Cell;
}

class WebPageWriter {
public:
    explicit WebPageWriter(WebPageContext& context) : m_context(context) {}

    // Output builds up in m_out and is moved out, so each writer serves one body.
    std::string write(const xmlNode* body) {
        children(body, Context::Flow);
        return std::move(m_out);
    }

private:
    void children(const xmlNode* node, Context context) {
        for (const xmlNode* child = node->children; child; child = child->next) visit(child, context);
    }

    void visit(const xmlNode* node, Context context) {
        // In flow and inline context, text is kept with its whitespace. Inside a list, table or
        // row, blank text between items is dropped, and other text is wrapped in an item.
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            const std::string_view text = node->content ? reinterpret_cast<const char*>(node->content) : "";
            if (context == Context::Flow || context == Context::Phrasing)
                m_out += xmlText(text);
            else if (!isBlank(text))
                wrapped(context, [&] { m_out += xmlText(text); });
            return;
        }
        if (node->type != XML_ELEMENT_NODE) return;
        const Rule rule = ruleOf(lowered(nameOf(node)));
        const Category cat = rule.category;
        // Dropped elements lose their content too; unwrapped ones pass their children on in the
        // same context.
        if (cat == Category::Drop) return;
        if (cat == Category::Unwrap) return children(node, context);
        // In list, table and row context only items, rows or cells stand directly, and row groups
        // are flattened; anything else is wrapped and placed as flow content.
        switch (context) {
            case Context::List:
                if (cat == Category::ListItem) return element(node, rule, Context::Flow);
                return wrapped(context, [&] { visit(node, Context::Flow); });
            case Context::Table:
                if (cat == Category::RowGroup) return children(node, Context::Table);
                if (cat == Category::Row) return element(node, rule, Context::Row);
                return wrapped(context, [&] { visit(node, Context::Flow); });
            case Context::Row:
                if (cat == Category::Cell) return element(node, rule, Context::Flow);
                return wrapped(context, [&] { visit(node, Context::Flow); });
            case Context::Phrasing:
                return phrasing(node, rule);
            case Context::Flow:
                return flow(node, rule);
        }
    }

    // Content that may not stand directly in a list, table or row goes into
    // an item of the kind that may.
    template <typename Content>
    void wrapped(Context context, Content content) {
        // Flow and phrasing have no wrapper; visit calls this only in list, table and row context.
        static const std::map<Context, std::pair<const char*, const char*>> wrappers = {
            {Context::List, {"<li>", "</li>"}},
            {Context::Table, {"<tr><td>", "</td></tr>"}},
            {Context::Row, {"<td>", "</td>"}},
        };
        const auto& [open, close] = wrappers.at(context);
        m_out += open;
        content();
        m_out += close;
    }

    void phrasing(const xmlNode* node, const Rule& rule) {
        switch (rule.category) {
            case Category::Phrasing:
                return element(node, rule, Context::Phrasing);
            case Category::LineBreak:
                m_out += "<br/>";
                return;
            case Category::Image:
                return image(node);
            case Category::Anchor:
                // Links may not nest, so an anchor inside an anchor keeps only its content.
                if (m_inAnchor) return children(node, Context::Phrasing);
                return anchor(node);
            // A horizontal rule has no inline form and is dropped.
            case Category::Rule:
                return;
            default:
                // Blocks inside inline content keep their text, each ending a line.
                children(node, Context::Phrasing);
                // For example <span><div>a</div>b</span> gives <span>a<br/>b</span>.
                if (endsLine(rule.category)) m_out += "<br/>";
                return;
        }
    }

    void flow(const xmlNode* node, const Rule& rule) {
        switch (rule.category) {
            case Category::Phrasing:
                return element(node, rule, Context::Phrasing);
            case Category::Block:
                return element(node, rule, Context::Flow);
            // Paragraphs, headings and pre hold only inline content, so blocks inside them are
            // flattened by phrasing().
            case Category::TextBlock:
                return element(node, rule, Context::Phrasing);
            case Category::List:
                return element(node, rule, Context::List);
            case Category::Table:
                return element(node, rule, Context::Table);
            case Category::LineBreak:
                m_out += "<br/>";
                return;
            case Category::Rule:
                m_out += "<hr/>";
                return;
            case Category::Image:
                return image(node);
            case Category::Anchor:
                return anchor(node);
            default:
                // Items, rows and cells outside their containers.
                return element(node, Rule{"div", Category::Block}, Context::Flow);
        }
    }

    void element(const xmlNode* node, const Rule& rule, Context inside) {
        const std::string name = rule.output;
        // The style is built from the align attribute and the kept part of the style attribute.
        // For center the whole style is replaced by centring, and font adds its color attribute.
        std::string style = alignStyle(node) + keptStyle(attribute(node, "style"));
        std::string attributes;
        if (lowered(nameOf(node)) == "center") style = "text-align:center;";
        if (lowered(nameOf(node)) == "font") {
            const std::string colour = cssColour(attribute(node, "color"));
            if (!colour.empty()) style += "color:" + colour + ";";
        }
        if (rule.category == Category::Cell) {
            // Only cells keep colspan and rowspan, and only as small positive numbers.
            for (const char* span : {"colspan", "rowspan"}) {
                const std::string value = trimmed(attribute(node, span));
                if (isSmallNumber(value)) attributes += std::string(" ") + span + "=\"" + value + "\"";
            }
        }
        if (!style.empty()) attributes += " style=\"" + style + "\"";
        // The tag name comes from the table, not from the source, so font becomes span and strike
        // becomes s.
        m_out += "<" + name + attributes + ">";
        children(node, inside);
        m_out += "</" + name + ">";
    }

    void image(const xmlNode* node) {
        const std::string alt = attribute(node, "alt");
        const std::string src = pictureAddress(trimmed(attribute(node, "src")));
        // A picture that cannot be placed leaves its alt text behind, unless that text is blank.
        if (src.empty()) {
            if (!isBlank(alt)) m_out += xmlText(alt);
            return;
        }
        std::string size;
        // Width and height are copied only as small positive numbers, so values with units or
        // percentages are lost.
        for (const char* dimension : {"width", "height"}) {
            const std::string value = trimmed(attribute(node, dimension));
            if (isSmallNumber(value)) size += std::string(" ") + dimension + "=\"" + value + "\"";
        }
        m_out += "<img src=\"" + xmlText(src) + "\" alt=\"" + xmlText(alt) + "\"" + size + "/>";
    }

    std::string pictureAddress(const std::string& src) {
        // No folder or no picture sink means no pictures; an empty result from
        // resolveLocalReference also gives an empty address.
        if (src.empty() || m_context.folder.empty() || !m_context.pictures) return {};
        const fs::path relative = resolveLocalReference(m_context.folder, src);
        if (relative.empty()) return {};
        const fs::path file = m_context.folder / relative;
        const std::string key = pathToUtf8(file);
        // Results are cached by full path, and failures as empty addresses, so a picture used
        // twice is added once and a bad file is read once.
        if (const auto known = m_pictures.find(key); known != m_pictures.end()) return known->second;
        std::string address;
        try {
            if (auto picture = bookPicture(readFile(file))) address = m_context.pictures(std::move(*picture));
        } catch (const TavloError&) {
            // An unreadable file is a picture left out, as a missing one is.
        }
        m_pictures.emplace(key, address);
        return address;
    }

    void anchor(const xmlNode* node) {
        // The prefix test uses the lowered copy, but the name is cut from the original href, so
        // its case is kept.
        const std::string href = trimmed(attribute(node, "href"));
        const std::string low = lowered(href);
        std::string target;
        // Hrefs with these two prefixes name book items when there are book links. The
        // eight-character prefix is cut, "%20" becomes a space and trailing slashes go, so
        // "http:ml-Chapter%201/" gives "Chapter 1", which is looked up in GBK.
        if (m_context.links && (low.rfind("http:ml-", 0) == 0 || low.rfind("http:zs-", 0) == 0)) {
            std::string name = href.substr(8);
            for (size_t at; (at = name.find("%20")) != std::string::npos;) name.replace(at, 3, " ");
            while (!name.empty() && name.back() == '/') name.pop_back();
            const std::string nameGbk = utf8ToGbk(name);
            // low[5] is 'z' only for the "http:zs-" prefix.
            if (low[5] == 'z') {
                if (auto body = m_context.links->note(nameGbk); body && m_context.notes) {
                    // The content is written into m_out as usual and then cut back out, so the
                    // note reference receives it as markup; m_inAnchor keeps inner anchors from
                    // adding links.
                    m_inAnchor = true;
                    const size_t start = m_out.size();
                    children(node, Context::Phrasing);
                    const std::string inner = m_out.substr(start);
                    m_out.resize(start);
                    m_out += m_context.notes->reference(inner, gbkToUtf8(*body));
                    m_inAnchor = false;
                    return;
                }
            } else if (auto entry = m_context.links->entryJump(m_context.index, nameGbk, nameGbk)) {
                target = entryFileName(*entry);
            }
        } else if (auto address = webAddress(href)) {
            target = *address;
        }
        // Without a target, the content is kept unlinked. This happens for a note name with no
        // note, an unknown entry, or an href that webAddress rejects.
        if (target.empty()) return children(node, Context::Phrasing);
        m_out += "<a href=\"" + xmlText(target) + "\">";
        m_inAnchor = true;
        children(node, Context::Phrasing);
        m_inAnchor = false;
        m_out += "</a>";
    }

    WebPageContext& m_context;
    std::string m_out;
    bool m_inAnchor = false;
    std::map<std::string, std::string> m_pictures;  // file -> address in the book
};

// Searches depth-first in document order over siblings and their descendants; the first body
// element found wins.
const xmlNode* findBody(const xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (lowered(nameOf(node)) == "body") return node;
        if (const xmlNode* inner = findBody(node->children)) return inner;
    }
    return nullptr;
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

}  // namespace

std::optional<std::string> webPageXhtml(std::string_view htmlUtf8, WebPageContext& context) {
    // htmlReadMemory takes an int length, so larger input is refused rather than truncated.
    if (htmlUtf8.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    xmlInitParser();
    // Broken HTML is repaired, parser messages are silenced and no network is used. Any encoding
    // the page declares is ignored in favour of the UTF-8 given, and XML_PARSE_HUGE relaxes
    // libxml2's size limits.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                        HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;
    // The DocFree deleter frees the tree on every return path.
    std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(htmlUtf8.data(), static_cast<int>(htmlUtf8.size()), nullptr, "UTF-8", options));
    if (!doc) return std::nullopt;
    const xmlNode* body = findBody(xmlDocGetRootElement(doc.get()));
    // A tree without a body element yields nullopt, as an unparseable page does.
    if (!body) return std::nullopt;
    return WebPageWriter(context).write(body);
}

bool isWellFormedXml(std::string_view xml) {
    if (xml.size() > static_cast<size_t>(INT32_MAX)) return false;
    xmlInitParser();
    // Unlike the HTML parse there is no recovery, so any well-formedness error leaves no document.
    const int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET | XML_PARSE_HUGE;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", options));
    return doc != nullptr;
}

}  // namespace tavlo
