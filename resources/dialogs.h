#pragma once
// The library's dialog templates and string resources: the connect prompts
// (1003 for a data source, 1004 without one, which also asks for the data
// path) and the data source setup dialog (1001).

#include "platform/prompt.h"

namespace vantor::resources {

using platform::ControlKind;
using platform::DialogTemplate;

// Control ids.
constexpr int kIdUserId = 402;         // connect prompts
constexpr int kIdPassword = 403;       // connect prompts, characters hidden
constexpr int kIdDataPath = 404;       // connect prompt 1004
constexpr int kIdDsnName = 400;        // setup: data source name
constexpr int kIdDsnLabel = 401;       // setup: its label
constexpr int kIdUseDataPath = 402;    // setup: check box
constexpr int kIdSetupDataPath = 403;  // setup: data path

inline const DialogTemplate kConnectDialog{1003,
                                           "Tarn Vantor v11 ODBC Connect",
                                           "Enter user ID and password.  Then choose OK.",
                                           {{kIdUserId, ControlKind::Edit, "&User ID:"},
                                            {kIdPassword, ControlKind::Password, "&Password:"},
                                            {platform::kIdOk, ControlKind::Button, "OK"},
                                            {platform::kIdCancel, ControlKind::Button, "Cancel"}}};

inline const DialogTemplate kConnectPathDialog{
    1004,
    "Tarn Vantor v11 ODBC Connect",
    "Enter user ID, password and data path.\nThen choose OK.",
    {{kIdUserId, ControlKind::Edit, "&User ID:"},
     {kIdPassword, ControlKind::Password, "&Password:"},
     {kIdDataPath, ControlKind::Edit, "&Data path:"},
     {platform::kIdOk, ControlKind::Button, "OK"},
     {platform::kIdCancel, ControlKind::Button, "Cancel"}}};

inline const DialogTemplate kSetupDialog{
    1001,
    "Tarn Vantor v11 ODBC Setup",
    "Enter data source name and paths.  Then choose OK.",
    {{kIdDsnLabel, ControlKind::Label, "Data Source &Name:"},
     {kIdDsnName, ControlKind::Edit, ""},
     {kIdSetupDataPath, ControlKind::Edit, "&Data Path:"},
     {kIdUseDataPath, ControlKind::CheckBox, "&Use Data Path for Temp Files"},
     {platform::kIdOk, ControlKind::Button, "OK"},
     {platform::kIdCancel, ControlKind::Button, "Cancel"}}};

// String resources of the setup's registration failure box.
constexpr const char* kStrSetupErrorCaption = "Tarn Vantor v11 ODBC Setup";          // 500
constexpr const char* kStrCannotRegisterDsn = "Cannot add the data source \"%s\".";  // 501

}  // namespace vantor::resources
