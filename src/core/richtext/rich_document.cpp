// The rich document model's own operations and reading RTF into it.
#include "richtext/rich_document.h"

#include "richtext/rtf_reader.h"

namespace tavlo {

// Empty text is ignored so that no empty inline is made. Appending "ab" and then "cd" in the same
// format leaves one inline "abcd".
void RichDocument::appendText(std::string_view utf8, const CharFormat& format) {
    if (utf8.empty()) return;
    if (paragraphs.empty()) paragraphs.emplace_back();
    auto& inlines = paragraphs.back().inlines;
    if (!inlines.empty() && inlines.back().kind == Inline::Kind::Text && inlines.back().format == format) {
        inlines.back().text.append(utf8);
        return;
    }
    Inline in;
    in.kind = Inline::Kind::Text;
    in.text = std::string(utf8);
    in.format = format;
    inlines.push_back(std::move(in));
}

// Pictures add nothing; each paragraph ended by \par or \cell adds one \n, and a None end adds
// none.
std::string RichDocument::plainText() const {
    std::string out;
    for (const auto& p : paragraphs) {
        for (const auto& in : p.inlines) {
            switch (in.kind) {
                case Inline::Kind::Text:
                    out += in.text;
                    break;
                case Inline::Kind::Tab:
                    out += '\t';
                    break;
                case Inline::Kind::LineBreak:
                    out += '\n';
                    break;
                case Inline::Kind::Picture:
                    break;
            }
        }
        if (p.end != ParaEnd::None) out += '\n';
    }
    return out;
}

namespace {
// Builds a RichDocument from readRtf's calls. m_open tells whether the last paragraph still takes
// content; a paragraph is made at its first content or at its end, so an empty \par still gives an
// empty paragraph.
class DocumentSink : public RtfSink {
public:
    RichDocument doc;
    void text(std::string_view utf8, const CharFormat& format) override {
        open();
        doc.appendText(utf8, format);
    }
    void tab(const CharFormat& format) override { add(Inline::Kind::Tab, format); }
    void lineBreak(const CharFormat& format) override { add(Inline::Kind::LineBreak, format); }
    void picture(Picture&& picture, const CharFormat& format) override {
        add(Inline::Kind::Picture, format).picture = std::move(picture);
    }
    // The paragraph format comes with the end, so it is set on the paragraph here, not when the
    // paragraph is opened.
    void paragraphEnd(ParaEnd end, const ParaFormat& format) override {
        open();
        doc.paragraphs.back().format = format;
        doc.paragraphs.back().end = end;
        m_open = false;
    }
    // The row goes to the last paragraph only when that paragraph is closed, ended by a cell and
    // has no row yet; any other \row is dropped.
    void rowEnd(const TableRow& row) override {
        if (!m_open && !doc.paragraphs.empty() && doc.paragraphs.back().end == ParaEnd::Cell &&
            !doc.paragraphs.back().rowEnd) {
            doc.paragraphs.back().rowEnd = row;
        }
    }
    // Only content after the last mark leaves a paragraph open; it gets the final format and no
    // end. A closed last paragraph is left as it is.
    void documentEnd(const ParaFormat& format) override {
        if (!m_open) return;
        doc.paragraphs.back().format = format;
        doc.paragraphs.back().end = ParaEnd::None;
    }

private:
    void open() {
        if (!m_open) {
            doc.paragraphs.emplace_back();
            m_open = true;
        }
    }
    // Returns the new inline so picture() can fill it; the reference holds only until the next
    // inline is added.
    Inline& add(Inline::Kind kind, const CharFormat& format) {
        open();
        auto& inlines = doc.paragraphs.back().inlines;
        inlines.emplace_back();
        inlines.back().kind = kind;
        inlines.back().format = format;
        return inlines.back();
    }
    bool m_open = false;
};
}  // namespace

RichDocument parseRtf(std::string_view rtf) {
    DocumentSink sink;
    readRtf(rtf, sink);
    return std::move(sink.doc);
}

}  // namespace tavlo
