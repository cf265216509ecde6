/*
 * Finds, checks and merges the numbered upgrade files beside an e-book, and on the author's side
 * picks the main e-book and the next free number. readUpgradeFiles calls readOne for each number
 * from 1 up to the first missing file. It keeps only files whose header marks an upgrade file and
 * whose upgrade password equals the main document's. applyUpgradeMerge then appends their entries
 * and tree text to the document and returns one source slot per file number. chooseUpgradeMain and
 * checkUpgradePassword guard the saving of a new file; each refusal is a TavloError with a message
 * code.
 */
#include "upgrade/upgrade_files.h"

#include "common/file_io.h"
#include "document/document_header.h"
#include "document/extension_block.h"
#include "package/slot_table.h"
#include "store/document_reader.h"

namespace tavlo {

namespace {

// Merged entries keep only the word-wrap part of their display flags.
uint8_t mergedDisplayFlags(uint8_t flags) { return flags >= 10 ? 10 : 0; }

// Returns nothing for a file too short for a header, one whose header is not an upgrade file's, or
// one with a different upgrade password. The header is read alone first, so a non-upgrade file is
// never loaded whole. main must carry an upgrade password, which readUpgradeFiles ensures through
// acceptsUpgrades.
std::optional<UpgradeFileData> readOne(const Document& main, const fs::path& path, int number) {
    OpenOptions options;
    options.origin = DocumentOrigin::UpgradeFile;
    const uint64_t size = fileSize(path);
    if (size < DocumentHeader::kSize) return std::nullopt;
    const DocumentHeader header = DocumentHeader::fromBytes(readFileRange(path, 0, DocumentHeader::kSize));
    if (!header.isUpgradeFile()) return std::nullopt;

    const Document up = loadDocument(path, options);
    if (!up.passwords.upgrade || *up.passwords.upgrade != *main.passwords.upgrade) return std::nullopt;

    UpgradeFileData data;
    data.number = number;
    data.source = UpgradeSource{path, up.bases.page, up.bases.link, up.bases.music};
    data.entries = up.entries;
    for (auto& e : data.entries) {
        // Source 0 is the main document, so upgrade file n tags its entries with n + 1. For
        // example, file 3 gives source 4, which is found at sources[2]. Display flags of 12 become
        // 10, and flags of 3 become 0.
        e.source = static_cast<uint8_t>(number + 1);
        e.displayFlags = mergedDisplayFlags(e.displayFlags);
    }
    data.treeText = up.catalogue.toTreeText();
    if (up.header.hasCustomCaption())
        data.caption = std::make_pair(up.extension.captionTitle(), up.extension.captionStatusLine());
    return data;
}

}  // namespace

fs::path upgradeFilePath(const fs::path& folder, const std::string& baseName, int number) {
    return folder / pathFromUtf8(baseName + "-" + std::to_string(number) + kUpgradeFileExtension);
}

size_t UpgradeMerge::entryCount() const {
    size_t n = 0;
    for (const auto& f : files) n += f.entries.size();
    return n;
}

bool acceptsUpgrades(const Document& document) {
    return (document.openingMode == OpeningMode::ReadOnly || document.openingMode == OpeningMode::Browse) &&
           document.passwords.upgrade.has_value();
}

UpgradeMerge readUpgradeFiles(const Document& document, const fs::path& folder) {
    UpgradeMerge merge;
    if (!acceptsUpgrades(document)) return merge;
    const std::string base = document.extension.upgradeBaseName();
    // A missing -2 stops the search even when -3 exists, while a -2 that is rejected or throws
    // does not stop it.
    for (int n = 1; n <= kMaxUpgradeFiles; ++n) {
        const fs::path path = upgradeFilePath(folder, base, n);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) break;  // a gap ends the search
        try {
            if (auto data = readOne(document, path, n)) merge.files.push_back(std::move(*data));
        } catch (const TavloError&) {
            // A damaged upgrade file is passed over like one with a wrong marker.
        }
    }
    return merge;
}

