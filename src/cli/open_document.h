#pragma once
// The FILE argument shared by the commands that read a document: a document
// file, an upgrade file or an executable e-book, with its options.

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "store/document.h"
#include "store/item_reader.h"

namespace tdk {

struct DocumentArgs {
    std::string file;
    std::string password;  // UTF-8
    bool passwordGiven = false;
    bool helpDocument = false;
};

// Adds FILE, --password and --help-document to a command.
void addDocumentOptions(CLI::App* command, DocumentArgs& args);

// Checks and opens the document the arguments name. A wrong or missing open
// password throws TavloError with the code of "输入密码错误!!!".
tavlo::Document openFromArgs(const DocumentArgs& args);

// Writes bytes to standard output unchanged.
void writeStdout(tavlo::ByteView bytes);

}  // namespace tdk
