#pragma once

#include <QWidget>

class Ui_OstrelMorvelCheckBox;

namespace Varnesk {

// A check box with a word-wrapped text beside it; a click on the text toggles the box,
// and while the press lasts over the widget the box shows its pressed indicator.
// Main thread only.
class OstrelMorvelCheckBox : public QWidget
{
    Q_OBJECT
public:
    explicit OstrelMorvelCheckBox(QWidget* parent = nullptr);
    ~OstrelMorvelCheckBox() override;

    bool IsChecked() const;
    QString GetText() const;
    // Limits the widget to one 32 px line.
    void SetSingleLine();

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void SetChecked(bool checked);
    void SetText(QString text);

signals:
    void StateChanged(int state);

private:
    Ui_OstrelMorvelCheckBox* _ui;
    // A left press on the text is in progress.
    bool _pressed = false;
};

} // namespace Varnesk
