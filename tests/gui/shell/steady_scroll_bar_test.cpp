// The page editor's scroll bars repaint when what they show changes, and
// only then.

#include <gtest/gtest.h>

#include <QPalette>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "rich_text_bridge.h"
#include "steady_scroll_bar.h"

namespace tavlo {
namespace {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A plain-text page (GBK) of `count` lines.
QByteArray page(int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i) text += "line " + QByteArray::number(i) + " of the page\n";
    return text;
}

TEST(SteadyScrollBar, RepaintsWhenWhatItShowsChangesAndOnlyThen) {
    QTextEdit edit;
    useSteadyScrollBars(&edit);
    edit.resize(300, 200);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    loadPlainTextPage(&edit, page(100));
    QTest::qWait(50);
    QScrollBar* bar = edit.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int maximum = bar->maximum();
    PaintCounter counter(bar);

    struct Case {
        const char* what;
        std::function<void()> change;
        bool repainted;
    };
    const std::vector<Case> cases = {
        // Loading a page empties the editor on the way: the bar passes
        // through another range and comes back to the one it shows.
        {"a page of the same length", [&] { loadPlainTextPage(&edit, page(100)); }, false},
        {"a longer page", [&] { loadPlainTextPage(&edit, page(130)); }, true},
        {"the same page again", [&] { loadPlainTextPage(&edit, page(130)); }, false},
        {"scrolled", [&] { bar->setValue(bar->value() + 30); }, true},
        {"moved away and back",
         [&] {
             bar->setValue(bar->value() + 10);
             bar->setValue(bar->value() - 10);
         },
         false},
        {"a longer page step", [&] { bar->setPageStep(bar->pageStep() + 20); }, true},
        {"a shorter page", [&] { loadPlainTextPage(&edit, page(100)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        counter.paints = 0;
        c.change();
        QTest::qWait(50);
        EXPECT_EQ(counter.paints > 0, c.repainted);
    }
    EXPECT_EQ(bar->maximum(), maximum);
}

// The bar drawn as groove kept plus slider drawn looks exactly like the bar
// Qt draws, wherever the slider is and whatever the palette.
TEST(SteadyScrollBar, LooksLikeQtsOwnBarAtEveryPosition) {
    QWidget host;
    host.resize(60, 420);
    // Away from the pointer: a bar under it lights up its parts.
    host.move(400, 200);
    auto* steady = new SteadyScrollBar(Qt::Vertical, &host);
    auto* plain = new QScrollBar(Qt::Vertical, &host);
    steady->setGeometry(0, 0, 16, 400);
    plain->setGeometry(30, 0, 16, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QPalette tinted = host.palette();
    tinted.setColor(QPalette::Button, QColor(200, 120, 60));
    struct Range {
        int maximum, pageStep;
        std::vector<int> values;
    };
    // A small slider, and one as long as a third of the bar (kept as one
    // picture while it is away from the groove's ends).
    const Range ranges[] = {{10000, 400, {0, 1, 2500, 7777, 9999, 10000}},
                            {600, 400, {0, 1, 2, 3, 5, 100, 101, 300, 595, 598, 599, 600, 300, 600, 0, 600}}};
    for (const QPalette& palette : {host.palette(), tinted}) {
        for (const Range& range : ranges) {
            for (QScrollBar* bar : {static_cast<QScrollBar*>(steady), plain}) {
                bar->setPalette(palette);
                bar->setRange(0, range.maximum);
                bar->setPageStep(range.pageStep);
            }
            for (int value : range.values) {
                SCOPED_TRACE(value);
                steady->setValue(value);
                plain->setValue(value);
                EXPECT_EQ(steady->grab().toImage(), plain->grab().toImage());
            }
        }
    }
    steady->setEnabled(false);
    plain->setEnabled(false);
    EXPECT_EQ(steady->grab().toImage(), plain->grab().toImage());
}

}  // namespace
}  // namespace tavlo
