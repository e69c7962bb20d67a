#pragma once

#include <QPointer>
#include <QWidget>

class Ui_RegistrationErrorPopUp;

namespace Varnesk {

// A red bubble that points left at a refused field of an account form and says what is
// wrong. It lies inside its parent, just right of the target; the owner shows, moves
// (Reposition) and deletes it. The target is not owned.
class RegistrationErrorToolTip : public QWidget
{
    Q_OBJECT
public:
    RegistrationErrorToolTip(QWidget* target, const QString& text, QWidget* parent);
    ~RegistrationErrorToolTip() override;

    // Follows the target: shown exactly while the target is visible, placed 6 px right of it
    // and 3 px above its top.
    void Reposition();
    QString GetText() const;
    QWidget* GetTarget() const { return _target; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_RegistrationErrorPopUp* _form;
    QPointer<QWidget> _target;
};

} // namespace Varnesk
