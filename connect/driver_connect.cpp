// SQLDriverConnect's work: parse the connection string, complete it as the
// client asks (prompting when needed), connect, and hand back the completed
// connection string.

#include "connect/driver_connect.h"

#include <sqlext.h>

#include <cstring>
#include <memory>
#include <new>

#include "base/string_return.h"
#include "base/trace.h"
#include "connect/connect.h"
#include "connect/connect_string.h"
#include "platform/prompt.h"
#include "resources/dialogs.h"

namespace vantor {

namespace {

ConnectOutcome ConnectWith(const ConnectFn& connect, Connection& conn, const ConnStrBlock& block) {
    ConnectArgs args;
    args.dsn = block.Value(kSlotDsn);
    args.uid = block.Value(kSlotUid);
    args.pwd = block.Value(kSlotPwd);
    args.dir = block.Value(kSlotDir);
    args.charset = block.Value(kSlotCharset);
    // The W form hands over the string already in the code page.
    args.narrowCall = !conn.unicodeApp;
    return connect(conn, args);
}

// Shows the connect prompt; false when it was cancelled or cannot be shown.
bool Prompt(void* hwnd, ConnStrBlock& block) {
    const platform::DialogTemplate& tmpl =
        block.dsnLess ? resources::kConnectPathDialog : resources::kConnectDialog;
    intptr_t r = platform::DialogBoxParam(tmpl, hwnd, DriverConnectDlgProc,
                                          reinterpret_cast<intptr_t>(&block));
    return r != 0 && r != -1;
}

// Frees the block's copy of the password along with the block.
struct BlockDeleter {
    void operator()(ConnStrBlock* b) const {
        explicit_bzero(b, sizeof *b);
        delete b;
    }
};

}  // namespace

ConnectOutcome DriverConnect(Connection& conn, void* hwnd, const SQLCHAR* szConnStrIn,
                             SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                             SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                             SQLUSMALLINT fDriverCompletion, const ConnectFn& connect) {
    // The first connection attempt of the process loads the trace settings.
    trace::LoadSettings();

    const char* in = reinterpret_cast<const char*>(szConnStrIn);
    size_t len = 0;
    if (in) {
        if (cbConnStrIn == SQL_NTS)
            len = std::strlen(in);
        else if (cbConnStrIn > 0)
            len = static_cast<size_t>(cbConnStrIn);
    }
    if (trace::On(trace::Family::Connect)) {
        trace::Write("\r\n{SQLDriverConnect ");
        trace::Write(MaskPasswords(in, len).c_str());
    }

    std::unique_ptr<ConnStrBlock, BlockDeleter> block(new (std::nothrow) ConnStrBlock);
    if (!block) return ConnectOutcome::Failed(Err::OutOfMemory);
    ParseConnectionString(*block, in, len);

    bool prompt = false;
    ConnectOutcome outcome;
    bool connected = false;
    switch (fDriverCompletion) {
        case SQL_DRIVER_COMPLETE_REQUIRED:
            for (ConnStrSlot& s : block->slots)
                if (s.present) s.fixed = true;
            [[fallthrough]];
        case SQL_DRIVER_COMPLETE:
            if (block->Present(kSlotDsn) && block->Present(kSlotUid)) {
                if (!block->Present(kSlotPwd)) {
                    // Try without a password first; prompt only when that fails.
                    outcome = ConnectWith(connect, conn, *block);
                    connected = outcome.Ok();
                    prompt = !connected;
                }
            } else {
                prompt = true;
            }
            break;
        case SQL_DRIVER_PROMPT:
            prompt = true;
            break;
        default:  // SQL_DRIVER_NOPROMPT and unknown values: connect as given
            break;
    }

    if (prompt && !Prompt(hwnd, *block)) {
        outcome.cancelled = true;  // what a failed attempt before it left stays
        return outcome;
    }
    if (!connected) {
        outcome = ConnectWith(connect, conn, *block);
        if (!outcome.Ok()) return outcome;
    }

    // Connected; a cut output string is "Data truncated" with its full length.
    BuildOutputString(*block);
    if (ReturnString(block->output, szConnStrOut, cbConnStrOutMax, pcbConnStrOut))
        return ConnectOutcome::Failed(Err::DataTruncated);
    return {};
}

intptr_t DriverConnectDlgProc(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    using namespace platform;
    switch (msg) {
        case kWmInitDialog: {
            CentreDialog(hwnd);
            SetWindowUserData(hwnd, lParam);
            auto* block = reinterpret_cast<ConnStrBlock*>(lParam);
            auto fill = [&](int id, ConnSlot slot) {
                SetDlgItemText(hwnd, id, block->Value(slot));
                if (block->slots[slot].fixed) EnableDlgItem(hwnd, id, false);
            };
            fill(resources::kIdUserId, kSlotUid);
            fill(resources::kIdPassword, kSlotPwd);
            if (block->dsnLess) fill(resources::kIdDataPath, kSlotDir);
            return 1;
        }
        case kWmCommand: {
            auto* block = reinterpret_cast<ConnStrBlock*>(GetWindowUserData(hwnd));
            switch (CommandId(wParam)) {
                case kIdOk: {
                    constexpr int kMax = static_cast<int>(kConnValueLen + 1);
                    GetDlgItemText(hwnd, resources::kIdUserId, block->slots[kSlotUid].value, kMax);
                    GetDlgItemText(hwnd, resources::kIdPassword, block->slots[kSlotPwd].value,
                                   kMax);
                    if (block->dsnLess)
                        GetDlgItemText(hwnd, resources::kIdDataPath, block->slots[kSlotDir].value,
                                       kMax);
                    EndDialog(hwnd, 1);
                    return 1;
                }
                case kIdCancel:
                    EndDialog(hwnd, 0);
                    return 1;
                default:
                    return 0;
            }
        }
        default:
            return 0;
    }
}

}  // namespace vantor
