#pragma once
// The fonts of an RTF document as its \fonttbl gives them, and the code page
// text in each font is written in.

#include <map>
#include <string>
#include <string_view>

namespace tavlo::rtf {

struct FontEntry {
    int index = 0;
    int charset = 1;
    int codePage = 0;  // \cpg, 0 = from the charset
    std::string name;  // UTF-8
};

class FontTable {
public:
    // Reading \fonttbl: \fN starts a font (ending the one before), then its
    // \fcharset, \cpg and name, which ends with ';' or its group.
    void startFont(int index);
    void setCharset(int charset) { m_font.charset = charset; }
    void setCodePage(int codePage) { m_font.codePage = codePage; }
    // Name text in the font's own code page; a ';' ends the font and the rest
    // of the text is ignored.
    void nameBytes(std::string_view bytes);
    void nameCharacter(char32_t c);
    void finishFont();

    void setAnsiCodePage(int codePage);
    void setDefaultFont(int index);
    int defaultFont() const { return m_defaultFont; }

    // The font of an index, else the default font, else nullptr.
    const FontEntry* find(int index) const;
    // The code page of text in a font (the default font's for an unknown
    // index, the document's ANSI code page without either).
    int codePageOf(int fontIndex) {
        if (!m_cacheValid || fontIndex != m_cachedFont) cacheCodePage(fontIndex);
        return m_cachedCodePage;
    }

private:
    void flushNameBytes();
    void cacheCodePage(int fontIndex);

    std::map<int, FontEntry> m_fonts;
    FontEntry m_font;
    std::string m_nameBytes;
    bool m_fontOpen = false;
    int m_ansiCodePage = 936;
    int m_defaultFont = 0;
    bool m_cacheValid = false;
    int m_cachedFont = 0;
    int m_cachedCodePage = 936;
};

}  // namespace tavlo::rtf
