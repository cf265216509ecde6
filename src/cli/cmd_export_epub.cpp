// tdk export-epub: the whole document as an EPUB 3 book ("导出为EPUB电子书").
#include <iostream>

#include "command_registry.h"
#include "common/file_io.h"
#include "export/document_export.h"
#include "export/epub_writer.h"
#include "open_document.h"
#include "store/item_reader.h"

namespace {

// Registers `export-epub`. It reads the document without an edit session and writes only the OUT
// file.
void setupExportEpub(CLI::App& app) {
    struct Args {
        tdk::DocumentArgs doc;
        std::string out;
    };
    auto args = std::make_shared<Args>();
    auto* cmd = app.add_subcommand("export-epub", "Export the whole document as an EPUB 3 book");
    tdk::addDocumentOptions(cmd, args->doc);
    cmd->add_option("OUT", args->out, "the .epub file")->required();
    cmd->callback([args] {
        // `doc` is declared before the try so it survives it. Only a FormatError from opening
        // becomes the Chinese damaged-file message, with the detail in parentheses; other errors
        // pass through unchanged.
        tavlo::Document doc;
        try {
            doc = tdk::openFromArgs(args->doc);
        } catch (const tavlo::FormatError& e) {
            throw tdk::CommandFailed("文书文件已损坏，无法导出电子书。(" + std::string(e.what()) + ")");
        }
        const tavlo::ItemReader reader(doc);
        tavlo::EpubExportSummary summary;
        // ExportRefused is caught first and passed on as its text. A TavloError carrying a
        // MessageCode is rethrown unchanged; one without a code becomes a plain CommandFailed.
        try {
            summary = tavlo::exportEpub(doc, reader, tavlo::pathFromUtf8(args->out));
        } catch (const tavlo::ExportRefused& e) {
            throw tdk::CommandFailed(e.what());
        } catch (const tavlo::TavloError& e) {
            // A notice of the program's own is printed by its code; the
            // export's own messages are Chinese already.
            if (e.code() != tavlo::MessageCode::None) throw;
            throw tdk::CommandFailed(e.what());
        }
        // The summary line always gives pages and pictures. The web-page and unshowable-page
        // clauses are added only when their counts are non-zero.
        std::cout << "已导出电子书 " << args->out << "：" << summary.pages << " 页，" << summary.pictures
                  << " 张图片";
        if (summary.webPagesAsText > 0) std::cout << "，" << summary.webPagesAsText << " 个网页只导出了文字";
        if (summary.namingPages > 0) std::cout << "，" << summary.namingPages << " 页无法在电子书中显示";
        std::cout << "\n";
    });
}

}  // namespace
TDK_COMMAND(setupExportEpub);
