#pragma once
// Amounts in words, upper-case English with RANDS and CENTS.
#include <cstdint>
#include <string>

namespace qnl {

// A whole number in words; every word is followed by one blank. A negative
// number gives an empty text.
std::string ntw_GetWords(int32_t xNumber);

// An amount in words with rands and cents. Raises RaisedError when the whole
// part does not fit a 32-bit integer or the cents are not a whole number.
std::string ntw_NumToWords(double xNumber);

} // namespace qnl
