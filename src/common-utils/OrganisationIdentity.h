#pragma once

namespace Varnesk {

// The maker's domain. Both programs set it as their organisation domain and open their
// single-instance identity with it, so the two must never disagree on it.
constexpr char KOrganisationDomain[] = "korvane.example";

} // namespace Varnesk
