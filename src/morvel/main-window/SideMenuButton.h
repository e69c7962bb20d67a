#pragma once

#include <QPushButton>
#include <QString>

namespace Varnesk {

class SideMenuButtonContent;

// The square, checkable button of the main window's side bar. It has no text of its own:
// a SideMenuButtonContent child draws its icon, title and progress bar.
class SideMenuButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SideMenuButton(QWidget* parent);

    QString GetTitle() const;
    void SetTitle(const QString& title);
    void SetButtonStateImages(const QString& prefix, const QString& normal, const QString& checked,
                              const QString& hover, const QString& pressed);
    void ShowProgressBar(bool show);

public slots:
    void SetProgressBarValue(int value);
    void OnToggled(bool checked);

private:
    SideMenuButtonContent* _content;
};

} // namespace Varnesk
