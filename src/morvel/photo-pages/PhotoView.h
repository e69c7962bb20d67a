#pragma once

#include "ContentView.h"

class Ui_PhotoPresenter;

namespace Varnesk {

// The page of one single photo: a header with a back button and the file name, and the
// photo scaled to fit with its full-screen toggle. Pushed by the grid that opens it and
// deleted by the main window after its pop.
class PhotoView : public ContentView
{
    Q_OBJECT
public:
    explicit PhotoView(const QString& path);
    ~PhotoView() override;

    QString GetViewName() override;
    bool IsWorkInProgress() const override;
    bool DeleteAfterPop() const override;

private slots:
    void on_buttonBack_clicked();

private:
    Ui_PhotoPresenter* ui;
};

} // namespace Varnesk
