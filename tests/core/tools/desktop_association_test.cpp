// Opening documents by double-click: the desktop entry, the MIME type and
// the default application, set with the desktop's own tools.
#include "tools/desktop_association.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "common/child_process.h"
#include "common/file_io.h"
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

TEST(DesktopAssociation, TheDesktopOpensDocumentsWithTheProgramAfterInstalling) {
    if (findProgram("xdg-mime").empty() || findProgram("update-mime-database").empty())
        GTEST_SKIP() << "xdg-utils or shared-mime-info is not installed";
    test::TempDir dir;
    const fs::path data = dir / "data";
    const ScopedEnv dataHome("XDG_DATA_HOME", data.string());
    const ScopedEnv configHome("XDG_CONFIG_HOME", (dir / "config").string());
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "");
    fs::create_directories(dir / "config");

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

}  // namespace
}  // namespace tavlo
