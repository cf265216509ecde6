// Opening documents by double-click: the desktop entry, the MIME type and
// the default application, set with the desktop's own tools.
#include "tools/desktop_association.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "common/child_process.h"
#include "common/file_io.h"
#include "support/document_builder.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

TEST(DesktopAssociation, ExecLinesQuoteWhatTheDesktopWouldRead) {
    struct Case {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/usr/bin/tavlo", "\"/usr/bin/tavlo\""},
        {"/opt/my apps/tavlo", "\"/opt/my apps/tavlo\""},
        {"/x/$HOME`id`/a\"b\\c", "\"/x/\\$HOME\\`id\\`/a\\\"b\\\\c\""},
        {"/x/100%/tavlo", "\"/x/100%%/tavlo\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quotedExecArgument(c.path), c.quoted) << c.path;
    const std::string entry = desktopEntryText("/opt/书/tavlo");
    EXPECT_NE(entry.find("\nExec=\"/opt/书/tavlo\" %f\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=application/x-tavlo-document;\n"), std::string::npos);
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A private XDG data and config home, outside any desktop session, for the
// length of a test.
struct PrivateXdgHome {
    test::TempDir dir;
    fs::path data = dir / "data";
    ScopedEnv dataHome{"XDG_DATA_HOME", data.string()};
    ScopedEnv configHome{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", ""};
    PrivateXdgHome() { fs::create_directories(dir / "config"); }
};

TEST(DesktopAssociation, TheDesktopOpensDocumentsWithTheProgramAfterInstalling) {
    if (findProgram("xdg-mime").empty() || findProgram("update-mime-database").empty())
        GTEST_SKIP() << "xdg-utils or shared-mime-info is not installed";
    const PrivateXdgHome home;
    const test::TempDir& dir = home.dir;
    const fs::path& data = home.data;

    EXPECT_FALSE(documentAssociationIsDefault());
    // Nothing installed yet: the start-up refresh makes nothing.
    EXPECT_FALSE(refreshDocumentAssociation(data, "/opt/tavlo/tavlo"));
    EXPECT_FALSE(fs::exists(data / "applications" / kDesktopEntryName));

    ASSERT_EQ(installDocumentAssociation(data, "/opt/tavlo/tavlo"), AssociationResult::Done);
    EXPECT_TRUE(documentAssociationIsDefault());
    // The MIME database the desktop reads now maps the extension to the type.
    const Bytes globs = readFile(data / "mime" / "globs2");
    EXPECT_NE(std::string(globs.begin(), globs.end()).find("application/x-tavlo-document:*.tdk"), std::string::npos);

    // The program moved: the entry follows it at the next start, once.
    EXPECT_TRUE(refreshDocumentAssociation(data, "/home/u/tavlo"));
    EXPECT_FALSE(refreshDocumentAssociation(data, "/home/u/tavlo"));
    const Bytes entry = readFile(data / "applications" / kDesktopEntryName);
    EXPECT_NE(std::string(entry.begin(), entry.end()).find("Exec=\"/home/u/tavlo\" %f"), std::string::npos);
}

TEST(DesktopAssociation, ADoubleClickedDocumentStartsTheProgram) {
    if (findProgram("xdg-mime").empty() || findProgram("update-mime-database").empty() || findProgram("gio").empty() ||
        findProgram("xdg-open").empty())
        GTEST_SKIP() << "xdg-utils, shared-mime-info or gio is not installed";
    const PrivateXdgHome home;
    const test::TempDir& dir = home.dir;
    const fs::path& data = home.data;
    // The program stands in as a script that notes the file it was given.
    const fs::path program = dir / "bin" / "tavlo";
    const fs::path opened = dir / "opened.txt";
    fs::create_directories(program.parent_path());
    const std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + "'\n";
    writeFile(program, Bytes(script.begin(), script.end()));
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_EQ(installDocumentAssociation(data, program.string()), AssociationResult::Done);

    const fs::path document = dir / "文书.tdk";
    const Bytes bytes = test::buildDocument(test::DocumentSpec{});
    writeFile(document, bytes);
    // What a file manager does on a double click: GLib's opener, and
    // xdg-open as a GNOME session runs it (it hands the file to gio; its
    // desktop-less fallback sniffs content with file(1) and never sees
    // desktop types).
    struct Case {
        std::vector<std::string> opener;
        const char* desktop;
    } cases[] = {{{"gio", "open", document.string()}, ""}, {{"xdg-open", document.string()}, "GNOME"}};
    for (const Case& c : cases) {
        const std::vector<std::string>& opener = c.opener;
        SCOPED_TRACE(opener.front());
        const ScopedEnv session("XDG_CURRENT_DESKTOP", c.desktop);
        fs::remove(opened);
        ASSERT_TRUE(runChild(opener, std::chrono::seconds(20)).succeeded());
        bool seen = false;
        for (int i = 0; i < 200 && !seen; ++i) {
            seen = fs::exists(opened) && fs::file_size(opened) > 0;
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(seen);
        const Bytes got = readFile(opened);
        EXPECT_EQ(std::string(got.begin(), got.end()), document.string());
    }
}

}  // namespace
}  // namespace tavlo
