// unzip_floor decode ZIP [THREADS]
// unzip_floor write ZIP TARGET [THREADS] [batch|folder] [WRITE_KIB]
//
// The two halves of extracting an archive, each alone, to tell what bounds `tamberlo-job unzip`
// on this machine:
//   decode  reads the whole archive into memory first (untimed), then inflates every Deflate
//           entry from there and sums it (CRC-32 checked), on THREADS threads taking entries in
//           order: libdeflate whole for entries up to 8 MiB, ISA-L streaming in 1 MiB windows
//           above. Nothing is written. The decoding floor.
//   write   makes the archive's folders and files below TARGET (which must not exist) with the
//           entries' sizes, each file as the kit makes it (openat O_CREAT|O_EXCL with its mode,
//           write in WRITE_KIB pieces, default the whole file at once, futimens, close), nothing
//           decoded: the file system's floor. Threads take batches of 64 entries in order
//           ("batch", as the kit hands them out) or whole folders ("folder": no two threads
//           create in one folder at once).
// Prints wall time and the process's user and system CPU seconds (getrusage) of the timed part.
// Only stored and Deflate entries of a plain archive (Zip64 end records allowed, no encryption).
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t stored = 0;
    std::uint64_t size = 0;
    std::uint64_t data = 0;  // where the stored bytes begin
};

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(u16(p)) | static_cast<std::uint32_t>(u16(p + 2)) << 16;
}
std::uint64_t u64(const unsigned char* p) {
    return static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
}

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "unzip_floor: %s\n", what);
    std::exit(1);
}

std::vector<unsigned char> readFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die("cannot open the archive");
    struct stat st;
    fstat(fd, &st);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) die("read failed");
        at += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

std::vector<Entry> listEntries(const std::vector<unsigned char>& zip) {
    const std::size_t n = zip.size();
    std::size_t eocd = SIZE_MAX;
    for (std::size_t at = n >= 22 ? n - 22 : 0; at + 1 > 0 && n - at < 65557 + 22; --at)
        if (u32(&zip[at]) == 0x06054b50) {
            eocd = at;
            break;
        }
    if (eocd == SIZE_MAX) die("no end record");
    std::uint64_t count = u16(&zip[eocd + 10]);
    std::uint64_t cd = u32(&zip[eocd + 16]);
    if (eocd >= 20 && u32(&zip[eocd - 20]) == 0x07064b50) {
        const std::uint64_t z64 = u64(&zip[eocd - 20 + 8]);
        count = u64(&zip[z64 + 32]);
        cd = u64(&zip[z64 + 48]);
    }
    std::vector<Entry> entries;
    entries.reserve(count);
    std::size_t at = cd;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (u32(&zip[at]) != 0x02014b50) die("bad central record");
        Entry e;
        e.method = u16(&zip[at + 10]);
        e.crc = u32(&zip[at + 16]);
        e.stored = u32(&zip[at + 20]);
        e.size = u32(&zip[at + 24]);
        const std::size_t nameLen = u16(&zip[at + 28]), extra = u16(&zip[at + 30]),
                          comment = u16(&zip[at + 32]);
        const std::uint64_t local = u32(&zip[at + 42]);
        e.name.assign(reinterpret_cast<const char*>(&zip[at + 46]), nameLen);
        e.data = local + 30 + u16(&zip[local + 26]) + u16(&zip[local + 28]);
        entries.push_back(std::move(e));
        at += 46 + nameLen + extra + comment;
    }
    return entries;
}

struct Clock {
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    rusage r0{};
    Clock() { getrusage(RUSAGE_SELF, &r0); }
    void report(const char* what) const {
        rusage r1{};
        getrusage(RUSAGE_SELF, &r1);
        auto secs = [](const timeval& a, const timeval& b) {
            return static_cast<double>(b.tv_sec - a.tv_sec) +
                   static_cast<double>(b.tv_usec - a.tv_usec) / 1e6;
        };
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s: wall %.3f s, user %.3f s, sys %.3f s\n", what, wall,
                    secs(r0.ru_utime, r1.ru_utime), secs(r0.ru_stime, r1.ru_stime));
    }
};

constexpr std::uint64_t kWhole = std::uint64_t{8} << 20;

void decodeOne(const Entry& e, const unsigned char* zip, libdeflate_decompressor* d,
               std::vector<unsigned char>& out, inflate_state& state) {
    const unsigned char* in = zip + e.data;
    std::uint32_t crc = 0;
    if (e.method == 0) {
        crc = libdeflate_crc32(0, in, e.stored);
    } else if (e.method != 8) {
        die("only stored and Deflate entries");
    } else if (e.size <= kWhole) {
        std::size_t got = 0;
        if (libdeflate_deflate_decompress(d, in, e.stored, out.data(), out.size(), &got) !=
                LIBDEFLATE_SUCCESS ||
            got != e.size)
            die("inflate failed");
        crc = libdeflate_crc32(0, out.data(), got);
    } else {
        isal_inflate_init(&state);
        state.crc_flag = ISAL_DEFLATE;
        state.next_in = const_cast<unsigned char*>(in);
        state.avail_in = static_cast<std::uint32_t>(e.stored);
        std::uint64_t got = 0;
        while (state.block_state != ISAL_BLOCK_FINISH) {
            state.next_out = out.data();
            state.avail_out = 1u << 20;
            if (isal_inflate(&state) < 0) die("inflate failed");
            const std::size_t n = (1u << 20) - state.avail_out;
            if (n == 0 && state.block_state != ISAL_BLOCK_FINISH) die("stream cut short");
            crc = libdeflate_crc32(crc, out.data(), n);
            got += n;
        }
        if (got != e.size) die("size differs");
    }
    if (crc != e.crc) die("CRC differs");
}

