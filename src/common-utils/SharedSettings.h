#pragma once

namespace Varnesk {

// The desktop program's settings store, which the background helper reads too: the names
// that place it (organisation and desktop program) and the keys both programs read.
constexpr char KOrganisationName[] = "Korvane";
constexpr char KMorvelApplicationName[] = "Korvane Ostrel Morvel";

namespace SharedSettingsKey {
// Whether the helper starts the desktop program when a camera is connected.
constexpr char KAutoStart[] = "autostart/is_morvel_auto_start_enabled";
} // namespace SharedSettingsKey

} // namespace Varnesk
