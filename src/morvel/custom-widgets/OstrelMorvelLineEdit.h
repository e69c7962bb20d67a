#pragma once

#include <QLineEdit>

namespace Varnesk {

// A rounded text field of the account forms and the settings page. Its border tells the
// user whether it is empty, filled in, focused or rejected: the state lives in the dynamic
// properties "activated" (text not empty) and "validateFailed" (the last validation failed
// and the text has not changed since), which the application style sheet selects on.
// The owning form runs the validations; the field only marks itself. Main thread only.
class OstrelMorvelLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit OstrelMorvelLineEdit(QWidget* parent = nullptr);

    // Valid when the text has at least minLength UTF-16 code units (blanks count).
    bool ValidateMinTextLength(int minLength);
    bool ValidateNotEmpty();
    // Empties the field and drops every state property.
    void Clear();

protected:
    void SetValidateFailed(bool failed);

private slots:
    void OnTextChanged();
};

} // namespace Varnesk
