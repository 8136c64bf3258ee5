// Names without the UTF-8 flag in every language: each archive written as that language's Windows
// writes it (its OEM code page, made by MS-DOS) and as an old Unix zip in that language's locale
// would (the locale's charset, made by Unix) comes back under its names, in a locale that tells
// nothing of the language.
#include "zipkit/format/name_charset.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_names.h"
#include "zipkit_fixtures.h"

using namespace zipkit_test;

namespace {

struct LanguageNames {
    const char* language;
    std::vector<std::string> names;
};

const LanguageNames kRussian{"ru",
                             {"Отчёт за март.docx", "Договор аренды.pdf",
                              "Фотографии/Москва 2023.jpg", "Счёт 15.xlsx", "Список дел.txt"}};
// Windows' code page 866 has є and ї but neither і nor ґ.
const LanguageNames kUkrainian{
    "uk", {"Рахунок за травень.xlsx", "Київ/Фото 001.jpg", "Проєкт бюджету.docx", "Накладна.pdf"}};
const LanguageNames kBulgarian{"bg",
                               {"Фактура за април.pdf", "Снимки/Море 2022.jpg",
                                "Договор за наем.docx", "Писмо до клиента.txt"}};
const LanguageNames kGreek{
    "el",
    {"Έκθεση Μαρτίου.docx", "Φωτογραφίες/Καλοκαίρι 2023.jpg", "Τιμολόγιο.pdf", "Σημειώσεις.txt"}};
const LanguageNames kTurkish{"tr",
                             {"Aylık rapor.xlsx", "Müşteri listesi.docx",
                              "Fotoğraflar/İstanbul 2023.jpg", "Sözleşme taslağı.pdf"}};
const LanguageNames kPolish{"pl",
                            {"Sprawozdanie roczne.docx", "Zdjęcia/Wakacje w Gdańsku.jpg",
                             "Faktura źródłowa.pdf", "Żółta książka.txt", "Umowa najmu.pdf"}};
const LanguageNames kCzech{"cs",
                           {"Výroční zpráva.docx", "Fotky/Dovolená v Brně.jpg",
                            "Účetnictví 2023.xlsx", "Smlouva o dílo.pdf", "Přihláška.pdf"}};
const LanguageNames kHungarian{
    "hu",
    {"Éves jelentés.docx", "Fényképek/Balaton nyár.jpg", "Számla 2023.pdf",
     "Szerződés tervezet.docx", "Őszi kirándulás.txt"}};
const LanguageNames kHebrew{
    "he", {"דוח חודשי.docx", "תמונות/ירושלים 2023.jpg", "חשבונית.pdf", "סיכום פגישה.txt"}};
const LanguageNames kArabic{
    "ar", {"تقرير شهري.docx", "صور/القاهرة 2023.jpg", "فاتورة.pdf", "ملاحظات الاجتماع.txt"}};
const LanguageNames kThai{
    "th", {"รายงานประจำเดือน.docx", "รูปภาพ/เชียงใหม่ 2566.jpg", "ใบแจ้งหนี้.pdf", "บันทึกการประชุม.txt"}};
// ソ and 表 end in the byte of a backslash in Shift-JIS.
const LanguageNames kJapanese{"ja",
                              {"見積書/2024年度.xlsx", "会議資料.pptx", "写真/旅行の思い出.jpg",
                               "表計算.xlsx", "ソフトウェア仕様.docx"}};
const LanguageNames kChineseSimplified{
    "zh_CN",
    {"年度报告.docx", "会议记录/第一季度.xlsx", "照片/北京旅游.jpg", "合同草案.pdf",
     "新建文件夹/说明.txt"}};
// 功 ends in the byte of a backslash in Big5.
const LanguageNames kChineseTraditional{"zh_TW",
                                        {"年度報告.docx", "會議記錄/第一季.xlsx",
                                         "照片/台北旅遊.jpg", "功能說明.pdf", "合約草稿.docx"}};
const LanguageNames kKorean{"ko",
                            {"월간 보고서.docx", "사진/제주도 여행.jpg", "회의록 2023.hwp",
                             "견적서.xlsx", "새 폴더/메모.txt"}};
const LanguageNames kVietnamese{
    "vi", {"Báo cáo tháng ba.docx", "Hình ảnh/Hà Nội 2023.jpg", "Hóa đơn.pdf", "Biên bản họp.txt"}};
const LanguageNames kGerman{
    "de",
    {"Übersicht.pdf", "Geschäftsbericht 2023.docx", "Fotos/Ausflug nach München.jpg",
     "Größenänderung.txt", "Prüfung.xlsx"}};
const LanguageNames kFrench{
    "fr",
    {"Présentation du projet.pptx", "Année 2023/Réunion d'équipe.docx", "Dépenses été.xlsx",
     "Leçon à réviser.pdf", "Noël chez grand-mère.jpg"}};
const LanguageNames kPortuguese{
    "pt",
    {"Relatório anual.docx", "Fotografias/Férias em Lisboa.jpg", "Orçamento 2024.xlsx",
     "Apresentação.pptx", "Ações pendentes.txt"}};

// Few letters that are not ASCII, each inside or at the start of a word, as old Unix zips wrote
// them: read in Big5, such a letter and the ASCII letter after it make one common ideograph
// ("Źródła/Książki.txt" came out as "毒鏚豉/Ksi捫ki.txt", "Kašna" as "Ka雉a", "Änderungen" as
// "瓏derungen").
const LanguageNames kPolishFewLetters{"pl_few",
                                      {"Źródła/Książki.txt", "Dokumenty/Umowa.pdf", "Notatki.txt"}};
const LanguageNames kCzechFewLetters{"cs_few",
                                     {"Ostrava/Kašna.jpg", "Dokumenty/Smlouva.pdf", "Seznam.txt"}};
const LanguageNames kGermanFewLetters{
    "de_few", {"Änderungen/Protokoll.pdf", "Fotos/Urlaub.jpg", "Notizen.txt"}};

struct LanguageCase {
    const LanguageNames* names;
    int madeBy;           // 0 MS-DOS, 3 Unix
    const char* charset;  // python3's name of the charset, else iconv's
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.names->language << (c.madeBy == 0 ? " dos " : " unix ") << c.charset;
}

// Writes the names (given in UTF-8 after the archive, the maker and the charset) into an
// archive in that charset, without the UTF-8 flag, each as an empty file. Where the charset
// lacks a letter, the letter is written as a letter it has and the combining accents left, as
// Windows writes Vietnamese in its code page 1258.
const char* const kLegacyZip = R"(
import subprocess, sys, unicodedata, zipfile
class RawName(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits
def encode(text, charset):
    try:
        return text.encode(charset)
    except LookupError:
        return subprocess.run(['iconv', '-f', 'UTF-8', '-t', charset], input=text.encode(),
                              capture_output=True, check=True).stdout
def letter(c, charset):
    try:
        return encode(c, charset)
    except UnicodeEncodeError:
        base, marks = unicodedata.normalize('NFD', c)[0], unicodedata.normalize('NFD', c)[1:]
        for i, mark in enumerate(marks):
            try:
                rest = unicodedata.normalize('NFC', base + marks[:i] + marks[i + 1:])
                return (rest + mark).encode(charset)
            except UnicodeEncodeError:
                pass
        raise
archive, made_by, charset = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with zipfile.ZipFile(archive, 'w') as z:
    for name in sys.argv[4:]:
        zi = RawName('entry', (2020, 1, 2, 3, 4, 6))
        zi.raw = b''.join(letter(c, charset) for c in name)
        zi.create_system = made_by
        if made_by == 3:
            zi.external_attr = 0o100644 << 16
        z.writestr(zi, b'')
)";

// The tree the names make: each name and the folders above it.
std::vector<std::string> treeOf(const std::vector<std::string>& names) {
    std::set<std::string> tree;
    for (const std::string& name : names) {
        for (std::size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1))
            tree.insert(name.substr(0, slash + 1));
        tree.insert(name);
    }
    return {tree.begin(), tree.end()};
}

