// tdk add: batch import of files as new entries.
#include <stdlib.h>

#include <algorithm>
#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "edit_session.h"
#include "entry_index.h"
#include "import/batch_import.h"

namespace {

// A folder stands for the files in it that the import takes, by name.
std::vector<std::filesystem::path> expandFiles(const std::vector<std::string>& args) {
    // Each argument adds the files it names: a folder adds its regular files that importFileKind
    // accepts (one level only, sorted by path), an existing regular file adds itself, and anything
    // else aborts the command.
    std::vector<std::filesystem::path> files;
    for (const auto& a : args) {
        const auto p = tavlo::pathFromUtf8(a);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(p))
                if (entry.is_regular_file() && tavlo::importFileKind(entry.path()))
                    inside.push_back(entry.path());
            // Directory iteration order is unspecified, so sorting keeps the import order, and the
            // entry order, the same from run to run.
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (!std::filesystem::is_regular_file(p, ec)) {
            throw tdk::CommandFailed("no such file: " + a);
        } else {
            files.push_back(p);
        }
    }
    return files;
}

// The Word documents' text through LibreOffice, in a scratch folder of this
// run; a document without text is still imported, with a warning.
std::vector<std::optional<std::string>> wordTextFromLibreOffice(const std::vector<std::filesystem::path>& documents) {
    // mkdtemp rewrites the trailing XXXXXX of the string in place, so the name must end with them
    // and the string is then the created folder's path.
    std::string folder = (std::filesystem::temp_directory_path() / "tdk-word-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::cerr << "warning: no search text for Word documents (no scratch folder)\n";
        // One empty optional per document, so every Word document is still imported, just without
        // search text.
        return std::vector<std::optional<std::string>>(documents.size());
    }
    tavlo::WordTextRun run = tavlo::wordTextsByLibreOffice(documents, folder);
    if (!run.problem.empty()) {
        std::cerr << "warning: search text of Word documents: " << run.problem << '\n';
        // Only when the run reports a problem are the documents without text named; run.texts is
        // read at the same index as documents.
        for (size_t i = 0; i < documents.size(); ++i)
            if (!run.texts[i])
                std::cerr << "  no text for " << tavlo::nameBytesShown(tavlo::pathToUtf8(documents[i].filename()))
                          << '\n';
    }
    // Cleanup errors are swallowed through the error code; the texts are already in memory.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return std::move(run.texts);
}

void setupAdd(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        std::vector<std::string> files;
        long long at = -1;
        std::string mode = "sibling";
        bool firstLineTitle = false;
        bool noWordText = false;
    };
    // CLI binds the options to these fields and runs the callback later, so the shared pointer
    // captured by the callback keeps them alive after setupAdd returns.
    auto args = std::make_shared<Args>();
    auto* cmd =
        app.add_subcommand("add", "Import files as new entries (.txt .rtf .htm pictures Office PDF ...)");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("FILE", args->files, "files to import (a folder: its importable files)")->required();
    cmd->add_option("--at", args->at, "the selected entry (default: the last top-level entry)");
    cmd->add_option("--mode", args->mode, "where the entries go")
        ->check(CLI::IsMember({"sibling", "child", "before"}));
    cmd->add_flag("--first-line-title", args->firstLineTitle,
                  "name text files after their first non-blank line");
    cmd->add_flag("--no-word-text", args->noWordText,
                  "no search text for Word documents (otherwise LibreOffice extracts it)");
    cmd->callback([args] {
        // Expanded before runEdit, so a bad path fails before the document is touched.
        const auto files = expandFiles(args->files);
        tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
            tavlo::Catalogue& cat = session.catalogue();
            std::optional<size_t> selected;
            // An explicit --at is range-checked; otherwise the last top-level entry is chosen,
            // e.g. depths 0,1,0,1 give entry 2; an empty catalogue leaves no selection.
            if (args->at >= 0) {
                selected = tdk::checkedIndex(args->at, cat.size());
            } else if (!cat.empty()) {
                size_t last = 0;
                for (size_t i = 0; i < cat.size(); ++i)
                    if (cat.tree().depth(i) == 0) last = i;
                selected = last;
            }
            tavlo::ImportOptions options;
            // The CLI check allows only the three modes, so the fallback is always "sibling".
            options.position = args->mode == "child"    ? tavlo::ImportPosition::Child
                               : args->mode == "before" ? tavlo::ImportPosition::Before
                                                        : tavlo::ImportPosition::Sibling;
            options.titleFromFirstLine = args->firstLineTitle;
            if (!args->noWordText) options.wordText = wordTextFromLibreOffice;
            if (const auto& block = session.document().defaultFormatting)
                options.textFormat = tavlo::readDefaultPageFormat(*block);
            tavlo::PageScratchFile scratch(session.scratch().page);
            std::vector<size_t> added;
            try {
                added = tavlo::importFiles(cat, selected, files, options, scratch);
            } catch (const tavlo::CatalogueLimitError& e) {
                throw tdk::CommandFailed(e.what());  // the system's message as it stands
            } catch (const tavlo::ImportRefused& e) {
                throw tdk::CommandFailed(e.what());
            }
            // The first new entry becomes current; the document is marked changed even when
            // nothing was added.
            if (!added.empty()) session.setCurrentEntry(added.front());
            session.markChanged();
            // Prints each new entry index with the name of files[i], tab-separated, pairing
            // results with inputs by position.
            for (size_t i = 0; i < added.size(); ++i)
                std::cout << added[i] << '\t' << tavlo::nameBytesShown(tavlo::pathToUtf8(files[i].filename()))
                          << '\n';
        });
    });
}

}  // namespace
TDK_COMMAND(setupAdd);
