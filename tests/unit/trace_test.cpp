/*
 * Checks how trace flags and settings are read from QDXODBC.INI in the folder that ODBCSYSINI
 * names, and how the output functions write to the OutputTo file. Each TraceSettings object writes
 * its own ini, resets the trace state, loads it and resets it again when it goes out of scope, so
 * tests do not see each other's flags. The [Debug] section turns trace families on or off, and the
 * [Setting] section supplies numeric options with defaults when absent. Output goes to the named
 * file, which is created when first written and appended to after that.
 */
#include "base/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using namespace vantor;
using trace::Family;

using test::TraceSettings;

// A flag is on when its first three characters are "yes", with case ignored, or when it is "1". So
// "Yesterday" is on, while "True", "100" and "on" are not. Spaces around the key and the value, as
// in "Sort = Yes ", are trimmed.
TEST(TraceSettings, FlagValuesCountByTheirFirstThreeCharacters) {
    TraceSettings t("trace-flags",
                    "[Debug]\n"
                    "Debug=yes\n"
                    "Trace=True\n"
                    "API=Yesterday\n"
                    "Connect=100\n"
                    "Catalog=2\n"
                    "Cancel=1\n"
                    "Field=NO\n"
                    "Prepare=on\n"
                    "Sort = Yes \n");
    EXPECT_TRUE(trace::On(Family::Debug));     // case ignored
    EXPECT_FALSE(trace::On(Family::Trace));    // True is not a yes
    EXPECT_TRUE(trace::On(Family::API));       // "Yes" of Yesterday
    EXPECT_FALSE(trace::On(Family::Connect));  // 100 is not 1
    EXPECT_FALSE(trace::On(Family::Catalog));
    EXPECT_TRUE(trace::On(Family::Cancel));
    EXPECT_FALSE(trace::On(Family::Field));
    EXPECT_FALSE(trace::On(Family::Prepare));
    EXPECT_TRUE(trace::On(Family::Sort));
    EXPECT_FALSE(trace::On(Family::Execute));  // absent

    const trace::Settings& s = trace::GetSettings();
    // With no [Setting] section, the defaults are MaxCache 200, FilterTable 1 and
    // FileCloseOnExecute 0.
    EXPECT_EQ(s.maxCache, 200);
    EXPECT_EQ(s.filterTable, 1);
    EXPECT_EQ(s.fileCloseOnExecute, 0);
}

// Once Brief is on, flags that come after it in [Debug] stay off, but the [Setting] section is
// still read. MaxCache takes only its leading digits, so "12abc" gives 12.
TEST(TraceSettings, BriefSilencesLaterKeysButNotTheSettingSection) {
    TraceSettings t("trace-brief",
                    "[Debug]\nDebug=1\nTrace=1\nBrief=1\nAPI=1\nConnect=1\nSort=1\n"
                    "[Setting]\nFileCloseOnExecute=1\nFilterTable=No\nMaxCache=12abc\n");
    EXPECT_TRUE(trace::On(Family::Debug));
    EXPECT_TRUE(trace::On(Family::Trace));
    EXPECT_TRUE(trace::On(Family::Brief));
    EXPECT_FALSE(trace::On(Family::API));
    EXPECT_FALSE(trace::On(Family::Connect));
    EXPECT_FALSE(trace::On(Family::Sort));
    const trace::Settings& s = trace::GetSettings();
    EXPECT_EQ(s.fileCloseOnExecute, 1);
    EXPECT_EQ(s.filterTable, 0);
    EXPECT_EQ(s.maxCache, 12);
}

TEST(TraceSettings, MaxCacheWithoutDigitsIsZero) {
    TraceSettings t("trace-maxcache", "[Setting]\nMaxCache=abc\n");
    EXPECT_EQ(trace::GetSettings().maxCache, 0);
}

// Settings are loaded once per process: a second LoadSettings after the file changes keeps the
// first values.
TEST(TraceSettings, LoadedOncePerProcess) {
    TraceSettings t("trace-once", "[Debug]\nAPI=1\n");
    ASSERT_TRUE(trace::On(Family::API));
    t.dir().Write("QDXODBC.INI", "[Debug]\nAPI=0\n");
    trace::LoadSettings();
    EXPECT_TRUE(trace::On(Family::API));
}

TEST(TraceOutput, OutputToFileIsCreatedThenAppended) {
    test::ScratchDir out("trace-out");
    const std::string file = (out.path() / "trace.log").string();
    TraceSettings t("trace-outputto", "[Debug]\nConnect=1\nOutputTo=" + file + "\n");

    trace::Write("\r\n{SQLAllocEnv ");
    trace::Write(" }");
    EXPECT_EQ(test::ReadFile(file), "\r\n{SQLAllocEnv  }");

    // The file is replaced here between writes; later output is appended after whatever the file
    // now holds.
    out.Write("trace.log", "earlier text");
    // A null pointer prints "NULL Pointer". HexWord prints four hex digits of the low 16 bits
    // (0x12345 gives 2345), HexLong prints two such groups joined by a colon, and Real prints six
    // decimals.
    trace::Write(nullptr);
    trace::HexWord(0x12345);
    trace::Write(" ");
    trace::HexLong(0x0001ABCDu);
    trace::Write(" ");
    trace::Real(2.5);
    EXPECT_EQ(test::ReadFile(file), "earlier textNULL Pointer2345 0001:ABCD 2.500000");
}

TEST(TraceOutput, FormattedLinesAreCutAt127Characters) {
    test::ScratchDir out("trace-cut");
    const std::string file = (out.path() / "trace.log").string();
    TraceSettings t("trace-cut-ini", "[Debug]\nOutputTo=" + file + "\n");
    // The 300 'x' characters push the formatted line past the limit, so only 127 characters reach
    // the file.
    trace::Printf("\r\n{SQLPrepare: %s", std::string(300, 'x').c_str());
    std::string text = test::ReadFile(file);
    EXPECT_EQ(text.size(), 127u);
    EXPECT_EQ(text.substr(0, 14), "\r\n{SQLPrepare:");
}

TEST(TraceOutput, WriteIfTracedAndDebugWarningFollowTheirFlags) {
    test::ScratchDir out("trace-gated");
    const std::string file = (out.path() / "trace.log").string();
    {
        TraceSettings t("trace-gated-off", "[Debug]\nOutputTo=" + file + "\n");
        // WriteIfTraced needs the Trace flag and DebugWarning needs the Debug flag; with neither
        // set, nothing reaches the file.
        trace::WriteIfTraced("hidden");
        trace::DebugWarning("hidden");
    }
    EXPECT_EQ(test::ReadFile(file), "");
    {
        TraceSettings t("trace-gated-on", "[Debug]\nDebug=1\nTrace=1\nOutputTo=" + file + "\n");
        trace::WriteIfTraced("shown;");
        trace::DebugWarning("warned");
    }
    EXPECT_EQ(test::ReadFile(file), "shown;warned");
}
