// A web page taken in by an import: the page bytes are the input, its folder
// is a fixed tree with files beside it, in sub-folders, in its ".files"
// folder, one with a GBK name, and links that lead out of the tree.
//
// Invariants:
// - nothing crashes; the references, body text and converted page are bounded
//   by the page size;
// - every file or folder found for the page, and every reference resolved,
//   lies inside the page's folder tree (never the file beside the folder);
// - packing the page and unpacking the pack gives the page and copies of
//   files of the tree, and nothing written beside the page;
// - nothing is written outside the unpack target.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_io.h"
#include "fuzz_support.h"
#include "import/html_import.h"
#include "webfolder/packed_folder.h"
#include "webfolder/page_references.h"

namespace fs = std::filesystem;
using namespace tavlo;
using tavlo::fuzz::Scratch;

namespace {

constexpr std::string_view kOutsideContent = "the file outside the page folder";

// Every file of the tree with distinct content, so an unpacked copy names its source.
const std::vector<std::pair<std::string, std::string>> kTreeFiles = {
    {"a.gif", "GIF89a a"},
    {"b c.png", "png b c"},
    {"\xE4\xB8\xAD\xE6\x96\x87.jpg", "jpg utf-8 name"},
    {"\xCD\xBC.png", "png gbk name"},
    {"sub/d.css", "p { background: url(../a.gif) }"},
    {"sub/deep/e.js", "var e = 1;"},
    {"page.files/f.png", "png in the page folder"},
    {"page_files/g.png", "png in the other page folder"},
};

fs::path site(const Scratch& s) { return s.root() / "site"; }

void buildTree(const Scratch& s) {
    fs::create_directories(site(s));
    for (const auto& [name, content] : kTreeFiles) {
        const fs::path file = site(s) / fs::path(name);
        fs::create_directories(file.parent_path());
        fuzz::writeBytes(file, content);
    }
    fuzz::writeBytes(site(s) / "page.htm", "");
    fuzz::writeBytes(s.root() / "outside.txt", kOutsideContent);
    fs::create_symlink("../outside.txt", site(s) / "out.txt");
    fs::create_directory_symlink("..", site(s) / "up");
}

std::set<std::string> treeListing(const Scratch& s) {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(site(s)); it != fs::recursive_directory_iterator(); ++it)
        names.insert(it->path().lexically_relative(site(s)).string());
    return names;
}

bool insideTree(const fs::path& base, const fs::path& p) {
    std::error_code ec;
    const fs::path rel = fs::weakly_canonical(p, ec).lexically_relative(base);
    return !ec && !rel.empty() && *rel.begin() != ".." && rel != ".";
}

size_t totalSize(const std::vector<std::string>& v) {
    size_t n = 0;
    for (const auto& s : v) n += s.size();
    return n;
}

void checkPack(const Scratch& s, const fs::path& page, std::string_view html) {
    Bytes pack;
    try {
        pack = packImportedWebPage(page, 1);
    } catch (const TavloError&) {
        return;
    }
    std::set<std::string> contents;
    for (const auto& [name, content] : kTreeFiles) contents.insert(content);
    const UnpackResult unpacked = unpackFolder(pack, s.target());
    FUZZ_CHECK(unpacked.sawEndRecord && unpacked.consumed == pack.size());
    FUZZ_CHECK(unpacked.pagePath == s.target() / "page.htm");
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(s.target())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string content = fuzz::readBytes(entry.path());
        if (entry.path() == unpacked.pagePath)
            FUZZ_CHECK(content == html);
        else
            FUZZ_CHECK(contents.count(content) == 1);  // a copy of a file of the tree, never the outside file
    }
    FUZZ_CHECK(files == unpacked.files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch("html-import");
    static const std::set<std::string> listing = [] {
        scratch.clear();
        buildTree(scratch);
        return treeListing(scratch);
    }();
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const fs::path page = site(scratch) / "page.htm";
    std::error_code ec;
    fs::remove_all(scratch.target(), ec);
    fs::create_directories(scratch.target());
    fuzz::writeBytes(page, html);
    const fs::path base = fs::canonical(site(scratch));

    // Each reference is a piece of the page; pieces may nest but never add up
    // to more than a few times the page.
    const auto targets = pageReferenceTargets(html);
    FUZZ_CHECK(totalSize(targets) <= 4 * html.size());

    const std::string utf8 = htmlToUtf8(html);
    FUZZ_CHECK(utf8.size() <= 3 * html.size());
    const auto references = htmlLocalReferences(utf8);
    FUZZ_CHECK(totalSize(references) <= 2 * utf8.size());
    const std::string body = htmlBodyText(utf8);
    FUZZ_CHECK(body.size() <= 2 * utf8.size());

    for (size_t i = 0; i < references.size() && i < 64; ++i) {
        const fs::path rel = resolveLocalReference(site(scratch), references[i]);
        if (rel.empty()) continue;
        FUZZ_CHECK(rel.is_relative() && *rel.begin() != "..");
        FUZZ_CHECK(insideTree(base, base / rel) && fs::is_regular_file(base / rel));
    }

    const PageFiles local = localPageFiles(page);
    for (const auto& folder : local.folders)
        FUZZ_CHECK(insideTree(base, folder) && fs::is_directory(fs::symlink_status(folder)));
    for (const auto& file : local.files) {
        FUZZ_CHECK(insideTree(base, file) && fs::is_regular_file(fs::symlink_status(file)));
        FUZZ_CHECK(file != base / "page.htm");
    }

    checkPack(scratch, page, html);

    // Nothing beside the page changed, and nothing was written outside the target.
    FUZZ_CHECK(treeListing(scratch) == listing);
    scratch.checkOnlyTargetAnd({site(scratch), scratch.root() / "outside.txt"});
    return 0;
}
