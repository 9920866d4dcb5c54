#pragma once
// Texts that go into the error messages of the program's clients (mail,
// HTTPS): the one masking rule (every occurrence of a secret becomes "***")
// and the cut of a long text.
#include <string>
#include <vector>

namespace qnl::net {

// The text with every occurrence of each non-blank secret replaced by "***".
// A mask is never searched again, so a secret made of "*" ends.
std::string redactSecrets(std::string text, const std::vector<std::string>& secrets);

// The text cut to at most maxChars characters (UTF-8 aware), with "..." added
// when something was cut; for answers and stored values quoted in errors.
std::string cutForMessage(const std::string& text, std::size_t maxChars = 500);

} // namespace qnl::net
