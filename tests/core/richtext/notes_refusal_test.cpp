// Which notes can be stored: a note that would break the notes text (a body
// line that ends it early, a title that can never be found) or overflow it
// is refused with the reason, before anything is written.

#include <gtest/gtest.h>

#include "common/gbk.h"
#include "richtext/notes_text.h"

namespace tavlo {
namespace {

TEST(NoteRefusal, RefusesWhatWouldBreakTheNotesText) {
    struct Case {
        const char* what;
        std::string title;
        std::string body;
        bool refused;
        const char* messagePart;
    };
    const std::string longTitle(kMaxNoteTitleBytes + 1, 'a');
    const Case cases[] = {
        {"plain note", utf8ToGbk("长城"), utf8ToGbk("万里长城\r\n第二行"), false, ""},
        {"empty title", "", "x", true, "注释标题和内容都不能为空!"},
        {"empty body", "t", "", true, "注释标题和内容都不能为空!"},
        {"title with line break", "a\r\nb", "x", true, "不能分行"},
        {"title at the limit", std::string(kMaxNoteTitleBytes, 'a'), "x", false, ""},
        {"title over the limit", longTitle, "x", true, "太长"},
        {"end marker inside the body", "t", "one\r\n....\r\ntwo", true, "...."},
        {"end marker as the last line", "t", "one\n....", true, "...."},
        {"dots that are not the marker", "t", "...\r\n.....\r\n..t", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refusal = noteRefusal("", c.title, c.body);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) EXPECT_NE(refusal->find(c.messagePart), std::string::npos) << *refusal;
        // What is accepted reads back as written.
        if (!refusal) EXPECT_EQ(findNote(*addNote("", c.title, c.body), c.title), c.body);
    }
}

TEST(NoteRefusal, NotesTextHasALimit) {
    const std::string full(kMaxNotesTextBytes - 20, 'x');
    EXPECT_FALSE(noteRefusal(full, "t", "b"));
    EXPECT_TRUE(noteRefusal(full, "title", std::string(20, 'b')));
}

}  // namespace
}  // namespace tavlo
