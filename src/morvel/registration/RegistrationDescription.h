#pragma once

#include <QLabel>

namespace Varnesk {

// The centred light text under an account page's heading, set with a line height of 150
// percent; a line feed in the text becomes a line break.
class RegistrationDescription : public QLabel
{
    Q_OBJECT
public:
    explicit RegistrationDescription(QWidget* parent = nullptr);

    // Hides QLabel::setText, so that the generated forms set their texts through it.
    void setText(const QString& text);
};

} // namespace Varnesk
