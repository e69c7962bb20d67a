#pragma once

#include <QByteArray>
#include <QDomDocument>

namespace Varnesk {

// Reads an update manifest as it comes from a server, in one streaming pass. A manifest is
// plain XML two or three levels deep: a document type declaration, a reference to any entity
// but the five predefined ones, more than KMaxDepth levels of elements or more than
// KMaxElements elements refuse it as soon as they are met, before more of it is read. So
// neither deep nesting nor entity expansion can exhaust the stack, the memory or the time
// of the reader, whoever answers the manifest request.
class ManifestReader
{
public:
    static constexpr int KMaxDepth = 16;
    static constexpr int KMaxElements = 4096;

    // The manifest's elements, text, and character data as a document (comments and
    // processing instructions are left out); false, with the document left empty, when the
    // body is not well-formed XML or is refused as above.
    static bool Read(const QByteArray& body, QDomDocument& manifest);
};

} // namespace Varnesk
