// Shows the story editor's side pages side by side, to look at by eye: the overlay chooser
// (with speed shared bottom left, or its group submenu with --submenu) and the soundtrack
// browser on the user's music folder.
#include "OverlayChooser.h"
#include "SoundtrackFileBrowser.h"
#include "StoryWidgetTest.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QWidget>

using namespace Varnesk;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!StoryWidgetTest::LoadProgramLook())
        return 1;
    const bool submenu = app.arguments().contains("--submenu");

    QWidget window;
    window.setStyleSheet("QWidget#window { background-color: #262626; }");
    window.setObjectName("window");
    auto* layout = new QHBoxLayout(&window);
    layout->setSpacing(16);

    auto* chooser = new OverlayChooser(&window);
    chooser->setFixedSize(363, 540);
    KVSkinLib::PositionedOverlay speed;
    speed.Overlay = KVSkinLib::OTSpeed;
    speed.Origin = KVSkinLib::BottomLeft;
    chooser->UpdateItemsState({speed}, true);
    layout->addWidget(chooser);

    auto* browser = new SoundtrackFileBrowser(&window);
    browser->setFixedSize(363, 540);
    layout->addWidget(browser);

    window.show();
    auto* list = chooser->findChild<QListWidget*>("overlayList");
    if (submenu) {
        chooser->OnItemClicked(list->item(list->count() - 1));
        chooser->OnItemClicked(list->item(0));
        chooser->OnItemClicked(list->item(1));
    } else {
        // The pointer over the G-force row.
        chooser->OnItemEntered(list->item(2));
    }
    return app.exec();
}
