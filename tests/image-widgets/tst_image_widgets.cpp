// The spinning busy indicator, the photo preview with its full-screen button and the frames
// of an animated image.
#include "AnimatedImage.h"
#include "FullScreenablePhotoPreview.h"
#include "OstrelMorvelApp.h"
#include "OstrelMorvelRotatingImage.h"
#include "PhotoPreviewWidget.h"
#include "TestEnvironment.h"
#include "TestTime.h"

#include <QApplication>
#include <QImageReader>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace Varnesk;

// There is no shared fixture: each test builds its own widgets on the stack, and they are gone
// when it returns.
class TestImageWidgets : public QObject
{
    Q_OBJECT

private slots:
    void rotatingImageWithoutPictureDoesNothing();
    void rotatingImageFrames();
    void rotatingImageRestsWhileNotShown();
    void showPhotoScalesAndPlacesButton();
    void resizeBeforePhotoEmitsNothing();
    void fullScreenMovesButton();
    void animatedImageFrames();
};

void TestImageWidgets::rotatingImageWithoutPictureDoesNothing()
{
    OstrelMorvelRotatingImage spinner;
    // The animation is a child object of the spinner, which lets the test read its state from
    // outside.
    auto* animation = spinner.findChild<QPropertyAnimation*>();
    QVERIFY(animation);
    spinner.StartLoop();
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    QVERIFY(spinner.pixmap(Qt::ReturnByValue).isNull());

    QPixmap picture(32, 32);
    picture.fill(Qt::darkGreen);
    spinner.setPixmap(picture);
    spinner.show();
    spinner.StartLoop();
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    // Qt takes -1 as looping until stopped; the duration below is one pass in milliseconds.
    QCOMPARE(animation->loopCount(), -1);
    QCOMPARE(animation->duration(), 1200);
    // The angle moves only while the event loop runs, so it is polled.
    QTRY_VERIFY(spinner.getImageRotation() > 0);
    spinner.Stop();
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
}

