/*
 * Turns a list of files into catalogue entries. prepareImport reads and compresses one file into a
 * PreparedPage, which holds the record and the item bytes. prepareRange runs it over a batch on a
 * small pool of threads. importFiles first checks the extensions, the entry limit and the
 * selection, then hands out name-block times and Word texts in file order. It then prepares
 * batches bounded by batchBytes and appends each page to the PageScratchFile in file order,
 * recording 1 plus the append position as pageOffset. Only after every page is stored are the
 * entries added to the catalogue, each placed relative to the one added before it.
 */
#include "import/batch_import.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <fstream>
#include <thread>

#include "blocks/compressed_block.h"
#include "catalogue/entry_naming.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "import/html_import.h"
#include "import/import_refused.h"
#include "import/name_marks.h"
#include "import/text_import.h"
#include "richtext/rtf_plain_text.h"

namespace tavlo {

namespace {

// A name block is 30 bytes: the name, padded or cut to 15 characters, followed by zero bytes.
constexpr size_t kNameBlockSize = 30;
constexpr size_t kNameBlockNameLength = 15;
// A rich-text page gets a search part when its stored data is longer than this.
constexpr size_t kSearchPartThreshold = 65536;

// Record lengths are int32_t, so a size above INT32_MAX is refused rather than wrapped: a 3 GiB
// item throws instead of storing a negative length.
int32_t checkedLength(uint64_t n) {
    if (n > static_cast<uint64_t>(INT32_MAX)) throw TavloError("page too large to store");
    return static_cast<int32_t>(n);
}

// Main data, then the search part (zero prefix and the compressed text).
void finishItem(PreparedPage& page, Bytes main, const std::string& searchText, int level) {
    // pageLength at first counts only the main data; it is widened below once a search part is
    // added.
    page.record.pageLength = checkedLength(main.size());
    page.item.insert(page.item.end(), main.begin(), main.end());
    // Empty search text means no search part at all, and searchTextLength stays 0 as prepareImport
    // set it.
    if (searchText.empty()) return;
    const Bytes search = compressBlock(asBytes(searchText), level);
    // The search part is a zero int32 followed by the compressed text, so pageLength grows by 4
    // plus the compressed size: main data of 70000 bytes and a search part of 5000 bytes give
    // 75004.
    appendI32(page.item, 0);
    appendBytes(page.item, search);
    page.record.searchTextLength = checkedLength(search.size());
    page.record.pageLength = checkedLength(page.record.pageLength + 4 + search.size());
}

}  // namespace

std::string nameBlockTimeNow() {
    const auto now = std::chrono::system_clock::now();
    // The milliseconds come from the epoch count modulo 1000, since time_t only carries whole
    // seconds.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r is the reentrant form, which matters because prepareImport, and with it this
    // function, runs on several threads at once.
    localtime_r(&t, &tm);
    char buf[32];
    // Digits in order: hour, minute, second, three-digit milliseconds, two-digit year, month, day,
    // all in local time, 15 characters in all.
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%03d%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms), tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

PreparedPage prepareImport(const fs::path& file, const ImportOptions& options,
                           const std::string& nameBlockName, const std::optional<std::string>& wordText) {
    // The kind is checked again here because prepareImport can be called on its own, not only
    // through importFiles.
    const auto kind = importFileKind(file);
    if (!kind) throw ImportRefused("不能导入“" + nameBytesShown(pathToUtf8(file.filename())) + "”：不支持的文件类型");
    PreparedPage page;
    page.file = file;
    // The record starts from the NewEntryOptions defaults; the fields below are then forced for an
    // imported page.
    page.record = newEntryRecord(options.newEntry);
    CatalogueEntry& r = page.record;
    r.pageKind = static_cast<uint8_t>(kind->pageKind);
    // An imported page starts with source 1, no link range and no search part. finishItem fills
    // searchTextLength later, and plain text sets linkOffset to -1.
    r.source = 1;
    r.linkOffset = 0;
    r.linkLength = 0;
    r.reserved13 = 0;
    r.searchTextLength = 0;
    // Storage values 0 and 3 are mapped to 1 and 4; any other value passes through unchanged.
    if (r.storage == 0) r.storage = 1;
    if (r.storage == 3) r.storage = 4;

    // Characters GBK cannot hold are refused only when they end up in the
    // name; every other way they would become '?'.
    const std::string shown = nameBytesShown(pathToUtf8(file.filename()));
    // marks keeps track of characters GBK could not hold while converting, so that the later check
    // on the proposed name can refuse it.
    UnrepresentableMarks marks;
    NewEntryNaming naming;
    try {
        // A GbkUnrepresentable thrown while converting the file name becomes an ImportRefused that
        // names the file.
        naming.importFileName = marks.toGbk(nameBytesToUtf8(pathToUtf8(file.filename())));
    } catch (const GbkUnrepresentable& e) {
        throw ImportRefused("不能导入“" + shown + "”：" + e.messageFor("文件名"));
    }
    naming.titleFromFirstLine = options.titleFromFirstLine;
    // webSurface is set for web pages and embedded files, and only for those two handlings.
    naming.webSurface =
        kind->handling == ImportHandling::WebPage || kind->handling == ImportHandling::Embedded;

    switch (kind->handling) {
        case ImportHandling::PlainText: {
            // A text file is read in its detected encoding. A first-line title uses the GBK bytes
            // as read, or the UTF-8 text converted through marks.
            ImportedText text = importTextFile(readFile(file), options.textFormat);
            if (options.titleFromFirstLine)
                naming.importFileText =
                    text.encoding == TextEncoding::Gbk ? toString(text.page) : marks.toGbk(text.utf8);
            // Text that becomes rich text gets a search part only when its compressed page exceeds
            // kSearchPartThreshold; the plain text is taken from the uncompressed RTF.
            if (text.richText) {
                std::string search;
                Bytes main = compressItem(text.page, options.level);
                if (main.size() > kSearchPartThreshold) search = rtfPlainText(asChars(text.page));
                finishItem(page, std::move(main), search, options.level);
            } else {
                r.linkOffset = -1;  // shown as plain text
                finishItem(page, compressItem(text.page, options.level), {}, options.level);
            }
            break;
        }
        case ImportHandling::RichText: {
            const Bytes rtf = readFile(file);
            Bytes main = compressItem(rtf, options.level);
            std::string search;
            if (main.size() > kSearchPartThreshold) search = rtfPlainText(asChars(rtf));
            finishItem(page, std::move(main), search, options.level);
            break;
        }
        case ImportHandling::WebPage: {
            Bytes pack = packImportedWebPage(file, options.level);
            std::string search;
            // The search text comes from the page's HTML alone, not from the files packed with it,
            // and is left out entirely when webSearchText is off.
            if (options.webSearchText) search = htmlBodyText(htmlToUtf8(asChars(readFile(file))));
            finishItem(page, std::move(pack), search, options.level);
            break;
        }
        case ImportHandling::Embedded: {
            // For kinds with a name block, the item starts with that block and the compressed file
            // follows. The given name is used, or the time now when none was given.
            if (hasNameBlock(r.pageKind)) {
                std::string name = nameBlockName.empty() ? nameBlockTimeNow() : nameBlockName;
                name.resize(kNameBlockNameLength, '0');
                page.item.assign(kNameBlockSize, 0);
                std::copy(name.begin(), name.end(), page.item.begin());
            }
            // Only Word pages for which wordText has a value get a search part; every other
            // embedded kind stores none.
            const bool searchable = r.pageKind == static_cast<uint8_t>(PageKind::Word) && wordText;
            finishItem(page, compressItem(readFile(file), options.level), searchable ? *wordText : std::string(),
                       options.level);
            break;
        }
    }
    // The name is proposed only after the content was read, because titleFromFirstLine needs the
    // text. A GbkUnrepresentable from marks.check becomes an ImportRefused about the entry name.
    page.name = proposeEntryName(naming);
    try {
        marks.check(page.name);
    } catch (const GbkUnrepresentable& e) {
        throw ImportRefused("不能导入“" + shown + "”：" + e.messageFor("目录名称"));
    }
    return page;
}

uint64_t PageScratchFile::append(ByteView item) {
    std::error_code ec;
    // Writes always go to the end of the file, so the item's position is the file size before
    // writing, or 0 when the file does not exist yet.
    const uint64_t position = fs::exists(m_path, ec) ? fileSize(m_path) : 0;
    std::ofstream out(m_path, std::ios::binary | std::ios::app);
    if (!out) throw IoError("cannot open " + pathToUtf8(m_path), MessageCode::SaveDataError);
    // Each item is preceded by four zero bytes, and the position returned is that of this prefix.
    const uint8_t prefix[4] = {0, 0, 0, 0};
    out.write(reinterpret_cast<const char*>(prefix), 4);
    out.write(reinterpret_cast<const char*>(item.data()), static_cast<std::streamsize>(item.size()));
    out.flush();
    // On a failed write the file is cut back to its old size, so the next append starts where this
    // one did.
    if (!out) {
        out.close();
        fs::resize_file(m_path, position, ec);  // no half item stays behind
        throw IoError("cannot write " + pathToUtf8(m_path), MessageCode::SaveDataError);
    }
    return position;
}

namespace {

// Prepares files[begin, end) on up to `threads` threads, in place.
void prepareRange(const std::vector<fs::path>& files, size_t begin, size_t end, const ImportOptions& options,
                  const std::vector<std::string>& nameBlocks, const std::vector<std::optional<std::string>>& wordTexts,
                  std::vector<PreparedPage>& out) {
    // Each file has its own slot, so a thread can record a failure without locking. After all
    // threads finish, errors are rethrown in file order, so the first failing file's error is the
    // one raised.
    std::vector<std::exception_ptr> errors(end - begin);
    // Threads claim the next index with fetch_add, so each file is prepared exactly once and
    // uneven file sizes spread across the threads.
    std::atomic<size_t> next{begin};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < end;) {
            try {
                // Each thread writes only out[i] for the indices it claimed, so no lock is needed;
                // out must already hold at least end elements.
                out[i] = prepareImport(files[i], options, nameBlocks[i], wordTexts[i]);
            } catch (...) {
                errors[i - begin] = std::current_exception();
            }
        }
    };
    // The thread count is options.threads, raised to at least 1 and capped at the batch size:
    // threads 4 with a 2-file batch gives 2.
    const unsigned threads =
        static_cast<unsigned>(std::min<size_t>(std::max(options.threads, 1u), end - begin));
    std::vector<std::thread> pool;
    // The calling thread works as well, so only threads - 1 extra threads are started.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
}

