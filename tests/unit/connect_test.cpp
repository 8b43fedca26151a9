/*
 * Tests how a connection is set up. DriverConnect's completion rules are checked for each prompt
 * mode against a scripted dialog and a fake connect function that accepts one password.
 * ApplyDataSourceSettings is fed settings from a map, and the charset and separator parsers get
 * their own cases. InternalConnect runs against a scratch ODBC configuration with tracing on. Each
 * DriverConnect case installs its own ScriptedPrompt through PromptScope and its own FakeConnect,
 * so what is shown and what is attempted can be checked after the call.
 */
#include "connect/connect.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/trace.h"
#include "connect/driver_connect.h"
#include "driver/connect.h"
#include "driver/diagnostics.h"
#include "driver/module.h"
#include "platform/prompt.h"
#include "store/datafile.h"
#include "test_support.h"

using namespace vantor;

namespace {

// Plays the user of a dialog: records what was shown, then acts.
class ScriptedPrompt : public platform::Prompt {
public:
    // Runs inside Show with the live dialog. When it is empty, Show returns false, which is how a
    // dialog that cannot be shown is played.
    std::function<bool(platform::Dialog&)> act;
    int shown = 0;
    // The template id of the last dialog shown. It is only meaningful when shown is nonzero.
    int templateId = 0;
    // A copy of the controls taken before act runs, so it holds the values and enabled states as
    // the driver set them, not what was typed afterwards.
    std::vector<platform::Control> controlsShown;

    bool Show(platform::Dialog& dlg) override {
        ++shown;
        templateId = dlg.Template().id;
        controlsShown = dlg.Controls();
        // The return value of act becomes Show's result. The kCannotShow case returns false here.
        return act ? act(dlg) : false;
    }
    void Message(void*, const std::string&, const std::string&) override {}

    // Finds a control by id in the snapshot, or returns null when the dialog had no such control.
    // Only the dialog without a data source is expected to have control 404.
    const platform::Control* Shown(int id) const {
        for (const auto& c : controlsShown)
            if (c.id == id) return &c;
        return nullptr;
    }
};

// Installs the prompt for the scope's lifetime and passes nullptr on exit, so a case's prompt does
// not outlive its iteration, even when an expectation fails.
class PromptScope {
public:
    explicit PromptScope(std::shared_ptr<platform::Prompt> p) { platform::SetPromptForTest(p); }
    ~PromptScope() { platform::SetPromptForTest(nullptr); }
};

// Stands in for the connect: accepts one password, records every attempt.
struct FakeConnect {
    // The only password that succeeds. An empty value matches an empty password, which the "try an
    // empty one first" cases rely on.
    std::string goodPassword;
    // One entry per call of the connect function, in call order. Empty fields show as nothing
    // between the bars, as in "Acme|||".
    std::vector<std::string> attempts;  // "dsn|uid|pwd|dir"

    ConnectFn Fn() {
        // The lambda captures this, so the FakeConnect must outlive every DriverConnect call that
        // uses Fn().
        return [this](Connection&, const ConnectArgs& a) -> ConnectOutcome {
            attempts.push_back(std::string(a.dsn) + "|" + a.uid + "|" + a.pwd + "|" + a.dir);
            // The default outcome is what these tests treat as a successful connect.
            if (a.pwd == goodPassword) return {};
            // A wrong password fails with UserIDOrPasswordInvalid, which later cases expect to
            // find in dbc.wError after a cancelled dialog.
            return ConnectOutcome::Failed(Err::UserIDOrPasswordInvalid);
        };
    }
};

// Only kOwner's address is used, as a non-null window handle. Nothing reads through it.
int kOwner;  // any non-null window handle
void* const kHwnd = &kOwner;

}  // namespace

