/*
 * Keeps annotations in one notes text: each note is the line ".." plus its title, then the body
 * lines, then a line "...." that ends it, written with CRLF line ends. splitLines cuts the text
 * into line ranges, and locate uses them to find the first note with a given title and its end
 * line. addNote and findNote build on both. noteRefusal checks a title and body before they are
 * added and returns the message to show.
 */
#include "richtext/notes_text.h"

#include <vector>

namespace tavlo {
namespace {

struct Line {
    // end excludes the '\n' and a '\r' before it; next is past the '\n', or the text size for a
    // last line without one.
    size_t start, end, next;  // text [start, end), next line starts at next
};

std::vector<Line> splitLines(std::string_view s) {
    std::vector<Line> lines;
    size_t pos = 0;
    // Empty text gives no lines, and a final '\n' does not add an empty line.
    while (pos < s.size()) {
        size_t nl = s.find('\n', pos);
        size_t next = nl == std::string_view::npos ? s.size() : nl + 1;
        size_t end = nl == std::string_view::npos ? s.size() : nl;
        if (end > pos && s[end - 1] == '\r') --end;
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

// Index of the title line of a note and of its "...." line (or the last line).
std::optional<std::pair<size_t, size_t>> locate(std::string_view notes, const std::vector<Line>& lines,
                                                std::string_view title) {
    const std::string head = ".." + std::string(title);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (notes.substr(lines[i].start, lines[i].end - lines[i].start) != head) continue;
        size_t j = i + 1;
        while (j < lines.size() && notes.substr(lines[j].start, lines[j].end - lines[j].start) != "....") ++j;
        return std::make_pair(i, j < lines.size() ? j : lines.size() - 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> addNote(std::string_view notes, std::string_view title, std::string_view body) {
    if (title.empty() || body.empty()) return std::nullopt;
    std::string out(notes);
    const auto lines = splitLines(notes);
    if (auto found = locate(notes, lines, title)) {
        // Removes the old note from its title line through its end line, so the replacement goes
        // to the end of the text rather than in place.
        out.erase(lines[found->first].start, lines[found->second].next - lines[found->first].start);
    }
    // Keeps the new title on a line of its own.
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out.append("..").append(title).append("\r\n");
    out.append(body);
    if (out.back() != '\n') out += "\r\n";
    out += "....\r\n";
    return out;
}

std::optional<std::string> noteRefusal(std::string_view notes, std::string_view gbkTitle,
                                       std::string_view gbkBody) {
    // Checks run in order and the first failure's message is returned, nullopt meaning the note
    // may be added; the size check counts 12 bytes beyond title and body: ".." and CRLF (4), a
    // CRLF after the body (2), "...." and CRLF (6).
    if (gbkTitle.empty() || gbkBody.empty()) return std::string("注释标题和内容都不能为空!");
    if (gbkTitle.find_first_of("\r\n") != std::string_view::npos) return std::string("注释标题不能分行!");
    if (gbkTitle.size() > kMaxNoteTitleBytes)
        return "注释标题太长，最多" + std::to_string(kMaxNoteTitleBytes) + "个字节!";
    // A body line holding only "...." would be read by locate as the note's end.
    for (const Line& line : splitLines(gbkBody))
        if (gbkBody.substr(line.start, line.end - line.start) == "....")
            return std::string("注释内容中不能有只含“....”的行，它是注释的结束标记!");
    // Title line, body, end line and their line ends.
    if (notes.size() + gbkTitle.size() + gbkBody.size() + 12 > kMaxNotesTextBytes)
        return std::string("注释太多太长，文书的注释最多8M字节!");
    return std::nullopt;
}

std::optional<std::string> findNote(std::string_view notes, std::string_view title) {
    const auto lines = splitLines(notes);
    auto found = locate(notes, lines, title);
    if (!found) return std::nullopt;
    size_t from = lines[found->first].next;
    // When the title line is the last line the body is empty; without an end line, the body runs
    // to the start of the last line.
    size_t to = found->second > found->first ? lines[found->second].start : from;
    if (to < from) to = from;
    std::string body(notes.substr(from, to - from));
    // Drops the line end before the end line, one '\n' and then one '\r'.
    if (!body.empty() && body.back() == '\n') body.pop_back();
    if (!body.empty() && body.back() == '\r') body.pop_back();
    return body;
}

}  // namespace tavlo
