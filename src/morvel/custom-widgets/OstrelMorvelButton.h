#pragma once

#include <QPushButton>

namespace Varnesk {

// The program's push button. Its look comes from a style sheet it builds itself from three
// properties: gauge (size class), shape (text button or circle) and type (green primary or
// white secondary), so every button shares one palette. Main thread only.
class OstrelMorvelButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(ButtonGauge gauge READ gauge WRITE setGauge NOTIFY gaugeChanged STORED true DESIGNABLE true)
    Q_PROPERTY(ButtonShape shape READ shape WRITE setShape NOTIFY shapeChanged STORED true DESIGNABLE true)
    Q_PROPERTY(ButtonType type READ type WRITE setType NOTIFY typeChanged STORED true DESIGNABLE true)

public:
    enum ButtonGauge { BG_Normal = 0, BG_Small = 1, BG_ExtraSmall = 2 };
    Q_ENUM(ButtonGauge)
    // BS_RoundWithouthBorder: a plain circle; the enumerator name is used by forms as written.
    enum ButtonShape { BS_Regular = 0, BS_Round = 1, BS_RoundWithouthBorder = 2 };
    Q_ENUM(ButtonShape)
    // Palette of a BS_Regular button; round buttons ignore it.
    enum ButtonType { BT_Primary = 0, BT_Secondary = 1 };
    Q_ENUM(ButtonType)

    explicit OstrelMorvelButton(QWidget* parent = nullptr);

    ButtonGauge gauge() const;
    ButtonShape shape() const;
    ButtonType type() const;

    // Each setter rebuilds the style sheet and emits its change signal on every call,
    // also when the value stays the same.
    void setGauge(ButtonGauge gauge);
    void setShape(ButtonShape shape);
    void setType(ButtonType type);

    // Builds the style sheet from gauge, shape and type and sets it on the button. A value
    // outside the enumerations builds nothing and keeps the previous sheet.
    void UpdateStylesheet();

    // BS_Regular: as high as the minimum height and as wide as the text plus one height
    // (half a height of padding each side), at least the minimum width. Circles: the
    // minimum size. The minimum size comes from the style sheet's min-width/min-height.
    QSize sizeHint() const override;

signals:
    void gaugeChanged(ButtonGauge gauge);
    void shapeChanged(ButtonShape shape);
    void typeChanged(ButtonType type);

private:
    QString RegularStyleSheet() const;
    QString RoundStyleSheet() const;

    ButtonGauge _gauge = BG_Normal;
    ButtonShape _shape = BS_Regular;
    ButtonType _type = BT_Primary;
};

} // namespace Varnesk
