#pragma once
// Upgrade files ("<base>-N.wsj", N = 1..20): later catalogue entries an author
// publishes beside a read-only or browse-mode e-book. Opening the e-book
// merges them (`getsjdata`); the author's side picks the main e-book and the
// next free number before saving one (the upgrade page of the settings).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "store/document.h"
#include "store/item_reader.h"

namespace tavlo {

namespace fs = std::filesystem;

inline constexpr int kMaxUpgradeFiles = 20;
inline constexpr const char* kUpgradeFileExtension = ".wsj";

// "<folder>/<base>-<n>.wsj"; base is the main document's identity without ".bj".
fs::path upgradeFilePath(const fs::path& folder, const std::string& baseName, int number);

// One accepted upgrade file, read for merging.
struct UpgradeFileData {
    int number = 0;          // 1 to 20; its entries get source number + 1
    UpgradeSource source;    // path and the positions of its sections
    std::vector<CatalogueEntry> entries;  // source and display flags already set
    std::string treeText;    // its catalogue tree text (GBK)
    // The custom caption when the file carries one (H+216 == 1): the title
    // before "!end!" and the status line after it (GBK).
    std::optional<std::pair<std::string, std::string>> caption;
};

struct UpgradeMerge {
    std::vector<UpgradeFileData> files;  // in number order, without gaps
    size_t entryCount() const;
};

// Whether `document` takes upgrades at all: opening mode 2 or 3 and an
// upgrade password set.
bool acceptsUpgrades(const Document& document);

// The reading half of `getsjdata`: looks for "<base>-1.wsj", "-2", ... in
// `folder` (the running program's folder) and stops at the first number that
// does not exist. A file with the wrong marker, a damaged body, or another
// upgrade password is skipped silently and the search goes on.
UpgradeMerge readUpgradeFiles(const Document& document, const fs::path& folder);

// Appends the merged entries to the document (records and catalogue) and
// returns the sources for its ItemReader ([0] = upgrade file 1). Upgrade file n
// keeps slot n - 1 even when an earlier one was skipped, so that source n + 1
// always finds its own file.
std::vector<UpgradeSource> applyUpgradeMerge(Document& document, const UpgradeMerge& merge);

// Both halves: does nothing (returns no sources) for a document that takes no
// upgrades.
std::vector<UpgradeSource> getsjdata(Document& document, const fs::path& folder);

// --- the author's side (choosing the main e-book) ---

// What the chosen main e-book allows.
struct UpgradeTarget {
    fs::path mainFile;
    std::string password;  // the main document's upgrade password (GBK)
    fs::path nextPath;     // the next free "<base>-N.wsj" beside the main file
    int number = 0;
};

// `ColorButton5Click` after the dialog: reads the main document of the
// e-book and finds the next free upgrade file beside it.
// Refusals throw TavloError with code 17 (not a document), 23 (normal opening
// mode), 19 (no upgrade password) or 20 (twenty files exist). Returns nothing
// when the executable carries no document (silent stop).
std::optional<UpgradeTarget> chooseUpgradeMain(const fs::path& mainFile);

// `ColorButton4Click`'s check: code 18 when the typed password differs from
// the main one, 21 when no main file was chosen.
void checkUpgradePassword(const std::optional<UpgradeTarget>& target, const std::string& typedGbk);

}  // namespace tavlo
