// One entry's extraction where its data and its headers disagree.
#include <gtest/gtest.h>

#include <ostream>

#include "zipkit/exceptions.h"
#include "zipkit/tunables.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

struct Overrun {
    const char* what;
    const char* method;  // as python3's zipfile names it
    bool streamed;       // Deflate streamed instead of inflated whole
};

void PrintTo(const Overrun& c, std::ostream* os) { *os << c.what; }

class DataPastDeclaredSize : public ::testing::TestWithParam<Overrun> {};

// The free-space check before extraction trusts the declared sizes: data that runs past its size
// is damage, whichever way it is decoded, never a file longer than its headers said.
TEST_P(DataPastDeclaredSize, IsDamage) {
    const Overrun& c = GetParam();
    TempDir t;
    ASSERT_TRUE(python(R"(
import sys, struct, zipfile
p, method = sys.argv[1], sys.argv[2]
kind = {'stored': zipfile.ZIP_STORED, 'deflate': zipfile.ZIP_DEFLATED, 'bzip2': zipfile.ZIP_BZIP2}[method]
data = bytes(range(256)) * 1024
with zipfile.ZipFile(p, 'w', kind) as z: z.writestr('long.bin', data)
b = bytearray(open(p, 'rb').read())
for sig, off in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
    i = b.find(sig); b[i + off:i + off + 4] = struct.pack('<I', len(data) // 2)
open(p, 'wb').write(b)
)",
                       {t / "x.zip", c.method}));
    fs::create_directories(t / "out");
    zipkit::Tunables small = zipkit::tunables();
    if (c.streamed) small.wholeLimit = 1024;
    const zipkit::Tunables old = zipkit::setTunablesForTesting(small);
    try {
        extractAll(t / "x.zip", t / "out");
        ADD_FAILURE() << "extracted without an error";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.m_iCause, CZipException::badZipFile);
    }
    zipkit::setTunablesForTesting(old);
    const std::uintmax_t written =
        fs::exists(t / "out/long.bin") ? fs::file_size(t / "out/long.bin") : 0;
    EXPECT_LE(written, 131072u);
}

INSTANTIATE_TEST_SUITE_P(Table, DataPastDeclaredSize,
                         ::testing::Values(Overrun{"stored", "stored", false},
                                           Overrun{"deflate_whole", "deflate", false},
                                           Overrun{"deflate_streamed", "deflate", true},
                                           Overrun{"bzip2", "bzip2", false}),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