// A file whose size cannot be read counts as 0 bytes when forming batches.
uint64_t sizeForBatching(const fs::path& file) {
    std::error_code ec;
    const auto n = fs::file_size(file, ec);
    return ec ? 0 : n;
}

}  // namespace

std::vector<size_t> importFiles(Catalogue& catalogue, std::optional<size_t> selected,
                                const std::vector<fs::path>& files, const ImportOptions& options,
                                PageScratchFile& scratch) {
    // Every extension is checked before anything else, so one unsupported file refuses the whole
    // import with nothing stored.
    for (const auto& f : files)
        if (!importFileKind(f))
            throw ImportRefused("不能导入“" + nameBytesShown(pathToUtf8(f.filename())) + "”：不支持的文件类型");
    // The limit counts all files up front: a catalogue holding kMaxEntries - 2 entries refuses a
    // 3-file import.
    if (catalogue.size() + files.size() > Catalogue::kMaxEntries)
        throw CatalogueLimitError("已达到最大目录数，" + std::to_string(Catalogue::kMaxEntries) +
                                  "\n另新建一文件吧!");
    if (selected && *selected >= catalogue.size()) throw std::out_of_range("selected entry out of range");

    // Name blocks are handed out in file order, each later than the one before,
    // so two pages stored in the same millisecond still get their own names.
    std::vector<std::string> nameBlocks(files.size());
    std::string last;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto kind = importFileKind(files[i]);
        if (!hasNameBlock(static_cast<uint8_t>(kind->pageKind))) continue;
        // Names come from nameBlockClock when it is set, otherwise from the local time now. Only
        // kinds with a name block take one; the other files keep an empty string.
        std::string name = options.nameBlockClock ? options.nameBlockClock() : nameBlockTimeNow();
        // When both names have 15 characters and the new one is not later than the last, the new
        // name becomes the last name with its millisecond digits 6..8 raised by one, so 005
        // becomes 006. This happens only when those three characters are all decimal digits.
        if (name.size() == 15 && last.size() == 15 && name <= last) {
            // Same or earlier millisecond: step the milliseconds (digits 6..8) on.
            const std::string digits = last.substr(6, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                const int ms = std::stoi(digits) + 1;
                name = last;
                if (ms <= 999) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "%03d", ms);
                    name.replace(6, 3, buf);
                }
            }
        }
        // last always follows the name actually handed out, so the next file is compared against
        // it.
        nameBlocks[i] = last = name;
    }

    // Every Word document of the import is turned into text in one go.
    std::vector<std::optional<std::string>> wordTexts(files.size());
    // wordText is called once with every Word document in file order. Its results are matched back
    // by position, and entries beyond a short result stay empty.
    if (options.wordText) {
        std::vector<size_t> word;
        std::vector<fs::path> documents;
        for (size_t i = 0; i < files.size(); ++i) {
            if (importFileKind(files[i])->pageKind != PageKind::Word) continue;
            word.push_back(i);
            documents.push_back(files[i]);
        }
        if (!documents.empty()) {
            auto texts = options.wordText(documents);
            for (size_t k = 0; k < word.size() && k < texts.size(); ++k) wordTexts[word[k]] = std::move(texts[k]);
        }
    }

    std::vector<PreparedPage> pages(files.size());
    std::vector<CatalogueEntry> records(files.size());
    std::vector<std::string> names(files.size());
    // A batch grows until the next file's size would pass batchBytes. The first file always joins,
    // so one file larger than batchBytes forms a batch by itself. For example, batchBytes of 64
    // MiB and files of 40, 30 and 20 MiB give the batches [40] and [30, 20].
    for (size_t begin = 0; begin < files.size();) {
        size_t end = begin;
        uint64_t bytes = 0;
        while (end < files.size() &&
               (end == begin || bytes + sizeForBatching(files[end]) <= options.batchBytes))
            bytes += sizeForBatching(files[end++]);
        prepareRange(files, begin, end, options, nameBlocks, wordTexts, pages);
        for (size_t i = begin; i < end; ++i) {
            // Appends run on this thread in file order, so positions increase with the file index.
            const uint64_t position = scratch.append(pages[i].item);
            // pageOffset holds position + 1 as an int32_t, so position + 1 must fit; position 0 is
            // stored as 1.
            if (position + 1 > static_cast<uint64_t>(INT32_MAX))
                throw TavloError("the page scratch file is full", MessageCode::SaveDataError);
            records[i] = pages[i].record;
            records[i].pageOffset = static_cast<int32_t>(position + 1);
            names[i] = std::move(pages[i].name);
            pages[i] = {};  // release the batch's bytes
        }
        begin = end;
    }

    std::vector<size_t> added;
    added.reserve(files.size());
    // Each entry is placed relative to the one added just before it, starting from selected.
    // importAddMode receives the position setting and the file's index.
    std::optional<size_t> at = selected;
    for (size_t i = 0; i < files.size(); ++i) {
        const size_t index = catalogue.myaddml(at, importAddMode(options.position, i), names[i], records[i]);
        // An insertion at index moves every already-added index at or after it up by one, so added
        // ends up holding the indices as they stand after the whole import.
        for (auto& a : added)
            if (a >= index) ++a;
        added.push_back(index);
        at = index;
    }
    return added;
}

}  // namespace tavlo
