// The heartbeat's reading of iwinfo's text, against a table of iwinfo outputs
// and, for each of them, against the text tools it replaces: the same text is
// run through the system's grep and awk (fixed argument vectors, no shell, a C
// locale) and the bridge's own reading must give the same bytes and values.
#include "IwinfoSample.h"
#include "iwinfo.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<Argv> kLinkTools{{"grep", "-i", "link"}, {"awk", "{print $6}"}, {"awk", "-F", "/", "{print $1}"}};
const std::vector<Argv> kSsidTools{
    {"grep", "-i", "ssid"}, {"awk", "-F", "-", "{print $1}"}, {"awk", "-F", "\"", "{print $2}"}};

struct ToolsTest : ::testing::Test {
    static std::string dir;

    static void SetUpTestSuite()
    {
        setenv("LC_ALL", "C", 1);
        const char *tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/linkrelay-iwinfo-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
    }
    static void TearDownTestSuite()
    {
        unlink((dir + "/iwinfo.out").c_str());
        rmdir(dir.c_str());
    }

    // What `cat file | tools...` printed (all of it), the text being iwinfo's output.
    static std::string runTools(const std::string &iwinfo, const std::vector<Argv> &tools)
    {
        const std::string path = dir + "/iwinfo.out";
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f)
            return std::string();
        std::fwrite(iwinfo.data(), 1, iwinfo.size(), f);
        std::fclose(f);
        std::vector<Argv> pipeline{{"cat", path}};
        pipeline.insert(pipeline.end(), tools.begin(), tools.end());
        std::vector<char> out(1 << 16);
        const int got = get_popen_result(pipeline, out.data(), static_cast<int>(out.size()));
        EXPECT_GE(got, 0) << "the text tools could not be started";
        return std::string(out.data(), got > 0 ? static_cast<size_t>(got) : 0);
    }

    // What the heartbeat made of the first 10 bytes of the two pipelines'
    // outputs when it ran them itself.
    static IwinfoReading readingOfPipelines(const std::string &linkOut, const std::string &ssidOut)
    {
        IwinfoReading r;
        char buf[120];
        std::memset(buf, 0, sizeof buf);
        size_t got = std::min<size_t>(linkOut.size(), 10);
        std::memcpy(buf, linkOut.data(), got);
        if (got > 0) {
            buf[got] = '\0';
            r.haveQuality = true;
            r.quality = static_cast<uint8_t>(std::strtoul(buf, nullptr, 10) % 256);
        }
        std::memset(buf, 0, sizeof buf);
        got = std::min<size_t>(ssidOut.size(), 10);
        std::memcpy(buf, ssidOut.data(), got);
        if (got > 0) {
            if (std::strncmp(buf, "Kovrant", 7) == 0)
                r.kind = 1;
            else if (std::strncmp(buf, "KV", 2) == 0)
                r.kind = 2;
        }
        return r;
    }

    // The bridge's reading of text equals the tools' output byte for byte.
    static void expectSameAsTools(const std::string &text)
    {
        const std::string linkOut = runTools(text, kLinkTools);
        const std::string ssidOut = runTools(text, kSsidTools);
        EXPECT_EQ(iwinfo_link_output(text), linkOut);
        EXPECT_EQ(iwinfo_ssid_output(text), ssidOut);
        const IwinfoReading ours = iwinfo_reading(text);
        const IwinfoReading theirs = readingOfPipelines(linkOut, ssidOut);
        EXPECT_EQ(ours.haveQuality, theirs.haveQuality);
        EXPECT_EQ(ours.quality, theirs.quality);
        EXPECT_EQ(ours.kind, theirs.kind);
    }
};
std::string ToolsTest::dir;

