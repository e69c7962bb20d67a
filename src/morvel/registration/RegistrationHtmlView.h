#pragma once

#include <QUrl>
#include <QWidget>

class QWebView;
class Ui_RegistrationWebBrowser;

namespace Varnesk {

// Shows a page of the program's own resources (terms, privacy information) at its full
// height inside a scroll area, with widgets placed below the text and a white fade over the
// bottom edge. Scripts and plug-ins are off; a link never navigates the view: web and mail
// links open in the desktop's browser, any other link is ignored.
class RegistrationHtmlView : public QWidget
{
    Q_OBJECT
public:
    explicit RegistrationHtmlView(QWidget* parent = nullptr);
    ~RegistrationHtmlView() override;

    void Load(const QUrl& url);
    // Places the widget right below the page text, centred, so that it scrolls with it.
    void Insert(QWidget* widget);

    QWebView* WebView() const;

public slots:
    void OnPageLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnLinkClicked(const QUrl& url);

private:
    Ui_RegistrationWebBrowser* _form;
    QWidget* _fade;
};

} // namespace Varnesk
