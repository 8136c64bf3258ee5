// Reads every input as an archive and extracts all its entries the way the unzip job does
// (GetCount, GetFileInfo, ExtractFile each, Close) into a fresh folder, then proves that nothing
// was written anywhere else: a sibling canary folder must stay empty, the work folder must hold
// only what the fuzzer put there, and every path below the target resolves inside it.
//
// Layout, made once per process under $TMPDIR:
//   tamberlo-fuzz-XXXXXX/input.zip     the current input
//   tamberlo-fuzz-XXXXXX/canary/       must stay empty
//   tamberlo-fuzz-XXXXXX/sandbox/out/  the target folder, removed after every input
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "zipkit/zip_archive.h"

namespace {

namespace fs = std::filesystem;

std::string g_base;
std::string g_sandbox;
std::string g_canary;
std::string g_input;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "zip_read_fuzzer: %s\n", what.c_str());
    std::abort();
}

// Stops an entry once the input has produced more than this, so a compression bomb costs
// seconds, not the disk; a stopped entry takes the kit's abort path, which is worth fuzzing too.
class Budget : public CZipActionCallback {
  public:
    bool operator()(std::uint64_t amount) override {
        m_used += amount;
        return m_used <= (64u << 20);
    }

  private:
    std::uint64_t m_used = 0;
};

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) fail("cannot list " + dir);
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.insert(e->d_name);
    closedir(d);
    return names;
}

bool isUnder(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Every item below `root`, links included, stays below it. Returns the bytes of its files and
// link targets.
std::uint64_t checkTree(const std::string& root, const std::string& realRoot) {
    std::uint64_t bytes = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        char* parent = realpath(p.parent_path().c_str(), nullptr);
        if (!parent) fail("cannot resolve the folder of " + p.string());
        const std::string realParent = parent;
        std::free(parent);
        if (!isUnder(realParent, realRoot)) fail(p.string() + " lies in " + realParent);
        if (it->is_symlink(ec)) {
            const fs::path target = fs::read_symlink(p, ec);
            const std::string resolved =
                (fs::path(realParent) / target).lexically_normal().string();
            char* real = realpath(p.c_str(), nullptr);
            const std::string where = real ? std::string(real) : resolved;
            std::free(real);
            if (!isUnder(where, realRoot) || !isUnder(resolved, realRoot))
                fail("link " + p.string() + " leads to " + target.string());
            bytes += target.string().size();
        } else if (it->is_regular_file(ec)) {
            bytes += it->file_size(ec);
        }
    }
    if (ec) fail("cannot walk " + root + ": " + ec.message());
    return bytes;
}

int removeItem(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path) == 0 ? 0 : -1;
}

void removeTree(const std::string& root) {
    // Folders may come out of the archive without write or search permission for the owner.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    ::chmod(root.c_str(), 0700);
    if (nftw(root.c_str(), removeItem, 16, FTW_DEPTH | FTW_PHYS) != 0)
        fail("cannot remove " + root);
}

void setUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tamberlo-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) fail("cannot make a work folder");
    char* real = realpath(templ.c_str(), nullptr);
    g_base = real;
    std::free(real);
    g_sandbox = g_base + "/sandbox";
    g_canary = g_base + "/canary";
    g_input = g_base + "/input.zip";
    if (::mkdir(g_sandbox.c_str(), 0700) != 0 || ::mkdir(g_canary.c_str(), 0700) != 0)
        fail("cannot make the sandbox");
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_base, ec);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_base.empty()) setUp();
    {
        const int fd = ::open(g_input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) ||
            ::close(fd) != 0)
            fail("cannot write the input");
    }
    const std::string out = g_sandbox + "/out";
    if (::mkdir(out.c_str(), 0700) != 0) fail("cannot make the target folder");

    // The unzip job's free-space check adds up the declared sizes; what lands on disk must not
    // exceed them, or the check guards nothing.
    std::uint64_t declared = 0;
    Budget budget;
    CZipArchive zip;
    zip.SetCallback(&budget, CZipActionCallback::cbAll);
    try {
        zip.Open(g_input, CZipArchive::zipOpenReadOnly, 0);
        const int count = zip.GetCount();
        for (int i = 0; i < count; ++i) {
            CZipFileHeader info;
            if (!zip.GetFileInfo(info, i)) fail("GetFileInfo refused an index below GetCount");
            declared += info.m_uUncomprSize;
            try {
                zip.ExtractFile(i, out, true, nullptr, 1, 65536);
            } catch (const CZipException& e) {
                // Damage must be reported as damage: the internal-error text means a failure
                // the kit did not expect (a libzip misuse, a broken contract).
                if (e.m_iCause == CZipException::internalError)
                    fail("an internal error for entry " + std::to_string(i));
            } catch (const CException& e) {
                // The job stops at the first failure; going on here reaches more of the kit.
                (void)e.GetErrorMessage();
            }
        }
        zip.Close();
    } catch (const CException& e) {
        if (e.GetErrorMessage().empty()) fail("an exception without a text");
        if (const auto* z = dynamic_cast<const CZipException*>(&e);
            z && z->m_iCause == CZipException::internalError)
            fail("an internal error while opening");
        zip.Close(CZipArchive::afAfterException);
    }

    if (!listing(g_canary).empty()) fail("something was written into the canary folder");
    if (listing(g_sandbox) != std::set<std::string>{"out"})
        fail("something was written beside the target folder");
    if (listing(g_base) != std::set<std::string>{"canary", "input.zip", "sandbox"})
        fail("something was written into the work folder");
    if (const std::uint64_t written = checkTree(out, g_sandbox + "/out"); written > declared)
        fail(std::to_string(written) + " bytes written for " + std::to_string(declared) +
             " declared");
    removeTree(out);
    return 0;
}