struct Sample {
    const char *name;
    std::string iwinfo;
    bool haveQuality;
    uint8_t quality, kind;
};
void PrintTo(const Sample &s, std::ostream *os)
{
    *os << s.name;
}

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> s{
        {"station", kStationIwinfo, true, 55, 1},
        {"team_network", "wlan0\tESSID: \"KV-blue\"\n\tSignal: -53 dBm  Link Quality: 70/70\n", true, 70, 2},
        {"ready_network", "wlan0     ESSID: \"Kovrant-ready\"\n  Signal: -53 dBm  Link Quality: 57/70\n", true, 57, 1},
        {"foreign_network", "wlan0     ESSID: \"Office\"\n  Signal: -53 dBm  Link Quality: 300/70\n", true, 44, 0},
        {"name_is_only_the_prefix", "ESSID: \"KV\"\n", false, 0, 2},
        {"name_shorter_than_the_prefix", "ESSID: \"Kovran-x\"\n", false, 0, 0},
        {"lower_case_name", "ESSID: \"kv-red\"\n", false, 0, 0},
        {"empty_output", "", false, 0, 0},
        {"no_matching_line", "wlan9     No such wireless device: wlan9\n", false, 0, 0},
        {"only_a_blank_line", "\n", false, 0, 0},
        // The line matches but has five fields: the pipeline prints an empty line.
        {"fewer_than_six_fields", "Link Quality: 55/70\nESSID: unknown\n", true, 0, 0},
        // strtoul skips the empty first line and reads the second one's number.
        {"short_line_then_a_full_one", "link: down\n  Signal: -50 dBm  Link Quality: 40/70\n", true, 40, 0},
        {"several_quality_lines", "link b c d e 12/70\nlink b c d e 34/70\n", true, 12, 0},
        // Only the first 10 bytes were read: 1234567890 modulo 256.
        {"number_longer_than_the_read", "link x x x x 123456789012/70\n", true, 1234567890u % 256, 0},
        {"unknown_quality", "  Signal: unknown  Link Quality: unknown/70\n", true, 0, 0},
        {"negative_quality", "link b c d e -5/70\n", true, 251, 0},
        {"signed_quality", "link b c d e +7/70\n", true, 7, 0},
        {"no_slash", "link b c d e 66\n", true, 66, 0},
        {"upper_case_words", "WLAN0 ESSID: \"KV-RED\"\n  SIGNAL: -1 DBM  LINK QUALITY: 20/70\n", true, 20, 2},
        {"no_trailing_newline", "ESSID: \"Kovrant-blue\"\n  Tx-Power: 20 dBm  Link Quality: 61/70", true, 61, 1},
        {"carriage_returns", "ESSID: \"KV-red\"\r\n  Tx-Power: 20 dBm  Link Quality: 62/70\r\n", true, 62, 2},
        {"name_without_quotes", "wlan0     ESSID: unknown\n", false, 0, 0},
        {"one_quote_only", "wlan0     ESSID: \"KVnet\n", false, 0, 2},
        {"dash_before_the_name", "wl-an0     ESSID: \"Kovrant-red\"\n", false, 0, 0},
        {"empty_name_then_a_good_one", "ESSID: \"\"\nESSID: \"Kovrant-red\"\n", false, 0, 0},
        {"second_interface", "wlan0     ESSID: \"KV-red\"\n  Tx-Power: 20 dBm  Link Quality: 48/70\n\n"
                             "wlan1     ESSID: \"Kovrant-ready\"\n  Tx-Power: 20 dBm  Link Quality: 9/70\n",
         true, 48, 2},
        {"link_word_elsewhere", "  Linked to: ab c d e f 5/9\nESSID: \"KV\"\n", true, 0, 2},
        {"blanks_runs_and_tabs", " \t link \t\tb  c d\te   77/70  \n", true, 77, 0},
        {"vertical_tab_is_no_blank", "link b c d\ve f 88/70\n", true, 88, 0},
        {"bytes_above_ascii", "ESSID: \"KV\xc3\xa9\xff-x\"\n Link b c d e \xff" "9/70\n", true, 0, 2},
        // grep takes text with a NUL byte for binary and prints no line.
        {"nul_byte", std::string("ESSID: \"KV-red\"\n  link b c d e 50/70\n\0\n", 39), false, 0, 0},
    };
    return s;
}

class Samples : public ToolsTest, public ::testing::WithParamInterface<Sample> {};

TEST_P(Samples, ReadingAsExpected)
{
    const Sample &s = GetParam();
    const IwinfoReading r = iwinfo_reading(s.iwinfo);
    EXPECT_EQ(r.haveQuality, s.haveQuality);
    if (s.haveQuality)
        EXPECT_EQ(r.quality, s.quality);
    EXPECT_EQ(r.kind, s.kind);
}

TEST_P(Samples, SameBytesAsTheTextTools)
{
    expectSameAsTools(GetParam().iwinfo);
}

INSTANTIATE_TEST_SUITE_P(Iwinfo, Samples, ::testing::ValuesIn(samples()),
                         [](const ::testing::TestParamInfo<Sample> &i) { return std::string(i.param.name); });

// Texts made of the fragments the tools react to, in random order (fixed seed).
TEST_F(ToolsTest, RandomTextsGiveTheSameBytesAsTheTextTools)
{
    const std::vector<std::string> fragments{"link", "LiNk", "ssid", "ESSID:", "\"", "-", "/", " ", "  ", "\t",
                                          "\n", "\n", "Kovrant", "KV", "55", "7/70", "x", "\r", ""};
    std::mt19937 rng(20240517);
    std::uniform_int_distribution<size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int i = 0; i < 80; ++i) {
        std::string text;
        for (int n = length(rng); n > 0; --n)
            text += fragments[pick(rng)];
        SCOPED_TRACE("text: \"" + text + "\"");
        expectSameAsTools(text);
        if (HasFailure())
            break;
    }
}

} // namespace
