// Archives whose records describe a second directory beside the one their last end record
// declares: an end record hidden in a central record's comment or extra field, or in an entry's
// data, pointing at entries of its own between the real data and the real directory. Every other
// reader takes the last end record; what comes out here must be what python3's zipfile reads,
// entry by entry, whether the directory is read whole (100 entries) or in windows (20,000).
#include <gtest/gtest.h>

#include "zipkit/exceptions.h"
#include "zipkit_fixtures.h"

namespace {

using namespace zipkit_test;

// Writes x.zip in the current folder: N real entries, then N forged ones (the same names or
// others, larger data, so that a reader weighing the directories by their span takes them), the
// forged directory, the real directory and its end record. The forged end record hides where
// argv[3] says. Then extracts the archive with zipfile into expected/.
const char* const kForge = R"(
import struct, sys, zipfile, zlib
n, names, where = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def local(name, data):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0x21, zlib.crc32(data),
                       len(data), len(data), len(name), 0) + name + data
def central(name, data, off, extra=b'', comment=b''):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0x21, zlib.crc32(data),
                       len(data), len(data), len(name), len(extra), len(comment), 0, 0, 0,
                       off) + name + extra + comment
def end(count, size, off):
    return struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, size, off, 0)
real = [(b'd/f%05d.txt' % i, b'real %d\n' % i) for i in range(n)]
forged = [((b'd/f%05d.txt' if names == 'same' else b'x/g%05d.txt') % i, b'FORGED %d ' % i * 4)
          for i in range(n)]
out = bytearray()
real_off, forged_off = [], []
for name, data in real:
    real_off.append(len(out))
    if where == 'data' and name == real[-1][0]:
        data = data + b'\0' * 8 + b'@' * 22  # a place for the forged end record, filled below
        real[-1] = (name, data)
    out += local(name, data)
for name, data in forged:
    forged_off.append(len(out))
    out += local(name, data)
forged_dir = len(out)
for (name, data), off in zip(forged, forged_off):
    out += central(name, data, off)
forged_end = end(n, len(out) - forged_dir, forged_dir)
if where == 'data':
    at = out.index(b'@' * 22, real_off[-1])
    out[at:at + 22] = forged_end
    name, data = real[-1]
    data = data[:-22] + forged_end
    real[-1] = (name, data)
    out[real_off[-1]:real_off[-1] + 30 + len(name) + len(data)] = local(name, data)
real_dir = len(out)
for i, ((name, data), off) in enumerate(zip(real, real_off)):
    last = i == n - 1
    extra = struct.pack('<HH', 0xCAFE, 22) + forged_end if last and where == 'extra' else b''
    comment = forged_end if last and where == 'comment' else b''
    out += central(name, data, off, extra, comment)
out += end(n, len(out) - real_dir, real_dir)
open('x.zip', 'wb').write(out)
zipfile.ZipFile('x.zip').extractall('expected')
)";

struct Forgery {
    int entries;
    const char* names;  // "same" or "other"
    const char* where;  // "comment", "extra" or "data"
};

class ForgedDirectory : public ::testing::TestWithParam<Forgery> {};

TEST_P(ForgedDirectory, ComesOutAsEveryOtherReaderReadsIt) {
    const Forgery& f = GetParam();
    TempDir t;
    ASSERT_TRUE(run("cd " + quote(t.path()) + " && python3 -c " + quote(kForge) + " " +
                    std::to_string(f.entries) + " " + f.names + " " + f.where));
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    const std::vector<std::string> expected = listTree(t / "expected");
    ASSERT_EQ(listTree(t / "out"), expected);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(f.entries) + 1);  // and the folder d/
    int differing = 0;
    for (const std::string& name : expected)
        if (name.back() != '/' && readFile(t / "out/" + name) != readFile(t / "expected/" + name))
            ++differing;
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForgedDirectory,
    ::testing::Values(Forgery{100, "other", "comment"}, Forgery{100, "same", "comment"},
                      Forgery{100, "same", "extra"}, Forgery{100, "other", "data"},
                      Forgery{20000, "other", "comment"}, Forgery{20000, "same", "comment"},
                      Forgery{20000, "same", "extra"}),
    [](const auto& row) {
        return std::to_string(row.param.entries) + "_" + row.param.names + "_" + row.param.where;
    });

// A Zip64 end record and the classic one that name different directories: readers that take
// either would disagree, so the archive is refused as damaged and nothing comes out.
TEST(ForgedEndRecords, Zip64AndClassicRecordsThatDisagreeAreDamage) {
    TempDir t;
    const char* const script = R"(
import struct, zlib
def local(name, data):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 0, 0, 0x21, zlib.crc32(data),
                       len(data), len(data), len(name), 0) + name + data
def central(name, data, off):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0x21, zlib.crc32(data),
                       len(data), len(data), len(name), 0, 0, 0, 0, 0, off) + name
out = bytearray()
out += local(b'a.txt', b'seen by some\n')
out += local(b'b.txt', b'seen by others\n')
dir_a = len(out)
out += central(b'a.txt', b'seen by some\n', 0)
dir_b = len(out)
out += central(b'b.txt', b'seen by others\n', 30 + 5 + 13)
size = len(out) - dir_b
rec = len(out)
out += struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 1, 1, size, dir_b)
out += struct.pack('<IIQI', 0x07064b50, 0, rec, 1)
out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, dir_b - dir_a, dir_a, 0)
open('x.zip', 'wb').write(out)
)";
    ASSERT_TRUE(run("cd " + quote(t.path()) + " && python3 -c " + quote(script)));
    fs::create_directories(t / "out");
    EXPECT_EQ(causeOf([&] { extractAll(t / "x.zip", t / "out"); }), CZipException::badZipFile);
    EXPECT_TRUE(listTree(t / "out").empty());
}

// An honest archive may hold end records in its tail too: a small archive stored as its last
// entry. The outer archive's entries come out, the inner archive among them byte for byte.
TEST(ForgedEndRecords, AnArchiveStoredInTheTailIsJustData) {
    TempDir t;
    fs::create_directories(t / "tree");
    writeFile(t / "tree/a.txt", "alpha\n");
    writeFile(t / "inner.txt", "inner\n");
    ASSERT_TRUE(run("cd " + quote(t.path()) + " && zip -q tree/inner.zip inner.txt && zip -q0r " +
                    "outer.zip tree/a.txt tree/inner.zip"));
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "outer.zip", t / "out").empty());
    EXPECT_EQ(listTree(t / "out"),
              (std::vector<std::string>{"tree/", "tree/a.txt", "tree/inner.zip"}));
    EXPECT_EQ(readFile(t / "out/tree/inner.zip"), readFile(t / "tree/inner.zip"));
}

}  // namespace
