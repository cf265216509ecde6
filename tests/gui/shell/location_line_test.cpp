// The line above the page: a new location text repaints the label without
// laying out the page area again, and the label covers the line's place.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include "location_line.h"

namespace tavlo {
namespace {

class LayoutRequestCounter : public QObject {
public:
    explicit LayoutRequestCounter(QWidget* widget) { widget->installEventFilter(this); }
    int requests = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++requests;
        return false;
    }
};

TEST(LocationLine, ANewTextRepaintsTheLabelWithoutLayingOutTheArea) {
    const QString prefix = QStringLiteral("  当前目录：");
    QWidget area;
    auto* layout = new QVBoxLayout(&area);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(&area);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(4, 3, 4, 3);
    auto* line = new LocationLine(label, prefix, &area);
    layout->addWidget(line);
    layout->addWidget(new QTextEdit(&area), 1);
    area.resize(400, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    label->setText(prefix + QStringLiteral("第一章"));
    QTest::qWait(20);
    // As tall as the label itself asks for with a location in it.
    EXPECT_EQ(line->height(), label->sizeHint().height());
    EXPECT_EQ(label->geometry(), line->geometry());
    EXPECT_EQ(label->parentWidget(), &area);

    const int minimumWidth = area.minimumSizeHint().width();
    LayoutRequestCounter counter(&area);
    for (const QString& place : {QStringLiteral("第二章"), QString(300, QChar(0x4E2D))}) {
        label->setText(prefix + place);
        QTest::qWait(20);
    }
    EXPECT_EQ(counter.requests, 0);
    // A long location is cut instead of widening the area.
    EXPECT_EQ(area.minimumSizeHint().width(), minimumWidth);
    EXPECT_EQ(label->width(), 400);

    area.resize(520, 300);
    QTest::qWait(20);
    EXPECT_EQ(label->geometry(), line->geometry());
    EXPECT_EQ(label->width(), 520);
}

}  // namespace
}  // namespace tavlo
