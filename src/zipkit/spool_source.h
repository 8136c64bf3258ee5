// An entry whose compressed data waits in the spool, as libzip reads it when the archive is
// finished: a source of already-compressed data whose sizes, method and CRC are known, so libzip
// only copies it into place.
#pragma once

#include <zip.h>

#include <ctime>

#include "pack_pipeline.h"

namespace zipkit {

// A source over `packed`'s pieces in the spool `spoolFd` (which must stay open until `za` is
// closed or discarded); null when libzip cannot make one. Owned by libzip once added.
zip_source_t* makeSpoolSource(zip_t* za, int spoolFd, PackedEntry&& packed, std::time_t mtime);

}  // namespace zipkit
