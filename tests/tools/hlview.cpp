// Shows the highlight thumbnail lists to look at by eye: the video page's row of one video
// above the highlights of several videos grouped by date, each group in its accordion with
// its context menu. Writes generated camera files into a folder of its own.
//
//   hlview [--screenshot FILE] [--referent yyyy-MM-dd]
//
// With --screenshot it selects a few thumbnails, marks one as in the story, scrubs one to
// its right edge, saves a picture of the window and quits.

#include "Accordion.h"
#include "CameraCardFixture.h"
#include "CameraMp4Fixture.h"
#include "HighlightListView.h"
#include "HighlightLoader.h"
#include "HighlightViewGroupByDate.h"
#include "HighlightsList.h"
#include "HighlightsModel.h"
#include "MediaFile.h"
#include "VideoFilesManager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Varnesk;
using VarneskTest::CameraCardFixture;
using VarneskTest::CameraHighlight;
using VarneskTest::CameraMp4Fixture;

// The generated videos are read back through HighlightLoader, and the same lists feed both the row
// and the date groups. Without --screenshot the window stays until it is closed; with it, nested
// timers drive the window and end the event loop. Returns 1 when a video cannot be written.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"screenshot", "Save a picture of the window and quit.", "file"});
    parser.addOption({"referent", "The day that counts as today.", "date"});
    parser.process(app);

    for (const char* font : {":/resources/fonts/Montserrat-Bold.otf", ":/resources/fonts/Montserrat-Regular.otf"})
        QFontDatabase::addApplicationFont(font);
    // Without the style sheet the run goes on in Qt's default look.
    QFile css(":/resources/stylesheets/stylesheet.css");
    if (css.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(css.readAll()));

    const QDate referent = parser.isSet("referent") ? QDate::fromString(parser.value("referent"), "yyyy-MM-dd")
                                                    : QDate::currentDate();
    // Set before any group is made; the videos are dated back from the same day, so their ages
    // hold for whichever day is given.
    HighlightViewGroupByDate::sReferentDate = referent;

    // Removed with its files when main returns, after the window, which is declared later and so
    // destroyed first.
    QTemporaryDir folder;
    VideoFilesManager::Instance();
    // Videos of today, yesterday, four days ago and last month, each with a few highlights.
    const QList<int> ages = {0, 1, 4, 40};
    QList<LibraryHighlight::List> videos;
    // Runs on from video to video, 1 to 10 and then 1 again, so that the lists show different
    // types: the first video gets 1 and 2, the second 3 to 5, the third 6 to 9, the fourth 10 and
    // 1.
    quint16 type = 1;
    for (int i = 0; i < ages.size(); ++i) {
        CameraMp4Fixture::Options options = CameraCardFixture::VideoOptions("normal", QUuid::createUuid());
        options.seconds = 20;
        options.previewCount = 20;
        options.videoWidth = 320;
        options.videoHeight = 180;
        options.seed = 11 + i;
        QList<CameraHighlight> records;
        // Gives 2, 3, 4 and 2 highlights for the four videos.
        const int count = 2 + i % 3;
        for (int slot = 0; slot < count; ++slot, type = quint16(type % 10 + 1)) {
            // Slots start four seconds apart: 1 to 3.5, 5 to 7.5 and so on. Slot 1 of the third
            // video ends 62 later, at 69.5, so one highlight lasts over a minute.
            const float longer = i == 2 && slot == 1 ? 62.0f : 0.0f;
            records << CameraHighlight::Make(slot, type, 1.0f + 4 * slot, 3.5f + 4 * slot + longer);
        }
        // The oldest video also gets type 11, which the cycle above never reaches, in the slot
        // after the loop's last one.
        if (i == 3)
            records << CameraHighlight::Make(count, 11, 15.0f, 19.0f);
        options.highlights = records;
        const QString path = QDir(folder.path()).filePath(QString("KV_%1.MP4").arg(i + 1, 4, 10, QChar('0')));
        QString error;
        if (!CameraMp4Fixture::Write(path, options, nullptr, &error)) {
            qWarning("%s", qPrintable(error));
            return 1;
        }
        // With 20 May as the referent, the videos date from 20, 19 and 16 May and 10 April.
        const QDateTime created(referent.addDays(-ages.at(i)), QTime(11, 30));
        const MediaFile video(path, true, false, "SERIAL", QString("session-%1").arg(i), "1", QString(), created);
        videos << HighlightLoader::LoadHighlights(video).highlights;
    }

    QWidget window;
    window.setObjectName("hlview");
    window.setStyleSheet("#hlview { background: white; }");
    auto* layout = new QVBoxLayout(&window);
    auto* row = new HighlightsList(&window);
    row->setMinimumHeight(170);
    // Takes the address of the first list, so it must come after the loop that fills the videos:
    // appending could move the lists.
    row->InitControl(nullptr, &videos.first());
    layout->addWidget(row);

    QList<HighlightViewGroup*> groups;
    QMap<QString, HighlightViewGroup*> byId;
    for (const LibraryHighlight::List& highlights : videos) {
        for (const LibraryHighlight& highlight : highlights) {
            const QString id = HighlightViewGroup::GetGroupIdentifier(HighlightViewGroup::GB_Date, highlight);
            // Null for an identifier not met before; the group is then built with its accordion,
            // view and model. Later highlights with that identifier join the same list.
            HighlightViewGroup* group = byId.value(id);
            if (!group) {
                group = HighlightViewGroup::CreateGroup(HighlightViewGroup::GB_Date, highlight);
                auto* accordion = new Accordion(&window);
                accordion->setHeaderTitle(group->GetGroupTitle());
                auto* view = new HighlightListView(accordion);
                view->CreateContextMenu();
                view->setModel(new HighlightsModel(view, nullptr));
                accordion->setContentWidget(view);
                group->SetAccordion(accordion);
                group->SetHighlightListView(view);
                byId.insert(id, group);
                groups << group;
            }
            // The cast holds because each group's view was given a HighlightsModel above.
            static_cast<HighlightsModel*>(group->GetHighlightListView()->model())
                ->AppendItem(HighlightsModelItem(highlight));
            // Called by name through the meta-object; it runs at once, as the accordion lives in
            // this thread, and so sees the item just added.
            QMetaObject::invokeMethod(group->GetAccordion(), "RecalculateSize");
        }
    }
    // Until here the groups stand in order of first appearance. They are all of kind GB_Date, so
    // the first one's comparison serves for all. Sorting comes before the layout is filled, which
    // fixes their order on screen.
    std::sort(groups.begin(), groups.end(), groups.first()->GetGroupsCompareFunction());
    for (HighlightViewGroup* group : groups)
        layout->addWidget(group->GetAccordion());
    layout->addStretch(1);
    window.resize(900, 1000);
    window.show();

    if (parser.isSet("screenshot")) {
        const QString file = parser.value("screenshot");
        // The wait lets the window be shown and laid out first: the cell positions used below
        // depend on it.
        QTimer::singleShot(500, [&]() {
            HighlightListView* first = row->GetListView();
            // Row 1 is the second highlight; the first video was given two.
            first->selectionModel()->select(first->model()->index(1, 0), QItemSelectionModel::Select);
            HighlightListView* today = groups.first()->GetHighlightListView();
            auto* model = static_cast<HighlightsModel*>(today->model());
            // Row 0 gets both the story mark and the selection, so that one cell shows the two
            // together.
            model->GetViewData().first().SetAddedToCurrentStory(true);
            today->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
            HighlightListView* last = groups.last()->GetHighlightListView();
            const QRect cell = last->visualRect(last->model()->index(0, 0));
            // Two pixels inside the right edge, at mid-height, with no button held: a hover. It
            // goes straight to the viewport, where item views take their mouse events, so the real
            // pointer need not move.
            QMouseEvent move(QEvent::MouseMove, QPoint(cell.right() - 2, cell.center().y()), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(last->viewport(), &move);
            QTimer::singleShot(300, [&, today, model]() {
                // Draws the window alone, before the menu opens; a popup is a window of its own,
                // hence the second picture of the whole screen.
                window.grab().save(file);
                // Then the Today list's menu over its selection, on a picture of the whole screen.
                QTimer::singleShot(300, [&]() {
                    // Null when no menu came up; the picture is taken all the same. For shot.png
                    // it is shot-menu.png in the same folder.
                    QWidget* menu = QApplication::activePopupWidget();
                    QGuiApplication::primaryScreen()->grabWindow(0).save(QFileInfo(file).path() + "/"
                                                                         + QFileInfo(file).baseName() + "-menu.png");
                    if (menu)
                        menu->close();
                    app.quit();
                });
                const QPoint centre = today->visualRect(model->index(0, 0)).center();
                // Sent only after the timer above is set: a menu that runs its own event loop
                // would hold up this call until it closes, and the timer still fires inside that
                // loop to close it.
                QContextMenuEvent event(QContextMenuEvent::Mouse, centre, today->viewport()->mapToGlobal(centre));
                QApplication::sendEvent(today->viewport(), &event);
            });
        });
    }
    const int result = app.exec();
    // The map holds the same pointers, so the groups are deleted through this list alone.
    qDeleteAll(groups);
    VideoFilesManager::Release();
    return result;
}
