#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class SideMenuButtonContent;
}

namespace Varnesk {

// What a side button shows: an icon above an upper-case title and an optional thin
// progress bar. Both labels follow the dynamic style properties "checked" (text),
// "hover" and "pressed" (present or absent), which select their look in their style sheets.
class SideMenuButtonContent : public QWidget
{
    Q_OBJECT
public:
    explicit SideMenuButtonContent(QWidget* parent);
    ~SideMenuButtonContent() override;

    void SetChackedState(bool checked);
    void SetState(const QString& name, const QString& value);
    void SetState(const QString& name, bool present);
    QString GetTitle() const;
    void SetTitle(const QString& title);
    // The icon's images for the four states; the pressed image shows while the pointer stays
    // on a button that was pressed, checked or not.
    void SetButtonStateImages(const QString& prefix, const QString& normal, const QString& checked,
                              const QString& hover, const QString& pressed);
    void ShowProgressBar(bool show);
    void SetProgressBarValue(int value);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui::SideMenuButtonContent* ui;
};

} // namespace Varnesk
