#include "ClientCredentials.h"

#include <cstddef>
#include <cstdint>

#if !defined(VARNESK_OAUTH_CONSUMER_KEY) || !defined(VARNESK_OAUTH_CONSUMER_SECRET)
#error "VARNESK_OAUTH_CONSUMER_KEY and VARNESK_OAUTH_CONSUMER_SECRET must be set by the build"
#endif

namespace Varnesk {

namespace {

constexpr char MaskByte(std::size_t index)
{
    std::uint32_t state = 0x9e3779b9u ^ static_cast<std::uint32_t>(index * 0x85ebca6bu);
    state ^= state >> 15;
    state *= 0x2c1b3c6du;
    state ^= state >> 12;
    return static_cast<char>(state & 0xff);
}

// A text scrambled while the program is compiled: only the scrambled bytes are stored.
template <std::size_t N>
struct ScrambledText
{
    char bytes[N] = {};

    constexpr explicit ScrambledText(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = static_cast<char>(text[i] ^ MaskByte(i));
    }

    QByteArray Text() const
    {
        // Read through a volatile view, so that the compiler never folds the plain text back
        // into the binary.
        const volatile char* stored = bytes;
        QByteArray text(static_cast<int>(N - 1), Qt::Uninitialized);
        for (std::size_t i = 0; i + 1 < N; ++i)
            text[static_cast<int>(i)] = static_cast<char>(stored[i] ^ MaskByte(i));
        return text;
    }
};

constexpr ScrambledText<sizeof(VARNESK_OAUTH_CONSUMER_KEY)> KConsumerKey(VARNESK_OAUTH_CONSUMER_KEY);
constexpr ScrambledText<sizeof(VARNESK_OAUTH_CONSUMER_SECRET)> KConsumerSecret(VARNESK_OAUTH_CONSUMER_SECRET);

} // namespace

QByteArray ClientCredentials::ConsumerKey()
{
    return KConsumerKey.Text();
}

QByteArray ClientCredentials::ConsumerSecret()
{
    return KConsumerSecret.Text();
}

} // namespace Varnesk
