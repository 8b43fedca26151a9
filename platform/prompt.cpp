// Dialog boxes on the terminal: the dialog procedure runs as it would under a
// windowing system, and the terminal prompt plays the user.

#include "platform/prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace vantor::platform {

namespace {

// Each window handle passed to these functions is the Dialog that DialogBoxParam built.
// Dialog::Send hands `this` to the procedure as its handle, and every call casts it back here
// unchecked.
Dialog* AsDialog(void* hwnd) {
    return static_cast<Dialog*>(hwnd);
}

// The mutex guards only the g_testPrompt pointer. A prompt runs its dialog without holding it.
std::mutex g_promptMutex;
std::shared_ptr<Prompt> g_testPrompt;

bool IsEdit(const Control& c) {
    return c.kind == ControlKind::Edit || c.kind == ControlKind::Password;
}

// The terminal, opened for one dialog or message box.
class Terminal {
public:
    // Opening /dev/tty reaches the user even when the process's standard streams are redirected.
    // O_NOCTTY keeps it from becoming the controlling terminal. On failure fd_ is -1 and Ok() is
    // false.
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd_ >= 0) ::close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Ok() const { return fd_ >= 0; }

    void Put(const std::string& s) {
        const char* p = s.data();
        size_t n = s.size();
        while (n > 0) {
            ssize_t w = ::write(fd_, p, n);
            // A failed or zero-length write silently drops the rest of the text.
            if (w <= 0) return;
            p += w;
            n -= static_cast<size_t>(w);
        }
    }

    // Shows the question and reads one line without its end; false at end of
    // input. With echo off the typed characters are not shown (passwords);
    // echo goes off before the question appears, so nothing typed in answer
    // to it is ever echoed.
    bool Ask(const std::string& question, std::string& line, bool echo) {
        termios saved{};
        bool restore = false;
        // Echo is changed only when the current settings can be read. ECHONL still echoes the
        // newline, so the cursor leaves the hidden answer's line. The old settings are restored
        // only if they were actually changed.
        if (!echo && ::tcgetattr(fd_, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            restore = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
        }
        Put(question);
        line.clear();
        bool got = false;
        for (;;) {
            char ch;
            // Reading one byte at a time consumes nothing past the newline, and carriage returns
            // are dropped. A bare Enter still counts as input (`got`). Only end of input with no
            // bytes at all returns false.
            ssize_t r = ::read(fd_, &ch, 1);
            if (r <= 0) break;
            got = true;
            if (ch == '\n') break;
            if (ch != '\r') line += ch;
        }
        if (restore) {
            ::tcsetattr(fd_, TCSANOW, &saved);
        }
        return got;
    }

private:
    int fd_;
};

class TerminalPrompt : public Prompt {
public:
    bool Show(Dialog& dlg) override {
        Terminal tty;
        if (!tty.Ok()) return false;
        const DialogTemplate& t = dlg.Template();
        tty.Put(std::string("\n") + t.title + "\n" + t.text + "\n");
        // The loop runs until the dialog procedure ends the dialog. Pressing OK may leave it open,
        // for example when the procedure rejects the input, and then every field is asked again.
        while (!dlg.Ended()) {
            // Returning true with the dialog still open lets DialogBoxParam treat end of input as
            // Cancel.
            if (!AskFields(tty, dlg)) return true;  // end of input: Cancel
            if (!AskButton(tty, dlg)) return true;
        }
        return true;
    }

