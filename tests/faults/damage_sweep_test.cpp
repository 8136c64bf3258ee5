// Hundreds of damaged copies of real archives (cut short at many lengths, single bits flipped),
// each unzipped by the real job. Every run must end, with a report or with success, and write
// nothing outside its target folder. The damage is drawn from a fixed seed, so a failure
// names a case that can be replayed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "fault_fixture.h"

namespace {

using faults::FaultFixture;
using testsupport::readFile;
using testsupport::run;
using testsupport::shellQuote;
using testsupport::writeFile;
namespace fs = std::filesystem;

class DamageSweep : public FaultFixture {
protected:
    std::string makeBase(const std::string& name, const std::string& zipOptions) {
        const std::string tree = path("tree-" + name);
        fs::create_directories(tree + "/sub/deeper");
        fs::create_directories(tree + "/empty");
        std::string text;
        for (int i = 0; i < 3000; ++i) text += std::to_string(i * 7919 % 10007) + (i % 13 ? " " : "\n");
        writeFile(tree + "/text.txt", text);
        writeFile(tree + "/sub/b.txt", "bravo\n");
        writeFile(tree + "/sub/deeper/tiny", "abc");
        EXPECT_EQ(::symlink("../text.txt", (tree + "/sub/link").c_str()), 0);
        const std::string archive = path(name + ".zip");
        EXPECT_EQ(run("cd " + shellQuote(tree) + " && zip -qry " + zipOptions + " " + shellQuote(archive) + " ."), 0);
        return readFile(archive);
    }

    // Unzips `bytes` in a folder of its own and checks where everything went; returns the report
    // line, or "" for success.
    std::string unzipDamaged(const std::string& bytes, const std::string& label) {
        const std::string sweep = path("sweep");
        fs::create_directories(sweep);
        writeFile(sweep + "/case.zip", bytes);
        m_boxes.clear();
        unzip(sweep + "/case.zip");
        EXPECT_LE(m_boxes.size(), 1u) << label;
        EXPECT_FALSE(m_dlg->IsJobRunning()) << label;
        // The target folder stays unless the job failed before writing anything into it.
        const std::vector<std::string> left = faults::entries(sweep);
        EXPECT_TRUE(left == (std::vector<std::string>{"case", "case.zip"}) ||
                    (left == std::vector<std::string>{"case.zip"} && m_boxes.size() == 1u))
            << label;
        EXPECT_TRUE(faults::entries(path("canary")).empty()) << label;
        char* realTarget = ::realpath((sweep + "/case").c_str(), nullptr);
        const std::string target = realTarget ? realTarget : "";
        std::free(realTarget);
        for (const std::string& item : faults::tree(sweep + "/case")) {
            const fs::path p = fs::path(sweep + "/case") / item;
            char* real = ::realpath(p.parent_path().c_str(), nullptr);
            const std::string parent = real ? real : "";
            std::free(real);
            EXPECT_EQ(parent.compare(0, target.size(), target), 0) << label << ": " << item;
            if (fs::is_symlink(p)) {
                char* resolved = ::realpath(p.c_str(), nullptr);
                if (resolved) {
                    EXPECT_EQ(std::string(resolved).compare(0, target.size(), target), 0) << label << ": " << item;
                }
                std::free(resolved);
            }
        }
        EXPECT_EQ(run("chmod -R u+rwX " + shellQuote(sweep) + " && rm -rf " + shellQuote(sweep)), 0);
        if (m_boxes.empty()) return "";
        const std::string head = "There was errors during the process:\r\n\r\n";
        EXPECT_EQ(m_boxes[0].compare(0, head.size(), head), 0) << label;
        // Damage is reported as damage, never with the line of a fault of the program itself.
        for (const char* internal : {"An internal error.", "Unknown error"})
            EXPECT_EQ(m_boxes[0].find(internal), std::string::npos) << label << ": " << m_boxes[0];
        return m_boxes[0].substr(head.size());
    }
};

TEST_F(DamageSweep, TruncationsAndBitFlipsEndWithAReportOrSuccessAndWriteOnlyInsideTheTarget) {
    fs::create_directories(path("canary"));
    const std::vector<std::pair<std::string, std::string>> bases = {{"deflate", makeBase("deflate", "")},
                                                                     {"bzip2", makeBase("bzip2", "-Z bzip2")}};
    std::mt19937 random(20261215);
    std::map<std::string, int> outcomes;
    int runs = 0;
    for (const auto& [name, base] : bases) {
        ASSERT_GT(base.size(), 1000u);
        std::uniform_int_distribution<std::size_t> position(0, base.size() - 1);
        for (int i = 0; i < 90; ++i) {
            const std::size_t length = position(random);
            const std::string report = unzipDamaged(base.substr(0, length), name + " cut at " + std::to_string(length));
            ++outcomes[report.substr(0, report.find("\r\n"))];
            ++runs;
        }
        for (int i = 0; i < 160; ++i) {
            std::string damaged = base;
            const std::size_t at = position(random);
            const int bit = static_cast<int>(random() % 8);
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            const std::string report = unzipDamaged(
                damaged, name + " bit " + std::to_string(bit) + " of byte " + std::to_string(at));
            ++outcomes[report.substr(0, report.find("\r\n"))];
            ++runs;
        }
        if (HasFailure()) break;
    }
    EXPECT_EQ(runs, 500);
    std::string summary;
    for (const auto& [line, count] : outcomes) summary += std::to_string(count) + "x " + (line.empty() ? "success" : line) + "\n";
    std::cout << summary;
    expectNothingLeaked();
}

}  // namespace
