// tdk cat: the decoded bytes of one item of an entry.
#include "command_registry.h"
#include "entry_index.h"
#include "open_document.h"
#include "richtext/page_text.h"

namespace {

// Registers `cat`. `part` defaults to "page", and IsMember limits it to four values, so the final
// else below can only be "music".
void setupCat(CLI::App& app) {
    struct Args {
        tdk::DocumentArgs doc;
        long long index = 0;
        std::string part = "page";
        bool text = false;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("cat", "Write an entry's page, search text, link data or music to standard output");
    tdk::addDocumentOptions(cmd, args->doc);
    cmd->add_option("INDEX", args->index, "entry index (from 0)")->required();
    cmd->add_option("--part", args->part, "page, search, links or music")
        ->check(CLI::IsMember({"page", "search", "links", "music"}));
    cmd->add_flag("--text", args->text, "a rich-text page as plain text (UTF-8)");
    cmd->callback([args] {
        const tavlo::Document doc = tdk::openFromArgs(args->doc);
        const size_t index = tdk::checkedIndex(args->index, doc.entryCount());
        const tavlo::ItemReader reader(doc);
        // --text is allowed only with part "page" and an entry whose pageKind is 0 (rich text).
        // Any other kind is refused, and the message names the kind found.
        if (args->text) {
            const tavlo::CatalogueEntry& entry = doc.entries[index];
            if (args->part != "page") throw tdk::CommandFailed("--text shows the page part only");
            if (entry.pageKind != 0)
                throw tdk::CommandFailed("--text needs a rich-text page (entry " + std::to_string(index) +
                                         " has page kind " + std::to_string(entry.pageKind) + ")");
            const tavlo::Bytes page = reader.readPage(index);
            // A string_view over the page bytes, with no copy, is passed to pageTextUtf8 together
            // with the entry's hasPlainTextPage flag.
            const std::string_view bytes(reinterpret_cast<const char*>(page.data()), page.size());
            std::string text = tavlo::pageTextUtf8(bytes, entry.hasPlainTextPage());
            // A newline is added only when the text is non-empty and lacks one, so an empty page
            // writes nothing at all.
            if (!text.empty() && text.back() != '\n') text += '\n';
            tdk::writeStdout(tavlo::Bytes(text.begin(), text.end()));
            return;
        }
        // Without --text, the chosen part's decoded bytes are written unchanged, with no
        // conversion and no added newline.
        if (args->part == "page") tdk::writeStdout(reader.readPage(index));
        else if (args->part == "search") tdk::writeStdout(reader.readSearchText(index));
        else if (args->part == "links") tdk::writeStdout(reader.readLinks(index));
        else tdk::writeStdout(reader.readMusic(index));
    });
}

}  // namespace
TDK_COMMAND(setupCat);
