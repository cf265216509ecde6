/*
 * Checks how chooseProgramStart picks a start mode from the requested StartKind and the slots of
 * the given program file. A program with a filled main slot opens as a reader, but only for
 * StartKind::Editor. A help request needs a help slot, and a file that does not exist gives Editor
 * or HelpMissing.
 */
#include "package/program_start.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "support/document_builder.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

TEST(ProgramStart, DecidedByTheSlotsOfTheOwnFile) {
    test::TempDir dir;
    const Bytes doc = test::buildDocument(test::DocumentSpec{});
    writeFile(dir / "bare", test::fakeElfProgram());
    writeFile(dir / "help-only", test::buildExecutable(test::fakeElfProgram(), std::nullopt, doc));
    writeFile(dir / "ebook", test::buildExecutable(test::fakeElfProgram(), doc, doc));
    Bytes marker256 = test::buildExecutable(test::fakeElfProgram(), doc);
    // Byte 940 holds the main slot marker, so overwriting it with exactly 256 makes an otherwise
    // full e-book read as empty.
    writeI32(&marker256[940], 256);  // exactly 256 counts as empty
    writeFile(dir / "marker256", marker256);

    struct Case {
        const char* program;
        StartKind kind;
        ProgramStart expected;
    };
    // The StartKind chosen decides the result as much as the file does: the same "ebook" gives
    // Reader, Editor or Help.
    const Case cases[] = {
        {"bare", StartKind::Editor, ProgramStart::Editor},
        {"help-only", StartKind::Editor, ProgramStart::Editor},
        {"ebook", StartKind::Editor, ProgramStart::Reader},
        {"marker256", StartKind::Editor, ProgramStart::Editor},
        {"ebook", StartKind::Document, ProgramStart::Editor},
        {"ebook", StartKind::HelpDocument, ProgramStart::Help},
        {"help-only", StartKind::HelpDocument, ProgramStart::Help},
        {"bare", StartKind::HelpDocument, ProgramStart::HelpMissing},
        {"missing", StartKind::Editor, ProgramStart::Editor},
        {"missing", StartKind::HelpDocument, ProgramStart::HelpMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " kind " + std::to_string(static_cast<int>(c.kind)));
        EXPECT_EQ(chooseProgramStart(c.kind, dir / c.program), c.expected);
    }
}

}  // namespace
}  // namespace tavlo