class LanguageNamesTable : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageNamesTable, ComeBackExactlyWhateverTheUsersLocale) {
    const LanguageCase& c = GetParam();
    TempDir t;
    std::vector<std::string> args{t / "x.zip", std::to_string(c.madeBy), c.charset};
    args.insert(args.end(), c.names->names.begin(), c.names->names.end());
    ASSERT_TRUE(python(kLegacyZip, args));
    ScopedEnv locale("LC_ALL", "C.UTF-8");
    fs::create_directories(t / "out");
    EXPECT_TRUE(extractAll(t / "x.zip", t / "out").empty());
    EXPECT_EQ(listTree(t / "out"), treeOf(c.names->names));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LanguageNamesTable,
    ::testing::Values(
        LanguageCase{&kRussian, 0, "cp866"}, LanguageCase{&kRussian, 3, "koi8_r"},
        LanguageCase{&kUkrainian, 0, "cp866"}, LanguageCase{&kUkrainian, 3, "koi8_u"},
        LanguageCase{&kBulgarian, 0, "cp866"}, LanguageCase{&kBulgarian, 3, "cp1251"},
        LanguageCase{&kGreek, 0, "cp737"}, LanguageCase{&kGreek, 3, "iso8859_7"},
        LanguageCase{&kTurkish, 0, "cp857"}, LanguageCase{&kTurkish, 3, "iso8859_9"},
        LanguageCase{&kPolish, 0, "cp852"}, LanguageCase{&kPolish, 3, "iso8859_2"},
        LanguageCase{&kCzech, 0, "cp852"}, LanguageCase{&kCzech, 3, "iso8859_2"},
        LanguageCase{&kHungarian, 0, "cp852"}, LanguageCase{&kHungarian, 3, "iso8859_2"},
        LanguageCase{&kHebrew, 0, "cp862"}, LanguageCase{&kHebrew, 3, "iso8859_8"},
        LanguageCase{&kArabic, 0, "cp720"}, LanguageCase{&kArabic, 3, "iso8859_6"},
        LanguageCase{&kThai, 0, "cp874"}, LanguageCase{&kThai, 3, "tis_620"},
        LanguageCase{&kJapanese, 0, "cp932"}, LanguageCase{&kJapanese, 3, "euc_jp"},
        LanguageCase{&kChineseSimplified, 0, "cp936"},
        LanguageCase{&kChineseSimplified, 3, "gb2312"},
        LanguageCase{&kChineseTraditional, 0, "cp950"},
        LanguageCase{&kChineseTraditional, 3, "big5"}, LanguageCase{&kKorean, 0, "cp949"},
        LanguageCase{&kKorean, 3, "euc_kr"}, LanguageCase{&kVietnamese, 0, "cp1258"},
        LanguageCase{&kVietnamese, 3, "TCVN5712-1"}, LanguageCase{&kGerman, 0, "cp850"},
        LanguageCase{&kGerman, 3, "iso8859_1"}, LanguageCase{&kFrench, 0, "cp850"},
        LanguageCase{&kFrench, 3, "iso8859_15"}, LanguageCase{&kPortuguese, 0, "cp850"},
        LanguageCase{&kPortuguese, 3, "iso8859_1"},
        LanguageCase{&kPolishFewLetters, 3, "iso8859_2"},
        LanguageCase{&kCzechFewLetters, 3, "iso8859_2"},
        LanguageCase{&kGermanFewLetters, 3, "iso8859_1"}),
    [](const auto& p) {
        return testsupport::testName(std::string(p.param.names->language) +
                                     (p.param.madeBy == 0 ? "_dos_" : "_unix_") + p.param.charset);
    });

TEST(NamesCharset, OnlyACharsetTheKitCanReadIsTaken) {
    CZipArchive zip;
    EXPECT_NO_THROW(zip.SetNamesCharset("KOI8-R"));
    EXPECT_NO_THROW(zip.SetNamesCharset("cp720"));
    EXPECT_NO_THROW(zip.SetNamesCharset(""));
    EXPECT_THROW(zip.SetNamesCharset("CP99999"), std::invalid_argument);
}

}  // namespace
