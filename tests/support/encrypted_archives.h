// Encrypted archives made by the tools users have, shared by the suites that open them: the kit
// (decryption), the jobs (asking and the report) and tamberlo-job (the secret's ways in). Plain
// C++, so the kit's suite, which uses no toolkit, can include it too.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace encrypted {

inline const std::string kPassword = "Open sesame 42";
inline const std::string kWrongPassword = "open sesame 42";

// Prints a wrong password (w0, w1, ...) that passes ZipCrypto's check byte of the first encrypted
// entry of the archive in argv[1], which the right password passes too: Python's zipfile tests
// that byte and nothing more when it opens an entry. Run with python3 -c.
inline const char* const kFindPasswordPastTheCheckByte = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
first = next(i for i in z.infolist() if i.flag_bits & 1)
for n in range(100000):
    try:
        z.open(first, pwd=b'w%d' % n).close()
    except RuntimeError:
        continue
    except Exception:
        pass
    print('w%d' % n, end=''); break
)";

struct Maker {
    std::string what;
    // Run by sh in the folder that holds src/: makes x.zip of src/ with kPassword.
    std::string command;
};

// Turns 7-Zip's AE-2 entries (no CRC stored) into AE-1 ones (the CRC stored), in both headers:
// the two versions differ in nothing else.
inline const char* const kMakeAe1 = R"(python3 - x.zip <<'PY'
import struct, sys, zlib
b = bytearray(open(sys.argv[1], 'rb').read())
def patch(sig, crc_at, name_len_at, extra_len_at, head):
    i = b.find(sig)
    while i >= 0:
        n, e = struct.unpack_from('<H', b, i + name_len_at)[0], struct.unpack_from('<H', b, i + extra_len_at)[0]
        name = bytes(b[i + head:i + head + n]).decode()
        j, end = i + head + n, i + head + n + e
        while j < end:
            tag, size = struct.unpack_from('<HH', b, j)
            if tag == 0x9901:
                struct.pack_into('<H', b, j + 4, 1)
                struct.pack_into('<I', b, i + crc_at, zlib.crc32(open(name, 'rb').read()))
            j += 4 + size
        i = b.find(sig, i + 4)
patch(b'PK\x03\x04', 14, 26, 28, 30)
patch(b'PK\x01\x02', 16, 28, 30, 46)
open(sys.argv[1], 'wb').write(b)
PY)";

inline std::vector<Maker> makers() {
    const std::string p = "'" + kPassword + "'";
    const std::string sevenZip = "7zz a -bd -bso0 -tzip -p" + p + " ";
    return {
        {"7zz AES-256 AE-2", sevenZip + "-mem=AES256 x.zip src"},
        {"7zz AES-192 AE-2", sevenZip + "-mem=AES192 x.zip src"},
        {"7zz AES-128 AE-2", sevenZip + "-mem=AES128 x.zip src"},
        {"7zz AES-256 stored", sevenZip + "-mem=AES256 -mx=0 x.zip src"},
        {"7zz AES-256 AE-1", sevenZip + "-mem=AES256 x.zip src && " + kMakeAe1},
        {"7zz ZipCrypto", sevenZip + "-mem=ZipCrypto x.zip src"},
        {"7zz ZipCrypto stored", sevenZip + "-mem=ZipCrypto -mx=0 x.zip src"},
        {"Info-ZIP zip -P", "zip -qr -P " + p + " x.zip src"},
        // Plain entries first: with the kit's small test settings the directory is read in
        // windows, and the first encrypted entry lies past the first of them.
        {"Info-ZIP zip -P after plain entries",
         "mkdir -p plain/a plain/b plain/c && touch plain/a/1 plain/b/2 plain/c/3 && "
         "zip -qr x.zip plain && zip -qr -P " +
             p + " x.zip src"},
    };
}

// A small tree with what takes each path of extraction: a text that deflates (and is streamed
// with small sizes), random bytes that do not, a file of a few bytes (less than one AES block),
// an empty file.
inline void writeTree(const std::string& folder) {
    std::filesystem::create_directories(folder + "/src/sub");
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + " of the text\n";
    std::string random(150000, '\0');
    unsigned state = 12345;
    for (char& c : random) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
    const std::pair<const char*, const std::string*> files[] = {{"/src/text.txt", &text},
                                                                {"/src/sub/random.bin", &random}};
    for (const auto& [name, data] : files) std::ofstream(folder + name, std::ios::binary) << *data;
    std::ofstream(folder + "/src/tiny.txt") << "hi\n";
    std::ofstream(folder + "/src/sub/empty.txt");
}

// Makes folder/x.zip from folder/src with `maker`; true when the tool succeeded.
inline bool make(const Maker& maker, const std::string& folder) {
    const std::string command = "cd '" + folder + "' && " + maker.command;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace encrypted