std::vector<UpgradeSource> applyUpgradeMerge(Document& document, const UpgradeMerge& merge) {
    std::vector<UpgradeSource> sources;
    if (merge.files.empty()) return sources;
    std::string tree = document.catalogue.toTreeText();
    for (const auto& f : merge.files) {
        // Files are merged in number order while the total stays within kMaxEntries. The first
        // file that would go past it ends the merge, so it and every later file are left out.
        if (document.entries.size() + f.entries.size() > kMaxEntries) break;
        // Grows the list up to the file's number, so a skipped earlier number leaves a default
        // slot. For example, with only file 2 accepted there are two slots, and file 2 sits at
        // index 1.
        if (sources.size() < static_cast<size_t>(f.number)) sources.resize(static_cast<size_t>(f.number));
        sources[static_cast<size_t>(f.number) - 1] = f.source;
        document.entries.insert(document.entries.end(), f.entries.begin(), f.entries.end());
        // A line break keeps the main tree's last line from running into the first line of the
        // appended tree text.
        if (!tree.empty() && tree.back() != '\n') tree += "\r\n";
        tree += f.treeText;
    }
    document.catalogue = CatalogueTree::fromTreeText(tree);
    // The tree text decides the node count, as on opening.
    document.entries.resize(document.catalogue.size());
    return sources;
}

std::vector<UpgradeSource> getsjdata(Document& document, const fs::path& folder) {
    return applyUpgradeMerge(document, readUpgradeFiles(document, folder));
}

std::optional<UpgradeTarget> chooseUpgradeMain(const fs::path& mainFile) {
    // The slot reader in mode 2: the start of the e-book's main document.
    ExecutableDocumentState unused;
    // A start of 0 or less means the executable carries no main document, and the caller gets
    // nothing instead of an error.
    const int start = iniopenfile(mainFile, kMainDocumentSlot, 2, unused);
    if (start <= 0) return std::nullopt;
    // One BadFormat error is reused for a read past the end, a wrong marker and a FormatError
    // while loading, so all three reach the user alike.
    const TavloError badFormat(messageText(MessageCode::BadFormat), MessageCode::BadFormat);
    Bytes head;
    try {
        head = readFileRange(mainFile, static_cast<uint64_t>(start), DocumentHeader::kSize);
    } catch (const IoError&) {
        throw badFormat;  // the slot points past the end of the file
    }
    const DocumentHeader header = DocumentHeader::fromBytes(head);
    if (header.marker() != kDocumentMarker) throw badFormat;

    OpenOptions options;
    options.base = static_cast<uint64_t>(start);
    options.origin = DocumentOrigin::ExecutableMain;
    Document doc;
    try {
        doc = loadDocument(mainFile, options);
    } catch (const FormatError&) {
        throw badFormat;
    }
    if (doc.extension.lastOpeningMode() == 1)
        throw TavloError(messageText(MessageCode::MainFileModeWrong), MessageCode::MainFileModeWrong);
    if (!doc.passwords.upgrade)
        throw TavloError(messageText(MessageCode::UpgradePasswordEmpty), MessageCode::UpgradePasswordEmpty);

    UpgradeTarget target;
    target.mainFile = mainFile;
    target.password = *doc.passwords.upgrade;
    const fs::path folder = mainFile.parent_path();
    const std::string base = doc.extension.upgradeBaseName();
    int n = 1;
    std::error_code ec;
    while (n <= kMaxUpgradeFiles && fs::exists(upgradeFilePath(folder, base, n), ec)) ++n;
    if (n > kMaxUpgradeFiles)
        throw TavloError(messageText(MessageCode::TooManyUpgradeFiles), MessageCode::TooManyUpgradeFiles);
    target.number = n;
    target.nextPath = upgradeFilePath(folder, base, n);
    return target;
}

void checkUpgradePassword(const std::optional<UpgradeTarget>& target, const std::string& typedGbk) {
    // The mismatch test comes first. With no target, an empty typed password passes it and then
    // fails as no main file chosen, while any other typed text fails as a mismatch. On return,
    // target holds a value with a non-empty password.
    const std::string remembered = target ? target->password : std::string();
    if (typedGbk != remembered)
        throw TavloError(messageText(MessageCode::UpgradePasswordMismatch), MessageCode::UpgradePasswordMismatch);
    if (remembered.empty())
        throw TavloError(messageText(MessageCode::ChooseMainFileFirst), MessageCode::ChooseMainFileFirst);
}

}  // namespace tavlo