TEST(DriverConnect, CompletionRulesForEveryMode) {
    // kNone means no dialog may appear, kOk presses OK after optional typing, kCancel presses
    // Cancel, and kCannotShow reports that the dialog could not be shown.
    enum Act { kNone, kOk, kCancel, kCannotShow };
    struct Case {
        const char* in;
        SQLUSMALLINT mode;
        const char* goodPassword;
        Act act;
        const char* typedPassword;  // typed into the dialog before OK
        SQLRETURN rc;
        // 1003 is the template shown when a data source is named, and 1004 the one shown without
        // one, which also asks for the data path.
        int dialog;  // template shown, 0 for none
        std::vector<std::string> attempts;
        const char* out;
    } cases[] = {
        // Everything given: connect at once, whatever the mode but a prompt.
        {"DSN=Acme;UID=u;PWD=right",
         SQL_DRIVER_NOPROMPT,
         "right",
         kNone,
         "",
         SQL_SUCCESS,
         0,
         {"Acme|u|right|"},
         "DSN=Acme;UID=u;PWD=right;"},
        {"DSN=Acme;UID=u;PWD=right",
         SQL_DRIVER_COMPLETE,
         "right",
         kNone,
         "",
         SQL_SUCCESS,
         0,
         {"Acme|u|right|"},
         "DSN=Acme;UID=u;PWD=right;"},
        {"DSN=Acme;UID=u;PWD=right",
         SQL_DRIVER_COMPLETE_REQUIRED,
         "right",
         kNone,
         "",
         SQL_SUCCESS,
         0,
         {"Acme|u|right|"},
         "DSN=Acme;UID=u;PWD=right;"},
        {"DSN=Acme;UID=u;PWD=right",
         9,
         "right",
         kNone,
         "",
         SQL_SUCCESS,
         0,
         {"Acme|u|right|"},
         "DSN=Acme;UID=u;PWD=right;"},  // unknown mode: no prompt
        {"DSN=Acme;UID=u;PWD=wrong",
         SQL_DRIVER_NOPROMPT,
         "right",
         kNone,
         "",
         SQL_ERROR,
         0,
         {"Acme|u|wrong|"},
         ""},
        {"Acme",
         SQL_DRIVER_NOPROMPT,
         "",
         kNone,
         "",
         SQL_SUCCESS,
         0,
         {"Acme|||"},
         "DSN=Acme;UID=;PWD=;"},
        // A prompt always shows the dialog, then connects with what was typed.
        {"DSN=Acme;UID=u;PWD=wrong",
         SQL_DRIVER_PROMPT,
         "right",
         kOk,
         "right",
         SQL_SUCCESS,
         1003,
         {"Acme|u|right|"},
         "DSN=Acme;UID=u;PWD=right;"},
        // No password: try an empty one first, prompt only when it fails.
        {"DSN=Acme;UID=u",
         SQL_DRIVER_COMPLETE,
         "",
         kNone,
         "",
         SQL_SUCCESS,
         0,
         {"Acme|u||"},
         "DSN=Acme;UID=u;PWD=;"},
        {"DSN=Acme;UID=u",
         SQL_DRIVER_COMPLETE,
         "right",
         kOk,
         "right",
         SQL_SUCCESS,
         1003,
         {"Acme|u||", "Acme|u|right|"},
         "DSN=Acme;UID=u;PWD=right;"},
        {"DSN=Acme;UID=u",
         SQL_DRIVER_COMPLETE_REQUIRED,
         "right",
         kOk,
         "right",
         SQL_SUCCESS,
         1003,
         {"Acme|u||", "Acme|u|right|"},
         "DSN=Acme;UID=u;PWD=right;"},
        {"DSN=Acme;UID=u",
         SQL_DRIVER_COMPLETE,
         "right",
         kOk,
         "wrong",
         SQL_ERROR,
         1003,
         {"Acme|u||", "Acme|u|wrong|"},
         ""},
        // No user: the dialog without a connect attempt.
        {"DSN=Acme",
         SQL_DRIVER_COMPLETE,
         "right",
         kOk,
         "right",
         SQL_SUCCESS,
         1003,
         {"Acme||right|"},
         "DSN=Acme;UID=;PWD=right;"},
        // Cancelled, or no dialog possible: no data, nothing connected.
        {"DSN=Acme", SQL_DRIVER_COMPLETE, "right", kCancel, "", SQL_NO_DATA_FOUND, 1003, {}, ""},
        {"DSN=Acme", SQL_DRIVER_PROMPT, "right", kCannotShow, "", SQL_NO_DATA_FOUND, 1003, {}, ""},
        {"DSN=Acme;UID=u",
         SQL_DRIVER_COMPLETE,
         "right",
         kCancel,
         "",
         SQL_NO_DATA_FOUND,
         1003,
         {"Acme|u||"},
         ""},
        // Without a data source: the dialog that also asks for the data path.
        {"Driver={Vantor};DIR=/co",
         SQL_DRIVER_COMPLETE,
         "right",
         kOk,
         "right",
         SQL_SUCCESS,
         1004,
         {"||right|/co"},
         "Driver={Vantor};UID=;PWD=right;DIR=/co;"},
        {"Driver={Vantor};DIR=/co;UID=u;PWD=right",
         SQL_DRIVER_NOPROMPT,
         "right",
         kNone,
         "",
         SQL_SUCCESS,
         0,
         {"|u|right|/co"},
         "Driver={Vantor};UID=u;PWD=right;DIR=/co;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " mode " + std::to_string(c.mode));
        auto prompt = std::make_shared<ScriptedPrompt>();
        // Captures c by reference. This is valid because the prompt, and with it act, is replaced
        // on every iteration.
        prompt->act = [&](platform::Dialog& dlg) {
            switch (c.act) {
                case kCannotShow:
                    return false;
                case kCancel:
                    // Pressing Cancel still returns true, so the dialog counts as shown and the
                    // call ends with SQL_NO_DATA_FOUND rather than as an unshowable dialog.
                    EXPECT_TRUE(dlg.Press(platform::kIdCancel));
                    return true;
                case kOk:
                    // Control 403 is the password field. It is typed into only when the case gives
                    // a password, so an empty typedPassword leaves whatever the driver filled in.
                    if (*c.typedPassword) {
                        EXPECT_TRUE(dlg.Type(403, c.typedPassword));
                    }
                    EXPECT_TRUE(dlg.Press(platform::kIdOk));
                    return true;
                case kNone:
                    // Any dialog in a case that expects none fails the test. The returned false
                    // would also end the call as if no dialog could be shown.
                    ADD_FAILURE() << "no dialog expected";
                    return false;
            }
            // Not reached for any of the four Act values. It only gives the lambda a return on
            // every path.
            return false;
        };
        PromptScope scope(prompt);
        FakeConnect fake{c.goodPassword, {}};
        DBC dbc;
        // A leftover error code that a successful call must clear to 0, as checked below.
        dbc.wError = 999;
        BeginCall(&dbc, true);  // the call frame ends it as the call begins
        // A marker that detects whether a call that did not succeed wrote to the output buffer.
        char out[700] = "untouched";
        SQLSMALLINT outLen = -1;
        SQLRETURN rc =
            DriverConnect(&dbc, kHwnd, reinterpret_cast<const SQLCHAR*>(c.in), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(out), sizeof out, &outLen, c.mode, fake.Fn());
        EXPECT_EQ(rc, c.rc);
        // templateId is only compared when a dialog was shown, because it keeps its initial 0
        // otherwise.
        EXPECT_EQ(prompt->shown ? prompt->templateId : 0, c.dialog);
        EXPECT_EQ(fake.attempts, c.attempts);
        if (rc == SQL_SUCCESS) {
            EXPECT_STREQ(out, c.out);
            EXPECT_EQ(outLen, static_cast<SQLSMALLINT>(std::strlen(c.out)));
            EXPECT_EQ(dbc.wError, 0);
        } else {
            EXPECT_STREQ(out, "untouched");
        }
        // A cancelled dialog records nothing; a failed attempt before it stays.
        if (rc == SQL_NO_DATA_FOUND) {
            // After a cancel, the error from a failed attempt before the dialog stays. When no
            // attempt was made, no error is recorded.
            EXPECT_EQ(dbc.wError,
                      c.attempts.empty() ? 0 : static_cast<uint16_t>(Err::UserIDOrPasswordInvalid));
        }
    }
}

// Checks what the dialog shows before the user acts. A given UID appears as its text. With
// SQL_DRIVER_COMPLETE_REQUIRED, the given UID and DIR fields are disabled while the password stays
// editable, and with SQL_DRIVER_PROMPT every field stays enabled.
TEST(DriverConnect, DialogShowsGivenValuesAndFixesThemWhenRequired) {
    struct Case {
        const char* in;
        SQLUSMALLINT mode;
        bool uidEnabled, pwdEnabled, dirEnabled;
    } cases[] = {
        {"DSN=Acme;UID=clerk", SQL_DRIVER_COMPLETE, true, true, true},
        {"DSN=Acme;UID=clerk", SQL_DRIVER_COMPLETE_REQUIRED, false, true, true},
        {"Driver=V;DIR=/co;UID=clerk", SQL_DRIVER_COMPLETE_REQUIRED, false, true, false},
        {"Driver=V;DIR=/co;UID=clerk;PWD=pw", SQL_DRIVER_PROMPT, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        auto prompt = std::make_shared<ScriptedPrompt>();
        // Every dialog is cancelled, so no connect happens after it and each call must end with
        // SQL_NO_DATA_FOUND.
        prompt->act = [](platform::Dialog& dlg) { return dlg.Press(platform::kIdCancel); };
        PromptScope scope(prompt);
        FakeConnect fake{"never", {}};
        DBC dbc;
        // A null output buffer of size 0 with a null length pointer is accepted.
        EXPECT_EQ(DriverConnect(&dbc, kHwnd, reinterpret_cast<const SQLCHAR*>(c.in), SQL_NTS,
                                nullptr, 0, nullptr, c.mode, fake.Fn()),
                  SQL_NO_DATA_FOUND);
        const platform::Control* uid = prompt->Shown(402);
        const platform::Control* pwd = prompt->Shown(403);
        ASSERT_TRUE(uid && pwd);
        EXPECT_EQ(uid->text, "clerk");
        EXPECT_EQ(uid->enabled, c.uidEnabled);
        EXPECT_EQ(pwd->enabled, c.pwdEnabled);
        EXPECT_EQ(pwd->kind, platform::ControlKind::Password);
        // The data path control is checked only when the dialog has one, which is the case for the
        // template shown without a data source.
        if (const platform::Control* dir = prompt->Shown(404)) {
            EXPECT_EQ(dir->text, "/co");
            EXPECT_EQ(dir->enabled, c.dirEnabled);
        }
    }
}

// Without a window handle, even SQL_DRIVER_PROMPT shows no dialog. An output buffer too small for
// the connection string is filled as far as it goes and reported as truncated.
TEST(DriverConnect, NoWindowMeansNoDialogAndACutOutputIsDataTruncated) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    PromptScope scope(prompt);
    FakeConnect fake{"pw", {}};
    DBC dbc;
    const SQLCHAR* in = reinterpret_cast<const SQLCHAR*>("DSN=Acme;UID=u");
    // UID is given without PWD, and the call ends without showing the prompt.
    EXPECT_EQ(DriverConnect(&dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_PROMPT,
                            fake.Fn()),
              SQL_NO_DATA_FOUND);
    EXPECT_EQ(prompt->shown, 0);

    char out[10];
    SQLSMALLINT len = 0;
    in = reinterpret_cast<const SQLCHAR*>("DSN=Acme;UID=u;PWD=pw");
    EXPECT_EQ(DriverConnect(&dbc, nullptr, in, SQL_NTS, reinterpret_cast<SQLCHAR*>(out), sizeof out,
                            &len, SQL_DRIVER_NOPROMPT, fake.Fn()),
              SQL_SUCCESS_WITH_INFO);
    // The 10-byte buffer holds the 9 characters "DSN=Acme;" and a terminating zero, while len
    // reports the full length of "DSN=Acme;UID=u;PWD=pw;": 9 + 6 + 7 = 22.
    EXPECT_STREQ(out, "DSN=Acme;");
    EXPECT_EQ(len, 22);
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::DataTruncated));
    // An explicit input length counts, not the zero byte.
    fake.attempts.clear();
    // A length of 8 leaves only "DSN=Acme", so the connect is tried with empty UID and PWD. That
    // fails against the password "pw", and NOPROMPT turns the failure into SQL_ERROR.
    EXPECT_EQ(
        DriverConnect(&dbc, nullptr, in, 8, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT, fake.Fn()),
        SQL_ERROR);
    EXPECT_EQ(fake.attempts, std::vector<std::string>{"Acme|||"});
}

