#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "encrypted_archives.h"
#include "test_names.h"
#include "zipkit/zip_archive.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

// Extracts every entry as the unzip job does, with `password` set from the start (none: none).
void extractWithPassword(const std::string& archive, const std::string& target,
                         const std::optional<std::string>& password,
                         const zipkit::KitSettings& settings = {}) {
    CZipArchive zip;
    zip.SetSettings(settings);
    if (password) zip.SetPassword(*password);
    zip.Open(archive);
    for (int i = 0; i < zip.GetCount(); ++i) zip.ExtractFile(i, target);
    zip.Close();
}

struct Encrypted {
    std::string name;
    bool empty;
};

std::vector<Encrypted> encryptedEntries(const std::string& archive) {
    CZipArchive zip;
    zip.Open(archive);
    std::vector<Encrypted> entries;
    for (int i = 0; i < zip.GetCount(); ++i) {
        CZipFileHeader info;
        if (zip.GetFileInfo(info, i) && info.m_bEncrypted)
            entries.push_back({info.m_strName, info.m_uUncomprSize == 0});
    }
    return entries;
}

bool emptyEntry(CZipArchive& zip, int index) {
    CZipFileHeader info;
    return zip.GetFileInfo(info, index) && info.m_uUncomprSize == 0;
}

void expectSameTree(const std::string& source, const std::string& copy) {
    ASSERT_EQ(listTree(copy), listTree(source));
    for (const std::string& name : listTree(source)) {
        if (name.back() == '/') continue;
        EXPECT_EQ(readFile(copy + "/" + name), readFile(source + "/" + name)) << name;
    }
}

class Passwords : public ::testing::TestWithParam<encrypted::Maker> {
  protected:
    void SetUp() override {
        encrypted::writeTree(t.path());
        ASSERT_TRUE(encrypted::make(GetParam(), t.path()));
        ASSERT_FALSE(encryptedEntries(archive()).empty());
        fs::create_directories(t / "out");
    }
    std::string archive() const { return t / "x.zip"; }
    // ZipCrypto's one check byte is all an empty entry has, so a wrong password passes it once in
    // 256 archives and gives the empty file, which is the entry's true content. Only that may stay.
    void expectNoEncryptedFile() {
        for (const auto& [name, empty] : encryptedEntries(archive())) {
            const fs::path out = t / ("out/" + name);
            if (empty && fs::is_regular_file(fs::symlink_status(out)) && fs::file_size(out) == 0)
                continue;
            EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << name;
        }
    }

    TempDir t;
};

TEST_P(Passwords, TheRightOneGivesTheSameTree) {
    // The small sizes take the streamed and the large-entry (relayed) paths with the same files.
    for (const zipkit::KitSettings& settings : {zipkit::KitSettings{}, smallSettings()}) {
        fs::remove_all(t / "out");
        fs::create_directories(t / "out");
        extractWithPassword(archive(), t / "out", encrypted::kPassword, settings);
        expectSameTree(t / "src", t / "out/src");
    }
}

TEST_P(Passwords, AWrongOneLeavesNoFileOfAnEncryptedEntry) {
    EXPECT_EQ(
        causeOf([&] { extractWithPassword(archive(), t / "out", encrypted::kWrongPassword); }),
        CZipException::badPassword);
    expectNoEncryptedFile();
}

TEST_P(Passwords, WithoutOneTheFirstEncryptedEntryStops) {
    EXPECT_EQ(causeOf([&] { extractWithPassword(archive(), t / "out", std::nullopt); }),
              CZipException::badPassword);
    expectNoEncryptedFile();
}

