// tdk check: the opening checks, then every section and item decoded. The
// verdict goes to standard output: "ok", the program's own message for a
// refused document, or "error: " and what is damaged.
#include <iostream>

#include "command_registry.h"
#include "open_document.h"
#include "store/document_reader.h"

namespace {

void decodeEverything(const tavlo::Document& doc) {
    tavlo::ItemReader reader(doc);
    for (size_t i = 0; i < doc.entryCount(); ++i) {
        reader.readPage(i);
        reader.readSearchText(i);
        reader.readLinks(i);
        reader.readMusic(i);
        const auto attachments = reader.attachments(i);
        for (size_t n = 0; n < attachments.size(); ++n) reader.readAttachment(i, n);
    }
}

[[noreturn]] void fail(const std::string& verdict) {
    std::cout << verdict << '\n';
    throw tdk::CommandFailed("");  // already reported
}

void setupCheck(CLI::App& app) {
    auto args = std::make_shared<tdk::DocumentArgs>();
    auto* cmd = app.add_subcommand("check", "Check a document: prints ok, or the program's message (exit 1)");
    tdk::addDocumentOptions(cmd, *args);
    cmd->callback([args] {
        try {
            decodeEverything(tdk::openFromArgs(*args));
        } catch (const tavlo::TavloError& e) {
            if (e.code() != tavlo::MessageCode::None) fail(tavlo::messageText(e.code()));
            fail(std::string("error: ") + e.what());
        }
        std::cout << "ok\n";
    });
}

}  // namespace
TDK_COMMAND(setupCheck);
