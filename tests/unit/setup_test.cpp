/*
 * Tests ConfigDsn, the ODBC data source setup call, against a private odbc.ini and odbcinst.ini in
 * a scratch folder. ODBCSYSINI and ODBCINI point at those files while a test runs. A null window
 * handle takes the silent path, which writes the given attributes straight to the file. A non-null
 * handle opens the setup dialog through ScriptedPrompt, whose script types, ticks and presses
 * controls and whose record of shown controls and messages the tests then check. Results are read
 * back with ReadProfileString, so every check goes through the file itself.
 */
#include "connect/setup.h"

#include <gtest/gtest.h>
#include <odbcinst.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/prompt.h"
#include "test_support.h"

using namespace vantor;

namespace {

// Default returned when a section or key is missing, so a missing key can be told apart from one
// stored with an empty value.
constexpr const char* kAbsent = "<absent>";

// A private ODBC configuration for one test.
class SetupTest : public testing::Test {
protected:
    void SetUp() override {
        // Acme starts with four settings so the configure tests can show that keys they do not
        // name survive.
        ini_ = dir_.Write("odbc.ini",
                          "[Acme]\nDriver = Vantor\nDataPathname = /co/acme\n"
                          "TempPathname = /tmp/acme\nSeparatorChar = #\n");
        dir_.Write("odbcinst.ini", "[Vantor]\nDriver = /nowhere/libvantorodbc.so\n");
        // Held in unique_ptrs so TearDown can release them in reverse order, ODBCINI before
        // ODBCSYSINI.
        sysini_ = std::make_unique<test::EnvVar>("ODBCSYSINI", dir_.str());
        odbcini_ = std::make_unique<test::EnvVar>("ODBCINI", ini_);
    }
    void TearDown() override {
        // Clears the prompt override so a later test does not reach this test's ScriptedPrompt.
        platform::SetPromptForTest(nullptr);
        odbcini_.reset();
        sysini_.reset();
    }

    std::string Get(const char* dsn, const char* key) {
        // Reads this test's odbc.ini directly and yields kAbsent when the section or key is
        // missing.
        return platform::ReadProfileString(ini_, dsn, key, kAbsent, 300);
    }
    // Builds the list form setup calls take: each "key=value" ends in a NUL and the list ends in
    // one more. {"DSN=A"} gives "DSN=A\0\0" (7 bytes); an empty list gives a lone "\0". Because
    // std::string keeps embedded NULs, c_str() passes the whole list.
    static std::string Attrs(std::vector<std::string> list) {
        std::string s;
        for (const std::string& a : list) s += a + '\0';
        return s + '\0';
    }

    test::ScratchDir dir_{"setup"};
    std::string ini_;
    std::unique_ptr<test::EnvVar> sysini_;
    std::unique_ptr<test::EnvVar> odbcini_;
};

// Records what the dialog showed, then lets the test script act on it; the script's return value
// becomes the dialog's outcome.
class ScriptedPrompt : public platform::Prompt {
public:
    std::function<bool(platform::Dialog&)> act;
    std::vector<platform::Control> controlsShown;
    std::vector<std::string> messages;

    bool Show(platform::Dialog& dlg) override {
        // Copied before the script runs, so Shown reports the values loaded from the file rather
        // than what the script typed.
        controlsShown = dlg.Controls();
        return act(dlg);
    }
    void Message(void*, const std::string& caption, const std::string& text) override {
        messages.push_back(caption + ": " + text);
    }
    const platform::Control& Shown(int id) const {
        for (const auto& c : controlsShown)
            if (c.id == id) return c;
        // Throwing makes a missing control id fail the test instead of reading a stale entry.
        throw std::runtime_error("no control");
    }
};

// Any non-null address will do as a window handle; with one, ConfigDsn shows the dialog and
// message boxes.
int kOwner;
void* const kHwnd = &kOwner;

}  // namespace

