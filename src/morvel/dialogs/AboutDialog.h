#pragma once

#include <QDialog>
#include <QUrl>

class Ui_AboutDialog;

namespace Varnesk {

// The About box: the program's icon, name and version, the maker's notice and the legal page.
// Web links of the legal page open in the system browser. Main thread only.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    // Runs the dialog modally and destroys it when it ends.
    static void ShowDialog(QWidget* parent);

    explicit AboutDialog(QWidget* parent);
    ~AboutDialog() override;

public slots:
    void on_buttonClose_clicked();
    // Opens http, https and mailto links; any other scheme is logged and ignored.
    void LinkClickedWebView(const QUrl& url);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Ui_AboutDialog* _form = nullptr;
};

} // namespace Varnesk
