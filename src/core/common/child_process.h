#pragma once
// Running another program and waiting for it: a program started is not a
// program that worked, so the caller gets its exit status. Arguments go to
// the program as they are (no shell reads them).

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tavlo {

struct ChildResult {
    bool started = false;
    bool timedOut = false;  // killed after the time allowed
    int exitCode = -1;      // when it exited by itself
    int signal = 0;         // when a signal ended it
    bool succeeded() const { return started && !timedOut && signal == 0 && exitCode == 0; }
};

// Runs argv[0] (looked up in PATH) with standard input from /dev/null and its
// output and errors appended to `log` (discarded when empty); waits at most
// `timeout`, then kills it.
ChildResult runChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     const std::filesystem::path& log = {});

// The full path of a program found in PATH, or empty.
std::filesystem::path findProgram(const std::string& name);

}  // namespace tavlo
