#pragma once

#include <QWidget>

class Ui_ContentPageTitle;

namespace Varnesk {

// The title line at the top of a page: a large title and a smaller description beside it
// on the same baseline. Both show plain text. Main thread only.
class ContentPageTitle : public QWidget
{
    Q_OBJECT
public:
    explicit ContentPageTitle(QWidget* parent = nullptr);
    ~ContentPageTitle() override;

    void SetTitle(const QString& title);
    void SetDescription(const QString& description);

private:
    Ui_ContentPageTitle* _ui;
};

} // namespace Varnesk
