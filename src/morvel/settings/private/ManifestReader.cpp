#include "ManifestReader.h"

#include <QVector>
#include <QXmlStreamReader>

namespace Varnesk {

namespace {

// The position just past the first `end` at or after `from`; the body's size when there is none.
int PastNext(const QByteArray& body, const char* end, int from)
{
    const int at = body.indexOf(end, from);
    return at < 0 ? body.size() : at + int(qstrlen(end));
}

} // namespace

bool ManifestReader::AttributesWithinLimit(const QByteArray& body)
{
    const int size = body.size();
    const char* bytes = body.constData();
    int i = 0;
    while (i < size) {
        const int open = body.indexOf('<', i);
        if (open < 0)
            return true;
        const char* at = bytes + open;
        const int left = size - open;
        if (left >= 4 && qstrncmp(at, "<!--", 4) == 0) {
            i = PastNext(body, "-->", open + 4);
        } else if (left >= 9 && qstrncmp(at, "<![CDATA[", 9) == 0) {
            i = PastNext(body, "]]>", open + 9);
        } else if (left >= 2 && at[1] == '?') {
            i = PastNext(body, "?>", open + 2);
        } else if (left >= 2 && (at[1] == '!' || at[1] == '/')) {
            i = PastNext(body, ">", open + 2);
        } else {
            // A start tag: its attributes are name="value" or name='value'.
            int attributes = 0;
            char quote = 0;
            for (i = open + 1; i < size; ++i) {
                const char c = bytes[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > KMaxAttributes)
                        return false;
                } else if (c == '>') {
                    break;
                }
            }
            ++i;
        }
    }
    return true;
}

bool ManifestReader::Read(const QByteArray& body, QDomDocument& manifest)
{
    manifest = QDomDocument();
    if (!AttributesWithinLimit(body))
        return false;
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
