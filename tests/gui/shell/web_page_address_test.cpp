// How addresses from web pages and web addresses written in text pages are
// understood.

#include <gtest/gtest.h>

#include "text_addresses.h"
#include "web_page_address.h"

namespace tavlo {
namespace {

// An ml- prefix gives EntryJump and zs- gives Note, with the prefix matched in any case and the
// name keeping its case. The name is percent-decoded ("a%20b" gives "a b"), and for ml- it keeps a
// path ("x/y"). A name that is empty or only a space gives Incomplete. A single bare label is a
// KeywordSearch. A port, a user, a path on a plain word, a dotted host, https, file and malformed
// addresses give Other.
TEST(WebPageAddress, DocumentAddressesAsTheEngineHandsThemOver) {
    using K = PageAddressKind;
    struct Case {
        const char* address;
        K kind;
        const char* name;
    };
    const Case cases[] = {
        // IDN-encoded as the engine sends "http:ml-第二章" and "http:ml-前一页".
        {"http://xn--ml--si9dm04r8ma/", K::EntryJump, "第二章"},
        {"http://xn--ml--s18dq0r526j/", K::EntryJump, "前一页"},
        {"http://ml-abc/", K::EntryJump, "abc"},
        {"http:ml-abc", K::EntryJump, "abc"},
        {"HTTP:ML-Abc", K::EntryJump, "Abc"},
        {"http://ml---webbot-prev--/", K::EntryJump, "--webbot-prev--"},
        {"http://ml-x/y", K::EntryJump, "x/y"},
        {"http://ml-a%20b/", K::EntryJump, "a b"},
        {"http://ml-a.b/", K::EntryJump, "a.b"},
        {"http://xn--zs--0v4gu78m/", K::Note, "注释"},
        {"http://zs-key/", K::Note, "key"},
        {"http://ml-/", K::Incomplete, ""},
        {"http://zs-/", K::Incomplete, ""},
        {"http://ml-%20/", K::Incomplete, ""},
        // Labels that do not decode stay as they are.
        {"http://ml-xn--zz9/", K::EntryJump, "xn--zz9"},
        {"http://ml-a.xn--zz9-/", K::EntryJump, "a.xn--zz9-"},
        {"http://xn--zz9/", K::KeywordSearch, "xn--zz9"},
        {"http://xn--uisp94l/", K::KeywordSearch, "长城"},
        {"http://word/", K::KeywordSearch, "word"},
        {"http://localhost/", K::Other, ""},
        {"http://word:8080/", K::Other, ""},
        {"http://user@word/", K::Other, ""},
        {"http://word/page", K::Other, ""},
        {"http://example.com/", K::Other, ""},
        {"https://ml-abc/", K::Other, ""},
        {"file:///tmp/ml-abc", K::Other, ""},
        {"about:blank", K::Other, ""},
        {"", K::Other, ""},
        {"http:", K::Other, ""},
        {"http://", K::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const PageAddress a = classifyPageAddress(QString::fromUtf8(c.address));
        EXPECT_EQ(a.kind, c.kind);
        // Other and Incomplete addresses must come with an empty name.
        EXPECT_EQ(a.name, QString::fromUtf8(c.name));
    }
}

TEST(WebPageAddress, AddressesQtRefusesAreReadFromTheirText) {
    // Qt refuses these host names; the engine still sends them.
    for (const char* text : {"http://ml---webbot-next--/", "http://ml-/"}) {
        SCOPED_TRACE(text);
        // QUrl rejects these host names, yet navigationAddress gives back the original text, so
        // classification still finds the name.
        const QUrl url(QString::fromLatin1(text));
        ASSERT_FALSE(url.isValid());
        EXPECT_EQ(navigationAddress(url), QString::fromLatin1(text));
    }
    EXPECT_EQ(classifyPageAddress(QUrl(QStringLiteral("http://ml---webbot-next--/"))).name,
              QStringLiteral("--webbot-next--"));
    // A name of 5000 characters is kept whole, with no cut.
    const QString longName(5000, QLatin1Char('a'));
    const PageAddress longOne =
        classifyPageAddress(QUrl(QStringLiteral("http://ml-") + longName + QLatin1Char('/')));
    EXPECT_EQ(longOne.kind, PageAddressKind::EntryJump);
    EXPECT_EQ(longOne.name, longName);
    // An empty QUrl is Other.
    EXPECT_EQ(classifyPageAddress(QUrl()).kind, PageAddressKind::Other);
}

TEST(WebPageAddress, NamesCompareAsPagesCanWriteThem) {
    // linkNameKey folds case, turns full-width letters into ASCII and the ideographic full stop
    // into ".". Different characters still give different keys.
    EXPECT_EQ(linkNameKey(QStringLiteral("ChapterFour")), linkNameKey(QStringLiteral("chapterfour")));
    EXPECT_EQ(linkNameKey(QStringLiteral("ＡＢＣ")), linkNameKey(QStringLiteral("abc")));
    EXPECT_EQ(linkNameKey(QStringLiteral("第一。二")), linkNameKey(QStringLiteral("第一.二")));
    EXPECT_NE(linkNameKey(QStringLiteral("第一章")), linkNameKey(QStringLiteral("第二章")));
}

TEST(TextAddresses, AddressesWrittenInText) {
    struct Case {
        const char* text;
        std::vector<const char*> addresses;
    };
    const Case cases[] = {
        {"请访问 http://example.com/a?b=1 了解", {"http://example.com/a?b=1"}},
        {"见www.example.com。谢谢", {"www.example.com"}},
        {"HTTPS://Example.com/x, and www.a.cn.", {"HTTPS://Example.com/x", "www.a.cn"}},
        {"(see http://a.b/c)", {"http://a.b/c"}},
        {"“http://a.b/c”", {"http://a.b/c"}},
        {"http:// 和 www. 不是地址", {}},
        {"没有地址", {}},
        {"ftp://a.b", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const auto found = webAddressesIn(text);
        ASSERT_EQ(found.size(), c.addresses.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].address, QString::fromUtf8(c.addresses[i]));
            // The slice must equal the address, so start and length are positions in the QString's
            // own units.
            EXPECT_EQ(text.mid(found[i].start, found[i].length), found[i].address);
        }
    }
}

}  // namespace
}  // namespace tavlo
