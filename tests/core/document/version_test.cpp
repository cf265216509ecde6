/*
 * Tests version comparison and the rules keyed on a file's version string. compareVersions orders
 * strings byte by byte as unsigned values, not by numeric parts. versionOlder, versionUpTo and
 * versionNewer are the strict, inclusive and strict forms built on it. The rules then decide which
 * features a version has and which catalogue entry fields are cleared when reading older files.
 */
#include "document/version.h"

#include <gtest/gtest.h>

#include "document/version_rules.h"

namespace tavlo {

TEST(Version, BytewiseComparison) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"5.10", "5.2.0", -1},     // bytewise, not numeric
        {"5.0.5", "5.0.5.1", -1},  // a proper prefix is smaller
        {"5.0.5", "5.0.5", 0},    {"5.5.1", "5.2.2.4", 1}, {"", "1.0", -1},
        {"2.1", "2.2", -1},       {"\xB0", "5.5.1", 1},  // bytes above 127 compare unsigned
    };
    for (const Case& c : cases) {
        const int r = compareVersions(c.a, c.b);
        // Only the sign of the result is checked, in both directions, so any magnitude passes.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        const int back = compareVersions(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(Version, OlderUpToNewerBoundaries) {
    EXPECT_TRUE(versionOlder("5.0.4", "5.0.5"));
    EXPECT_FALSE(versionOlder("5.0.5", "5.0.5"));
    EXPECT_TRUE(versionUpTo("5.0.5", "5.0.5"));
    EXPECT_FALSE(versionUpTo("5.0.5.1", "5.0.5"));
    EXPECT_TRUE(versionNewer("5.0.5.1", "5.0.5"));
    EXPECT_FALSE(versionNewer("5.0.5", "5.0.5"));
}

TEST(VersionRules, CatalogueTextCompressionStartsAfter505) {
    EXPECT_FALSE(fileformat::catalogueTextCompressed("5.0.5"));
    EXPECT_TRUE(fileformat::catalogueTextCompressed("5.0.5.1"));
    EXPECT_FALSE(fileformat::hasFullEntryRecords("4.9.9"));
    EXPECT_TRUE(fileformat::hasFullEntryRecords("5.0"));
}

TEST(VersionRules, EntryFieldsOfOldFilesAreCleared) {
    CatalogueEntry full;
    full.linkLength = 9;
    full.pageKind = 10;
    full.storage = 1;
    full.noCopy = 1;
    struct Case {
        const char* version;
        int32_t linkLength;
        uint8_t pageKind, storage, noCopy;
    };
    // Each field survives from its own version on: link length at 4.7 but not 1.4, page kind at
    // 5.0.5 but not 4.7, storage at 5.1.4 and no-copy at 5.1.5. Below its version a field is
    // cleared to 0.
    const Case cases[] = {
        {"1.4", 0, 0, 0, 0},    {"4.7", 9, 0, 0, 0},    {"5.0.5", 9, 10, 0, 0},
        {"5.1.4", 9, 10, 1, 0}, {"5.1.5", 9, 10, 1, 1},
    };
    for (const Case& c : cases) {
        CatalogueEntry e = full;
        applyEntryReadVersionRules(e, c.version);
        EXPECT_EQ(e.linkLength, c.linkLength) << c.version;
        EXPECT_EQ(e.pageKind, c.pageKind) << c.version;
        EXPECT_EQ(e.storage, c.storage) << c.version;
        EXPECT_EQ(e.noCopy, c.noCopy) << c.version;
    }
}

}  // namespace tavlo