namespace {

using Settings = std::map<std::string, std::string>;

// Runs ApplyDataSourceSettings with a reader backed by the map, which returns an empty string for
// any missing key. A null dir means no DIR was given. dirText lives until the call returns, so the
// pointer passed stays valid. The returned name of a setting that was too long goes to tooLong
// when the caller asks for it. Otherwise it must be null.
DBC Apply(const char* dsn, const char* dir, const Settings& s, int* reads = nullptr,
          const char** tooLong = nullptr) {
    DBC dbc;
    const std::string dirText = dir ? dir : "";
    const char* what = ApplyDataSourceSettings(
        dbc, dsn, dir ? &dirText : nullptr, [&](const char* name, const char* key) {
            EXPECT_STREQ(name, dsn);
            if (reads) ++*reads;
            auto it = s.find(key);
            return it == s.end() ? std::string() : it->second;
        });
    if (tooLong)
        *tooLong = what;
    else
        EXPECT_EQ(what, nullptr);
    return dbc;
}

// Points the process at a private ODBC configuration for one test.
class ConfigScope {
public:
    // Points ODBCSYSINI at the scratch directory and ODBCINI at its odbc.ini. The trace state is
    // reset after the variables are set, so the trace configuration is taken afresh for this test.
    explicit ConfigScope(const std::string& dir)
        : sysini_("ODBCSYSINI", dir), ini_("ODBCINI", dir + "/odbc.ini") {
        trace::ResetForTest();
    }
    // The destructor body runs before the members are destroyed, so this reset happens while the
    // variables still point at the scratch directory.
    ~ConfigScope() { trace::ResetForTest(); }

private:
    test::EnvVar sysini_;
    test::EnvVar ini_;
};

}  // namespace