    void Message(void*, const std::string& caption, const std::string& text) override {
        Terminal tty;
        if (!tty.Ok()) return;
        std::string line;
        tty.Ask("\n" + caption + "\n" + text + "\n[Press Enter]", line, true);
    }

private:
    // Asks for every enabled edit and check box in template order. Disabled
    // fields are shown with their value (a password never).
    static bool AskFields(Terminal& tty, Dialog& dlg) {
        std::string labelBefore;
        for (const ControlTemplate& ct : dlg.Template().controls) {
            // Controls are asked in template order. `labelBefore` carries the last label to the
            // next edit that has no label of its own, and it is cleared once used.
            Control* c = dlg.Find(ct.id);
            if (!c) continue;
            if (c->kind == ControlKind::Label) {
                labelBefore = c->label;
                continue;
            }
            if (IsEdit(*c)) {
                std::string label = c->label.empty() ? labelBefore : c->label;
                labelBefore.clear();
                bool secret = c->kind == ControlKind::Password;
                if (!c->enabled) {
                    tty.Put(label + " " + (secret ? std::string("********") : c->text) +
                            " (fixed)\n");
                    continue;
                }
                std::string hint;
                if (!c->text.empty()) hint = secret ? " [keep]" : " [" + c->text + "]";
                std::string line;
                if (!tty.Ask(label + hint + " ", line, !secret)) return false;
                // An empty answer keeps what is there.
                if (!line.empty()) dlg.Type(c->id, line);
            } else if (c->kind == ControlKind::CheckBox) {
                if (!c->enabled) continue;
                std::string line;
                if (!tty.Ask(c->label + (c->checked ? " [Y/n] " : " [y/N] "), line, true))
                    return false;
                // An empty answer keeps the check state. Any other answer not starting with y or Y
                // unchecks the box.
                if (!line.empty()) dlg.SetChecked(c->id, line[0] == 'y' || line[0] == 'Y');
            }
        }
        return true;
    }

    // OK or Cancel; OK is offered only while it is enabled.
    static bool AskButton(Terminal& tty, Dialog& dlg) {
        Control* ok = dlg.Find(kIdOk);
        bool okEnabled = ok && ok->enabled;
        for (;;) {
            std::string line;
            if (!tty.Ask(
                    okEnabled ? "OK or Cancel? [O/c] " : "Cancel, or Enter to edit again? [c/E] ",
                    line, true))
                return false;
            // OR-ing 0x20 lowercases an ASCII letter, so "C" gives 'c'. An empty answer picks the
            // default: 'o' when OK is enabled, otherwise 'e'.
            char a = line.empty() ? (okEnabled ? 'o' : 'e') : static_cast<char>(line[0] | 0x20);
            if (a == 'c') {
                dlg.Press(kIdCancel);
                return true;
            }
            if (okEnabled && a == 'o') {
                dlg.Press(kIdOk);
                return true;
            }
            // 'e' returns without pressing anything, so Show asks the fields again. Any
            // unrecognised answer repeats the question.
            if (!okEnabled && a == 'e') return true;
        }
    }
};

// `hold` keeps the test prompt alive for the whole dialog, even if SetPromptForTest replaces it
// meanwhile. All callers share one static terminal prompt when no test prompt is set.
Prompt& CurrentPrompt(std::shared_ptr<Prompt>& hold) {
    {
        std::lock_guard<std::mutex> lock(g_promptMutex);
        hold = g_testPrompt;
    }
    if (hold) return *hold;
    static TerminalPrompt terminal;
    return terminal;
}

}  // namespace

Dialog::Dialog(const DialogTemplate& tmpl, void* owner, DialogProc proc)
    : tmpl_(tmpl), owner_(owner), proc_(proc) {
    for (const ControlTemplate& ct : tmpl.controls) {
        // LabelText strips the accelerator marks, so labels print as plain text.
        Control c{ct.id, ct.kind, LabelText(ct.text), {}};
        controls_.push_back(std::move(c));
    }
}

