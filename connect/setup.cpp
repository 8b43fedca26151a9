// Data source setup through the ODBC installer library: the attributes handed
// in by the administrator, the setup dialog, and writing the settings that the
// connect reads back.

#include "connect/setup.h"

#include <odbcinst.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/prompt.h"
#include "resources/dialogs.h"
#include "store/datafile.h"

namespace vantor {

namespace {

// A value may be as long as a path may be.
constexpr size_t kAttrValueLen = store::kMaxPathLen;
constexpr int kAttrBufLen = static_cast<int>(kAttrValueLen) + 1;
constexpr size_t kAttrKeyMaxLen = 15;  // longer keys are not looked up
constexpr size_t kDsnNameLimit = 32;   // what the dialog lets the user type
constexpr const char* kOdbcIni = "ODBC.INI";

enum SetupAttr { kAttrDsn, kAttrDataPath, kAttrBasePath, kAttrUseDataPath, kAttrCount };
constexpr const char* kAttrKeys[kAttrCount] = {"DSN", "DataPathname", "BasePathname",
                                               "UseDataPath"};

struct SetupBlock {
    void* hwndParent = nullptr;
    const char* driver = nullptr;  // the driver description
    struct {
        bool given = false;
        std::string value;
    } attrs[kAttrCount];
    // The name the data source had when setup began. Kept whole: a name cut
    // short could name another data source, which a rename would remove.
    std::string previousName;
    bool adding = false;
    bool isDefault = false;
};

void ParseAttributes(SetupBlock& b, const char* list) {
    for (const char* p = list; *p; p += std::strlen(p) + 1) {
        const char* eq = std::strchr(p, '=');
        if (!eq) continue;
        size_t keyLen = static_cast<size_t>(eq - p);
        if (keyLen > kAttrKeyMaxLen) continue;
        for (int i = 0; i < kAttrCount; ++i) {
            if (std::strlen(kAttrKeys[i]) == keyLen && strncasecmp(p, kAttrKeys[i], keyLen) == 0) {
                b.attrs[i].given = true;
                b.attrs[i].value.assign(eq + 1, strnlen(eq + 1, kAttrValueLen));
                break;
            }
        }
    }
}

std::string ReadSetting(const std::string& dsn, const char* key, int bufLen) {
    if (dsn.empty()) return {};
    std::vector<char> buf(static_cast<size_t>(bufLen) + 1, '\0');
    SQLGetPrivateProfileString(dsn.c_str(), key, "", buf.data(), bufLen, kOdbcIni);
    buf[static_cast<size_t>(bufLen) - 1] = '\0';
    return buf.data();
}

// The keys and values of a data source's section, other than its driver.
std::vector<std::pair<std::string, std::string>> ReadOtherSettings(const std::string& dsn) {
    std::vector<std::pair<std::string, std::string>> out;
    if (dsn.empty()) return out;
    std::vector<char> keys(8192, '\0');
    int n = SQLGetPrivateProfileString(dsn.c_str(), nullptr, "", keys.data(),
                                       static_cast<int>(keys.size()) - 1, kOdbcIni);
    if (n <= 0) return out;
    for (const char* k = keys.data(); *k && k < keys.data() + keys.size();
         k += std::strlen(k) + 1) {
        if (strcasecmp(k, "Driver") == 0) continue;
        out.emplace_back(k, ReadSetting(dsn, k, kAttrBufLen));
    }
    return out;
}

void WarnNotRegistered(void* owner, const std::string& name) {
    if (!owner) return;
    char text[512];
    std::snprintf(text, sizeof text, resources::kStrCannotRegisterDsn, name.c_str());
    platform::MessageBox(owner, resources::kStrSetupErrorCaption, text);
}

// Registers the data source and writes its settings: from the dialog both
// keys, silently only the keys given in the attributes. Settings of the
// section that setup does not handle are kept, also across a change of name.
bool WriteSettings(SetupBlock& b, void* owner, bool fromDialog) {
    const std::string name = b.attrs[kAttrDsn].value;
    if (b.adding && name.empty()) return false;

    // Registering a data source starts its section afresh, so keep what else
    // it holds and put it back.
    const std::string& oldSection = b.previousName.empty() ? name : b.previousName;
    auto others = ReadOtherSettings(oldSection);

    if (!SQLWriteDSNToIni(name.c_str(), b.driver)) {
        WarnNotRegistered(owner, name);
        return false;
    }
    bool ok = true;
    auto write = [&](const char* key, const std::string& value) {
        ok = SQLWritePrivateProfileString(name.c_str(), key, value.c_str(), kOdbcIni) && ok;
    };
    const bool writePath = fromDialog || b.attrs[kAttrDataPath].given;
    const bool writeUse = fromDialog || b.attrs[kAttrUseDataPath].given;
    for (const auto& [key, value] : others) {
        if (writePath && strcasecmp(key.c_str(), "DataPathname") == 0) continue;
        if (writeUse && strcasecmp(key.c_str(), "UseDataPath") == 0) continue;
        write(key.c_str(), value);
    }
    if (writePath) write("DataPathname", b.attrs[kAttrDataPath].value);
    if (writeUse)
        write("UseDataPath",
              strcasecmp(b.attrs[kAttrUseDataPath].value.c_str(), "Yes") == 0 ? "Yes" : "No");

    // A new name: the data source lives under it only.
    if (!b.previousName.empty() && strcasecmp(b.previousName.c_str(), name.c_str()) != 0)
        ok = SQLRemoveDSNFromIni(b.previousName.c_str()) && ok;
    return ok;
}

SetupBlock* BlockOf(void* hwnd) {
    return reinterpret_cast<SetupBlock*>(platform::GetWindowUserData(hwnd));
}

}  // namespace

bool ConfigDsn(void* hwndParent, unsigned fRequest, const char* lpszDriver,
               const char* lpszAttributes) {
    SetupBlock b;
    if (lpszAttributes) ParseAttributes(b, lpszAttributes);
    b.previousName = b.attrs[kAttrDsn].given ? b.attrs[kAttrDsn].value : std::string();

    if (fRequest == ODBC_REMOVE_DSN) {
        if (!b.attrs[kAttrDsn].given) return false;
        return SQLRemoveDSNFromIni(b.attrs[kAttrDsn].value.c_str());
    }

    b.hwndParent = hwndParent;
    b.driver = lpszDriver;
    b.adding = fRequest == ODBC_ADD_DSN;
    b.isDefault = strcasecmp(b.attrs[kAttrDsn].value.c_str(), "Default") == 0;

    if (hwndParent) {
        intptr_t r = platform::DialogBoxParam(resources::kSetupDialog, hwndParent, SetupDlgProc,
                                              reinterpret_cast<intptr_t>(&b));
        return r == platform::kIdOk;
    }
    if (!b.attrs[kAttrDsn].given) return false;
    return WriteSettings(b, nullptr, false);
}

intptr_t SetupDlgProc(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    using namespace platform;
    using namespace resources;
    switch (msg) {
        case kWmInitDialog: {
            SetWindowUserData(hwnd, lParam);
            SetupBlock& b = *reinterpret_cast<SetupBlock*>(lParam);
            CentreDialog(hwnd);
            const std::string& name = b.attrs[kAttrDsn].value;
            SetDlgItemText(hwnd, kIdDsnName, name.c_str());
            if (!b.attrs[kAttrDataPath].given)
                b.attrs[kAttrDataPath].value = ReadSetting(name, "DataPathname", kAttrBufLen);
            SetDlgItemText(hwnd, kIdSetupDataPath, b.attrs[kAttrDataPath].value.c_str());
            if (!b.attrs[kAttrUseDataPath].given)
                b.attrs[kAttrUseDataPath].value = ReadSetting(name, "UseDataPath", kAttrBufLen);
            CheckDlgButton(hwnd, kIdUseDataPath,
                           strcasecmp(b.attrs[kAttrUseDataPath].value.c_str(), "Yes") == 0);
            if (b.isDefault) {
                // The default data source keeps its name.
                EnableDlgItem(hwnd, kIdDsnName, false);
                EnableDlgItem(hwnd, kIdDsnLabel, false);
            } else {
                LimitDlgItemText(hwnd, kIdDsnName, kDsnNameLimit);
            }
            LimitDlgItemText(hwnd, kIdSetupDataPath, kAttrValueLen);
            return 1;
        }
        case kWmCommand: {
            SetupBlock* b = BlockOf(hwnd);
            const int id = CommandId(wParam);
            if (id == kIdDsnName && CommandNotification(wParam) == kEnChange) {
                char name[kDsnNameLimit + 2];
                EnableDlgItem(hwnd, kIdOk, GetDlgItemText(hwnd, kIdDsnName, name, sizeof name) > 0);
                return 1;
            }
            if (id == kIdOk) {
                char text[kAttrValueLen + 1];
                if (!b->isDefault) {
                    GetDlgItemText(hwnd, kIdDsnName, text, sizeof text);
                    b->attrs[kAttrDsn].value = text;
                }
                GetDlgItemText(hwnd, kIdSetupDataPath, text, sizeof text);
                b->attrs[kAttrDataPath].value = text;
                b->attrs[kAttrUseDataPath].value =
                    IsDlgButtonChecked(hwnd, kIdUseDataPath) ? "Yes" : "No";
                // The dialog closes either way; what was not written is no success.
                bool written = WriteSettings(*b, hwnd, true);
                EndDialog(hwnd, written ? kIdOk : kIdCancel);
                return 1;
            }
            if (id == kIdCancel) {
                EndDialog(hwnd, kIdCancel);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace vantor