TEST(ConnectSettings, DefaultsWithoutADataSource) {
    int reads = 0;
    // With an empty data source name, the reader is never called, so even the UseIndex entry has
    // no effect.
    DBC dbc = Apply("", nullptr, {{"UseIndex", "No"}}, &reads);
    EXPECT_EQ(reads, 0);  // nothing is read for an empty name
    EXPECT_STREQ(dbc.szDataPath, "/");
    EXPECT_STREQ(dbc.szTempPath, "");
    EXPECT_EQ(dbc.fUseIndex, 1);
    EXPECT_EQ(dbc.cSeparator, '_');
    EXPECT_EQ(dbc.fSqlFileTable, 0u);
    EXPECT_EQ(dbc.fBindParamEarly, 0);

    dbc = Apply("", "/data/acme", {});
    // A DIR value gets a trailing slash appended.
    EXPECT_STREQ(dbc.szDataPath, "/data/acme/");
}

// The cases show each fallback. A non-empty DIR overrides DataPathname, while an empty DIR does
// not. A slash is added only when the path lacks one. UseDataPath "yes" makes the temp path the
// data path. UseIndex is turned off only by "no" in any case, not by "Off". SeparatorChar takes
// its first character unless that character is refused, and SeparatorSpace "yes" overrides it with
// a blank. The yes/no flags accept "yes" in any case but not "1".
TEST(ConnectSettings, EachSettingWithItsFallback) {
    struct Case {
        const char* dir;
        Settings s;
        const char* dataPath;
        const char* tempPath;
        int useIndex;
        char sep;
        uint32_t sqlFileTable;
        int bindEarly;
    } cases[] = {
        {nullptr, {}, "/", "", 1, '_', 0, 0},
        {nullptr, {{"DataPathname", "/co/acme"}}, "/co/acme/", "", 1, '_', 0, 0},
        {nullptr, {{"DataPathname", "/co/acme/"}}, "/co/acme/", "", 1, '_', 0, 0},
        {"/other", {{"DataPathname", "/co/acme"}}, "/other/", "", 1, '_', 0, 0},
        {"", {{"DataPathname", "/co/acme"}}, "/co/acme/", "", 1, '_', 0, 0},
        {nullptr, {{"DataPathname", "/co"}, {"TempPathname", "/t"}}, "/co/", "/t", 1, '_', 0, 0},
        {nullptr,
         {{"DataPathname", "/co"}, {"TempPathname", "/t"}, {"UseDataPath", "yes"}},
         "/co/",
         "/co/",
         1,
         '_',
         0,
         0},
        {nullptr,
         {{"DataPathname", "/co"}, {"TempPathname", "/t"}, {"UseDataPath", "No"}},
         "/co/",
         "/t",
         1,
         '_',
         0,
         0},
        {nullptr, {{"UseIndex", "NO"}}, "/", "", 0, '_', 0, 0},
        {nullptr, {{"UseIndex", "Off"}}, "/", "", 1, '_', 0, 0},
        {nullptr, {{"SeparatorChar", "#x"}}, "/", "", 1, '#', 0, 0},
        {nullptr, {{"SeparatorChar", ","}}, "/", "", 1, '_', 0, 0},
        {nullptr, {{"SeparatorChar", "#"}, {"SeparatorSpace", "yes"}}, "/", "", 1, ' ', 0, 0},
        {nullptr, {{"SeparatorChar", "#"}, {"SeparatorSpace", "No"}}, "/", "", 1, '#', 0, 0},
        {nullptr, {{"SqlFileTable", "YES"}, {"BindParamEarly", "Yes"}}, "/", "", 1, '_', 1, 1},
        {nullptr, {{"SqlFileTable", "1"}, {"BindParamEarly", "No"}}, "/", "", 1, '_', 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.s) + (c.dir ? std::string(" DIR=") + c.dir : ""));
        DBC dbc = Apply("Acme", c.dir, c.s);
        EXPECT_STREQ(dbc.szDataPath, c.dataPath);
        EXPECT_STREQ(dbc.szTempPath, c.tempPath);
        EXPECT_EQ(dbc.fUseIndex, c.useIndex);
        EXPECT_EQ(dbc.cSeparator, c.sep);
        EXPECT_EQ(dbc.fSqlFileTable, c.sqlFileTable);
        EXPECT_EQ(dbc.fBindParamEarly, c.bindEarly);
    }
}

