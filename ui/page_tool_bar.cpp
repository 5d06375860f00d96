#include "ui/page_tool_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QStackedWidget>
#include <QToolBar>
#include <cstring>
#include <vector>

// The page pictures are linked into the program, so the resource needs registering by hand.
static void RegisterPagePictures() {
    Q_INIT_RESOURCE(page_pictures);
}

namespace veltrona {
namespace {

struct PagePicture {
    const char* button;
    const char* picture;
};

// A button shows the same picture in every window; the inner values share the general one.
constexpr PagePicture kPagePictures[] = {
    {"tbtnTable", "24_24_PAGE_TABLE"},
    {"tbtnDeviceGeneral", "24_24_PAGE_GENERAL"},
    {"tbtnInner", "24_24_PAGE_GENERAL"},
    {"tbtnDeviceSettings", "24_24_PAGE_SETTINGS"},
    {"tbtnDeviceErrorList", "24_24_PAGE_ERROR_LIST"},
    {"tbtnDeviceErrorStatus", "24_24_PAGE_ERROR_STATUS"},
    {"tbtnDeviceStat", "24_24_PAGE_STAT"},
};

QIcon PictureOf(const char* button) {
    for (const PagePicture& entry : kPagePictures) {
        if (std::strcmp(entry.button, button) == 0)
            return QIcon(QStringLiteral(":/page_pictures/") + QString::fromLatin1(entry.picture));
    }
    return {};
}

}  // namespace

QToolBar* NewPageToolBar(const char* name, std::span<const PageButton> buttons,
                         std::span<QWidget* const> pages, QStackedWidget& stack, QWidget* parent) {
    RegisterPagePictures();
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(24, 24));
    auto* group = new QActionGroup(bar);
    group->setExclusive(true);
    std::vector<QWidget*> shown(buttons.size(), nullptr);
    for (std::size_t i = 0; i < buttons.size() && i < pages.size(); ++i)
        shown[i] = pages[i];
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QAction* action =
            bar->addAction(PictureOf(buttons[i].name), QString::fromUtf8(buttons[i].caption));
        action->setObjectName(QString::fromLatin1(buttons[i].name));
        action->setToolTip(action->text());
        action->setCheckable(true);
        group->addAction(action);
        if (QWidget* widget = bar->widgetForAction(action))
            widget->setObjectName(action->objectName());
        QWidget* page = shown[i];
        if (page == nullptr) {
            // A button without a page changes nothing: the group has already moved the check
            // to it, so it goes back to the button of the page on show.
            QObject::connect(action, &QAction::triggered, &stack, [group, &stack, shown] {
                const QList<QAction*> actions = group->actions();
                for (qsizetype k = 0; k < actions.size(); ++k) {
                    if (shown[static_cast<std::size_t>(k)] == stack.currentWidget())
                        actions[k]->setChecked(true);
                }
            });
            continue;
        }
        if (stack.indexOf(page) < 0) stack.addWidget(page);
        QObject::connect(action, &QAction::triggered, &stack,
                         [&stack, page] { stack.setCurrentWidget(page); });
    }
    return bar;
}

QList<QAction*> PageButtons(const QToolBar& bar) {
    QList<QAction*> buttons;
    for (QAction* action : bar.actions()) {
        if (action->isCheckable()) buttons << action;
    }
    return buttons;
}

}  // namespace veltrona
