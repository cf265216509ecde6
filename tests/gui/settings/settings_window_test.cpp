#include <QMenuBar>
#include <QTabWidget>

#include "settings_fixture.h"

namespace tavlo::test {
namespace {

TEST_F(SettingsWindowTest, MenuLineOpensTheDialogWithItsPages) {
    QAction* a = m_window->actions().action(act::SettingsProgram);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QStringLiteral("软件设置(&R)"));
    ProgramSettingsDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("软件设置"));
    EXPECT_EQ(dialog->pages()->count(), 5);
}

}  // namespace
}  // namespace tavlo::test
