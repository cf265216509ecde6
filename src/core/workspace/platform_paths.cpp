/*
 * Works out the per-user folders from the XDG variables and the home folder, or lays them all out
 * below one root. A variable counts only when it holds an absolute path. When XDG_RUNTIME_DIR is
 * unusable, tempDir also serves as the runtime folder. getmypath maps kinds 1 and 2 to the system
 * and temporary folders.
 */
#include "workspace/platform_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tavlo {

namespace {

fs::path homeDirectory(const std::function<const char*(const char*)>& env) {
    // HOME counts only when it is absolute; otherwise the passwd entry of the real user id is
    // used, and a per-uid folder under /tmp when neither gives a path.
    if (const char* home = env("HOME"); home && *home == '/') return home;
    struct passwd pw;
    struct passwd* result = nullptr;
    // If the passwd strings do not fit in this buffer, getpwuid_r returns an error and the /tmp
    // fallback is taken.
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return fs::path("/tmp") / ("tavlo-" + std::to_string(::getuid()));
}

// An XDG variable counts only when it holds an absolute path.
fs::path xdgDirectory(const std::function<const char*(const char*)>& env, const char* name,
                      const fs::path& fallback) {
    const char* value = env(name);
    if (value && *value == '/') return value;
    return fallback;
}

}  // namespace

PlatformPaths PlatformPaths::fromEnvironment(const std::function<const char*(const char*)>& getenv) {
    // A null getenv means the process environment.
    const std::function<const char*(const char*)> env =
        getenv ? getenv : [](const char* name) -> const char* { return std::getenv(name); };
    const fs::path home = homeDirectory(env);
    PlatformPaths paths;
    paths.settingsDir = xdgDirectory(env, "XDG_CONFIG_HOME", home / ".config") / "tavlo";
    paths.systemDir = xdgDirectory(env, "XDG_DATA_HOME", home / ".local" / "share") / "tavlo";
    paths.tempDir = xdgDirectory(env, "XDG_CACHE_HOME", home / ".cache") / "tavlo";
    const char* runtime = env("XDG_RUNTIME_DIR");
    paths.runtimeDir = (runtime && *runtime == '/') ? fs::path(runtime) : paths.tempDir;
    return paths;
}

PlatformPaths PlatformPaths::under(const fs::path& root) {
    PlatformPaths paths;
    paths.settingsDir = root / "config";
    paths.systemDir = root / "data";
    paths.tempDir = root / "cache";
    paths.runtimeDir = root / "runtime";
    return paths;
}

fs::path getmypath(const PlatformPaths& paths, int kind) {
    if (kind == 1) return paths.systemDir;
    if (kind == 2) return paths.tempDir;
    // Any kind other than 1 or 2 is refused with an exception.
    throw std::invalid_argument("getmypath: kind must be 1 or 2");
}

}  // namespace tavlo