// Only an empty value, "Windows-1252" and "UTF-8" are known, in any case. Near spellings and a
// leading blank are refused. The chosen charset is checked only when the name is known.
TEST(ConnectSettings, CharsetNamesWithoutRegardToCase) {
    using platform::codepage::NarrowCharset;
    struct Case {
        const char* value;
        bool known;
        NarrowCharset charset;
    } cases[] = {
        {"", true, NarrowCharset::CodePage},
        {"Windows-1252", true, NarrowCharset::CodePage},
        {"windows-1252", true, NarrowCharset::CodePage},
        {"UTF-8", true, NarrowCharset::Utf8},
        {"utf-8", true, NarrowCharset::Utf8},
        {"UTF8", false, NarrowCharset::CodePage},
        {"Latin-1", false, NarrowCharset::CodePage},
        {" UTF-8", false, NarrowCharset::CodePage},
    };
    for (const Case& c : cases) {
        NarrowCharset got = NarrowCharset::CodePage;
        EXPECT_EQ(CharsetFromSetting(c.value, &got), c.known) << c.value;
        if (c.known) {
            EXPECT_EQ(got, c.charset) << c.value;
        }
    }
}

TEST(ConnectSettings, SeparatorsThatClashWithTheTokenizerFallBack) {
    // Each of these characters in the setting falls back to '_'.
    for (char c : std::string("{}()?,;/+-&|^<>=!*\"'"))
        EXPECT_EQ(SeparatorFromSetting(std::string(1, c)), '_') << c;
    // Each of these characters is accepted, and only the first character of the setting is used. A
    // blank and a letter are among them.
    for (char c : std::string("#$%.:~@ A"))
        EXPECT_EQ(SeparatorFromSetting(std::string(1, c) + "zz"), c) << c;
    EXPECT_EQ(SeparatorFromSetting(""), '_');
}

