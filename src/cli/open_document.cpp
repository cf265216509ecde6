/*
 * Handles the FILE options of reading commands. It opens the named file with the options
 * detectDocument derives for its kind, and writes raw bytes to standard output.
 */
#include "open_document.h"

#include <cstdio>

#include "command_registry.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "store/document_reader.h"

namespace tdk {

void addDocumentOptions(CLI::App* command, DocumentArgs& args) {
    command->add_option("FILE", args.file, "document (.tdk), upgrade file or executable e-book")->required();
    command->add_option("--password", args.password, "open password")->each([&args](const std::string&) {
        args.passwordGiven = true;
    });
    command->add_flag("--help-document", args.helpDocument, "read the help document of an executable e-book");
}

tavlo::Document openFromArgs(const DocumentArgs& args) {
    const auto path = tavlo::pathFromUtf8(args.file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw CommandFailed("no such file: " + args.file);
    tavlo::OpenOptions options = tavlo::detectDocument(path, args.helpDocument);
    // An explicit --password, converted to GBK, overrides any password the detected options hold.
    if (args.passwordGiven) options.password = tavlo::utf8ToGbk(args.password);
    return tavlo::openDocument(path, options);
}

void writeStdout(tavlo::ByteView bytes) {
    // Flushing first keeps bytes already buffered through stdio ahead of these. An empty view
    // writes nothing but is still flushed around.
    std::fflush(stdout);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        throw CommandFailed("cannot write to standard output");
    std::fflush(stdout);
}

}  // namespace tdk
