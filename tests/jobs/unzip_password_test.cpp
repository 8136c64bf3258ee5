// The unzip job with encrypted archives made by the tools users have: it asks its watcher for the
// password when the kit refuses an entry, again when the answer was wrong, and ends as before
// passwords when no answer comes.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <tuple>

#include "encrypted_archives.h"
#include "job_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Lines;

// A watcher that answers each question with the next of its answers, then with nothing.
class AnsweringSink : public testsupport::TestSink {
  public:
    explicit AnsweringSink(std::vector<std::string> answers) : m_answers(std::move(answers)) {}
    std::optional<jobs::Secret> askPassword(const std::string&, bool again) override {
        m_again.push_back(again);
        if (m_asked == m_answers.size()) return std::nullopt;
        return jobs::Secret(m_answers[m_asked++]);
    }
    // Whether each question said the password before was wrong.
    std::vector<bool> m_again;

  private:
    std::vector<std::string> m_answers;
    std::size_t m_asked = 0;
};

// root/x holds root/src as it is: every folder and file, the same bytes.
void expectTreeCameOut(const std::string& root) {
    for (const auto& e : fs::recursive_directory_iterator(root + "/src")) {
        const std::string rel = fs::relative(e.path(), root).string();
        ASSERT_EQ(fs::is_directory(root + "/x/" + rel), e.is_directory()) << rel;
        if (e.is_directory()) continue;
        EXPECT_EQ(testsupport::readFile(root + "/x/" + rel),
                  testsupport::readFile(e.path().string()))
            << rel;
    }
}

struct Answers {
    std::string what;
    std::vector<std::string> given;
    std::vector<bool> asked;  // the questions' `again`, in order
    bool opens;               // the whole tree comes out; else no file of an encrypted entry
};

const Answers kAnswers[] = {
    {"right", {encrypted::kPassword}, {false}, true},
    {"wrong then right", {encrypted::kWrongPassword, encrypted::kPassword}, {false, true}, true},
    {"wrong only", {encrypted::kWrongPassword}, {false, true}, false},
    {"none", {}, {false}, false},
};

class UnzipPassword : public ::testing::TestWithParam<std::tuple<encrypted::Maker, Answers>> {};

TEST_P(UnzipPassword, AsksOnceAndAgainWhenWrong) {
    const auto& [maker, answers] = GetParam();
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    encrypted::writeTree(root);
    ASSERT_TRUE(encrypted::make(maker, root));

    AnsweringSink sink(answers.given);
    const Lines lines = jobs::runUnzip({root + "/x.zip"}, sink);
    EXPECT_EQ(sink.m_again, answers.asked);
    if (answers.opens) {
        EXPECT_EQ(lines, Lines{});
        expectTreeCameOut(root);
    } else {
        EXPECT_EQ(lines, Lines{"The file is password protected"});
        for (const char* file : {"src/text.txt", "src/sub/random.bin", "src/tiny.txt"})
            EXPECT_FALSE(fs::exists(root + "/x/" + file)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnzipPassword,
                         ::testing::Combine(::testing::ValuesIn(encrypted::makers()),
                                            ::testing::ValuesIn(kAnswers)),
                         [](const auto& test) {
                             return testsupport::testName(std::get<0>(test.param).what + " " +
                                                          std::get<1>(test.param).what);
                         });

// A wrong password that passes ZipCrypto's check byte of the first encrypted entry (once in 256)
// is refused by that entry's data only after later entries were handed out; the job asks again
// and the whole tree still comes out, with nothing of the noise left.
TEST(UnzipPasswordPastTheCheckByte, IsAskedAgainAndTheTreeComesOut) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    encrypted::writeTree(root);
    const auto makers = encrypted::makers();
    const auto infoZip = std::find_if(makers.begin(), makers.end(),
                                      [](const auto& m) { return m.what == "Info-ZIP zip -P"; });
    ASSERT_NE(infoZip, makers.end());
    ASSERT_TRUE(encrypted::make(*infoZip, root));
    const std::string passing = testsupport::capture(
        "python3 -c " + testsupport::shellQuote(encrypted::kFindPasswordPastTheCheckByte) + " " +
        testsupport::shellQuote(root + "/x.zip"));
    ASSERT_FALSE(passing.empty());

    AnsweringSink sink({passing, encrypted::kPassword});
    EXPECT_EQ(jobs::runUnzip({root + "/x.zip"}, sink), Lines{});
    EXPECT_EQ(sink.m_again, (std::vector<bool>{false, true}));
    expectTreeCameOut(root);
}

}  // namespace
