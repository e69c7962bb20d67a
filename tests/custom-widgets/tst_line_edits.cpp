/*
 * Tests the line edits: checks for e-mail, date, minimum length and emptiness, the fonts, and a
 * field that fits its width to its text. The fields show their state through dynamic properties,
 * "activated" for a field with text and "validateFailed" after a failed check, and the tests read
 * both the properties and the colour of the border. Validation happens only when a Validate method
 * is called; typing afterwards takes the mark away again.
 */
#include "TestTime.h"
#include "WidgetKitTest.h"

#include "AutoResizeLineEdit.h"
#include "DateLineEdit.h"
#include "EmailLineEdit.h"
#include "OstrelMorvelLineEdit.h"
#include "PasswordLineEdit.h"

#include <QVBoxLayout>
#include <QtTest>

using namespace Varnesk;
using namespace KitTest;

namespace {

// An unset dynamic property yields an invalid QVariant, so presence alone counts here and the
// stored value is ignored.
bool HasProperty(const QWidget& widget, const char* name)
{
    return widget.property(name).isValid();
}

// The colour of the field's top border, in the middle where the border is straight.
QColor BorderColour(QWidget* field)
{
    const QImage image = Grab(field);
    return image.pixelColor(image.width() / 2, 0);
}

} // namespace

void WidgetKitTest::emailValidation_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "anna.berg@example.com" << true;
    QTest::newRow("letters and dots everywhere") << "a.b.c@mail.example.co" << true;
    QTest::newRow("allowed specials in local part") << "o'neil_~*-x@host-1.example.org" << true;
    QTest::newRow("upper case") << "Anna.Berg@Example.COM" << true;
    // The part after the last dot must have two to six letters. The rows with two and six letters
    // are the accepted limits, those with one and seven the nearest refused ones.
    QTest::newRow("two-letter top level") << "a@b.de" << true;
    QTest::newRow("six-letter top level") << "a@b.museum" << true;
    QTest::newRow("one-letter top level") << "a@b.c" << false;
    QTest::newRow("seven-letter top level") << "a@b.abcdefg" << false;
    QTest::newRow("no dot after @") << "anna@localhost" << false;
    QTest::newRow("plus sign") << "anna+news@example.com" << false;
    // Blanks around the address are not trimmed before the check; they make it fail.
    QTest::newRow("leading blank") << " anna@example.com" << false;
    QTest::newRow("trailing blank") << "anna@example.com " << false;
    QTest::newRow("digit in top level") << "anna@example.c0m" << false;
    QTest::newRow("no local part") << "@example.com" << false;
    QTest::newRow("two @") << "a@b@example.com" << false;
    // A text that more typing could complete counts as invalid, just like a wrong one.
    QTest::newRow("could still grow") << "anna@example." << false;
    QTest::newRow("empty") << "" << false;
}

void WidgetKitTest::emailValidation()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    EmailLineEdit field;
    field.setText(address);
    QCOMPARE(field.ValidateInput(), valid);
    // The mark has to agree with the result both ways: set on failure, absent on success.
    QCOMPARE(HasProperty(field, "validateFailed"), !valid);
    // Typing is never restricted.
    QVERIFY(!field.validator());
}

