#pragma once

#include "RegistrationStart.h"

class QString;
class QWidget;

namespace Varnesk {

class ContentView;
class DeviceManager;
class HighlightExporter;
class LocalLibrary;
class MainWindow;
class MediaFile;
class StoryManager;
class StoryView;
class VideoView;

// What the pages, their grids, models and the exporter ask of the main window: its services,
// its standing pages and its page stack. The window implements it; the pages hold the window
// as MainWindow* and reach it through Of(), so that they need this header and not the
// window's, which includes every page. GUI thread only.
class WindowServices
{
public:
    // The services of the given window; null for a null window. Defined beside the window.
    static WindowServices* Of(MainWindow* window);
    // The window as a widget: the parent of the pages' dialogs and the receiver of their
    // signals; null for a null window.
    static QWidget* WidgetOf(MainWindow* window);

    virtual DeviceManager* GetDeviceManager() const = 0;
    virtual LocalLibrary* GetLocalLibrary() const = 0;
    virtual StoryManager* GetStoryManager() const = 0;
    virtual HighlightExporter* GetHighlightExporter() const = 0;
    // The standing video and MY STORY pages; null once deleted.
    virtual VideoView* GetVideoView() = 0;
    virtual StoryView* GetStoryView() = 0;

    // Connects the page's Back(ContentView*) to the window and shows it on top of the stack.
    virtual void PushContentView(ContentView* view) = 0;
    // The page stack's steps behind the pages' PushContentView and PopContentView signals.
    virtual void OnPushContentView(ContentView* view) = 0;
    virtual void OnPopContentView(ContentView* view) = 0;
    // Shows a message box with an OK button over the window.
    virtual void OnShowInfoMessage(QString title, QString text) = 0;
    // Pushes the HIGHLIGHTS page in its add-to-story mode.
    virtual void ShowHighlightsForAddToStory() = 0;
    // Opens the page of a media of the thumbnail grids and pushes it: the video page plays a
    // video (its highlights shown when showHighlights), a photo or a photo series gets a new
    // page that the window deletes when it is popped. Returns the pushed page, null when the
    // media has no page (a loop recording, an unknown type) or the video page is gone.
    virtual ContentView* OpenMediaPage(const MediaFile& media, bool showHighlights) = 0;

    // File > Import is enabled while more counts were given back than taken.
    virtual void EnableImport(bool enable) = 0;
    // True when no modal window is open.
    virtual bool IsAsyncPopupAllowed() = 0;
    virtual void ShowRegistration(RegistrationStart::StartPage page) = 0;
    // Closes the window without asking, for an application update.
    virtual void CloseWithoutPrompt() = 0;

protected:
    ~WindowServices() = default;
};

} // namespace Varnesk