// The job asks for the password when the kit first refuses an entry, then goes on with the same
// archive from that entry.
TEST_P(Passwords, AGivenOneLetsTheRefusedEntryBeExtractedAgain) {
    CZipArchive zip;
    zip.Open(archive());
    for (int i = 0; i < zip.GetCount(); ++i) {
        if (causeOf([&] { zip.ExtractFile(i, t / "out"); }) != CZipException::badPassword) continue;
        zip.SetPassword(encrypted::kWrongPassword);
        const bool empty = emptyEntry(zip, i);
        int cause = causeOf([&] { zip.ExtractFile(i, t / "out"); });
        if (cause == -1) {
            // Past ZipCrypto's check byte by chance, once in 256 archives: the entry's data
            // refuses the password once the entry has ended, at the latest when the archive is
            // closed, and the failed archive is opened again at that entry, as the job does. An
            // empty entry has no data to refuse it (see expectNoEncryptedFile).
            cause = causeOf([&] { zip.Close(); });
            zip.Open(archive());
        }
        if (!(cause == -1 && empty)) {
            EXPECT_EQ(cause, CZipException::badPassword);
        }
        zip.SetPassword(encrypted::kPassword);
        zip.ExtractFile(i, t / "out");
    }
    zip.Close();
    expectSameTree(t / "src", t / "out/src");
}

INSTANTIATE_TEST_SUITE_P(Makers, Passwords, ::testing::ValuesIn(encrypted::makers()),
                         testsupport::nameFromWhat);

// A wrong password passes ZipCrypto's one check byte once in 256 times, AES's two bytes once in
// 65536: then the data itself (its decoding, CRC or code) must refuse it, and nothing of the
// entry may stay.
struct DataRefusal {
    std::string what;
    std::string maker;   // makes x.zip of src/ in the folder
    std::string damage;  // python3 script run with x.zip; prints the password to use
};

class WrongPasswordPastTheVerifier : public ::testing::TestWithParam<DataRefusal> {};

TEST_P(WrongPasswordPastTheVerifier, LeavesNoFile) {
    TempDir t;
    encrypted::writeTree(t.path());
    ASSERT_TRUE(run("cd " + quote(t.path()) + " && " + GetParam().maker));
    const std::string password = pythonCapture(GetParam().damage, {t / "x.zip"});
    ASSERT_FALSE(password.empty());
    // The small sizes put the text on the large-entry path, where the code is checked after the
    // relay has written every block.
    for (const zipkit::KitSettings& settings : {zipkit::KitSettings{}, smallSettings()}) {
        fs::remove_all(t / "out");
        fs::create_directories(t / "out");
        EXPECT_EQ(causeOf([&] { extractWithPassword(t / "x.zip", t / "out", password, settings); }),
                  CZipException::badPassword);
        EXPECT_FALSE(fs::exists(t / "out/src/text.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongPasswordPastTheVerifier,
    ::testing::Values(DataRefusal{"ZipCrypto check byte passed by chance",
                                  "zip -q -P right x.zip src/text.txt",
                                  encrypted::kFindPasswordPastTheCheckByte},
                      // The right password on changed data: only the authentication code sees it.
                      DataRefusal{"AES data changed after encryption",
                                  "7zz a -bd -bso0 -tzip -pright -mem=AES256 x.zip src/text.txt",
                                  R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1]); i = z.getinfo('src/text.txt')
b = bytearray(open(sys.argv[1], 'rb').read())
n, e = b[i.header_offset + 26] | b[i.header_offset + 27] << 8, b[i.header_offset + 28] | b[i.header_offset + 29] << 8
b[i.header_offset + 30 + n + e + 16 + 2 + 100] ^= 1
open(sys.argv[1], 'wb').write(b)
print('right', end='')
)"}),
    testsupport::nameFromWhat);

// The one check byte is all an empty ZipCrypto entry holds: a wrong password that passes it cannot
// be told from the right one, and what it gives is the entry's true content, nothing.
TEST(WrongPasswordPastTheVerifierOfAnEmptyEntry, GivesTheEmptyFile) {
    TempDir t;
    fs::create_directories(t / "src");
    std::ofstream(t / "src/empty.txt").close();
    ASSERT_TRUE(run("cd " + quote(t.path()) + " && zip -q -P right x.zip src/empty.txt"));
    const std::string password =
        pythonCapture(encrypted::kFindPasswordPastTheCheckByte, {t / "x.zip"});
    ASSERT_FALSE(password.empty());
    fs::create_directories(t / "out");
    EXPECT_EQ(causeOf([&] { extractWithPassword(t / "x.zip", t / "out", password); }), -1);
    ASSERT_TRUE(fs::is_regular_file(t / "out/src/empty.txt"));
    EXPECT_EQ(fs::file_size(t / "out/src/empty.txt"), 0u);
}

}  // namespace
