#pragma once

#include <QDialog>
#include <QPoint>

class Ui_PopUpDialog;

namespace Varnesk {

// The program's message box: a frameless white card with a grey title bar, an optional icon,
// a message shown as plain text and one or two buttons. Main thread only.
class PopUpDialog : public QDialog
{
    Q_OBJECT
public:
    // Any other value shows no icon; the fixed underlying type keeps such values valid.
    enum DialogIcon : int { DI_None = 0, DI_Desktop = 1, DI_Ephemra = 2, DI_SdCard = 3 };

    // Runs the dialog modally: 1 after the accept button or Return, 0 after the reject button,
    // Escape or the end of the dialog together with its parent. parentGone is true when no
    // parent was given or the parent was destroyed meanwhile; a caller then returns at once.
    // rejectClicked, when given, tells whether the reject button itself was clicked.
    static int ShowDialog(QWidget* parent, const QString& title, const QString& message,
                          const QString& acceptText, const QString& rejectText, bool& parentGone,
                          DialogIcon icon = DI_None, bool* rejectClicked = nullptr);
    // A non-modal notice with the accept button only; it frees itself when that is clicked.
    static void ShowInfo(QWidget* parent, const QString& title, const QString& message,
                         const QString& acceptText);
    // The dialog ShowDialog is executing at this moment, null otherwise.
    static PopUpDialog* ActivePopUp();

    PopUpDialog(QWidget* parent, const QString& title, const QString& message, const QString& acceptText,
                const QString& rejectText, DialogIcon icon);
    explicit PopUpDialog(QWidget* parent);
    ~PopUpDialog() override;

    QString GetDialogTitle() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Ui_PopUpDialog* _form = nullptr;
    bool _dragging = false;
    QPoint _pressPosition;

    static PopUpDialog* _activePopUp;
};

} // namespace Varnesk