// Paths are taken whole up to the system's limit (less room for the file
// names put after them); a longer one is named as too long, never cut.
TEST(ConnectSettings, PathsUpToTheSystemsLimitAndNoLonger) {
    // A path of kMaxFolderLen - 1 characters is taken, and one of kMaxFolderLen is refused.
    const size_t most = store::kMaxFolderLen;
    // Builds a path of exactly n characters that starts with '/'.
    auto path = [](size_t n) { return "/" + std::string(n - 1, 'p'); };
    struct Case {
        std::string dir;  // "" for none
        Settings s;
        const char* tooLong;
        std::string dataPath, tempPath;
    } cases[] = {
        {path(200), {{"TempPathname", path(300)}}, nullptr, path(200) + "/", path(300)},
        {path(most - 1),
         {{"TempPathname", path(most - 1)}},
         nullptr,
         path(most - 1) + "/",
         path(most - 1)},
        {path(most), {}, "DIR", "", ""},
        {"", {{"DataPathname", path(3000)}}, nullptr, path(3000) + "/", ""},
        {"", {{"DataPathname", path(most + 5)}}, "DataPathname", "", ""},
        {"", {{"DataPathname", "/co"}, {"TempPathname", path(most)}}, "TempPathname", "/co/", ""},
        {"", {{"DataPathname", path(most + 1)}, {"UseDataPath", "Yes"}}, "DataPathname", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dir.size()) + " " + (c.tooLong ? c.tooLong : "fits"));
        const char* tooLong = nullptr;
        DBC dbc = Apply("Acme", c.dir.empty() ? nullptr : c.dir.c_str(), c.s, nullptr, &tooLong);
        EXPECT_STREQ(tooLong, c.tooLong);
        EXPECT_EQ(dbc.szDataPath, c.dataPath);
        EXPECT_EQ(dbc.szTempPath, c.tempPath);
    }
}