// Driver comes from the driver-name argument; unknown keys and keys not supplied, such as
// UseDataPath, are not written.
TEST_F(SetupTest, SilentAddWritesOnlyTheGivenKeys) {
    std::string a =
        Attrs({"DSN=Books", "DataPathname=/co/books", "Unknown=1", "AVeryLongKeyIndeed=x"});
    EXPECT_TRUE(ConfigDsn(nullptr, ODBC_ADD_DSN, "Vantor", a.c_str()));
    EXPECT_EQ(Get("Books", "Driver"), "Vantor");
    EXPECT_EQ(Get("Books", "DataPathname"), "/co/books");
    EXPECT_EQ(Get("Books", "UseDataPath"), kAbsent);
    EXPECT_EQ(Get("Books", "Unknown"), kAbsent);

    // Without a name, or with an empty one, nothing is written.
    a = Attrs({"DataPathname=/x"});
    EXPECT_FALSE(ConfigDsn(nullptr, ODBC_ADD_DSN, "Vantor", a.c_str()));
    a = Attrs({"DSN=", "DataPathname=/x"});
    EXPECT_FALSE(ConfigDsn(nullptr, ODBC_ADD_DSN, "Vantor", a.c_str()));
    // Neither failed add left its path anywhere in the file.
    EXPECT_EQ(test::ReadFile(ini_).find("/x"), std::string::npos);
}

// Lower-case keys still match the stored ones, and the flag is written as "Yes". A value not read
// as yes, such as "maybe", is stored as "No".
TEST_F(SetupTest, SilentConfigureKeepsTheOtherSettings) {
    std::string a = Attrs({"dsn=Acme", "usedatapath=yes"});
    EXPECT_TRUE(ConfigDsn(nullptr, ODBC_CONFIG_DSN, "Vantor", a.c_str()));
    EXPECT_EQ(Get("Acme", "UseDataPath"), "Yes");
    EXPECT_EQ(Get("Acme", "DataPathname"), "/co/acme");
    EXPECT_EQ(Get("Acme", "TempPathname"), "/tmp/acme");
    EXPECT_EQ(Get("Acme", "SeparatorChar"), "#");

    a = Attrs({"DSN=Acme", "UseDataPath=maybe"});
    EXPECT_TRUE(ConfigDsn(nullptr, ODBC_CONFIG_DSN, "Vantor", a.c_str()));
    EXPECT_EQ(Get("Acme", "UseDataPath"), "No");
}

TEST_F(SetupTest, RemoveNeedsAName) {
    // An empty list and a null pointer both fail and leave Acme in place.
    EXPECT_FALSE(ConfigDsn(nullptr, ODBC_REMOVE_DSN, "Vantor", Attrs({}).c_str()));
    EXPECT_FALSE(ConfigDsn(nullptr, ODBC_REMOVE_DSN, "Vantor", nullptr));
    EXPECT_EQ(Get("Acme", "Driver"), "Vantor");
    EXPECT_TRUE(ConfigDsn(nullptr, ODBC_REMOVE_DSN, "Vantor", Attrs({"DSN=Acme"}).c_str()));
    EXPECT_EQ(Get("Acme", "Driver"), kAbsent);
}

// Controls: 400 is the name (limited to 32 characters), 403 the data path and 402 the data-path
// box. Renaming drops the old section and carries the other keys over to the new one.
TEST_F(SetupTest, DialogRenamesAndWritesBothKeys) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->act = [](platform::Dialog& dlg) {
        EXPECT_EQ(dlg.Template().id, 1001);
        EXPECT_TRUE(dlg.Type(400, "Acme Renamed And Far Too Long For The Field"));
        EXPECT_TRUE(dlg.Type(403, "/co/new"));
        EXPECT_TRUE(dlg.SetChecked(402, true));
        return dlg.Press(platform::kIdOk);
    };
    platform::SetPromptForTest(prompt);
    EXPECT_TRUE(ConfigDsn(kHwnd, ODBC_CONFIG_DSN, "Vantor", Attrs({"DSN=Acme"}).c_str()));
    // The dialog showed the stored settings.
    EXPECT_EQ(prompt->Shown(400).text, "Acme");
    EXPECT_EQ(prompt->Shown(403).text, "/co/acme");
    EXPECT_FALSE(prompt->Shown(402).checked);
    EXPECT_EQ(prompt->Shown(400).limit, 32u);

    const char* renamed = "Acme Renamed And Far Too Long Fo";  // cut at 32 characters
    EXPECT_EQ(Get("Acme", "Driver"), kAbsent);
    EXPECT_EQ(Get(renamed, "Driver"), "Vantor");
    EXPECT_EQ(Get(renamed, "DataPathname"), "/co/new");
    EXPECT_EQ(Get(renamed, "UseDataPath"), "Yes");
    EXPECT_EQ(Get(renamed, "TempPathname"), "/tmp/acme");  // carried over

    // Clearing the box writes "No".
    prompt->act = [](platform::Dialog& dlg) {
        // The box starts ticked because the previous run stored "Yes".
        EXPECT_TRUE(dlg.Find(402)->checked);
        EXPECT_TRUE(dlg.SetChecked(402, false));
        return dlg.Press(platform::kIdOk);
    };
    std::string a = Attrs({std::string("DSN=") + renamed});
    EXPECT_TRUE(ConfigDsn(kHwnd, ODBC_CONFIG_DSN, "Vantor", a.c_str()));
    EXPECT_EQ(Get(renamed, "UseDataPath"), "No");
}

