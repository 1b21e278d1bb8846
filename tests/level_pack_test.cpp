#include "level/level_pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files/read_file.h"
#include "files/resources.h"

namespace td {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "Json/level/level";

std::string Shipped() {
    FileRead read = ReadFile(fs::path(TD_SOURCE_RESOURCES) / "Json/level/level.json", FileKind::Resource);
    EXPECT_TRUE(read.ok()) << read.error;
    return read.text;
}

// A level with one pair; `x` tells levels apart.
std::string Record(float x) {
    return R"({"stations":[{"type":1,"start":{"x":)" + std::to_string(x) + R"(,"y":-6.5},"end":{"x":0,"y":6.5}}]})";
}

class LevelPackTest : public ::testing::Test {
protected:
    void SetUp() override { Resources::SetRoot(TD_SOURCE_RESOURCES); }
    // The text as a file, and the pack reading it.
    std::unique_ptr<LevelPack> OnDisk(const std::string& text) {
        file_ = File(++files_);
        std::ofstream(file_, std::ios::binary) << text;
        std::string error;
        auto pack = LevelPack::FromFile(file_, kName, error);
        EXPECT_TRUE(pack) << error;
        return pack;
    }
    void TearDown() override {
        for (int i = 1; i <= files_; ++i) fs::remove(File(i));
    }
    // Named after the test: ctest runs each test in a process of its own, at
    // the same time as the others.
    static fs::path File(int i) {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return fs::path(TD_BIN_DIR) / ("level_pack_" + test + "_" + std::to_string(i) + ".json");
    }
    fs::path file_;
    int files_ = 0;
};

// Record by record, the pack reads what the whole-file reader reads, however
// the file is laid out (the writer's indent, one line, strings holding
// brackets, commas and escaped quotes).
TEST_F(LevelPackTest, RecordsReadAsTheWholeFileReaderReadsThem) {
    const std::string odd = R"([ {"stations":[{"type":1,"start":{"x":1,"y":2}}],
        "obstacles":[{"type":"Rock","note":"a [tricky] {\"string\"}, with , and ]"}]} ,
      {"stations":[{"type":2}], "betweenStations":[{"x":0.5,"y":-1}]}
    ]
)";
    const std::string texts[] = {Shipped(), WriteLevels(ReadLevels(Shipped(), kName).levels), odd,
                                 "[" + Record(1) + "," + Record(2) + "]"};
    for (const std::string& text : texts) {
        const LevelReadResult whole = ReadLevels(text, kName);
        ASSERT_TRUE(whole.ok()) << whole.error;
        std::vector<std::unique_ptr<LevelPack>> packs;
        packs.push_back(LevelPack::FromText(text, kName));
        packs.push_back(OnDisk(text));
        for (auto& pack : packs) {
            ASSERT_EQ(pack->Count(), static_cast<int>(whole.levels.size()));
            EXPECT_EQ(pack->Fault(), "");
            for (int i = 0; i < pack->Count(); ++i) {
                std::string error;
                const Level* level = pack->Get(i, error);
                ASSERT_NE(level, nullptr) << error;
                EXPECT_EQ(*level, whole.levels[static_cast<size_t>(i)]) << "level " << i + 1;
            }
            EXPECT_FALSE(pack->Has(pack->Count()));
        }
    }
}

// A fault in one record says what the whole-file reader says of it (where
// in the file, which field), and only when that record is read.
TEST_F(LevelPackTest, ARecordsFaultIsWordedAsTheWholeFileReaderWordsIt) {
    const std::string broken[] = {
        R"({"stations":[{"type":"one"}]})",                 // wrong type
        R"({"stations":[{"type":1} {"type":2}]})",          // syntax inside the record
        R"({"stations":[{"type":1,"start":{"x":1e39}}]})",  // beyond single precision
        R"({"stations":[{"type":9}]})",                     // a path number past the range
        R"({"stations":[]})",                               // no pair: unplayable
        "\n  {\"stations\":[{\"type\":1}],\n \"obstacles\":[{\"type\":\"x\",\"position\":" + std::string(130, '[') +
            std::string(130, ']') + "}]}",  // nested too deep
    };
    for (const std::string& bad : broken) {
        const std::string text = "[\n" + Record(0) + ",\n" + Record(1) + ",\n" + bad + ",\n" + Record(2) + "\n]\n";
        auto pack = OnDisk(text);
        std::string error;
        ASSERT_NE(pack->Get(0, error), nullptr) << error;  // read before the broken one: nothing said
        EXPECT_EQ(pack->Fault(), "");
        EXPECT_EQ(pack->Get(2, error), nullptr) << bad;
        const LevelReadResult whole = ReadLevels(text, kName);
        if (!whole.ok())
            EXPECT_EQ(error, whole.error) << bad;
        else  // read, but no board can be laid out from it
            EXPECT_TRUE(error.rfind(std::string(kName) + ": level 3: ", 0) == 0) << error;
        ASSERT_NE(pack->Get(3, error), nullptr) << error;  // the levels after it stay playable
        EXPECT_EQ(pack->Count(), 4);
    }
}

// A file cut short is refused at once (its end shows it); a fault in the
// structure further on is found when the pack is followed that far, and the
// records before it stay readable. Both say what the whole-file reader says.
TEST_F(LevelPackTest, FaultsInTheFilesStructure) {
    const std::string good = "[" + Record(0) + ",\n" + Record(1) + ",\n" + Record(2) + "]";
    struct Case {
        std::string text;
        int before;  // records readable before the fault; -1: none, found at open
    } cases[] = {
        {good.substr(0, good.size() / 2), -1},
        {good.substr(0, good.size() - 1), -1},
        {"", -1},
        {"[]", -1},
        {"{\"stations\":[]}", -1},
        {"[" + Record(0) + ",\n" + Record(1) + " " + Record(2) + "]", 2},
        {"[" + Record(0) + ",\n" + Record(1) + ",,\n" + Record(2) + "]", 2},
        {"[" + Record(0) + ",\n" + Record(1) + "] junk ]", 2},
    };
    for (const Case& c : cases) {
        auto pack = OnDisk(c.text);
        const LevelReadResult whole = ReadLevels(c.text, kName);
        ASSERT_FALSE(whole.ok()) << c.text;
        if (c.before < 0) {
            EXPECT_FALSE(pack->Has(0)) << c.text;
            EXPECT_EQ(pack->Fault(), whole.error) << c.text;
            continue;
        }
        EXPECT_TRUE(pack->Has(0));
        EXPECT_EQ(pack->Fault(), "") << "found before it was reached: " << c.text;
        EXPECT_EQ(pack->Count(), c.before) << c.text;
        EXPECT_EQ(pack->Fault(), whole.error) << c.text;
        std::string error;
        EXPECT_NE(pack->Get(c.before - 1, error), nullptr) << error;
        EXPECT_EQ(pack->Get(c.before, error), nullptr);
        EXPECT_EQ(error, whole.error);
    }
}

}  // namespace
}  // namespace td
