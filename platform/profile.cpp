// Settings files: a small reader for the driver's own INI files and the bridge
// to unixODBC's installer library for data source settings.

#include "platform/profile.h"

#include <odbcinst.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

// Exported by libodbcinst without a public prototype.
extern "C" char* odbcinst_system_file_path(char* buffer);

namespace vantor::platform {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Cut(std::string v, int maxLen) {
    if (maxLen <= 0) return {};
    if (v.size() > static_cast<size_t>(maxLen - 1)) v.resize(maxLen - 1);
    return v;
}

}  // namespace

std::string SystemConfigDir() {
    const char* env = std::getenv("ODBCSYSINI");
    std::string dir;
    if (env && *env) {
        dir = env;
    } else {
        // unixODBC's own answer (its compiled-in system directory, normally /etc).
        char buf[4096] = {};
        const char* p = odbcinst_system_file_path(buf);
        dir = (p && *p) ? p : "/etc";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string ConfigFilePath(const char* bareName) {
    if (bareName && bareName[0] == '/') return bareName;
    return SystemConfigDir() + "/" + (bareName ? bareName : "");
}

std::string ReadProfileString(const std::string& file, const char* section, const char* key,
                              const char* def, int maxLen) {
    std::ifstream in(file);
    if (!in) return Cut(def ? def : "", maxLen);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = strcasecmp(name.c_str(), section) == 0;
            continue;
        }
        if (!inSection) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string k = Trim(t.substr(0, eq));
        if (strcasecmp(k.c_str(), key) != 0) continue;
        return Cut(Trim(t.substr(eq + 1)), maxLen);
    }
    return Cut(def ? def : "", maxLen);
}

std::string ReadDsnSetting(const char* dsn, const char* key, const char* def, int maxLen) {
    if (maxLen <= 0) return {};
    std::vector<char> buf(static_cast<size_t>(maxLen) + 1, '\0');
    // The installer library keeps the paths it works out in static buffers:
    // connections opening on several threads take turns.
    static std::mutex installer;
    std::lock_guard<std::mutex> lock(installer);
    SQLGetPrivateProfileString(dsn, key, def ? def : "", buf.data(), maxLen, "ODBC.INI");
    buf[static_cast<size_t>(maxLen) - 1] = '\0';
    return std::string(buf.data());
}

}  // namespace vantor::platform
