// Changing a password refuses what the document could not keep: a password
// longer than its slot, and a rewrite of a read-only file. A refusal changes
// neither the session nor the file.
#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "document/password_slot.h"
#include "store/document_reader.h"
#include "store/document_session.h"
#include "store/save_io.h"
#include "support/sample_data.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

// The exception each case expects: TooLong is PasswordTooLong, ReadOnlyFile is SaveRefused, and
// None is no exception.
enum class Refusal { None, TooLong, ReadOnlyFile };

TEST(PasswordChange, RefusesWhatTheDocumentCannotKeep) {
    struct Case {
        const char* label;
        std::string password;  // GBK
        bool readOnlyFile;
        bool rewriteFile;
        Refusal refusal;
    };
    // The slot holds 12 GBK bytes and each Chinese character takes two: six characters are 12
    // bytes and fit, seven are 14, twelve letters fit, thirteen do not, and "a" before six
    // characters makes 13.
    const Case cases[] = {
        {"six Chinese characters fill the slot", gbk("六个汉字密码"), false, true, Refusal::None},
        {"seven Chinese characters are 14 bytes", gbk("七个汉字的密码"), false, true, Refusal::TooLong},
        {"twelve letters fit", "abcdefghijkl", false, true, Refusal::None},
        {"thirteen letters do not", "abcdefghijklm", false, true, Refusal::TooLong},
        {"a half character over the limit", "a" + gbk("六个汉字密码"), false, true, Refusal::TooLong},
        {"a read-only file is not rewritten", "abc", true, true, Refusal::ReadOnlyFile},
        {"without a rewrite the file's mode does not matter", "abc", true, false, Refusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path path = dir / "doc.tdk";
        writeFile(path, buildDocument(sampleDocumentSpec()));
        DocumentSession session = DocumentSession::open(path, emptyScratchFiles(dir / "run"));
        // The mode is made read-only after the session has opened the file, and before is read
        // afterwards, so the comparison covers only what changePassword did.
        if (c.readOnlyFile) fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
        const Bytes before = readFile(path);

        bool tooLong = false, readOnly = false;
        try {
            // The old password given is empty, matching the document's opening password as the
            // refusal check below shows; the last argument chooses whether the file is rewritten.
            session.changePassword(1, "", c.password, c.rewriteFile);
        } catch (const PasswordTooLong& e) {
            tooLong = true;
            EXPECT_EQ(std::string(e.what()), std::string(kPasswordTooLongText));
        } catch (const SaveRefused& e) {
            readOnly = true;
            EXPECT_EQ(std::string(e.what()), kReadOnlyTargetText);
        }
        EXPECT_EQ(tooLong, c.refusal == Refusal::TooLong);
        EXPECT_EQ(readOnly, c.refusal == Refusal::ReadOnlyFile);
        // A refusal leaves the session's password, its change state and the file's bytes
        // untouched.
        if (c.refusal != Refusal::None) {
            EXPECT_EQ(session.document().passwords.open, "");
            EXPECT_EQ(session.changeState(), ChangeState::NamedUnchanged);
            EXPECT_EQ(readFile(path), before);
            continue;
        }
        EXPECT_EQ(session.document().passwords.open, c.password);
        // Without a rewrite only the session holds the new password, so there is no file to check.
        if (!c.rewriteFile) continue;
        // The stored password opens the document; nothing was cut.
        OpenOptions open;
        open.password = c.password;
        EXPECT_EQ(openDocument(path, open).passwords.open, c.password);
    }
}

}  // namespace
