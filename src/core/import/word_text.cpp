/*
 * Finds the soffice program and converts a list of Word documents to GBK text in one headless run.
 * Each document is linked into workFolder/in under its index, so workFolder/out/<index>.txt maps
 * back to its place in the list. A text that is missing or unreadable stays empty, and one problem
 * message is reported for the run.
 */
#include "import/word_text.h"

#include <chrono>
#include <system_error>

#include "common/child_process.h"
#include "common/file_io.h"

namespace tavlo {

namespace {

// A batch of large documents may take a while; a hung converter may not
// hold the import up for ever.
constexpr auto kTimeoutPerDocument = std::chrono::seconds(60);
// The whole run gets this start allowance plus 60 seconds per document, so 3 documents get 240
// seconds.
constexpr auto kStartTimeout = std::chrono::seconds(60);

}  // namespace

bool libreOfficeInstalled() {
    return !findProgram("soffice").empty();
}

WordTextRun wordTextsByLibreOffice(const std::vector<fs::path>& documents, const fs::path& workFolder) {
    WordTextRun run;
    run.texts.resize(documents.size());
    if (documents.empty()) return run;
    const fs::path program = findProgram("soffice");
    if (program.empty()) {
        run.problem = "LibreOffice is not installed";
        return run;
    }
    std::error_code ec;
    fs::create_directories(workFolder / "in", ec);
    fs::create_directories(workFolder / "out", ec);
    if (ec) {
        run.problem = "cannot create " + pathToUtf8(workFolder);
        return run;
    }
    // Each document under a name of its own: two documents of one name from
    // different folders would otherwise give one text file.
    std::vector<std::string> argv{program.string(),
                                  "--headless",
                                  "--norestore",
                                  "-env:UserInstallation=file://" + (workFolder / "profile").string(),
                                  "--convert-to",
                                  "txt:Text (encoded):GBK,CRLF",
                                  "--outdir",
                                  (workFolder / "out").string()};
    // A document whose link cannot be made is left out of the run; its text is then missing and
    // counted below.
    for (size_t i = 0; i < documents.size(); ++i) {
        const fs::path link = workFolder / "in" / (std::to_string(i) + ".doc");
        // The link target is made absolute so it still resolves from inside the in folder.
        fs::create_symlink(fs::absolute(documents[i], ec), link, ec);
        if (ec) {
            run.problem = "cannot link " + pathToUtf8(documents[i].filename());
            continue;
        }
        argv.push_back(link.string());
    }
    // The converter's output goes to convert.log, and the timeout covers the whole batch, not each
    // document.
    const ChildResult child =
        runChild(argv, kStartTimeout + kTimeoutPerDocument * static_cast<int>(documents.size()),
                 workFolder / "convert.log");
    if (!child.started)
        run.problem = "LibreOffice could not be started";
    else if (child.timedOut)
        run.problem = "LibreOffice did not finish in time";
    else if (!child.succeeded())
        run.problem = "LibreOffice ended with status " + std::to_string(child.signal ? 128 + child.signal : child.exitCode);
    // Outputs are looked for even after a failed run, so documents converted before a timeout
    // still give text.
    size_t missing = 0;
    for (size_t i = 0; i < documents.size(); ++i) {
        const fs::path text = workFolder / "out" / (std::to_string(i) + ".txt");
        if (!fs::exists(text, ec)) {
            ++missing;
            continue;
        }
        try {
            const Bytes bytes = readFile(text);
            run.texts[i] = std::string(bytes.begin(), bytes.end());
        } catch (const std::exception&) {
            ++missing;
        }
    }
    // The count is reported only when nothing more specific was recorded: 2 missing out of 5 gives
    // "2 of 5 documents gave no text".
    if (missing > 0 && run.problem.empty())
        run.problem = std::to_string(missing) + " of " + std::to_string(documents.size()) + " documents gave no text";
    return run;
}

}  // namespace tavlo
