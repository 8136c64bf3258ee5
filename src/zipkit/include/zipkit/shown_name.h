// Names and paths as a report shows them. A name comes from an archive or from the disk and may
// hold any byte; shown raw, a control character would act on the terminal or the box that shows
// it (clear the screen, set the title, hide the rest of the line) instead of being read.
#pragma once

#include <string>
#include <string_view>

namespace zipkit {

// `name` with every control character spelled out as "\x" and two lowercase hex digits: the C0
// controls (0x00-0x1F) and DEL (0x7F) byte by byte, and the C1 controls U+0080-U+009F, whose
// UTF-8 form is two bytes (0xC2 0x80-0x9F), as both of those ("\xc2\x9b"). Everything else is
// kept as it is, invalid UTF-8 too, and so is the backslash: a name with a literal "\x1b" in it
// reads like an escaped one, a rare doubt that is cheaper than doubling every backslash that
// names from other systems hold. Pure; any thread.
std::string shownName(std::string_view name);

}  // namespace zipkit
