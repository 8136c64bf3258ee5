#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string capture(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed: " + command);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string makeControlNamesArchive(const std::string& root) {
    const std::string script = R"(
import struct, sys, zipfile, zlib
out = sys.argv[1]
bad = 'bad\x7f\u009b2J.txt'
with zipfile.ZipFile(out, 'w') as z:
    z.writestr('../\x1b]0;title\x07\x1b[2J.txt', b'outside')
    z.writestr('ok\x1b[2J.txt', b'fine')
    z.writestr(bad, b'damaged')
b = open(out, 'rb').read()
crc = struct.pack('<I', zlib.crc32(b'damaged'))
assert b.count(crc) == 2
open(out, 'wb').write(b.replace(crc, struct.pack('<I', zlib.crc32(b'other'))))
)";
    writeFile(root + "/names.py", script);
    if (run("python3 " + shellQuote(root + "/names.py") + " " + shellQuote(root + "/names.zip")) !=
        0)
        throw std::runtime_error("python3 could not make names.zip in " + root);
    return root + "/names.zip";
}

std::vector<std::string> controlNamesReport() {
    return {
        "Skipped \"../\\x1b]0;title\\x07\\x1b[2J.txt\": its path leads outside the target "
        "folder.",
        "\"bad\\x7f\\xc2\\x9b2J.txt\": Crc is mismatched."};
}

std::string makePhotosArchive(const std::string& root) {
    std::filesystem::create_directories(root + "/src/sub");
    std::filesystem::create_directories(root + "/src/empty");
    writeFile(root + "/src/a.txt", "alpha\n");
    writeFile(root + "/src/sub/b.txt", std::string(200000, 'b'));
    if (run("cd " + shellQuote(root + "/src") + " && zip -qr ../photos.zip a.txt sub empty") != 0)
        throw std::runtime_error("zip could not make photos.zip in " + root);
    return root + "/photos.zip";
}

}  // namespace testsupport
