// tdk music: attach a music or video file to an entry (its kind from the
// file's extension).
#include "command_registry.h"
#include "common/file_io.h"
#include "edit_session.h"
#include "entry_index.h"

namespace {

// Registers `music`. The index and the file are checked inside the edit session, so both are
// checked after the document has been opened.
void setupMusic(CLI::App& app) {
    auto edit = std::make_shared<tdk::EditArgs>();
    auto index = std::make_shared<long long>(0);
    auto file = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand(
        "music", "Attach an entry's music or video (.mid .mp3 .avi .wmv .mpg .asf .wav .wma .rar .zip)");
    tdk::addEditOptions(cmd, *edit);
    cmd->add_option("INDEX", *index, "entry index")->required();
    cmd->add_option("FILE", *file, "the music or video file")->required();
    cmd->callback([edit, index, file] {
        tdk::runEdit(*edit, [&](tavlo::DocumentSession& s) {
            const size_t entry = tdk::checkedIndex(*index, s.entryCount());
            const auto path = tavlo::pathFromUtf8(*file);
            // This is the throwing overload of is_regular_file: a filesystem error surfaces as
            // filesystem_error, not as the "no such file" message.
            if (!std::filesystem::is_regular_file(path)) throw tdk::CommandFailed("no such file: " + *file);
            s.setMusic(entry, path);
        });
    });
}

}  // namespace
TDK_COMMAND(setupMusic);
