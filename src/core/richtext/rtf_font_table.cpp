#include "richtext/rtf_font_table.h"

#include "richtext/code_page.h"

namespace tavlo::rtf {
namespace {
constexpr size_t kMaxFonts = 4096;
constexpr size_t kMaxNameBytes = 256;
constexpr size_t kMaxNameUtf8 = 1024;
// Windows allows 31; longer names in a file are junk kept short.
constexpr size_t kMaxFontNameChars = 64;
}  // namespace

void FontTable::startFont(int index) {
    // A font left open without ';' is finished when the next one starts.
    if (m_fontOpen) finishFont();
    m_font = FontEntry{};
    m_font.index = index;
    m_nameBytes.clear();
    m_fontOpen = true;
}

void FontTable::nameBytes(std::string_view bytes) {
    if (!m_fontOpen) return;
    for (char c : bytes) {
        // Bytes after the ';' in the same call are dropped, since no font is open any more.
        if (c == ';') {
            finishFont();
            return;
        }
        if (m_nameBytes.size() < kMaxNameBytes) m_nameBytes += c;
    }
}

void FontTable::nameCharacter(char32_t c) {
    // The decoded name is capped at 1024 UTF-8 bytes, and pending bytes are decoded first so they
    // stay ahead of this character.
    if (!m_fontOpen || m_font.name.size() >= kMaxNameUtf8) return;
    flushNameBytes();
    appendUtf8(m_font.name, c);
}

void FontTable::flushNameBytes() {
    // A nonzero codePage on the font wins over the one its charset gives.
    const int cp = m_font.codePage ? m_font.codePage : codePageOfCharset(m_font.charset, m_ansiCodePage);
    appendDecoded(m_font.name, cp, m_nameBytes);
    m_nameBytes.clear();
}

void FontTable::finishFont() {
    if (!m_fontOpen) return;
    m_fontOpen = false;
    flushNameBytes();
    // Leading spaces are removed before counting, so they do not use up the 64-character limit.
    std::string name = std::move(m_font.name);
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    // One limit in characters, however the name was spelt (bytes or \u),
    // so that a name read back from written RTF is the same name.
    size_t pos = 0;
    for (size_t chars = 0; pos < name.size() && chars < kMaxFontNameChars; ++chars) nextUtf8(name, pos);
    name.resize(pos);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    m_font.name = std::move(name);
    // A repeated index replaces the earlier entry; a new one beyond 4096 fonts is dropped.
    auto it = m_fonts.find(m_font.index);
    if (it != m_fonts.end()) {
        it->second = m_font;
    } else if (m_fonts.size() < kMaxFonts) {
        m_fonts.emplace(m_font.index, m_font);
    }
    m_cacheValid = false;
}

void FontTable::setAnsiCodePage(int codePage) {
    m_ansiCodePage = codePage;
    m_cacheValid = false;
}

void FontTable::setDefaultFont(int index) {
    m_defaultFont = index;
    m_cacheValid = false;
}

const FontEntry* FontTable::find(int index) const {
    auto it = m_fonts.find(index);
    // An unknown index falls back to the default font, and gives nullptr when that is missing too.
    if (it == m_fonts.end()) it = m_fonts.find(m_defaultFont);
    return it == m_fonts.end() ? nullptr : &it->second;
}

void FontTable::cacheCodePage(int fontIndex) {
    const FontEntry* f = find(fontIndex);
    // With no font at all, the document's ANSI code page is used.
    m_cachedCodePage = f == nullptr
                           ? m_ansiCodePage
                           : (f->codePage ? f->codePage : codePageOfCharset(f->charset, m_ansiCodePage));
    m_cachedFont = fontIndex;
    m_cacheValid = true;
}

}  // namespace tavlo::rtf