void TestImageWidgets::rotatingImageFrames()
{
    OstrelMorvelRotatingImage spinner;
    QPixmap picture(32, 32);
    picture.fill(Qt::darkGreen);
    spinner.setPixmap(picture);
    // Started and stopped at once, so that no running animation overwrites the angles set by hand
    // below.
    spinner.StartLoop();
    spinner.Stop();
    for (int angle : {0, 30, 45, 90, 200, 359}) {
        spinner.setImageRotation(angle);
        QCOMPARE(spinner.getImageRotation(), angle);
        QCOMPARE(spinner.pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    }
    // Turned by 45 degrees the square's corners leave the 32-pixel cut-out of the
    // 46-pixel canvas, and its edges' middles stay inside.
    spinner.setImageRotation(45);
    const QImage turned = spinner.pixmap(Qt::ReturnByValue).toImage();
    // The square's half diagonal is 16 * 1.414, about 22.6, so turned by 45 degrees it covers
    // points whose horizontal and vertical distances from the centre add up to at most that. Pixel
    // (0, 0) is about 15.5 away both ways, 31 in sum, and so is transparent.
    QCOMPARE(qAlpha(turned.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(turned.pixel(16, 16)), 255);
    spinner.setImageRotation(0);
    // The corner is opaque again at 0, so a frame is not made by turning the previous, already
    // clipped one.
    QCOMPARE(qAlpha(spinner.pixmap(Qt::ReturnByValue).toImage().pixel(1, 1)), 255);

    // A later start keeps spinning the first picture.
    spinner.show();
    spinner.StartLoop();
    QTRY_VERIFY(spinner.getImageRotation() > 0);
    QCOMPARE(spinner.pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
}

void TestImageWidgets::rotatingImageRestsWhileNotShown()
{
    // A spinner left running on a page that is not shown (the update check's, the story's
    // loading one) wakes nothing: over a quiet second its picture is not turned once.
    QWidget page;
    auto* spinner = new OstrelMorvelRotatingImage(&page);
    QPixmap picture(32, 32);
    picture.fill(Qt::darkGreen);
    spinner->setPixmap(picture);
    int turns = 0;
    // Installed on the application object, it sees the events of every object in the thread, not
    // just the spinner's.
    struct TurnCounter : QObject
    {
        int* turns;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer)
                ++*turns;
            // False lets the event go on to its receiver, so counting changes nothing.
            return false;
        }
    } counter;
    counter.turns = &turns;

    spinner->StartLoop(); // before its page is shown
    // The start is remembered but nothing turns until the page is shown.
    QVERIFY(!spinner->IsTurning());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(spinner->IsTurning());
    // Turning may already have begun, so the test looks for a change from this angle rather than
    // for a value above 0.
    const int shownAt = spinner->getImageRotation();
    QTRY_VERIFY(spinner->getImageRotation() != shownAt);

    page.hide();
    QVERIFY(!spinner->IsTurning());
    const int hiddenAt = spinner->getImageRotation();
    // Installed only after the page is hidden, so the timer events of the visible phase are not
    // counted.
    QApplication::instance()->installEventFilter(&counter);
    QTest::qWait(1000);
    QApplication::instance()->removeEventFilter(&counter);
    QCOMPARE(spinner->getImageRotation(), hiddenAt);
    // Two stray timer events are allowed. A running Qt animation ticks about every 16 ms, which
    // would give some 60 in this second.
    QVERIFY2(turns <= 2, qPrintable(QString("%1 timer events").arg(turns)));

    // Shown again it turns on; stopped while hidden, it stays still when shown.
    page.show();
    QVERIFY(spinner->IsTurning());
    QTRY_VERIFY(spinner->getImageRotation() != hiddenAt);
    page.hide();
    // Stopping while hidden must also drop the remembered start, or showing the page would set it
    // turning again.
    spinner->Stop();
    page.show();
    QVERIFY(!spinner->IsTurning());
}

void TestImageWidgets::showPhotoScalesAndPlacesButton()
{
    FullScreenablePhotoPreview preview;
    preview.resize(800, 800);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(preview.GetPreview()->size(), QSize(800, 800));
    QSignalSpy sizes(preview.GetPreview(), SIGNAL(DisplayImageSizeChanged(QSize)));
    QPixmap photo(4000, 3000);
    photo.fill(Qt::darkBlue);
    preview.GetPreview()->ShowPhoto(photo);
    QCOMPARE(sizes.size(), 1);
    // The width limits the scale: 800 / 4000 = 0.2, and 3000 * 0.2 = 600.
    QCOMPARE(sizes.first().first().toSize(), QSize(800, 600));
    QCOMPARE(preview.GetPreview()->pixmap(Qt::ReturnByValue).size(), QSize(800, 600));
    // The button stands 50 pixels in from the lower right corner of the shown photo, not of the
    // widget: 800 - 50 and 600 - 50.
    QCOMPARE(preview.GetFullScreenButton()->pos(), QPoint(750, 550));
    QCOMPARE(preview.GetFullScreenButton()->toolTip(), QString("Full screen"));
    QCOMPARE(preview.GetFullScreenButton()->property("className").toString(), QString("FullScreenButton"));
}

void TestImageWidgets::resizeBeforePhotoEmitsNothing()
{
    PhotoPreviewWidget preview;
    QSignalSpy sizes(&preview, SIGNAL(DisplayImageSizeChanged(QSize)));
    preview.resize(300, 200);
    // Called directly as well, so that both the resize and an explicit request are covered with no
    // photo set.
    preview.ResizeDisplayPhoto();
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QCOMPARE(sizes.size(), 0);
}

void TestImageWidgets::fullScreenMovesButton()
{
    // The positions and sizes expected below hold only on a screen of this size.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1080));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* preview = new FullScreenablePhotoPreview(&window);
    layout->addWidget(preview);
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPixmap photo(4000, 3000);
    photo.fill(Qt::darkBlue);
    preview->GetPreview()->ShowPhoto(photo);
    QPushButton* button = preview->GetFullScreenButton();
    QVERIFY(button->isCheckable());
    QVERIFY(button->isFlat());

    button->click();
    QTRY_COMPARE(preview->GetPreview()->size(), QSize(1920, 1080));
    // The height limits the scale here: 4000 * 1080 / 3000 = 1440 wide. Centred, the photo leaves
    // (1920 - 1440) / 2 = 240 on each side, so its right edge is at 1680 and the button at 1680 -
    // 50 = 1630, with 1080 - 50 = 1030 down.
    QTRY_COMPARE(button->pos(), QPoint(1630, 1030));
    QCOMPARE(preview->GetPreview()->pixmap(Qt::ReturnByValue).width(), 1440);
    QVERIFY(button->property("InFullScreen").toBool());
    QVERIFY(button->isChecked());
    QCOMPARE(button->toolTip(), QString("Exit full screen"));
    QCOMPARE(preview->GetPreview()->alignment(), Qt::AlignCenter);

    button->click();
    QTRY_VERIFY(!preview->GetPreview()->isWindow());
    // The property is removed on leaving, not set to false, so the check is for an invalid value.
    QVERIFY(!button->property("InFullScreen").isValid());
    QVERIFY(!button->isChecked());
    QCOMPARE(button->toolTip(), QString("Full screen"));
    QCOMPARE(preview->GetPreview()->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QTRY_VERIFY(window.isVisible());
    // The windowed size depends on the layout, so the expected place is worked out from the photo
    // as shown. With the photo at the top left again there is no margin to add.
    const QSize shown = preview->GetPreview()->pixmap(Qt::ReturnByValue).size();
    QTRY_COMPARE(button->pos(), QPoint(shown.width() - 50, shown.height() - 50));
}

void TestImageWidgets::animatedImageFrames()
{
    QTemporaryDir dir;
    const QString gif = dir.filePath("three.gif");
    QByteArray output;
    // Three pictures a second for one second give a GIF of three 32x32 frames. The test needs
    // ffmpeg to be installed.
    const int exitCode = VarneskTest::RunProcess(
        "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=3:duration=1", "-frames:v", "3",
                   "-f", "gif", gif},
        &output);
    QCOMPARE(exitCode, 0);

    AnimatedImage empty;
    QVERIFY(empty.getCurrentFrame().isNull());
    // Advancing without a loaded image must be harmless.
    empty.Advance(1);
    QVERIFY(empty.getCurrentFrame().isNull());

    AnimatedImage image;
    QVERIFY(image.Load(gif));
    QVector<QImage> frames;
    // Decodes the same file independently, as the reference for the frames below.
    QImageReader reader(gif);
    while (reader.canRead())
        frames << reader.read();
    QCOMPARE(frames.size(), 3);
    QCOMPARE(image.getCurrentFrame(), frames.at(0));
    image.Advance(0.1f);
    QCOMPARE(image.getCurrentFrame(), frames.at(1));
    image.Advance(0.1f);
    QCOMPARE(image.getCurrentFrame(), frames.at(0));

    // A still picture has no frames to animate.
    const QString png = dir.filePath("still.png");
    QVERIFY(frames.at(0).save(png));
    // The same object still holds the GIF, so the null frame afterwards shows that a refused load
    // drops the earlier frames too.
    QVERIFY(!image.Load(png));
    QVERIFY(image.getCurrentFrame().isNull());
}

// Written out instead of QTEST_MAIN, because the environment has to exist before the application
// and the style sheet has to be set before any widget is built.
int main(int argc, char* argv[])
{
    // Declared first, so it is also destroyed last, after the application.
    VarneskTest::TestEnvironment environment;
    QApplication app(argc, argv);
    // The full-screen button is made flat and checkable by the application style sheet.
    QFile sheet(":/resources/stylesheets/stylesheet.css");
    // Without the sheet the button checks could not hold, so the program ends with an error before
    // running a test.
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    // The sheet contains tokens that must be replaced before Qt parses it.
    app.setStyleSheet(OstrelMorvelApp::ReplaceStyleSheetTokens(QString::fromUtf8(sheet.readAll())));
    TestImageWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_image_widgets.moc"
