#include "spool_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zipkit {

namespace {

// An entry's compressed data as libzip reads it at Close: the pieces in the spool, in order.
struct SpoolEntry {
    int fd;
    std::vector<SpoolPiece> pieces;
    std::uint64_t compSize;
    std::uint64_t size;
    std::uint32_t crc;
    zip_uint16_t method;
    std::time_t mtime;
    std::uint64_t pos = 0;
    std::size_t piece = 0;
    std::uint64_t inPiece = 0;
    zip_error_t error{};
};

zip_int64_t spoolSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* e = static_cast<SpoolEntry*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            e->pos = 0;
            e->piece = 0;
            e->inPiece = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const std::uint64_t n = std::min<std::uint64_t>(len, e->compSize - e->pos);
            std::uint64_t done = 0;
            while (done < n) {
                const SpoolPiece& p = e->pieces[e->piece];
                if (e->inPiece == p.size) {
                    ++e->piece;
                    e->inPiece = 0;
                    continue;
                }
                const std::uint64_t want = std::min(n - done, p.size - e->inPiece);
                const ssize_t r = pread(e->fd, static_cast<char*>(data) + done, want,
                                        static_cast<off_t>(p.offset + e->inPiece));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) {
                    zip_error_set(&e->error, ZIP_ER_READ, r < 0 ? errno : EIO);
                    return -1;
                }
                done += static_cast<std::uint64_t>(r);
                e->inPiece += static_cast<std::uint64_t>(r);
            }
            e->pos += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &e->error);
            if (!st) return -1;
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                        ZIP_STAT_MTIME | ZIP_STAT_ENCRYPTION_METHOD;
            st->size = e->size;
            st->comp_size = e->compSize;
            st->comp_method = e->method;
            st->crc = e->crc;
            st->mtime = e->mtime;
            st->encryption_method = ZIP_EM_NONE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&e->error, data, len);
        case ZIP_SOURCE_FREE:
            delete e;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

zip_source_t* makeSpoolSource(zip_t* za, int spoolFd, PackedEntry&& packed, std::time_t mtime) {
    auto* entry = new SpoolEntry{
        spoolFd, std::move(packed.pieces), packed.compSize, packed.size, packed.crc, packed.method,
        mtime};
    zip_source_t* src = zip_source_function(za, spoolSource, entry);
    if (!src) delete entry;
    return src;
}

}  // namespace zipkit