// For "default" the name field (400) and control 401 are disabled and typing into 400 is refused;
// UseDataPath is still written, as "No".
TEST_F(SetupTest, DialogStates) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    platform::SetPromptForTest(prompt);

    // The default data source keeps its name.
    prompt->act = [](platform::Dialog& dlg) {
        EXPECT_FALSE(dlg.Type(400, "Other"));
        return dlg.Press(platform::kIdOk);
    };
    EXPECT_TRUE(ConfigDsn(kHwnd, ODBC_ADD_DSN, "Vantor", Attrs({"DSN=default"}).c_str()));
    EXPECT_FALSE(prompt->Shown(400).enabled);
    EXPECT_FALSE(prompt->Shown(401).enabled);
    EXPECT_EQ(Get("default", "UseDataPath"), "No");

    // OK only while there is a name.
    prompt->act = [](platform::Dialog& dlg) {
        // OK is refused while the name is empty, enabled once text is typed and disabled again
        // when the text is cleared; Cancel makes ConfigDsn fail.
        EXPECT_FALSE(dlg.Press(platform::kIdOk));
        EXPECT_TRUE(dlg.Type(400, "Fresh"));
        EXPECT_TRUE(dlg.Find(platform::kIdOk)->enabled);
        EXPECT_TRUE(dlg.Type(400, ""));
        EXPECT_FALSE(dlg.Press(platform::kIdOk));
        return dlg.Press(platform::kIdCancel);
    };
    EXPECT_FALSE(ConfigDsn(kHwnd, ODBC_ADD_DSN, "Vantor", Attrs({}).c_str()));
    // OK was already disabled when the dialog opened, because the list gave no name.
    EXPECT_FALSE(prompt->Shown(platform::kIdOk).enabled);
    EXPECT_EQ(Get("Fresh", "Driver"), kAbsent);

    // A dialog that cannot be shown writes nothing.
    prompt->act = [](platform::Dialog&) { return false; };
    // A script returning false stands for a dialog that could not be shown.
    EXPECT_FALSE(ConfigDsn(kHwnd, ODBC_ADD_DSN, "Vantor", Attrs({"DSN=Shy"}).c_str()));
    EXPECT_EQ(Get("Shy", "Driver"), kAbsent);
}

TEST_F(SetupTest, RefusedRegistrationWarnsAndFails) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->act = [](platform::Dialog& dlg) { return dlg.Press(platform::kIdOk); };
    platform::SetPromptForTest(prompt);
    // unixODBC refuses names with brackets.
    EXPECT_FALSE(ConfigDsn(kHwnd, ODBC_ADD_DSN, "Vantor", Attrs({"DSN=[bad]"}).c_str()));
    // The refusal produces exactly one message box, naming the data source.
    ASSERT_EQ(prompt->messages.size(), 1u);
    EXPECT_NE(prompt->messages[0].find("[bad]"), std::string::npos);
    // Without a window the same failure raises no message box.
    EXPECT_FALSE(ConfigDsn(nullptr, ODBC_ADD_DSN, "Vantor", Attrs({"DSN=[bad]"}).c_str()));
    EXPECT_EQ(prompt->messages.size(), 1u);  // no window, no box
}
