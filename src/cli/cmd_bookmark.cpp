// tdk bookmark: set or clear an entry's bookmark. A document keeps the flag
// in its entry records; an executable e-book is left as it is and its
// bookmarks go to the side file beside it, as its reader keeps them.
#include "bookmarks/bookmarks.h"
#include "command_registry.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "edit_session.h"
#include "entry_index.h"
#include "store/document_reader.h"
#include "store/save_io.h"

namespace {

namespace fs = std::filesystem;

void bookmarkInExecutable(const fs::path& program, tavlo::OpenOptions options, long long index, bool on) {
    tavlo::Document doc = tavlo::openDocument(program, options);
    tavlo::Catalogue catalogue(std::move(doc.catalogue), std::move(doc.entries));
    const size_t entry = tdk::checkedIndex(index, catalogue.size());
    const fs::path side = tavlo::bookmarkSideFilePath(program);
    tavlo::applyBookmarks(catalogue, tavlo::readBookmarkSideFile(side));
    const bool changed = catalogue.setBookmarked(entry, on);
    if (!tavlo::storeReaderBookmarks(side, catalogue.bookmarkedIndices(), changed))
        throw tdk::CommandFailed("cannot write the bookmark file " + tavlo::pathToUtf8(side));
}

void setupBookmark(CLI::App& app) {
    struct Args {
        tdk::EditArgs edit;
        long long index = 0;
        std::string state;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("bookmark", "Set or clear the bookmark of an entry");
    tdk::addEditOptions(cmd, args->edit);
    cmd->add_option("INDEX", args->index, "entry index (from 0)")->required();
    cmd->add_option("STATE", args->state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    cmd->callback([args] {
        const bool on = args->state == "on";
        const fs::path path = tavlo::pathFromUtf8(args->edit.file);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) throw tdk::CommandFailed("no such file: " + args->edit.file);
        tavlo::OpenOptions options = tavlo::detectDocument(path);
        if (args->edit.passwordGiven) options.password = tavlo::utf8ToGbk(args->edit.password);

        if (options.origin == tavlo::DocumentOrigin::ExecutableMain) {
            if (!args->edit.saveAs.empty())
                throw tdk::CommandFailed(
                    "an executable e-book keeps its bookmarks beside it: --as does not apply");
            bookmarkInExecutable(path, options, args->index, on);
            return;
        }
        if (options.origin != tavlo::DocumentOrigin::File)
            throw tdk::CommandFailed("bookmarks belong to a document or an executable e-book");

        if (!args->edit.saveAs.empty()) {
            tdk::runEdit(args->edit, [&](tavlo::DocumentSession& session) {
                session.catalogue().setBookmarked(tdk::checkedIndex(args->index, session.entryCount()), on);
                session.markChanged();
            });
            return;
        }
        // In place only the flags are rewritten (Savefile3), which a reader
        // may do without the modify password; a read-only file is refused as
        // a save refuses it.
        tdk::TempRunDirectory run;
        tavlo::DocumentSession session = tavlo::DocumentSession::open(path, run.scratch(), options);
        if (!session.catalogue().setBookmarked(tdk::checkedIndex(args->index, session.entryCount()), on))
            return;
        if (tavlo::isReadOnlyFile(path)) throw tdk::CommandFailed(tavlo::kReadOnlyTargetText);
        try {
            session.Savefile3();
        } catch (const tavlo::SaveRefused& e) {
            throw tdk::CommandFailed(e.what());
        }
    });
}

}  // namespace
TDK_COMMAND(setupBookmark);
