// The help document the build writes with tdk holds every entry of its
// source, at its level and in its order, with its page text, and opens in
// browse mode.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "common/file_io.h"
#include "common/gbk.h"
#include "richtext/rtf_reader.h"
#include "store/document_session.h"

namespace tavlo {
namespace {

// One heading of the help source and the body lines that follow it, up to the next heading.
struct SourceEntry {
    int depth;
    std::string title;
    std::string text;
};

std::vector<SourceEntry> readSource(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<SourceEntry> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line starting with '#' opens a new entry. For "## 安装", level is 2, so depth is 1 and
        // the title is "安装", skipping the one character after the '#' run. Body lines before the
        // first heading are dropped.
        if (line.rfind('#', 0) == 0) {
            const size_t level = line.find_first_not_of('#');
            out.push_back({static_cast<int>(level) - 1, line.substr(level + 1), {}});
        } else if (!out.empty()) {
            // Each body line is kept with a trailing "\n", after any '\r' has been removed above.
            out.back().text += line + "\n";
        }
    }
    return out;
}

// Strips trailing line ends, so the source text's final newline and the RTF page's final paragraph
// break compare equal.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

TEST(HelpDocument, HoldsEverySourceEntryInOrder) {
    QTemporaryDir dir;
    const fs::path run = pathFromUtf8(dir.path().toStdString());
    const ScratchFiles scratch{run / "p.tmp", run / "l.tmp", run / "m.tmp", run / "f.tmp"};
    // The help document is the one the build wrote, found through the TAVLO_HELP_DOCUMENT build
    // definition.
    DocumentSession help = DocumentSession::open(pathFromUtf8(TAVLO_HELP_DOCUMENT), scratch);
    EXPECT_EQ(gbkToUtf8(help.document().extension.title()), "Tavlo文书帮助");
    EXPECT_EQ(help.document().openingMode, OpeningMode::Browse);

    const std::vector<SourceEntry> source = readSource(TAVLO_HELP_SOURCE);
    ASSERT_FALSE(source.empty());
    // The counts must match before the loop below compares entries index by index.
    ASSERT_EQ(help.entryCount(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        SCOPED_TRACE(source[i].title);
        EXPECT_EQ(gbkToUtf8(help.catalogue().tree().name(i)), source[i].title);
        EXPECT_EQ(help.catalogue().tree().depth(i), source[i].depth);
        const Bytes page = help.readPage(i);
        EXPECT_EQ(trimmed(parseRtf(std::string(page.begin(), page.end())).plainText()),
                  trimmed(source[i].text));
    }
}

}  // namespace
}  // namespace tavlo
