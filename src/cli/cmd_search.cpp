// tdk search: the catalogue by entry name, or the full text of the pages.
#include <iostream>
#include <nlohmann/json.hpp>

#include "command_registry.h"
#include "open_document.h"
#include "search/document_search.h"
#include "search/keywords.h"

namespace {

void setupSearch(CLI::App& app) {
    struct Args {
        tdk::DocumentArgs doc;
        std::string text;
        bool titles = false;
        bool pinyin = false;
        std::string scope = "all";
        bool json = false;
    };
    auto args = std::make_shared<Args>();
    auto* cmd =
        app.add_subcommand("search", "Search the full text of the pages, or the entry names (--titles)");
    tdk::addDocumentOptions(cmd, args->doc);
    cmd->add_option("TEXT", args->text, "keywords joined by \"+\" (full text), or part of a name")
        ->required();
    cmd->add_flag("--titles", args->titles, "search the entry names (catalogue search)");
    cmd->add_flag("--pinyin", args->pinyin, "with --titles: also match the pinyin initials of the names");
    cmd->add_option("--scope", args->scope, "all, subtree:N, after:N or before:N (N = entry index)");
    cmd->add_flag("--json", args->json, "print {\"hits\":[...]} as JSON");
    // Every usage check runs before the document is opened: scope, then --pinyin without --titles,
    // then blank text. Each of these fails with exit code 2.
    cmd->callback([args] {
        using namespace tavlo::search;
        SearchRequest request;
        request.mode = args->titles ? SearchMode::Titles : SearchMode::FullText;
        request.text = args->text;
        request.pinyin = args->pinyin;
        const auto scope = parseScope(args->scope);
        // parseScope yields nothing for unparseable text, and the WithinResults kind is refused as
        // well, because this command has no earlier results to narrow.
        if (!scope || scope->kind == ScopeKind::WithinResults)
            throw tdk::CommandFailed("--scope must be all, subtree:N, after:N or before:N", 2);
        request.scope = *scope;
        if (args->pinyin && !args->titles) throw tdk::CommandFailed("--pinyin needs --titles", 2);
        if (trimmedText(request.text).empty()) throw tdk::CommandFailed(kEmptyKeywordMessage, 2);

        const tavlo::Document doc = tdk::openFromArgs(args->doc);
        // The scope index can only be checked after opening. For example, subtree:5 on a document
        // with 5 entries fails, since the valid indexes are 0 to 4.
        if (request.scope.kind != ScopeKind::All && request.scope.selected >= doc.entryCount())
            throw tdk::CommandFailed("no entry " + std::to_string(request.scope.selected) +
                                         " (the document has " + std::to_string(doc.entryCount()) + ")",
                                     2);
        // The snapshot pairs the document with a ReaderPageSource over the same document, and
        // runSearch reads page text through it.
        const SearchSnapshot snapshot = makeSnapshot(doc, std::make_shared<ReaderPageSource>(doc));

        nlohmann::json hits = nlohmann::json::array();
        SearchCallbacks callbacks;
        // In JSON mode, hits are gathered and printed once at the end; otherwise each hit is
        // printed as soon as it is found, as the index, a tab and the path.
        callbacks.hit = [&](const SearchHit& hit) {
            if (args->json) {
                hits.push_back(
                    {{"index", hit.entry}, {"name", hit.name}, {"path", hit.path}, {"snippet", hit.snippet}});
            } else {
                std::cout << hit.entry << '\t' << hit.path << '\n';
            }
        };
        const SearchOutcome outcome = runSearch(snapshot, request, callbacks);
        // Unreadable pages only produce warnings on stderr; the search still reports every hit it
        // found.
        for (const size_t entry : outcome.unreadable)
            std::cerr << "warning: the page of entry " << entry << " could not be read\n";
        // error_handler_t::replace makes dump substitute invalid UTF-8 in names or snippets
        // instead of throwing.
        if (args->json)
            std::cout << nlohmann::json{{"hits", hits}}.dump(-1, ' ', false,
                                                             nlohmann::json::error_handler_t::replace)
                      << '\n';
        // Any message from outcomeMessage fails the command with exit 1, after the hits have
        // already been printed.
        if (const auto message = outcomeMessage(outcome, request.mode)) throw tdk::CommandFailed(*message, 1);
    });
}

}  // namespace
TDK_COMMAND(setupSearch);
