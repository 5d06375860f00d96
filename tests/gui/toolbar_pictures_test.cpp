/*
 * For each of three device windows, checks that the named tool bar draws its page buttons as
 * pictures only, each with a non-empty caption that is also its tip. It also checks that clicking
 * the buttons listed as pageless changes neither the stack's current page nor the checked button.
 * The tbtnDeviceStat page is chosen first as the state to compare against. A final switch to
 * tbtnDeviceGeneral shows that the stack still moves.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "devices/bms/bms_window.h"
#include "devices/charger/charger_window.h"
#include "devices/inverter/inverter_window.h"
#include "tests/gui/gui_test_support.h"
#include "ui/page_tool_bar.h"

namespace veltrona {
namespace {

// One window under test: the tool bar's object name, a factory for a fresh window, and the object
// names of its pageless buttons, which is empty when every button has a page.
struct ToolBarCase {
    const char* bar;
    std::function<std::unique_ptr<QWidget>()> make;
    // Buttons without a page of their own in that window.
    std::vector<const char*> pageless;
};

const ToolBarCase kCases[] = {
    {"tbChrgNetDevice", [] { return std::make_unique<TFormChrgNet>(); }, {}},
    {"tbDcacBoxDevice",
     [] { return std::make_unique<TFormDcacBox>(); },
     {"tbtnDeviceErrorList", "tbtnDeviceErrorStatus"}},
    {"tbSkuDevice", [] { return std::make_unique<TFormSku>(); }, {"tbtnDeviceErrorStatus"}},
};

// Returns the first checked action among the bar's page buttons, or nullptr when none is checked;
// the test uses it to compare the checked button before and after each click.
QAction* Checked(const QToolBar& bar) {
    for (QAction* action : PageButtons(bar)) {
        if (action->isChecked()) return action;
    }
    return nullptr;
}

// Every button shows its picture with the caption as tip; a button without a page of its
// own leaves both the shown page and the checked button as they were.
TEST(ToolBarPictures, PicturesWithCaptionTipsAndPagelessButtonsChangeNothing) {
    for (const ToolBarCase& c : kCases) {
        SCOPED_TRACE(c.bar);
        const std::unique_ptr<QWidget> window = c.make();
        window->show();
        auto* bar = Find<QToolBar>(*window, c.bar);
        auto* stack = window->findChild<QStackedWidget*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        for (QAction* action : PageButtons(*bar)) {
            SCOPED_TRACE(action->objectName().toStdString());
            EXPECT_FALSE(action->icon().pixmap(24, 24).isNull());
            EXPECT_FALSE(action->text().isEmpty());
            EXPECT_EQ(action->toolTip(), action->text());
        }
        Find<QAction>(*window, "tbtnDeviceStat")->trigger();
        QWidget* stat = stack->currentWidget();
        QAction* statButton = Checked(*bar);
        ASSERT_NE(statButton, nullptr);
        EXPECT_EQ(statButton->objectName(), "tbtnDeviceStat");
        for (const char* name : c.pageless) {
            auto* button = Find<QToolButton>(*bar, name);
            ASSERT_NE(button, nullptr);
            // Made visible before the click, so a button the window keeps hidden is still
            // exercised.
            button->setVisible(true);
            button->click();
            EXPECT_EQ(Checked(*bar), statButton) << name;
            EXPECT_EQ(stack->currentWidget(), stat) << name;
        }
        // This page change must take effect, so the unchanged page above cannot be explained by a
        // stack that ignores every button.
        Find<QAction>(*window, "tbtnDeviceGeneral")->trigger();
        EXPECT_NE(stack->currentWidget(), stat);
    }
}

}  // namespace
}  // namespace veltrona
