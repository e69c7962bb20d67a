/*
 * Shows either the invitation to begin a story or a spinning loading row, depending on whether the
 * story manager has the saved story loaded. UpdateView makes that choice; the constructor does not
 * call it and nothing here listens for a change, so the owner calls it whenever the state may have
 * changed. The two button slots pass the click on to the window's services.
 */
#include "EmptyStoryView.h"

#include "FontUtils.h"
#include "Logger.h"
#include "OstrelMorvelButton.h"
#include "StoryManager.h"
#include "StoryView.h"
#include "WidgetUtils.h"
#include "WindowServices.h"
#include "ui_EmptyStoryView.h"

namespace Varnesk {

namespace {
const int KTitlePoints = 18;
const int KTextPoints = 14;
const int KDescriptionLineHeightPercent = 150;
} // namespace

EmptyStoryView::EmptyStoryView(MainWindow* window, StoryView* storyView)
    : QWidget(storyView)
    , ui(new Ui_EmptyStoryView)
    , _mainWindow(window)
    , _storyView(storyView)
{
    // Creates the widgets used below and, as Qt's generated setupUi does, connects the
    // on_..._clicked slots by name: renaming a button without its slot silently loses the click.
    ui->setupUi(this);
    ui->createStoryTitleLabel->setFont(FontUtils::GetDefaultFont(Font::Bold, KTitlePoints));
    ui->createStoryDescriptionLabel->setFont(FontUtils::GetDefaultFont(Font::Light, KTextPoints));
    WidgetUtils::SetLabelText(ui->createStoryDescriptionLabel,
                              tr("Create a story within minutes. Start adding highlights \nor if you feel lucky, "
                                 "let us select your highlights.",
                                 "STR_FL_CR_009_01_02"),
                              KDescriptionLineHeightPercent);
    ui->loadingStoryLabel->setFont(FontUtils::GetDefaultFont(Font::Light, KTextPoints));
    ui->buttonIFeelLucky->setType(OstrelMorvelButton::BT_Secondary);
}

EmptyStoryView::~EmptyStoryView()
{
    delete ui;
}

void EmptyStoryView::UpdateView()
{
    // Without a window there is no manager, which counts as still loading.
    StoryManager* story = _mainWindow ? WindowServices::Of(_mainWindow)->GetStoryManager() : nullptr;
    if (story && story->IsSavedStoryLoaded()) {
        ui->createStoryWidget->show();
        ui->loadingStoryWidget->hide();
        ui->loadingStorySpin->Stop();
    } else {
        ui->createStoryWidget->hide();
        ui->loadingStoryWidget->show();
        ui->loadingStorySpin->StartLoop();
    }
}

void EmptyStoryView::on_buttonAddHighlights_clicked()
{
    LOG_ACTION("Add Highlights button (empty story page) clicked.");
    if (_mainWindow)
        WindowServices::Of(_mainWindow)->ShowHighlightsForAddToStory();
}

// The highlights are added first, so that the story page refreshes with them in place.
void EmptyStoryView::on_buttonIFeelLucky_clicked()
{
    LOG_ACTION("I Feel Lucky button (empty story page) clicked.");
    StoryManager* story = _mainWindow ? WindowServices::Of(_mainWindow)->GetStoryManager() : nullptr;
    if (story)
        story->AddIFeelLuckyHighlights();
    if (_storyView)
        _storyView->UpdateStoryView();
}

} // namespace Varnesk
