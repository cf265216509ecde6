/*
 * Runs a batch import on a worker thread. The texts of the Word documents are pulled out first, in
 * one LibreOffice run. Each file is then checked, given a name block if its kind needs one,
 * prepared as a page and appended to the page scratch file. Files that cannot become pages are
 * collected with their reasons. A scratch-file write failure ends the loop and is handed back as
 * an exception_ptr, and the cancel flag is read before each file. lastNameBlock carries the
 * previous name block from file to file, so nextNameBlock can move a block that is not later than
 * the last one.
 */
#include "import_job.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/file_io.h"
#include "import/import_kinds.h"
#include "import/import_refused.h"
#include "import/word_text.h"

namespace tavlo {

namespace {

// An empty string counts as all digits, since std::all_of over no characters is true.
bool allDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The texts of the Word documents among the files, by file index.
std::map<size_t, std::string> wordTexts(const ImportJob& job) {
    std::map<size_t, std::string> out;
    // With no workspace the map stays empty, so every page is prepared with no text.
    if (job.wordTextWorkspace.empty()) return out;
    std::vector<size_t> indices;
    std::vector<fs::path> documents;
    for (size_t i = 0; i < job.files.size(); ++i) {
        const auto kind = importFileKind(job.files[i]);
        if (!kind || kind->pageKind != PageKind::Word) continue;
        indices.push_back(i);
        documents.push_back(job.files[i]);
    }
    if (documents.empty() || !libreOfficeInstalled()) return out;
    // The XXXXXX part is replaced to make a unique folder, which QTemporaryDir removes when
    // `folder` goes out of scope, after the texts are moved out.
    QTemporaryDir folder(QString::fromStdString(pathToUtf8(job.wordTextWorkspace / "wordtext-XXXXXX")));
    if (!folder.isValid()) return out;
    WordTextRun run = wordTextsByLibreOffice(documents, pathFromUtf8(folder.path().toStdString()));
    // run.texts runs parallel to documents, and indices maps each one back to its file: for files
    // [a.pdf, b.doc, c.docx], indices is [1, 2] and run.texts[0] becomes out[1]. A text that came
    // back empty of value leaves its file out of the map, and both sizes bound the loop.
    for (size_t k = 0; k < indices.size() && k < run.texts.size(); ++k)
        if (run.texts[k]) out[indices[k]] = std::move(*run.texts[k]);
    return out;
}

// Why a file cannot be imported, found before it is read.
std::optional<SkipReason> checkFile(const fs::path& file) {
    // The kind is checked first, so a missing file with an unsupported extension is reported as
    // UnknownKind.
    if (!importFileKind(file)) return SkipReason::UnknownKind;
    std::error_code ec;
    // Folders and missing paths both land here; the error_code keeps the calls from throwing.
    if (!fs::is_regular_file(file, ec)) return SkipReason::Unreadable;
    const uint64_t size = fs::file_size(file, ec);
    if (ec) return SkipReason::Unreadable;
    if (size > kLargestImportedFile) return SkipReason::TooLarge;
    return std::nullopt;
}

}  // namespace

std::string nextNameBlock(std::string now, const std::string& last) {
    // If either block is not 15 characters long, or now sorts after last as a string, now is used
    // unchanged. An equal or earlier now goes on to be bumped.
    if (now.size() != 15 || last.size() != 15 || now > last) return now;
    const std::string digits = last.substr(6, 3);
    if (!allDigits(digits)) return now;
    const int ms = std::stoi(digits) + 1;
    // When the three digits at offset 6 are already 999, last itself is returned.
    if (ms > 999) return last;
    char buf[16];
    // %03d keeps the field three wide, so the block stays 15 characters: 7 becomes "007", and last
    // "…041…" turns into "…042…".
    std::snprintf(buf, sizeof buf, "%03d", ms);
    std::string next = last;
    next.replace(6, 3, buf);
    return next;
}

ImportJobResult runImportJob(const ImportJob& job, const std::atomic<bool>& cancel) {
    ImportJobResult result;
    // All Word texts are extracted before the loop, so the first progress call comes only after
    // that work ends.
    const std::map<size_t, std::string> texts = wordTexts(job);
    PageScratchFile scratch(job.pageScratch);
    std::string lastNameBlock;
    for (size_t i = 0; i < job.files.size(); ++i) {
        // The progress call comes before the cancel check, so a cancel set inside beforeFile stops
        // the import at that same file.
        if (job.beforeFile) job.beforeFile(i);
        if (cancel.load()) {
            result.cancelled = true;
            break;
        }
        const fs::path& file = job.files[i];
        if (const auto reason = checkFile(file)) {
            result.skipped.push_back({file, *reason, {}});
            continue;
        }
        // room is measured against stored pages only, so skipped files use none of it. Once room
        // is spent, every later file that passes checkFile is skipped as CatalogueFull.
        if (result.stored.size() >= job.room) {
            result.skipped.push_back({file, SkipReason::CatalogueFull, {}});
            continue;
        }
        PreparedPage page;
        try {
            std::string nameBlock;
            // importFileKind cannot be empty here, because checkFile has already accepted the
            // file.
            if (hasNameBlock(static_cast<uint8_t>(importFileKind(file)->pageKind))) {
                nameBlock = nextNameBlock(job.clock ? job.clock() : nameBlockTimeNow(), lastNameBlock);
                lastNameBlock = nameBlock;
            }
            // The texts map is keyed by position in job.files, the same i as this loop.
            const auto text = texts.find(i);
            page =
                prepareImport(file, job.options, nameBlock,
                              text == texts.end() ? std::nullopt : std::optional<std::string>(text->second));
        } catch (const ImportRefused& e) {
            result.skipped.push_back({file, SkipReason::Refused, e.what()});
            continue;
        } catch (const IoError& e) {
            result.skipped.push_back({file, SkipReason::Unreadable, e.what()});
            continue;
        } catch (const std::exception& e) {
            result.skipped.push_back({file, SkipReason::Failed, e.what()});
            continue;
        }
        // The document's own file: a failure here ends the import.
        try {
            const uint64_t position = scratch.append(page.item);
            // The stored offset is position plus one and must fit an int32: position 2147483646
            // gives 2147483647 and is accepted, while 2147483647 throws.
            if (position + 1 > static_cast<uint64_t>(INT32_MAX))
                throw TavloError("the page scratch file is full", MessageCode::SaveDataError);
            page.record.pageOffset = static_cast<int32_t>(position + 1);
        } catch (...) {
            result.stopped = std::current_exception();
            break;
        }
        result.stored.push_back({file, std::move(page.name), page.record});
    }
    // The closing progress call, with the file count, comes only when the loop ran to its end.
    if (job.beforeFile && !result.cancelled && !result.stopped) job.beforeFile(job.files.size());
    return result;
}

}  // namespace tavlo
