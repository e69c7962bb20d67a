#include "ManifestReader.h"

#include <QVector>
#include <QXmlStreamReader>

namespace Varnesk {

bool ManifestReader::Read(const QByteArray& body, QDomDocument& manifest)
{
    manifest = QDomDocument();
    // A document that exists already (a default one is null until it is filled): the list of
    // open nodes holds it from the start. Its type's name is never read.
    QDomDocument document(QStringLiteral("manifest"));
    QXmlStreamReader reader(body);
    // Names are read as they are written, prefix and all, as the updaters look them up.
    reader.setNamespaceProcessing(false);
    QVector<QDomNode> open;
    open.reserve(KMaxDepth + 1);
    open.append(document);
    int elements = 0;
    bool refused = false;
    while (!refused && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (open.size() > KMaxDepth || ++elements > KMaxElements) {
                refused = true;
                break;
            }
            open.append(open.last().appendChild(document.createElement(reader.qualifiedName().toString())));
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                open.last().toElement().setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Blanks between elements are not text of the manifest.
            if (open.size() > 1 && (reader.isCDATA() || !reader.isWhitespace())) {
                const QString text = reader.text().toString();
                open.last().appendChild(reader.isCDATA() ? QDomNode(document.createCDATASection(text))
                                                         : QDomNode(document.createTextNode(text)));
            }
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // Entities come only from a document type declaration; neither has a place in a manifest.
            refused = true;
            break;
        default:
            break;
        }
    }
    if (refused || reader.hasError() || document.documentElement().isNull())
        return false;
    manifest = document;
    return true;
}

} // namespace Varnesk
