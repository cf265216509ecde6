// The pages the viewer writes itself: blank page, background picture rule
// and the reading-mode script.

#include <gtest/gtest.h>

#include <set>

#include <QWebEnginePage>
#include <QWebEngineView>

#include "common/gbk.h"
#include "page_templates.h"
#include "window_harness.h"

namespace tavlo {
namespace {

TEST(PageTemplates, BlankPageCarriesTheBackgroundPicture) {
    const std::string plain = blankPageHtml("");
    EXPECT_NE(plain.find("<title>New Page 1</title>\n</head>\n<body>\n</body>\n</html>\n"), std::string::npos);
    EXPECT_EQ(plain.find('\r'), std::string::npos);
    const std::string withPicture = blankPageHtml(".jpg");
    EXPECT_NE(withPicture.find("<body background=tvbkimage.jpg>\n</body>"), std::string::npos);
}

TEST(PageTemplates, BackgroundPictureRule) {
    const std::set<std::string> folder = {"own.gif"};
    auto has = [&](const std::string& name) { return folder.count(name) > 0; };
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        // No background: inserted after <body.
        {"<html><BODY text=red>x</body>", "<html><BODY background=tvbkimage.jpg text=red>x</body>"},
        // A background naming a missing file: the attribute is replaced.
        {"<body background=\"gone.gif\">x", "<body background=tvbkimage.jpg>x"},
        // The page's own background file exists: kept.
        {"<body background='own.gif'>x", "<body background='own.gif'>x"},
        // A background far after <body is not the body's: inserted.
        {"<body text=red link=blue style=\"background:red\">", "<body background=tvbkimage.jpg text=red link=blue style=\"background:red\">"},
        // No body: unchanged.
        {"<html>frameset</html>", "<html>frameset</html>"},
    };
    for (const Case& c : cases) EXPECT_EQ(applyBackgroundPicture(c.html, ".jpg", has), c.expected) << c.html;
}

TEST(PageTemplates, ReadingModeScript) {
    const std::string noCopy = utf8ToGbk("没有复制权限!");
    // Auto-scroll with copying forbidden: one block with alert, scroll and blocking.
    const std::string both = readingModeScript(true, 40, true);
    EXPECT_EQ(both.rfind("<script language\"javascript\">\nvar currentpos,timer;", 0), 0u);
    EXPECT_NE(both.find("setInterval(\"scrollwindow()\",40);"), std::string::npos);
    EXPECT_NE(both.find("('" + noCopy + "');}"), std::string::npos);
    EXPECT_NE(both.find(" document.onkeydown=new Function(\"event.returnValue=false;\");\n </script>"),
              std::string::npos);
    // Copying allowed: no alert, no blocking.
    const std::string scrollOnly = readingModeScript(true, 40, false);
    EXPECT_EQ(scrollOnly.find("alert"), std::string::npos);
    EXPECT_EQ(scrollOnly.find("onselectstart"), std::string::npos);
    // Speeds out of range fall back to 25.
    for (int speed : {0, 201, -3}) {
        EXPECT_NE(readingModeScript(true, speed, false).find("scrollwindow()\",25);"), std::string::npos) << speed;
    }
    EXPECT_NE(readingModeScript(true, 200, false).find("scrollwindow()\",200);"), std::string::npos);
    // Auto-scroll off: only the Click script, and nothing at all when copying is allowed.
    const std::string clickOnly = readingModeScript(false, 40, true);
    EXPECT_EQ(clickOnly.rfind("<Script Language=\"javascript\">\nfunction Click(){", 0), 0u);
    EXPECT_EQ(clickOnly.find("scrollwindow"), std::string::npos);
    EXPECT_TRUE(readingModeScript(false, 40, false).empty());
}

// In the browser engine: a double-click starts the scrolling and a press of
// the left button (button 0 there) stops it; the middle button does not.
TEST(PageTemplates, ReadingModeScrollingStopsOnTheLeftButton) {
    struct Case {
        int button;
        bool stops;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QWebEngineView view;
        view.resize(400, 300);
        view.show();
        const std::string html = "<html><body><div style=\"height:20000px\">x</div>" +
                                 readingModeScript(true, 5, false) + "</body></html>";
        bool loaded = false;
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        view.setHtml(QString::fromStdString(html));
        ASSERT_TRUE(test::waitUntil([&] { return loaded; }));
        auto scrollTop = [&] { return test::runScript(view.page(), QStringLiteral("String(document.body.scrollTop)")).toInt(); };
        test::runScript(view.page(),
                        QStringLiteral("document.dispatchEvent(new MouseEvent('dblclick', {bubbles: true})); 1"));
        ASSERT_TRUE(test::waitUntil([&] { return scrollTop() > 20; }, 5000));
        test::runScript(view.page(), QStringLiteral("document.dispatchEvent(new MouseEvent('mousedown', "
                                                    "{bubbles: true, button: %1})); 1")
                                         .arg(c.button));
        const int after = scrollTop();
        test::settle(300);
        if (c.stops)
            EXPECT_LE(scrollTop(), after + 2);
        else
            EXPECT_GT(scrollTop(), after + 10);
    }
}

}  // namespace
}  // namespace tavlo
