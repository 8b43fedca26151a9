#pragma once
// Dialog boxes without a windowing system. A dialog is built from a template
// (its title, text and controls), driven by a dialog procedure in the usual
// manner (an init message, command messages, end with a result) and shown to
// the user by a prompt: the terminal (/dev/tty) when the caller has a window
// handle and the process has a terminal, otherwise nothing at all, in which
// case the dialog "cannot be shown" and the call returns -1.
//
// Tests replace the terminal with their own prompt (SetPromptForTest) and
// act as the user: type into fields, tick boxes, press OK or Cancel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantor::platform {

// Messages and notifications a dialog procedure receives.
constexpr unsigned kWmInitDialog = 0x0110;
constexpr unsigned kWmCommand = 0x0111;
constexpr unsigned kEnChange = 0x0300;  // high word of a command's wParam: an edit's text changed
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// A command message's wParam: control id in the low word, notification in the high word.
inline uintptr_t MakeCommandParam(int id, unsigned notification) {
    return (static_cast<uintptr_t>(notification & 0xFFFFu) << 16) |
           (static_cast<unsigned>(id) & 0xFFFFu);
}
inline int CommandId(uintptr_t wParam) {
    return static_cast<int>(wParam & 0xFFFFu);
}
inline unsigned CommandNotification(uintptr_t wParam) {
    return static_cast<unsigned>((wParam >> 16) & 0xFFFFu);
}

using DialogProc = intptr_t (*)(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

enum class ControlKind { Label, Edit, Password, CheckBox, Button };

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // label or button text, "&" marks the access key
};

struct DialogTemplate {
    int id;
    const char* title;
    const char* text;
    std::vector<ControlTemplate> controls;
};

// A control of a dialog on screen.
struct Control {
    int id;
    ControlKind kind;
    std::string label;
    std::string text;  // edit contents
    bool enabled = true;
    bool checked = false;
    size_t limit = 0;  // longest text the user may type; 0 = no limit
};

// A dialog while it is shown. Its address is the window handle its dialog
// procedure receives.
class Dialog {
public:
    Dialog(const DialogTemplate& tmpl, void* owner, DialogProc proc);

    const DialogTemplate& Template() const { return tmpl_; }
    void* Owner() const { return owner_; }
    Control* Find(int id);
    const std::vector<Control>& Controls() const { return controls_; }

    // The user's actions: each sends the dialog procedure what a window
    // would. Type replaces an enabled edit's text (cut at its limit) and
    // notifies the change; Press sends the button's command when it is
    // enabled and returns whether it did.
    bool Type(int id, const std::string& text);
    bool SetChecked(int id, bool checked);
    bool Press(int id);

    bool Ended() const { return ended_; }
    intptr_t Result() const { return result_; }

    // Used through the window functions below.
    intptr_t userData = 0;
    void End(intptr_t result) {
        ended_ = true;
        result_ = result;
    }
    intptr_t Send(unsigned msg, uintptr_t wParam, intptr_t lParam);

private:
    const DialogTemplate& tmpl_;
    void* owner_;
    DialogProc proc_;
    std::vector<Control> controls_;
    bool ended_ = false;
    intptr_t result_ = 0;
};

// Window functions for dialog procedures; hwnd is the Dialog they were given.
void SetWindowUserData(void* hwnd, intptr_t data);
intptr_t GetWindowUserData(void* hwnd);
// Sets an edit's text; an edit notifies its change like one typed by the user.
void SetDlgItemText(void* hwnd, int id, const char* text);
// Copies at most max - 1 characters and a terminating zero; returns the length copied.
int GetDlgItemText(void* hwnd, int id, char* buf, int max);
void EnableDlgItem(void* hwnd, int id, bool enable);
void LimitDlgItemText(void* hwnd, int id, size_t limit);
void CheckDlgButton(void* hwnd, int id, bool checked);
bool IsDlgButtonChecked(void* hwnd, int id);
void EndDialog(void* hwnd, intptr_t result);
// Places the dialog over its owner. A terminal prompt has no geometry, so
// this only marks the dialog as placed.
void CentreDialog(void* hwnd);

// What shows a dialog and collects the user's answers. Show returns false
// when the dialog cannot be shown at all; otherwise it acts on the dialog
// until the dialog ends (returning without ending it counts as Cancel).
class Prompt {
public:
    virtual ~Prompt() = default;
    virtual bool Show(Dialog& dlg) = 0;
    // A message box with an OK button; nothing happens when it cannot be shown.
    virtual void Message(void* owner, const std::string& caption, const std::string& text) = 0;
};

// The terminal prompt: asks on /dev/tty, the password without echo.
std::unique_ptr<Prompt> MakeTerminalPrompt();

// Replaces the prompt for the whole process; null restores the terminal.
void SetPromptForTest(std::shared_ptr<Prompt> prompt);

// Shows a dialog modally: sends the init message with param, lets the prompt
// act, and returns the value the dialog ended with, or -1 when it cannot be
// shown (no owner window, no terminal).
intptr_t DialogBoxParam(const DialogTemplate& tmpl, void* owner, DialogProc proc, intptr_t param);

// A message box with an OK button over owner; shown only when owner is set.
void MessageBox(void* owner, const std::string& caption, const std::string& text);

// The text a label shows: without the "&" access-key marks.
std::string LabelText(const char* text);

}  // namespace vantor::platform
