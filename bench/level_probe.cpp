// level_probe [--csv FILE] [--levels 4,5,6] PATH...
//
// Measures, on one core, what the zip writer's compression costs on real data: every regular
// file under PATH (folders walked in name order) is read, summed and compressed the way the pack
// pipeline does it (whole up to 8 MiB with the stored fallback, 4 MiB libdeflate pieces joined
// by deflate_join above), at each libdeflate level asked for. CPU time is the thread's own
// (CLOCK_THREAD_CPUTIME_ID), so the machine's load does not enter. Prints, per kind of data
// (text or binary, by the rule the writer uses) and in all: bytes in and out and CPU seconds per
// step; with --csv, one line per file and level, for trying other rules on the same numbers.
#include <dirent.h>
#include <fcntl.h>
#include <isa-l/crc.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zipkit/codec/deflate/deflate_join.h"
#include "zipkit/codec/deflate/deflate_kind.h"

namespace {

constexpr std::size_t kWhole = std::size_t{8} << 20;
constexpr std::size_t kPiece = std::size_t{4} << 20;

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void collect(const std::string& path, std::vector<std::string>& files) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode)) {
        files.push_back(path);
        return;
    }
    if (!S_ISDIR(st.st_mode)) return;
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) collect(path + "/" + n, files);
}

struct Sums {
    double bytesIn = 0, bytesOut = 0, compress = 0, walk = 0;
    std::size_t files = 0;
};

struct Compressed {
    std::size_t size = 0;
    double compress = 0, walk = 0;
};

Compressed compressLike(libdeflate_compressor* c, const unsigned char* data, std::size_t size,
                        std::vector<unsigned char>& out) {
    Compressed r;
    if (size <= kWhole) {
        if (size < 2) return {size, 0, 0};
        out.resize(size - 1);
        const double t0 = cpuNow();
        const std::size_t n = libdeflate_deflate_compress(c, data, size, out.data(), size - 1);
        r.compress = cpuNow() - t0;
        r.size = n ? n : size;
        return r;
    }
    for (std::size_t at = 0; at < size; at += kPiece) {
        const std::size_t n = std::min(kPiece, size - at);
        out.resize(libdeflate_deflate_compress_bound(c, n));
        const double t0 = cpuNow();
        const std::size_t packed =
            libdeflate_deflate_compress(c, data + at, n, out.data(), out.size());
        const double t1 = cpuNow();
        out.resize(packed);
        if (at + n < size && !zipkit::openStreamEnd(out, 0)) std::abort();
        r.walk += cpuNow() - t1;
        r.compress += t1 - t0;
        r.size += out.size();
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> levels{1, 2, 3, 4, 5, 6, 7};
    FILE* csv = nullptr;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0 && i + 1 < argc) {
            csv = std::fopen(argv[++i], "w");
        } else if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) {
            levels.clear();
            for (const char* p = argv[++i]; *p;) {
                char* end = nullptr;
                levels.push_back(static_cast<int>(std::strtol(p, &end, 10)));
                p = *end ? end + 1 : end;
            }
        } else {
            collect(argv[i], files);
        }
    }
    if (files.empty()) {
        std::fputs("usage: level_probe [--csv FILE] [--levels 4,5,6] PATH...\n", stderr);
        return 2;
    }
    if (csv) std::fputs("file,size,kind,level,out,compress_s,walk_s\n", csv);

    std::vector<libdeflate_compressor*> compressors;
    for (int level : levels) compressors.push_back(libdeflate_alloc_compressor(level));
    // [kind][level]; kind 0 text, 1 binary, 2 all
    std::vector<std::vector<Sums>> sums(3, std::vector<Sums>(levels.size()));
    double readCpu = 0, kindCpu = 0, crcDeflate = 0, crcZlib = 0, crcIsal = 0, total = 0;
    std::vector<unsigned char> data, out;
    for (const std::string& path : files) {
        double t0 = cpuNow();
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        fstat(fd, &st);
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < data.size()) {
            const ssize_t n =
                pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        close(fd);
        data.resize(got);
        readCpu += cpuNow() - t0;
        total += static_cast<double>(got);

        t0 = cpuNow();
        const zipkit::DataKind kind = zipkit::guessDataKind(data.data(), data.size());
        kindCpu += cpuNow() - t0;
        const int k = kind == zipkit::DataKind::text ? 0 : 1;

        volatile std::uint32_t sink = 0;
        t0 = cpuNow();
        sink = libdeflate_crc32(0, data.data(), data.size());
        double t1 = cpuNow();
        crcDeflate += t1 - t0;
        sink = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
        double t2 = cpuNow();
        crcZlib += t2 - t1;
        sink = crc32_gzip_refl(0, data.data(), data.size());
        crcIsal += cpuNow() - t2;
        (void)sink;

        for (std::size_t l = 0; l < levels.size(); ++l) {
            const Compressed r = compressLike(compressors[l], data.data(), data.size(), out);
            for (int s : {k, 2}) {
                Sums& sum = sums[static_cast<std::size_t>(s)][l];
                sum.bytesIn += static_cast<double>(data.size());
                sum.bytesOut += static_cast<double>(r.size);
                sum.compress += r.compress;
                sum.walk += r.walk;
                ++sum.files;
            }
            if (csv)
                std::fprintf(csv, "%s,%zu,%s,%d,%zu,%.6f,%.6f\n", path.c_str(), data.size(),
                             k == 0 ? "text" : "binary", levels[l], r.size, r.compress, r.walk);
        }
    }
    for (libdeflate_compressor* c : compressors) libdeflate_free_compressor(c);
    if (csv) std::fclose(csv);

    std::printf(
        "%zu files, %.0f bytes; CPU s: read %.3f, kind test %.3f, CRC libdeflate %.3f, "
        "zlib %.3f, ISA-L %.3f\n",
        files.size(), total, readCpu, kindCpu, crcDeflate, crcZlib, crcIsal);
    const char* names[] = {"text", "binary", "all"};
    std::printf("%-7s %5s %6s %13s %13s %7s %9s %8s %10s\n", "kind", "level", "files", "in", "out",
                "ratio", "compress", "walk", "s/100MB");
    for (int k = 0; k < 3; ++k)
        for (std::size_t l = 0; l < levels.size(); ++l) {
            const Sums& s = sums[static_cast<std::size_t>(k)][l];
            if (s.files == 0) continue;
            std::printf("%-7s %5d %6zu %13.0f %13.0f %7.4f %9.3f %8.3f %10.3f\n", names[k],
                        levels[l], s.files, s.bytesIn, s.bytesOut, s.bytesOut / s.bytesIn,
                        s.compress, s.walk, (s.compress + s.walk) / s.bytesIn * 1e8);
        }
    return 0;
}
