#pragma once

#include <QByteArray>
#include <QDomDocument>

namespace Varnesk {

// Reads an update manifest as it comes from a server, in one streaming pass. A manifest is
// plain XML two or three levels deep: a document type declaration, a reference to any entity
// but the five predefined ones, more than KMaxDepth levels of elements or more than
// KMaxElements elements refuse it as soon as they are met, before more of it is read; a start
// tag with more than KMaxAttributes attributes refuses it before the XML reader sees it (the
// reader compares a tag's attributes pairwise: a megabyte of them takes minutes). So neither
// deep nesting, entity expansion nor a crowd of attributes can exhaust the stack, the memory or
// the time of the reader, whoever answers the manifest request.
class ManifestReader
{
public:
    static constexpr int KMaxDepth = 16;
    static constexpr int KMaxElements = 4096;
    static constexpr int KMaxAttributes = 64;

    // The manifest's elements, text, and character data as a document (comments and
    // processing instructions are left out); false, with the document left empty, when the
    // body is not well-formed XML or is refused as above.
    static bool Read(const QByteArray& body, QDomDocument& manifest);

    // Whether no start tag of the body has more than KMaxAttributes attributes: one pass over
    // the bytes, counting the '=' of each start tag outside quoted values (comments, character
    // data, processing instructions and end tags hold none).
    static bool AttributesWithinLimit(const QByteArray& body);
};

} // namespace Varnesk
