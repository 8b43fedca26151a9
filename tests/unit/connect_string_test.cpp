#include "connect/connect_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vantor;

namespace {

struct ParseCase {
    std::string text;
    size_t len;  // npos: the whole text
    const char* driver;
    const char* dsn;
    const char* uid;
    const char* pwd;
    const char* dir;
    bool dsnLess;
};

ConnStrBlock Parse(const std::string& text, size_t len = std::string::npos) {
    ConnStrBlock b;
    ParseConnectionString(b, text.c_str(), len == std::string::npos ? text.size() : len);
    return b;
}

}  // namespace

TEST(ConnectString, ParsesPairsByTheOdbcGrammar) {
    const size_t all = std::string::npos;
    const ParseCase cases[] = {
        {"DSN=Acme;UID=oversee;PWD=secret", all, "", "Acme", "oversee", "secret", "", false},
        {"Acme", all, "", "Acme", "", "", "", false},  // a bare name first: the data source
        {"dsn=Acme;Uid=clerk;pWd=pw;dir=/data/co", all, "", "Acme", "clerk", "pw", "/data/co",
         false},
        {"Driver={Vantor};DIR=/data/co", all, "Vantor", "", "", "", "/data/co", true},
        {"Driver={Vantor};DSN=Acme", all, "Vantor", "Acme", "", "", "", false},
        {"DSN=;UID=;PWD=", all, "", "", "", "", "", false},
        {"DSN=Acme;junk text;UID=u", all, "", "Acme", "u", "", "", false},  // no "=": ignored
        {"DSN=one;DSN=two", all, "", "one", "", "", "", false},             // the first one counts
        // Braces: ";" and "=" inside, "}}" is "}", blanks kept.
        {"DSN=Acme;PWD={pa;ss};UID=u", all, "", "Acme", "u", "pa;ss", "", false},
        {"PWD={a}}b=c};DSN=Acme", all, "", "Acme", "", "a}b=c", "", false},
        {"PWD={ two words };DSN=Acme", all, "", "Acme", "", " two words ", "", false},
        {"PWD={a}}}", all, "", "", "", "a}", "", false},
        {"PWD={open;DSN=Acme", all, "", "", "", "open;DSN=Acme", "", false},  // unclosed
        // Keywords only at the start of a pair.
        {"Description=my UID=x;DSN=Acme", all, "", "Acme", "", "", "", false},
        {"DSN=AcmeUID=u", all, "", "AcmeUID=u", "", "", "", false},
        {"UID=a PWD=b", all, "", "", "a PWD=b", "", "", false},
        {" DSN = Acme ; UID=u", all, "", " Acme ", "u", "", "", false},  // blanks around keywords
        {"DSN=Acme;UID=u", 10, "", "Acme", "", "", "", false},  // only the given length counts
        {std::string("DSN=Acme\0UID=u", 14), all, "", "Acme", "", "", "", false},  // a zero ends it
        {"DSN=Acme;UID=", all, "", "Acme", "", "", "", false},  // keyword at the very end
        {"", all, "", "", "", "", "", false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        ConnStrBlock b = Parse(c.text, c.len);
        EXPECT_STREQ(b.Value(kSlotDriver), c.driver);
        EXPECT_STREQ(b.Value(kSlotDsn), c.dsn);
        EXPECT_STREQ(b.Value(kSlotUid), c.uid);
        EXPECT_STREQ(b.Value(kSlotPwd), c.pwd);
        EXPECT_STREQ(b.Value(kSlotDir), c.dir);
        EXPECT_EQ(b.dsnLess, c.dsnLess);
        EXPECT_EQ(b.Present(kSlotDsn), c.dsn[0] != '\0');
        EXPECT_EQ(b.Present(kSlotPwd), c.pwd[0] != '\0');
    }
}

TEST(ConnectString, LongValuesAreCutAtTheirField) {
    const std::string longDir(kConnValueLen + 300, 'd');
    ConnStrBlock b =
        Parse("UID=" + std::string(kConnValueLen + 1, 'u') + ";DIR=" + longDir + ";PWD=p");
    EXPECT_EQ(std::string(b.Value(kSlotUid)), std::string(kConnValueLen, 'u'));
    EXPECT_EQ(std::string(b.Value(kSlotDir)), std::string(kConnValueLen, 'd'));
    EXPECT_STREQ(b.Value(kSlotPwd), "p");
    // The neighbouring slots were not written into.
    EXPECT_STREQ(b.Value(kSlotDsn), "");

    ConnStrBlock none;
    ParseConnectionString(none, nullptr, 50);  // a null string is an empty one
    EXPECT_FALSE(none.Present(kSlotDsn));
}

TEST(ConnectString, OutputStringRepeatsTheValuesInKeywordOrder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"PWD=secret;UID=oversee;DSN=Acme", "DSN=Acme;UID=oversee;PWD=secret;"},
        {"Acme", "DSN=Acme;UID=;PWD=;"},  // UID and PWD always, even when empty
        {"DIR=/co/;Driver={Vantor};UID=u", "Driver={Vantor};UID=u;PWD=;DIR=/co/;"},
        {"Driver=Vantor;DSN=Acme", "Driver={Vantor};DSN=Acme;UID=;PWD=;"},
        // Values that need braces get them, "}" doubled; others do not.
        {"DSN=Acme;PWD={pa;ss}", "DSN=Acme;UID=;PWD={pa;ss};"},
        {"DSN=Acme;PWD={a}}b}", "DSN=Acme;UID=;PWD={a}}b};"},
        {"DSN=Acme;UID={ u }", "DSN=Acme;UID={ u };PWD=;"},
        {"DSN=Acme;PWD={a=b}", "DSN=Acme;UID=;PWD=a=b;"},
    };
    for (const Case& c : cases) {
        ConnStrBlock b = Parse(c.in);
        BuildOutputString(b);
        EXPECT_STREQ(b.output, c.out) << c.in;
        // The output reads back as the same values.
        ConnStrBlock again = Parse(b.output);
        for (int i = 0; i < kSlotCount; ++i)
            EXPECT_STREQ(again.slots[i].value, b.slots[i].value) << c.in;
    }
    // Five full values exceed the output field: the string is cut, not overrun.
    ConnStrBlock b;
    for (ConnStrSlot& s : b.slots) std::string(kConnValueLen, 'v').copy(s.value, kConnValueLen);
    BuildOutputString(b);
    EXPECT_EQ(std::string(b.output).size(), kConnOutputLen);
}

TEST(ConnectString, TraceTextMasksEveryPassword) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"DSN=Acme;UID=u;PWD=secret", "DSN=Acme;UID=u;PWD=********"},
        {"pwd=secret;DSN=Acme", "pwd=********;DSN=Acme"},
        {"PWD=;PWD=two;DIR=/x", "PWD=********;PWD=********;DIR=/x"},
        {"DSN=Acme", "DSN=Acme"},
        {"DSN=Acme;PWD={pa;ss}};x};UID=u", "DSN=Acme;PWD=********;UID=u"},
        // Not a pair, but masked all the same.
        {"Description=my PWD=x;DSN=Acme", "Description=my PWD=********;DSN=Acme"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskPasswords(c.in, std::strlen(c.in)), c.out) << c.in;
    EXPECT_EQ(MaskPasswords("PWD=secret", 6), "PWD=********");
}
