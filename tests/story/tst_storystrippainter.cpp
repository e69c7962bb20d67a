/*
 * Tests that the outro label is wrapped and sized to the room it gets, and that the painted name
 * sits whole and centred in its item. One test measures the lines and font from FitOutroLabel; the
 * other paints an item into an image and finds the name by its bright pixels. Both run on the look
 * loaded in initTestCase, and each takes its rows from the matching _data method.
 */
#include "StoryWidgetTest.h"
#include "private/StoryStripPainter.h"

#include "FontUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace Varnesk;

// How the story strip draws its outro item: the program's name whole, whatever the item's width.
class TestStoryStripPainter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void outroLabelFits_data();
    void outroLabelFits();
    void outroNameStaysInsideTheItem_data();
    void outroNameStaysInsideTheItem();
};

void TestStoryStripPainter::initTestCase()
{
    // A failure here makes Qt Test skip the test methods, so nothing is measured with the wrong
    // look.
    QVERIFY(StoryWidgetTest::LoadProgramLook());
}

void TestStoryStripPainter::outroLabelFits_data()
{
    QTest::addColumn<QSize>("room");
    QTest::addColumn<bool>("whole");
    // An upper bound: fewer lines pass too.
    QTest::addColumn<int>("mostLines");
    // A 3 s outro's item is 60 px wide: 52 inside its margins.
    QTest::newRow("3 s outro") << QSize(52, 64) << true << 3;
    // 132 px wide less 4 on each side gives 124; the height, 72 less 8, gives 64.
    QTest::newRow("6 s outro") << QSize(124, 64) << true << 2;
    QTest::newRow("wide: one line") << QSize(400, 64) << true << 1;
    QTest::newRow("narrow and low: smaller") << QSize(52, 30) << true << 3;
    QTest::newRow("narrower than a word") << QSize(20, 64) << false << 3;
    QTest::newRow("one row only") << QSize(52, 8) << false << 1;
}

void TestStoryStripPainter::outroLabelFits()
{
    QFETCH(QSize, room);
    QFETCH(bool, whole);
    QFETCH(int, mostLines);
    const QFont base = FontUtils::GetDefaultFont(Font::Bold, 12);
    const StoryStripPainter::FittedLabel label = StoryStripPainter::FitOutroLabel(base, room);
    QVERIFY2(!label.lines.isEmpty() && label.lines.size() <= mostLines, qPrintable(label.lines.join('|')));
    const QFontMetrics metrics(label.font);
    for (const QString& line : label.lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= room.width(), qPrintable(line));
    // Joining with spaces restores the label only if lines break between words; a break inside a
    // word would add a space and fail the comparison.
    const QString shown = label.lines.join(QLatin1Char(' '));
    if (whole) {
        QCOMPARE(shown, StoryStripPainter::OutroLabel());
        QVERIFY(metrics.height() * label.lines.size() <= room.height());
    } else {
        // A label that cannot fit must show an ellipsis; its height is not checked.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    }
}

void TestStoryStripPainter::outroNameStaysInsideTheItem_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("3 s outro") << 60;
    QTest::newRow("6 s outro") << 132;
}

void TestStoryStripPainter::outroNameStaysInsideTheItem()
{
    QFETCH(int, width);
    StoryStrip::OutroItem item;
    item.rect = QRect(10, 0, width, 72);
    item.image = QImage(":/story/storystrip/resources/story/ic_mystory_outro_ostrel_small.png");
    QVERIFY(!item.image.isNull());
    // Leaves 10 px of white on either side of the item.
    QImage canvas(width + 20, 72, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        painter.setFont(FontUtils::GetDefaultFont(Font::Regular, 12));
        StoryStripPainter::DrawOutroItem(painter, item);
    }
    // The name's pixels (white on the dark ground) keep clear of the item's sides: a name cut
    // at the item's edge runs into them.
    QRect name;
    // Skips the border and the white canvas, which would count as name pixels: a 60 px item is
    // scanned from x = 12 to 67.
    for (int y = 3; y < 69; ++y) {
        for (int x = item.rect.left() + 2; x <= item.rect.right() - 2; ++x) {
            if (canvas.pixelColor(x, y).lightness() > 200)
                name |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!name.isEmpty());
    QVERIFY2(name.left() > item.rect.left() + 3 && name.right() < item.rect.right() - 3,
             qPrintable(QString("name at %1..%2 in an item at %3..%4")
                            .arg(name.left()).arg(name.right()).arg(item.rect.left()).arg(item.rect.right())));
    // Centred: as far from either side (a name cut at one side is not).
    const int leftMargin = name.left() - item.rect.left();
    // QRect::right() is the last column inside, so a name at 20..59 in an item at 10..69 has
    // margins 10 and 10.
    const int rightMargin = item.rect.right() - name.right();
    QVERIFY2(qAbs(leftMargin - rightMargin) <= 3, qPrintable(QString("margins %1 and %2").arg(leftMargin).arg(rightMargin)));
    // The ground is the picture's, everywhere inside the border.
    QCOMPARE(canvas.pixelColor(item.rect.left() + 3, 3), item.image.pixelColor(0, 0));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestStoryStripPainter test;
    // The exit code is non-zero when a test fails.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_storystrippainter.moc"
