#pragma once

#include <QByteArray>

namespace Varnesk {

// The OAuth 1.0 client credentials the account service issued to this program. They are kept
// in the binary scrambled, never as one plain string; each call unscrambles a fresh copy for
// the moment it is needed. The secret never goes anywhere but into a signature.
namespace ClientCredentials {
QByteArray ConsumerKey();
QByteArray ConsumerSecret();
} // namespace ClientCredentials

} // namespace Varnesk
