#pragma once
// Angle texts as spreadsheets and instruments write them, turned into the
// packed DDD.MMSS text that the window's functions read.

#include <string>
#include <string_view>

namespace traverse {

// "45°30′00″", "45°30'00\"", "45°30'00''" and "45-30-00" (blanks around the
// parts allowed) become "45.3000"; one or two digits of minutes and seconds
// ("45-5-3" → "45.0503"), decimals of the second kept ("45°30′12.5″" →
// "45.30125"); "45°" and "45°30′" leave the rest out ("45", "45.30").
// Minutes or seconds of 60 or more are packed as written, for the book's
// checks to warn of. Any other text, packed DDD.MMSS included, comes back as
// it is, for the window's reading to take or refuse.
std::string PackedAngleText(std::string_view text);

}  // namespace traverse
