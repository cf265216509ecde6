/*
 * Resolves paths for removal and compares them with root folders component by component, so
 * removal can reach only below a given root. removeTreeInside combines the two steps: it refuses
 * any path not strictly inside one of the roots, then removes the resolved path.
 */
#include "workspace/safe_remove.h"

#include <algorithm>

namespace tavlo {

namespace {

fs::path withoutTrailingSeparator(fs::path p) {
    p = p.lexically_normal();
    // "/a/b/" normalises to a path with an empty file name, so its parent "/a/b" is taken; the
    // root "/" itself is left as it is.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

}  // namespace

std::optional<fs::path> resolveForRemoval(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    absolute = withoutTrailingSeparator(absolute);
    const fs::path name = absolute.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // Only the parent is made canonical, so a link at the final name is removed as a link;
    // weakly_canonical also accepts parts that do not exist yet.
    fs::path parent = fs::weakly_canonical(absolute.parent_path(), ec);
    if (ec) return std::nullopt;
    return withoutTrailingSeparator(parent) / name;
}

bool isStrictlyInside(const fs::path& path, const fs::path& root) {
    const auto target = resolveForRemoval(path);
    if (!target) return false;
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec || root.empty()) return false;
    base = withoutTrailingSeparator(base);
    auto b = base.begin();
    auto t = target->begin();
    // The comparison is by component, so "/x/ab" is not inside "/x/a" even though its text begins
    // the same way.
    for (; b != base.end(); ++b, ++t) {
        if (t == target->end() || *b != *t) return false;
    }
    // A target equal to the root has no component left over, so it is not inside.
    return t != target->end();
}

bool removeTreeInside(const fs::path& path, std::span<const fs::path> roots, bool recreate) {
    const bool allowed =
        std::any_of(roots.begin(), roots.end(), [&](const fs::path& r) { return isStrictlyInside(path, r); });
    if (!allowed) return false;
    // The check above already succeeded through resolveForRemoval, so a value is present here.
    const fs::path target = *resolveForRemoval(path);
    std::error_code ec;
    fs::remove_all(target, ec);
    // Success needs both no error and nothing left at the path, not even a link.
    bool ok = !ec && !fs::exists(fs::symlink_status(target, ec));
    // With recreate set, the result also requires that the folder is made anew.
    if (recreate) ok = fs::create_directories(target, ec) && ok;
    return ok;
}

}  // namespace tavlo
