#include "OstrelMorvelHeader.h"

#include "StyleProperty.h"

namespace Varnesk {

OstrelMorvelHeader::OstrelMorvelHeader(QWidget* parent)
    : QLabel(parent)
{
    setProperty("className", "OstrelMorvelHeader");
    // Headers may show names that come from outside (a card's volume name): never markup.
    setTextFormat(Qt::PlainText);
}

void OstrelMorvelHeader::SetType(Type type)
{
    const QString text = typeToString(type);
    if (!text.isEmpty())
        StyleProperty(this).Set("type", text);
}

QString OstrelMorvelHeader::typeToString(Type type)
{
    switch (type) {
    case Header2:
        return "Header2";
    case TwoLineHeader:
        return "TwoLineHeader";
    case SubHeader:
        return "SubHeader";
    case TwoLineSubHeader:
        return "TwoLineSubHeader";
    default:
        return QString();
    }
}

} // namespace Varnesk
