// tdk attachment: one attachment of an entry, decoded.
#include "command_registry.h"
#include "common/file_io.h"
#include "entry_index.h"
#include "open_document.h"

namespace {

// Registers `attachment`. It is read-only: it opens the document through openFromArgs, uses no
// edit session and never saves.
void setupAttachment(CLI::App& app) {
    struct Args {
        tdk::DocumentArgs doc;
        long long index = 0;
        long long n = 0;
        std::string out;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("attachment", "Write attachment N (from 0) of an entry to OUT or standard output");
    tdk::addDocumentOptions(cmd, args->doc);
    cmd->add_option("INDEX", args->index, "entry index (from 0)")->required();
    cmd->add_option("N", args->n, "attachment number (from 0)")->required();
    cmd->add_option("-o,--output", args->out, "output file");
    cmd->callback([args] {
        const tavlo::Document doc = tdk::openFromArgs(args->doc);
        const size_t index = tdk::checkedIndex(args->index, doc.entryCount());
        const tavlo::ItemReader reader(doc);
        const auto count = reader.attachments(index).size();
        // The negative test comes first, so the cast to unsigned only sees n >= 0; a negative n
        // cast to unsigned would wrap to a huge value. For an entry with 3 attachments, N=3 is
        // refused with "entry 5 has 3 attachments" (for INDEX 5).
        if (args->n < 0 || static_cast<unsigned long long>(args->n) >= count)
            throw tdk::CommandFailed("entry " + std::to_string(index) + " has " + std::to_string(count) +
                                     " attachments");
        const tavlo::Bytes data = reader.readAttachment(index, static_cast<size_t>(args->n));
        // Without -o the decoded bytes go raw to standard output; with it they are written to the
        // file named by OUT.
        if (args->out.empty()) tdk::writeStdout(data);
        else tavlo::writeFile(tavlo::pathFromUtf8(args->out), data);
    });
}

}  // namespace
TDK_COMMAND(setupAttachment);