int decode(const char* path, unsigned threads) {
    const std::vector<unsigned char> zip = readFile(path);
    const std::vector<Entry> entries = listEntries(zip);
    std::atomic<std::size_t> next{0};
    const Clock clock;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            std::vector<unsigned char> out(kWhole + 1);
            auto state = std::make_unique<inflate_state>();
            for (std::size_t i; (i = next.fetch_add(1)) < entries.size();)
                decodeOne(entries[i], zip.data(), d, out, *state);
            libdeflate_free_decompressor(d);
        });
    for (std::thread& t : pool) t.join();
    std::uint64_t bytes = 0;
    for (const Entry& e : entries) bytes += e.size;
    char what[128];
    std::snprintf(what, sizeof what, "decode %zu entries, %llu bytes, %u threads", entries.size(),
                  static_cast<unsigned long long>(bytes), threads);
    clock.report(what);
    return 0;
}

// Opens the folder of `name` below `top`, making it on the way; the name's last part is left.
int folderOf(int top, const std::string& name) {
    int dir = dup(top);
    std::size_t from = 0;
    for (std::size_t slash; (slash = name.find('/', from)) != std::string::npos; from = slash + 1) {
        const std::string part = name.substr(from, slash - from);
        mkdirat(dir, part.c_str(), 0755);
        const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0) die("cannot make a folder");
        dir = next;
    }
    return dir;
}

int write(const char* path, const char* target, unsigned threads, bool byFolder,
          std::size_t piece) {
    const std::vector<unsigned char> zip = readFile(path);
    const std::vector<Entry> entries = listEntries(zip);
    if (mkdir(target, 0755) != 0) die("the target exists or cannot be made");
    const int top = ::open(target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The work units: runs of entries in order, cut every 64 entries or 1 MiB ("batch"), or at
    // every change of folder ("folder").
    std::vector<std::pair<std::size_t, std::size_t>> units;
    auto folder = [](const std::string& n) { return n.substr(0, n.rfind('/') + 1); };
    for (std::size_t i = 0, begin = 0, bytes = 0; i < entries.size(); ++i) {
        bytes += entries[i].size;
        const bool last = i + 1 == entries.size();
        const bool cut = byFolder ? last || folder(entries[i + 1].name) != folder(entries[i].name)
                                  : last || i + 1 - begin >= 64 || bytes >= (1u << 20) ||
                                        entries[i + 1].size >= (1u << 20) ||
                                        entries[i].size >= (1u << 20);
        if (cut) {
            units.emplace_back(begin, i + 1);
            begin = i + 1;
            bytes = 0;
        }
    }
    std::uint64_t largest = 0;
    for (const Entry& e : entries) largest = std::max(largest, e.size);
    std::vector<unsigned char> data(static_cast<std::size_t>(std::max<std::uint64_t>(largest, 1)),
                                    'x');
    std::atomic<std::size_t> next{0};
    const Clock clock;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            std::string openName;
            int dir = -1;
            for (std::size_t u; (u = next.fetch_add(1)) < units.size();) {
                for (std::size_t i = units[u].first; i < units[u].second; ++i) {
                    const Entry& e = entries[i];
                    if (!e.name.empty() && e.name.back() == '/') {
                        ::close(folderOf(top, e.name));
                        continue;
                    }
                    const std::string f = folder(e.name);
                    if (dir < 0 || f != openName) {
                        if (dir >= 0) ::close(dir);
                        dir = folderOf(top, e.name);
                        openName = f;
                    }
                    const char* leaf = e.name.c_str() + f.size();
                    const int fd = openat(
                        dir, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                    if (fd < 0) die("cannot make a file");
                    for (std::uint64_t at = 0; at < e.size;) {
                        const std::size_t n = static_cast<std::size_t>(
                            std::min<std::uint64_t>(piece ? piece : e.size, e.size - at));
                        if (::write(fd, data.data(), n) != static_cast<ssize_t>(n))
                            die("write failed");
                        at += n;
                    }
                    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
                    futimens(fd, times);
                    ::close(fd);
                }
            }
            if (dir >= 0) ::close(dir);
        });
    for (std::thread& t : pool) t.join();
    std::uint64_t bytes = 0;
    for (const Entry& e : entries) bytes += e.size;
    char what[160];
    std::snprintf(what, sizeof what, "write %zu entries, %llu bytes, %u threads, by %s, %zu units",
                  entries.size(), static_cast<unsigned long long>(bytes), threads,
                  byFolder ? "folder" : "batch", units.size());
    clock.report(what);
    ::close(top);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "decode") == 0)
        return decode(argv[2], argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 2);
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0)
        return write(argv[2], argv[3], argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 2,
                     argc > 5 && std::strcmp(argv[5], "folder") == 0,
                     argc > 6 ? static_cast<std::size_t>(std::atoi(argv[6])) << 10 : 0);
    std::fprintf(stderr,
                 "usage: unzip_floor decode ZIP [THREADS]\n"
                 "       unzip_floor write ZIP TARGET [THREADS] [batch|folder] [WRITE_KIB]\n");
    return 2;
}
