// tdk stats: the character count of the text pages ("统计").
#include <iostream>

#include "command_registry.h"
#include "open_document.h"
#include "search/page_source.h"
#include "tools/document_statistics.h"

namespace {

void setupStats(CLI::App& app) {
    auto args = std::make_shared<tdk::DocumentArgs>();
    auto json = std::make_shared<bool>(false);
    auto* cmd = app.add_subcommand("stats", "Count the entries and the characters of the text pages");
    tdk::addDocumentOptions(cmd, *args);
    cmd->add_flag("--json", *json, "print JSON");
    cmd->callback([args, json] {
        const tavlo::Document doc = tdk::openFromArgs(*args);
        // The page source reads pages from the opened document; countDocument walks every entry
        // with it to count entries, text pages, characters and unreadable pages.
        const tavlo::search::ReaderPageSource pages(doc);
        const tavlo::DocumentStatistics s = tavlo::countDocument(pages, doc.entries);
        if (*json) {
            // The JSON is written by hand, which works because every value is a number and needs
            // no escaping.
            std::cout << "{\"entries\": " << s.entries << ", \"textPages\": " << s.textPages
                      << ", \"characters\": " << s.characters << ", \"unreadablePages\": " << s.unreadablePages
                      << "}\n";
        } else {
            std::cout << "文书总目录数：" << s.entries << "\n文书总字数：" << s.characters << '\n';
            if (s.unreadablePages > 0) std::cout << "不能读取的文本页面：" << s.unreadablePages << '\n';
        }
        // Unreadable pages are reported in the output first; the command then fails with exit 1.
        if (s.unreadablePages > 0) throw tdk::CommandFailed("有" + std::to_string(s.unreadablePages) + "个文本页面不能读取");
    });
}

}  // namespace
TDK_COMMAND(setupStats);
