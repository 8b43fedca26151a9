// vantor-mkcompany: writes a complete, consistent company into an empty
// directory, the same bytes for the same seed and key file.
//
//   vantor-mkcompany DIR [--seed N] [--scale N] [--admin-password PASSWORD]
//                        [--user NAME:PASSWORD:RIGHTS]... [--access-control on|off]
//                        [--vat-cash] [--key-file PATH]
//
// It writes only into DIR (created when missing, refused when not empty) and
// the key file, and prints what a user needs to connect.

#include <getopt.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/mkcompany/company_model.h"
#include "tools/mkcompany/data_dir.h"
#include "tools/mkcompany/secrets.h"
#include "tools/mkcompany/writers.h"

namespace vantor::mkcompany {

namespace {

// The administrator's logon name.
constexpr const char* kAdministrator = "OVERSEE";
// Longest passwords whose ciphertext fits the stored field: 26 bytes in the
// setup record, 22 in a user record (RC2 pads to whole 8-byte blocks).
constexpr size_t kMaxAdminPassword = 23;
// Both limits are checked by ParseUser and ParseOptions and printed by Usage.
constexpr size_t kMaxUserPassword = 15;
constexpr size_t kMaxUserName = 32;
constexpr uint32_t kMaxScale = 500;

// Rights areas the driver checks: name, index of the rights byte.
struct RightsArea {
    const char* name;
    // Index into User::rights of the byte that grants or refuses this area.
    int byte;
};
constexpr RightsArea kAreas[] = {
    {"sales", 13},    {"purchase", 32}, {"nominal", 50}, {"bank", 77},    {"stock", 96},
    {"invoice", 112}, {"sop", 136},     {"pop", 157},    {"assets", 193},
};
// A granted area byte has every bit set; a refused one keeps its other bits
// but not the bit of value 4, which is the one that gives access.
constexpr uint8_t kGranted = 0x07;
constexpr uint8_t kRefused = 0x03;

struct Options {
    std::string dir;
    uint64_t seed = 1;
    uint32_t scale = 1;
    bool admin_password_given = false;
    std::string admin_password;
    std::vector<std::string> users;
    int access_control = -1;  // -1: on when users are given
    bool vat_cash = false;
    std::string key_file;
};

[[noreturn]] void Usage(int code) {
    // Help goes to standard output and exits with 0; a usage error goes to standard error and
    // exits with 2.
    std::FILE* out = code == 0 ? stdout : stderr;
    std::fprintf(out,
                 "usage: vantor-mkcompany DIR [options]\n"
                 "Writes a complete company into DIR, which must be empty or not exist.\n"
                 "  --seed N                 the seed of the company's data (default 1)\n"
                 "  --scale N                size: 1 a small company, 100 about 100,000\n"
                 "                           transactions (1 to %u, default 1)\n"
                 "  --admin-password PW      password of the administrator %s (at most %zu\n"
                 "                           characters; made up when not given)\n"
                 "  --user NAME:PW:RIGHTS    a user of the users file; RIGHTS is \"all\",\n"
                 "                           \"none\" or a comma list of sales, purchase,\n"
                 "                           nominal, bank, stock, invoice, sop, pop, assets\n"
                 "                           (passwords at most %zu characters)\n"
                 "  --access-control on|off  whether the company checks named users (default:\n"
                 "                           on when users are given)\n"
                 "  --vat-cash               the company uses VAT cash accounting\n"
                 "  --key-file PATH          key file to encipher with: reused when it exists,\n"
                 "                           created (mode 0600) when not; default DIR.key\n"
                 "                           beside DIR, never inside it\n",
                 kMaxScale, kAdministrator, kMaxAdminPassword, kMaxUserPassword);
    std::exit(code);
}

uint64_t Number(const char* text, const char* what) {
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    // Rejects an empty argument, a leading minus sign (which strtoull would otherwise turn into a
    // huge unsigned value), trailing characters, and values out of range, where strtoull sets
    // errno.
    if (errno != 0 || !end || *end != '\0' || *text == '\0' || *text == '-')
        throw std::runtime_error(std::string("bad ") + what + ": " + text);
    return v;
}

bool SameName(const std::string& a, const std::string& b) {
    // Names are compared byte by byte through toupper, so "oversee" matches the administrator, and
    // "Ann" and "ANN" count as the same user.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

User ParseUser(const std::string& spec) {
    // The name ends at the first colon and the rights start after the last one, so a password may
    // itself contain colons: "ann:a:b:sales" gives the password "a:b".
    size_t first = spec.find(':'), last = spec.rfind(':');
    if (first == std::string::npos || first == last)
        throw std::runtime_error("--user wants NAME:PASSWORD:RIGHTS, got \"" + spec + "\"");
    User u;
    u.name = spec.substr(0, first);
    u.password = spec.substr(first + 1, last - first - 1);
    std::string rights = spec.substr(last + 1);
    // The name must be 1 to kMaxUserName characters long and must not end in a space.
    if (u.name.empty() || u.name.size() > kMaxUserName || u.name.back() == ' ')
        throw std::runtime_error("user name \"" + u.name + "\" must be 1 to 32 characters");
    if (SameName(u.name, kAdministrator))
        throw std::runtime_error(std::string(kAdministrator) + " is the administrator, not a user");
    if (u.password.size() > kMaxUserPassword)
        throw std::runtime_error("the password of " + u.name + " is longer than 15 characters");
    u.rights.fill(0);
    bool all = rights == "all";
    // Every area byte starts refused and every other byte starts at 0. "all" then sets every byte
    // of the array, not only the area bytes, to kGranted.
    for (const RightsArea& a : kAreas) u.rights[a.byte] = all ? kGranted : kRefused;
    if (all) u.rights.fill(kGranted);
    // "none" leaves all area bytes refused. Any other text is read as a comma list, and each item
    // grants its area.
    if (!all && rights != "none") {
        size_t pos = 0;
        // Each pass takes the text up to the next comma, or to the end. An empty item, from "" or
        // from a doubled or trailing comma, matches no area and throws.
        while (pos <= rights.size()) {
            size_t comma = rights.find(',', pos);
            std::string area =
                rights.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            bool known = false;
            for (const RightsArea& a : kAreas) {
                if (area == a.name) {
                    u.rights[a.byte] = kGranted;
                    known = true;
                }
            }
            if (!known) throw std::runtime_error("unknown rights area \"" + area + "\"");
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
    }
    // The rights text is kept as given and printed in the summary after writing.
    u.rights_text = rights;
    return u;
}

Options ParseOptions(int argc, char** argv) {
    enum { kSeed = 1000, kScale, kAdminPassword, kUser, kAccessControl, kVatCash, kKeyFile, kHelp };
    static const option kLong[] = {
        {"seed", required_argument, nullptr, kSeed},
        {"scale", required_argument, nullptr, kScale},
        {"admin-password", required_argument, nullptr, kAdminPassword},
        {"user", required_argument, nullptr, kUser},
        {"access-control", required_argument, nullptr, kAccessControl},
        {"vat-cash", no_argument, nullptr, kVatCash},
        {"key-file", required_argument, nullptr, kKeyFile},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    int c;
    // With an empty short-option string only the long options are recognised. Anything else makes
    // getopt_long return a code that falls to Usage(2).
    while ((c = getopt_long(argc, argv, "", kLong, nullptr)) != -1) {
        switch (c) {
            case kSeed:
                o.seed = Number(optarg, "seed");
                break;
            case kScale: {
                uint64_t s = Number(optarg, "scale");
                if (s < 1 || s > kMaxScale) throw std::runtime_error("scale must be 1 to 500");
                o.scale = static_cast<uint32_t>(s);
                break;
            }
            case kAdminPassword:
                o.admin_password_given = true;
                o.admin_password = optarg;
                break;
            case kUser:
                o.users.push_back(optarg);
                break;
            case kAccessControl:
                if (std::strcmp(optarg, "on") == 0)
                    o.access_control = 1;
                else if (std::strcmp(optarg, "off") == 0)
                    o.access_control = 0;
                else
                    throw std::runtime_error("--access-control wants on or off");
                break;
            case kVatCash:
                o.vat_cash = true;
                break;
            case kKeyFile:
                o.key_file = optarg;
                break;
            case kHelp:
                // Usage never returns, so this case does not fall through to default.
                Usage(0);
            default:
                Usage(2);
        }
    }
    // Exactly one argument, the directory, must remain after the options.
    if (optind != argc - 1) Usage(2);
    o.dir = argv[optind];
    // This is checked after all options are read, so when --admin-password is given more than
    // once, the last value is the one measured.
    if (o.admin_password.size() > kMaxAdminPassword)
        throw std::runtime_error("the administrator password is longer than 23 characters");
    return o;
}

std::string DirName(const std::string& path) {
    size_t slash = path.rfind('/');
    // For example, "co" gives ".", "/co" gives "/", and "a/b/co" gives "a/b".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    // realpath fails on a path that does not exist, so callers may pass only existing paths.
    if (!::realpath(path.c_str(), buf)) throw std::runtime_error("cannot resolve " + path);
    return buf;
}

// The key file must not be inside the data directory (at any depth).
void CheckKeyOutside(const std::string& key_file, const std::string& data_dir) {
    std::string parent = RealPath(DirName(key_file));
    std::string data = RealPath(data_dir);
    // The appended slash keeps a sibling from matching. With data "/x/co", a parent of "/x/co/k"
    // is refused but "/x/company" passes.
    if (parent == data || parent.compare(0, data.size() + 1, data + "/") == 0)
        throw std::runtime_error("the key file must not be inside the data directory");
}

int Run(int argc, char** argv) {
    Options o = ParseOptions(argc, argv);
    CompanyModel model;
    // All users are parsed and checked for repeats, ignoring case, before anything is written.
    for (const std::string& spec : o.users) {
        User u = ParseUser(spec);
        for (const User& other : model.users)
            if (SameName(other.name, u.name))
                throw std::runtime_error("user " + u.name + " given twice");
        model.users.push_back(std::move(u));
    }
    // -1 means --access-control was not given. Access control is then on exactly when at least one
    // user was given.
    model.access_control = o.access_control < 0 ? !model.users.empty() : o.access_control == 1;

    std::string dir_path = o.dir;
    while (dir_path.size() > 1 && dir_path.back() == '/') dir_path.pop_back();
    std::string key_file = o.key_file.empty() ? dir_path + ".key" : o.key_file;

    // dir is set up before the try block. CheckKeyOutside resolves dir_path with realpath and runs
    // only after this point.
    DataDir dir(dir_path);
    bool key_created = false;
    try {
        CheckKeyOutside(key_file, dir_path);
        platform::cipher::KeyPair key;
        LoadOrCreateKeyFile(key_file, key.blob(), &key_created);
        if (!o.admin_password_given) {
            // The made-up password is drawn from a stream keyed by the key file and the seed under
            // the label "admin". The same key file and seed therefore give the same password.
            KeyedStream stream(key.blob(), o.seed, "admin");
            model.admin_password = MakePassword(stream, 12);
        } else {
            model.admin_password = o.admin_password;
        }
        ModelOptions mo;
        mo.seed = o.seed;
        mo.scale = o.scale;
        mo.vat_cash = o.vat_cash;
        BuildCompany(mo, model);
        // Secrets are made from the finished model, so they come after BuildCompany and before
        // WriteCompany.
        Secrets secrets = MakeSecrets(key.blob(), o.seed, model);
        WriteCompany(dir, model, secrets);
    } catch (...) {
        dir.RemoveCreatedFiles();
        throw;
    }

    // The key path is resolved only after a successful write, for the summary lines.
    const std::string key_path = RealPath(key_file);
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    std::printf("Company \"%s\" written to %s (seed %llu, scale %u)\n", model.company.name.c_str(),
                (RealPath(dir_path) + "/").c_str(), static_cast<unsigned long long>(o.seed),
                o.scale);
    std::printf("Financial year %u starting in %s; %zu audit headers, %zu splits\n",
                model.company.financial_year, kMonths[model.company.start_month],
                model.audit.headers.size(), model.audit.splits.size());
    std::printf("Administrator: %s  password: %s\n", kAdministrator, model.admin_password.c_str());
    for (const User& u : model.users)
        std::printf("User: %s  password: %s  rights: %s\n", u.name.c_str(), u.password.c_str(),
                    u.rights_text.c_str());
    std::printf("Access control: %s\n", model.access_control ? "on" : "off");
    std::printf("Key file: %s (%s)\n", key_path.c_str(), key_created ? "created" : "reused");
    std::printf(
        "To connect, name the key file in TARN.INI in the ODBC system folder:\n"
        "  [QDX3]\n  KeyFile=%s\n",
        key_path.c_str());
    return 0;
}

}  // namespace

}  // namespace vantor::mkcompany

int main(int argc, char** argv) {
    try {
        // Any exception leaving Run, including those from option parsing, is printed after the
        // program name and gives exit code 1.
        return vantor::mkcompany::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantor-mkcompany: %s\n", e.what());
        return 1;
    }
}