// Runs InternalConnect against a real odbc.ini and a QDXODBC.INI that sends the connect trace to
// trace.log. The co folder is empty, so the call fails with CannotFindAllFilesInDataPath. The test
// checks that the settings read before the failure stay in the DBC and that the trace shows the
// password masked.
TEST(InternalConnect, ReadsTheDataSourceAndTracesWithoutThePassword) {
    test::ScratchDir dir("internal-connect");
    std::filesystem::create_directories(dir.path() / "co");
    dir.Write("odbc.ini", "[Acme]\nDriver = Vantor\nDataPathname = " + dir.str() +
                              "/co\nUseDataPath = Yes\nSeparatorSpace = yes\nUseIndex = no\n");
    dir.Write("QDXODBC.INI", "[Debug]\nConnect = 1\nOutputTo = " + dir.str() + "/trace.log\n");
    ConfigScope config(dir.str());

    DBC dbc;
    ConnectArgs args;
    args.dsn = "Acme";
    args.uid = "clerk";
    args.pwd = "s3cret";
    EXPECT_EQ(InternalConnect(&dbc, args), SQL_ERROR);
    // The failure comes after the data source settings have been applied.
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::CannotFindAllFilesInDataPath));
    EXPECT_FALSE(dbc.connected);
    // The settings read before the failure stay.
    const std::string co = dir.str() + "/co/";
    EXPECT_STREQ(dbc.szDSN, "Acme");
    EXPECT_EQ(dbc.szDataPath, co);
    EXPECT_EQ(dbc.szTempPath, co);
    // SeparatorSpace "yes" in odbc.ini gives a blank separator, and UseIndex "no" turns the index
    // off.
    EXPECT_EQ(dbc.cSeparator, ' ');
    EXPECT_EQ(dbc.fUseIndex, 0);
    EXPECT_EQ(dbc.dwTxnIsolation, 1u);
    EXPECT_EQ(dbc.wExprDefault, 4);
    EXPECT_STREQ(dbc.szDriverFile, DriverFileName());

    const std::string log = test::ReadFile(dir.str() + "/trace.log");
    EXPECT_NE(log.find("\r\n{InternalConnect, \r\n{InternalConnect, DSN=Acme, UID=clerk, "
                       "PWD=********, DIR=NULL Pointer."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\r\nInternalConnect: InitTarnFiles failed}"), std::string::npos) << log;
    // The plain password must appear nowhere in the log, not only in the argument line.
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

// The same DBC is reused across three calls. The first has a null data source name, the second a
// negative password length, and the third explicit lengths, each checked by the error it leaves.
TEST(InternalConnect, ArgumentChecksAndFieldWidths) {
    test::ScratchDir dir("internal-connect-args");
    dir.Write("odbc.ini", "");
    ConfigScope config(dir.str());

    DBC dbc;
    ConnectArgs args;
    EXPECT_EQ(InternalConnect(&dbc, args), SQL_ERROR);  // null data source name
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::NullPointer));

    args.dsn = "";
    args.pwdLen = -5;
    EXPECT_EQ(InternalConnect(&dbc, args), SQL_ERROR);
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::InvalidStringOrBufferLength));

    // Explicit lengths count; the name is cut at its field; DIR gives the path.
    const std::string longName(200, 'N');
    args = ConnectArgs{};
    args.dsn = longName.c_str();
    // dsnLen counts 150 of the 200 characters, and szDSN then holds only the first kDbcTextLen of
    // them.
    args.dsnLen = 150;
    std::string dirText = dir.str() + "/nowhereXYZ";
    args.dir = dirText.c_str();
    // Dropping the last 3 characters leaves ".../nowhere", a folder that does not exist, so the
    // connect fails after the data path has been set from DIR.
    args.dirLen = static_cast<SQLSMALLINT>(dirText.size() - 3);
    EXPECT_EQ(InternalConnect(&dbc, args), SQL_ERROR);
    EXPECT_EQ(dbc.wError, static_cast<uint16_t>(Err::CannotFindAllFilesInDataPath));
    EXPECT_EQ(std::string(dbc.szDSN), std::string(kDbcTextLen, 'N'));
    EXPECT_EQ(std::string(dbc.szDataPath), dir.str() + "/nowhere/");
}
