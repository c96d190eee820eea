#pragma once

#include <string>

namespace zorvane::testing {

// A string capability of a terminal's terminfo entry, such as the sequence its F1 key sends
// ("kf1"); empty where the entry has none or there is no such entry. Kept apart from the tests
// because terminfo's header defines its capability names as macros.
std::string terminfo_string(const std::string& term, const std::string& capability);

}  // namespace zorvane::testing
