#pragma once
// Texts that go into the error messages of the program's clients (mail,
// HTTPS): the cut of a long text. Secrets are masked by platform/secret.h.
#include <string>

namespace qnl::net {

// The text cut to at most maxChars characters (UTF-8 aware), with "..." added
// when something was cut; for answers and stored values quoted in errors.
std::string cutForMessage(const std::string& text, std::size_t maxChars = 500);

} // namespace qnl::net
