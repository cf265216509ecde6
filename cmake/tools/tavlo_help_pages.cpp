// tavlo_help_pages: turns the help source into page files that `tdk add`
// imports. "# title" starts an entry (one more "#" per level below the top);
// the lines after it up to the next title are its page, written as a
// rich-text page in GBK. plan.txt lists the entries in catalogue order:
// depth, page file and title, separated by tabs (UTF-8).
//
//   tavlo_help_pages help.txt OUTPUT_DIR

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/gbk.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    int depth = 0;
    std::string title;  // UTF-8
    std::string text;   // UTF-8, lines joined by '\n'
};

// The page as a rich-edit control writes it: GBK bytes escaped one by one,
// one paragraph per source line, the program's default font (宋体).
std::string richText(const std::string& utf8) {
    static const char* hex = "0123456789abcdef";
    std::string body;
    for (const unsigned char ch : tavlo::utf8ToGbk(utf8)) {
        if (ch >= 0x80) {
            body += "\\'";
            body += hex[ch >> 4];
            body += hex[ch & 15];
        } else if (ch == '\n') {
            body += "\\par\r\n";
        } else {
            if (ch == '\\' || ch == '{' || ch == '}') body += '\\';
            body += static_cast<char>(ch);
        }
    }
    return "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
           "\\'cb\\'ce\\'cc\\'e5;}}\r\n\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs21 " +
           body + "\\par\r\n}\r\n";
}

std::vector<Entry> readSource(const fs::path& source) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + source.string());
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind('#', 0) == 0) {
            const size_t level = line.find_first_not_of('#');
            if (level == std::string::npos || line[level] != ' ' || line.size() == level + 1)
                throw std::runtime_error("a title line needs a space and a title: " + line);
            const int depth = static_cast<int>(level) - 1;
            const int deepest = entries.empty() ? 0 : entries.back().depth + 1;
            if (depth > deepest) throw std::runtime_error("a title skips a level: " + line);
            entries.push_back({depth, line.substr(level + 1), {}});
        } else if (!entries.empty()) {
            entries.back().text += line + "\n";
        }
    }
    if (entries.empty()) throw std::runtime_error("the help source has no entries");
    for (Entry& e : entries)
        while (!e.text.empty() && e.text.back() == '\n') e.text.pop_back();
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tavlo_help_pages help.txt OUTPUT_DIR\n";
        return 2;
    }
    try {
        const std::vector<Entry> entries = readSource(argv[1]);
        const fs::path out = argv[2];
        fs::remove_all(out);
        fs::create_directories(out);
        std::string plan;
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string file = std::to_string(100 + i).substr(1) + ".rtf";
            const std::string rtf = richText(entries[i].text);
            tavlo::writeFile(out / file,
                             tavlo::ByteView(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size()));
            plan += std::to_string(entries[i].depth) + '\t' + file + '\t' + entries[i].title + '\n';
        }
        tavlo::writeFile(out / "plan.txt",
                         tavlo::ByteView(reinterpret_cast<const uint8_t*>(plan.data()), plan.size()));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tavlo_help_pages: " << e.what() << '\n';
        return 1;
    }
}
