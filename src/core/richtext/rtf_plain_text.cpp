/*
 * Runs the shared RTF interpreter over a page with one of two sinks that only append text: one
 * gathers GBK bytes with CR LF line ends, the other UTF-8 with a line end the caller gives. Each
 * public function builds a sink sized from the input, runs the interpreter to the end, then moves
 * the text out, so a sink serves one call. utf8ToPlainTextGbk uses the same GBK conversion
 * character by character, without the interpreter.
 */
#include "richtext/rtf_plain_text.h"

#include "richtext/code_page.h"
#include "richtext/rtf_interpreter.h"

namespace tavlo {
namespace {

// Plain-text sinks of the interpreter: no formats, text straight into one
// string.

class GbkTextSink {
public:
    // Capacity hint of a third of the input plus 16, e.g. 3000 RTF bytes reserve 1016; the string
    // still grows past it when needed.
    explicit GbkTextSink(size_t inputSize) { m_text.reserve(inputSize / 3 + 16); }
    void bytes(std::string_view bytes, int codePage) { rtf::appendGbkText(m_text, codePage, bytes); }
    void character(char32_t c) { rtf::appendGbkText(m_text, c); }
    void tab() { m_text += '\t'; }
    void lineBreak() { m_text += "\r\n"; }
    void paragraphEnd() { m_text += "\r\n"; }
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

class Utf8TextSink {
public:
    // Reserves half the input plus 16, e.g. 3000 RTF bytes reserve 1516.
    Utf8TextSink(size_t inputSize, std::string_view lineEnd) : m_lineEnd(lineEnd) {
        m_text.reserve(inputSize / 2 + 16);
    }
    void bytes(std::string_view bytes, int codePage) { rtf::appendDecoded(m_text, codePage, bytes); }
    void character(char32_t c) { rtf::appendUtf8(m_text, c); }
    void tab() { m_text += '\t'; }
    void lineBreak() { m_text += m_lineEnd; }
    void paragraphEnd() { m_text += m_lineEnd; }
    std::string take() { return std::move(m_text); }

private:
    // A view, not a copy: the caller's lineEnd must outlive the sink, which holds within
    // rtfPlainTextUtf8 since the sink lives only for that call.
    std::string_view m_lineEnd;
    std::string m_text;
};

}  // namespace

std::string rtfPlainText(std::string_view rtf) {
    GbkTextSink sink(rtf.size());
    rtf::Interpreter<GbkTextSink>(rtf, sink).run();
    return sink.take();
}

std::string rtfPlainTextUtf8(std::string_view rtf, std::string_view lineEnd) {
    Utf8TextSink sink(rtf.size(), lineEnd);
    rtf::Interpreter<Utf8TextSink>(rtf, sink).run();
    return sink.take();
}

std::string utf8ToPlainTextGbk(std::string_view utf8) {
    std::string gbk;
    gbk.reserve(utf8.size());
    // nextUtf8 advances pos past each character it decodes, and every character, line ends
    // included, is appended through the same conversion the GBK sink uses.
    for (size_t pos = 0; pos < utf8.size();) rtf::appendGbkText(gbk, rtf::nextUtf8(utf8, pos));
    return gbk;
}

}  // namespace tavlo