Control* Dialog::Find(int id) {
    for (Control& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

intptr_t Dialog::Send(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    return proc_ ? proc_(this, msg, wParam, lParam) : 0;
}

bool Dialog::Type(int id, const std::string& text) {
    Control* c = Find(id);
    // Type, SetChecked and Press all refuse after the dialog ends, on a disabled control or on the
    // wrong kind of control. Terminal answers therefore cannot touch what the procedure has
    // disabled.
    if (!c || !IsEdit(*c) || !c->enabled || ended_) return false;
    // A limit of 0 means no limit.
    c->text = (c->limit && text.size() > c->limit) ? text.substr(0, c->limit) : text;
    Send(kWmCommand, MakeCommandParam(id, kEnChange), 0);
    return true;
}

bool Dialog::SetChecked(int id, bool checked) {
    Control* c = Find(id);
    if (!c || c->kind != ControlKind::CheckBox || !c->enabled || ended_) return false;
    c->checked = checked;
    return true;
}

bool Dialog::Press(int id) {
    Control* c = Find(id);
    if (!c || c->kind != ControlKind::Button || !c->enabled || ended_) return false;
    Send(kWmCommand, MakeCommandParam(id, 0), 0);
    return true;
}

void SetWindowUserData(void* hwnd, intptr_t data) {
    AsDialog(hwnd)->userData = data;
}

intptr_t GetWindowUserData(void* hwnd) {
    return AsDialog(hwnd)->userData;
}

void SetDlgItemText(void* hwnd, int id, const char* text) {
    Dialog* dlg = AsDialog(hwnd);
    Control* c = dlg->Find(id);
    if (!c) return;
    c->text = text ? text : "";
    // Unlike Type, this sets the text of any kind of control and ignores `enabled` and `limit`.
    // Only edits get EN_CHANGE.
    if (IsEdit(*c)) dlg->Send(kWmCommand, MakeCommandParam(id, kEnChange), 0);
}

int GetDlgItemText(void* hwnd, int id, char* buf, int max) {
    if (!buf || max <= 0) return 0;
    Control* c = AsDialog(hwnd)->Find(id);
    // At most max - 1 bytes are copied and the buffer is always terminated. An unknown id yields
    // an empty string.
    size_t n = c ? std::min(c->text.size(), static_cast<size_t>(max - 1)) : 0;
    if (n) std::memcpy(buf, c->text.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

void EnableDlgItem(void* hwnd, int id, bool enable) {
    if (Control* c = AsDialog(hwnd)->Find(id)) c->enabled = enable;
}

void LimitDlgItemText(void* hwnd, int id, size_t limit) {
    if (Control* c = AsDialog(hwnd)->Find(id)) c->limit = limit;
}

void CheckDlgButton(void* hwnd, int id, bool checked) {
    if (Control* c = AsDialog(hwnd)->Find(id)) c->checked = checked;
}

bool IsDlgButtonChecked(void* hwnd, int id) {
    Control* c = AsDialog(hwnd)->Find(id);
    return c && c->checked;
}

void EndDialog(void* hwnd, intptr_t result) {
    AsDialog(hwnd)->End(result);
}

void CentreDialog(void*) {}

void SetPromptForTest(std::shared_ptr<Prompt> prompt) {
    std::lock_guard<std::mutex> lock(g_promptMutex);
    g_testPrompt = std::move(prompt);
}

std::unique_ptr<Prompt> MakeTerminalPrompt() {
    return std::make_unique<TerminalPrompt>();
}

intptr_t DialogBoxParam(const DialogTemplate& tmpl, void* owner, DialogProc proc, intptr_t param) {
    // A null owner returns -1 without showing anything, the same result as when no terminal can be
    // opened.
    if (!owner) return -1;
    std::shared_ptr<Prompt> hold;
    Prompt& prompt = CurrentPrompt(hold);
    Dialog dlg(tmpl, owner, proc);
    // WM_INITDIALOG goes out before Show, carrying `param` as lParam, so the procedure fills
    // fields, limits and enabled states before the first question.
    dlg.Send(kWmInitDialog, 0, param);
    if (!prompt.Show(dlg)) return -1;
    if (!dlg.Ended()) {
        // The user walked away (end of input): that is Cancel.
        if (!dlg.Press(kIdCancel)) dlg.End(0);
    }
    return dlg.Result();
}

void MessageBox(void* owner, const std::string& caption, const std::string& text) {
    if (!owner) return;
    std::shared_ptr<Prompt> hold;
    CurrentPrompt(hold).Message(owner, caption, text);
}

std::string LabelText(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        // A single & is dropped and && gives one &, so "&Save && Exit" becomes "Save & Exit". A
        // trailing & is dropped.
        if (*p == '&' && p[1] != '&') continue;
        if (*p == '&') ++p;
        out += *p;
    }
    return out;
}

}  // namespace vantor::platform