void WidgetKitTest::minLengthMarksFieldUntilNextKeystroke()
{
    // Border colours without focus are red for a failed check and dark for a field with text;
    // green is the colour with focus.
    const QColor red("#FF5A4D");
    const QColor green("#BDD731");
    const QColor dark("#444444");

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new OstrelMorvelLineEdit(&window);
    auto* other = new OstrelMorvelLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.resize(300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A widget only has focus while its window is active, so the waits for focus below depend on
    // this.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus is parked in the other field, since the focus colour would otherwise hide the one
    // under test.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    QCOMPARE(BorderColour(field), QColor("#cccccc"));
    // QTest sends the keys directly to the given widget, so the field gets its text without taking
    // focus.
    QTest::keyClicks(field, "abcde");
    QCOMPARE(field->text(), QString("abcde"));
    QVERIFY(HasProperty(*field, "activated"));
    // Five characters are one short of six.
    QVERIFY(!field->ValidateMinTextLength(6));
    QVERIFY(HasProperty(*field, "validateFailed"));

    QColor colour = BorderColour(field);
    QVERIFY2(Near(colour, red), qPrintable(Describe(colour)));

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    colour = BorderColour(field);
    // With focus the border is green even though the check has failed and nothing has been typed
    // since.
    QVERIFY2(Near(colour, green), qPrintable(Describe(colour)));

    // The sixth character removes the mark without a new check, and it also makes the text long
    // enough for the check that ends this part.
    QTest::keyClick(field, 'f');
    QVERIFY(!HasProperty(*field, "validateFailed"));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    colour = BorderColour(field);
    QVERIFY2(Near(colour, dark), qPrintable(Describe(colour)));
    // "abcdef" has exactly six characters, so the minimum itself is accepted.
    QVERIFY(field->ValidateMinTextLength(6));

    // Blanks count.
    other->setText(" ");
    QVERIFY(other->ValidateNotEmpty());
    other->setText("");
    QVERIFY(!other->ValidateNotEmpty());
}

void WidgetKitTest::dateParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("month first") << "12/31/2015" << QDate(2015, 12, 31);
    QTest::newRow("single digits") << "1/2/2016" << QDate(2016, 1, 2);
    // The order is month, day, year, so 31 is taken as a month and refused; the parts are not
    // swapped to make them fit. QDate() stands for the expected invalid date.
    QTest::newRow("day first") << "31/12/2015" << QDate();
    QTest::newRow("no such day") << "2/30/2015" << QDate();
    QTest::newRow("two-digit year") << "12/31/15" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void WidgetKitTest::dateParsing()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    DateLineEdit field;
    field.setText(text);
    // Two invalid default dates compare equal, so the same line serves the rows that must fail.
    QCOMPARE(field.GetDate(), date);
    QCOMPARE(field.ValidateInput(), date.isValid());
    QCOMPARE(HasProperty(field, "validateFailed"), !date.isValid());
}

void WidgetKitTest::clearDropsEveryProperty()
{
    EmailLineEdit field;
    // The property names OstrelMorvelLineEdit although the object is an EmailLineEdit, so anything
    // that goes by className treats the two alike.
    QCOMPARE(field.property("className").toString(), QString("OstrelMorvelLineEdit"));
    // This one text sets both properties: "activated" by being there, "validateFailed" through the
    // check that follows.
    field.setText("not an address");
    QVERIFY(!field.ValidateInput());
    QVERIFY(HasProperty(field, "activated"));
    QVERIFY(HasProperty(field, "validateFailed"));
    field.Clear();
    QVERIFY(field.text().isEmpty());
    QVERIFY(!HasProperty(field, "activated"));
    QVERIFY(!HasProperty(field, "validateFailed"));
    field.resize(200, 32);
    QCOMPARE(BorderColour(&field), QColor("#cccccc"));
}

void WidgetKitTest::passwordFieldFont()
{
    PasswordLineEdit password;
    OstrelMorvelLineEdit plain;
    // The fields are never shown, so polishing is forced to make the styled fonts readable.
    password.ensurePolished();
    plain.ensurePolished();
    QCOMPARE(password.font().family(), QString("Arial"));
    QCOMPARE(plain.font().family(), QString("MontserratRegular"));
    QCOMPARE(plain.font().pointSize(), 12);
    // The form chooses the echo mode.
    QCOMPARE(password.echoMode(), QLineEdit::Normal);
}

void WidgetKitTest::autoResizeWidths()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new AutoResizeLineEdit(&window);
    layout->addWidget(field);
    window.resize(300, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->setMinimumSize(QSize(10, 32));
    // With only a minimum set, the layout still decides the width and stretches the field across
    // most of the 300 px window. The first setText ends that.
    const int laidOut = field->width();
    QVERIFY(laidOut > 200);

    const QFontMetrics metrics(field->font());
    field->setText("My summer story");
    // The width is right as soon as setText returns, with no pass through the event loop: the
    // text's width plus 18 px.
    QCOMPARE(field->width(), metrics.horizontalAdvance("My summer story") + 18);
    QCOMPARE(field->minimumWidth(), field->maximumWidth());
    // The field also shrinks: no text leaves 0 + 18 = 18. Its current minimumWidth() cannot be the
    // lower limit, because the text before had raised that to its own width; the limit is the 10
    // passed to setMinimumSize.
    field->setText("");
    QCOMPARE(field->width(), 18);

    field->setMinimumSize(QSize(120, 32));
    field->setText("ab");
    // "ab" plus 18 px is narrower than 120, so the given minimum wins.
    QCOMPARE(field->width(), 120);

    // Without a minimum size the width is simply the text's.
    AutoResizeLineEdit loose;
    loose.setText("x");
    QCOMPARE(loose.width(), QFontMetrics(loose.font()).horizontalAdvance("x") + 18);
}
