#pragma once

#include <QLabel>

namespace Varnesk {

// A bold section header. Its variant is the dynamic property "type", which the application
// style sheet selects on (className "OstrelMorvelHeader"). Shows its text as plain text.
class OstrelMorvelHeader : public QLabel
{
    Q_OBJECT
public:
    enum Type { Header = 0, Header2 = 1, TwoLineHeader = 2, SubHeader = 3, TwoLineSubHeader = 4 };

    explicit OstrelMorvelHeader(QWidget* parent = nullptr);

    // Sets "type" for the variants with a text; Header and unknown values change nothing.
    void SetType(Type type);
    // The variant's "type" text; empty for Header and unknown values.
    static QString typeToString(Type type);
};

} // namespace Varnesk
